// The surface sampler's placement alone, on the surface job of bench/surface_vs_blender.py: a
// terrain of 200 x 200 quads over 100 x 100 units, spacing 0.3, fill (about 80,000 anchors),
// against the sampler the tool used before on the same terrain in the same run; and the large
// job: 1,000 x 1,000 quads (2,000,000 triangles), filled at a spacing that holds about 1,000,000
// anchors, and a count of 1,000,000 at spacing 0.5, with time and peak memory. Not a test: run
// build/native/bench/sampler_bench by hand (bench/README.md).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <vector>

#include "scatter/poisson.h"
#include "scatter/surface.h"
#include "scatter/surface_sampler.h"

namespace {

const double kUnit = 10000; // internal units per unit, as the tool reads the job's model

struct Terrain {
    std::vector<int32_t> positions;
    std::vector<uint32_t> triangles;
};

// quads x quads quads over size x size units, with surface_vs_blender.py's hills.
Terrain MakeTerrain(int quads, double size) {
    Terrain t;
    const double step = size / quads;
    for (int j = 0; j <= quads; ++j)
        for (int i = 0; i <= quads; ++i) {
            const double x = i * step, y = j * step;
            const double z =
                1.5 * std::sin(x * 0.07) * std::cos(y * 0.05) + 0.8 * std::sin((x + y) * 0.21);
            t.positions.insert(t.positions.end(), {static_cast<int32_t>(std::lround(x * kUnit)),
                                                   static_cast<int32_t>(std::lround(y * kUnit)),
                                                   static_cast<int32_t>(std::lround(z * kUnit))});
        }
    for (uint32_t j = 0; j < uint32_t(quads); ++j)
        for (uint32_t i = 0; i < uint32_t(quads); ++i) {
            const uint32_t a = j * (quads + 1) + i, w = quads + 1;
            t.triangles.insert(t.triangles.end(), {a, a + 1, a + w + 1, a, a + w + 1, a + w});
        }
    return t;
}

const Terrain& SurfaceJob() {
    static const Terrain terrain = MakeTerrain(200, 100);
    return terrain;
}

double PeakMegabytes() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void Report(benchmark::State& state, size_t anchors) {
    state.counters["anchors"] = static_cast<double>(anchors);
    state.counters["anchors_per_s"] = benchmark::Counter(
        static_cast<double>(anchors) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMegabytes();
}

// Arg: threads.
void BM_SurfaceSampler(benchmark::State& state) {
    const Terrain& t = SurfaceJob();
    SamplerRequest request;
    request.spacing = 0.3 * kUnit;
    request.fill = true;
    request.limit = 100000000;
    request.threads = static_cast<int>(state.range(0));
    std::vector<SurfaceAnchor> anchors;
    uint64_t seed = 1;
    for (auto _ : state)
        SampleSurface(t.positions.data(), t.triangles.data(),
                      static_cast<uint32_t>(t.triangles.size() / 3), request, seed++, &anchors);
    Report(state, anchors.size());
}
BENCHMARK(BM_SurfaceSampler)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sampler the tool used before, on the same job: serial, long double.
void BM_OldSampler(benchmark::State& state) {
    const Terrain& t = SurfaceJob();
    SpacingRequest request;
    request.minDistance = 0.3 * kUnit;
    request.fill = true;
    request.limit = 100000000;
    std::vector<SurfacePoint> anchors;
    uint64_t seed = 1;
    for (auto _ : state) {
        const Surface surface(t.positions.data(), t.triangles);
        ScatterPoints(surface, request, seed++, &anchors);
    }
    Report(state, anchors.size());
}
BENCHMARK(BM_OldSampler)->Unit(benchmark::kMillisecond)->UseRealTime();

// The large job on 2 threads. Args: spacing in thousandths of a unit, count (0: fill).
void BM_LargeSurface(benchmark::State& state) {
    static const Terrain t = MakeTerrain(1000, 1000);
    SamplerRequest request;
    request.spacing = state.range(0) / 1000.0 * kUnit;
    request.fill = state.range(1) == 0;
    request.count = state.range(1);
    request.limit = 100000000;
    request.threads = 2;
    std::vector<SurfaceAnchor> anchors;
    for (auto _ : state)
        SampleSurface(t.positions.data(), t.triangles.data(),
                      static_cast<uint32_t>(t.triangles.size() / 3), request, 1, &anchors);
    Report(state, anchors.size());
}
BENCHMARK(BM_LargeSurface)
    ->Args({840, 0})
    ->Args({500, 1000000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
