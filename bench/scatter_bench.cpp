// Scatter at scale: the direct run of the command-line tool making N copies of an N-vertex grid
// model (N x N vertices in all), every copy turned about all three axes and placed at random, as
// bench/scatter_vs_blender.py asks of Blender's geometry nodes on the same model. Reports the
// vertices and faces made and the process's peak memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>

#include "contract/duplicate_params.h"
#include "engine/duplicate.h"
#include "host/direct_run.h"
#include "host/reference_host.h"
#include "tests/support/direct_duplication.h"

typedef std::chrono::steady_clock Clock;

// Every rotation on (turns of up to +-178 degrees), placement within 200 x 200 x 200 units.
static const DuplicateParamSet kScatter = {0, 179, 179, 179, 200000, 200000, 200000};

// A grid of about count vertices, one unit (1000 internal) apart, with a quad in every cell, all
// of it selected: 40 x 25 for 1,000 vertices, 100 x 100 for 10,000.
static void BuildGridModel(ReferenceHost* host, int32_t count) {
    int32_t wide = 1;
    while (wide * wide * 8 < count * 5) // about 1.6 times as wide as deep
        ++wide;
    const int32_t deep = count / wide;
    for (int32_t row = 0; row < deep; ++row)
        for (int32_t column = 0; column < wide; ++column)
            host->AddVertex(column * 1000, row * 1000, (row * column) % 997, 1);
    for (int32_t row = 0; row + 1 < deep; ++row)
        for (int32_t column = 0; column + 1 < wide; ++column) {
            const int32_t corner = row * wide + column;
            host->faces.push_back({corner, corner + 1, corner + wide + 1, corner + wide});
        }
}

static double PeakMegabytes() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

static void ReportModel(benchmark::State& state, const ReferenceHost& host) {
    state.counters["vertices"] = host.vertexCount;
    state.counters["faces"] = static_cast<double>(host.faces.size());
    state.counters["peak_MB"] = PeakMegabytes();
}

// Args: copies (= model vertices), threads (0: all the machine has).
static void BM_DirectRun(benchmark::State& state) {
    const int32_t copies = static_cast<int32_t>(state.range(0));
    DuplicateParamSet params = kScatter;
    params.copies = copies;
    std::unique_ptr<ReferenceHost> host;
    for (auto _ : state) {
        state.PauseTiming();
        host.reset(); // the last model goes before the next is made
        host.reset(new ReferenceHost);
        BuildGridModel(host.get(), copies);
        state.ResumeTiming();
        Generator generator;
        SeedRandom(generator, 1);
        RunDirectDuplication(host.get(), params, generator, static_cast<int>(state.range(1)));
    }
    ReportModel(state, *host);
}
BENCHMARK(BM_DirectRun)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_DirectRun)->Args({10000, 0})->Iterations(1)->Unit(benchmark::kSecond);

// The same 1,000 copies made by the plug-in's run through the reference host's copy function.
static void BM_HostRun(benchmark::State& state) {
    const int32_t copies = static_cast<int32_t>(state.range(0));
    ReferenceHost host;
    BuildGridModel(&host, copies);
    DuplicateParamSet params = kScatter;
    params.copies = copies;
    Generator generator;
    for (auto _ : state) {
        SeedRandom(generator, 1);
        RunDuplication(*host.Record(), params, generator);
    }
    ReportModel(state, host);
}
BENCHMARK(BM_HostRun)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
