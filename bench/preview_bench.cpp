// The preview picture of a run (WritePreviewPng) on grid models scattered by the direct run, as a
// ratio to the least a preview can cost: one walk over the copies that reads every vertex, and
// cairo's PNG encoding of an empty picture of the same size. That baseline is timed in the same
// benchmark, between the measured iterations, so both see the same machine. The target: at most
// 1 s for the 1,000,000-vertex scenes, whatever the number of copies.
//
//     cmake --build --preset native --target preview_bench && build/native/bench/preview_bench
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "cli/plan.h"
#include "cli/run.h"
#include "preview/preview.h"
#include "scene/copies.h"
#include "scene/scene.h"

typedef std::chrono::steady_clock Clock;

static double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A grid of wide x deep vertices, one unit (1000 internal) apart, slightly bumped in Z, with a
// quad in every cell: for 25 x 40, 1,000 vertices and 936 faces, as bench/scatter_bench.cpp
// builds it.
static void BuildGridScene(int32_t wide, int32_t deep, Scene* scene) {
    for (int32_t row = 0; row < deep; ++row)
        for (int32_t column = 0; column < wide; ++column)
            scene->positions.insert(scene->positions.end(),
                                    {column * 1000, row * 1000, (row * column) % 997});
    scene->vertexCount = wide * deep;
    for (int32_t row = 0; row + 1 < deep; ++row)
        for (int32_t column = 0; column + 1 < wide; ++column) {
            const int32_t corner = row * wide + column;
            scene->cornerVertex.insert(scene->cornerVertex.end(),
                                       {corner, corner + 1, corner + wide + 1, corner + wide});
            scene->start.push_back(static_cast<uint32_t>(scene->cornerVertex.size()));
        }
    scene->runs.push_back(ElementRun());
}

// The copies of the whole grid, every rotation on, placed within range units on each axis.
static void MakeGridCopies(const Scene& scene, int32_t copies, int32_t range, Copies* out) {
    RunPlan plan;
    plan.params = {copies, 179, 179, 179, range * 1000, range * 1000, range * 1000};
    plan.copies = copies;
    plan.seed = 20261211;
    for (uint32_t v = 0; v < scene.vertexCount; ++v)
        plan.selection.push_back(v);
    MakeCopies(scene, plan, out);
}

// The baseline: one walk over the copies reading every vertex, and an empty picture encoded.
static double TimeBaseline(const Copies& copies, FILE* sink) {
    const Clock::time_point start = Clock::now();
    const int64_t selected = static_cast<int64_t>(copies.selection.size());
    int64_t sum = 0;
    copies.forEachBlock([&](const CopyBlock& block) {
        for (int64_t k = 0; k < 3 * block.count * selected; ++k)
            sum += block.xyz[k];
        return true;
    });
    benchmark::DoNotOptimize(sum);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1500, 1100);
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            std::fwrite(data, 1, length, static_cast<FILE*>(closure));
            return CAIRO_STATUS_SUCCESS;
        },
        sink);
    cairo_surface_destroy(surface);
    return SecondsSince(start);
}

// Args: copies of the grid, placement range in units (0: every copy at the same place), the
// grid's width and depth in vertices.
static void BM_Preview(benchmark::State& state) {
    Scene scene;
    BuildGridScene(static_cast<int32_t>(state.range(2)), static_cast<int32_t>(state.range(3)),
                   &scene);
    Copies copies;
    MakeGridCopies(scene, static_cast<int32_t>(state.range(0)),
                   static_cast<int32_t>(state.range(1)), &copies);
    PreviewScene preview;
    preview.scene = &scene;
    preview.copies = &copies;
    for (int axis = 0; axis < 3; ++axis)
        preview.ranges[axis] = static_cast<int32_t>(state.range(1) * 1000);
    preview.title = "preview_bench";
    FILE* sink = std::fopen("/dev/null", "wb");
    double seconds = 0, baseline = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        std::string error;
        if (!WritePreviewPng(sink, preview, &error)) state.SkipWithError(error.c_str());
        const double elapsed = SecondsSince(start);
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        baseline += TimeBaseline(copies, sink);
    }
    std::fclose(sink);
    state.counters["vertices"] = static_cast<double>(copies.count * scene.vertexCount);
    state.counters["x_baseline"] = seconds / baseline;
    state.counters["baseline_ms"] = baseline * 1e3 / static_cast<double>(state.iterations());
}
// 1,000 copies of the 1,000-vertex grid (1,000,000 vertices, 936,000 faces) scattered, and all
// at the same place; 100,000 copies of a 10-vertex grid (1,000,000 vertices, 400,000 faces); 9
// and 11 copies of the large grid, on either side of the limit of the drawing one by one.
BENCHMARK(BM_Preview)
    ->Args({1000, 200, 25, 40})
    ->Args({1000, 0, 25, 40})
    ->Args({100000, 200, 5, 2})
    ->Args({9, 200, 25, 40})
    ->Args({11, 200, 25, 40})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
