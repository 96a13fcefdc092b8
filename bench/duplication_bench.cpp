// What the walks of a duplication run cost, each as a ratio to the least any walk over the table
// can cost: one plain pass that reads every mark. That baseline pass is timed in the same
// benchmark, on the same table, interleaved with the measured work, so both see the same machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "contract/duplicate_params.h"
#include "engine/duplicate.h"
#include "host/reference_host.h"

typedef std::chrono::steady_clock Clock;

static const int32_t kSelection = 1000; // vertices in the selection that is copied
static const int32_t kCopiesPerRun = 9; // copies per run in the per-copy benchmarks

static double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The baseline: one plain pass over the table that reads every mark. Returns its time.
static double TimeMarkPass(const HostVertex* table, int32_t count) {
    const Clock::time_point start = Clock::now();
    int32_t marked = 0;
    for (int32_t i = 0; i < count; ++i)
        marked += table[i].mark == 1;
    benchmark::DoNotOptimize(marked);
    return SecondsSince(start);
}

// Reports the measured work over the baseline pass, from their total times over all iterations.
static void ReportRatio(benchmark::State& state, double seconds, double baselineSeconds) {
    state.counters["x_baseline"] = seconds / baselineSeconds;
    state.counters["baseline_us"] = baselineSeconds * 1e6 / static_cast<double>(state.iterations());
}

// Coordinates spread over +-100000 units, the same for every table of the same size.
static HostVertex MakeVertex(int32_t i) {
    HostVertex vertex;
    std::memset(&vertex, 0, sizeof vertex);
    vertex.x = static_cast<int32_t>((i * 7919ll) % 200001) - 100000;
    vertex.y = static_cast<int32_t>((i * 104729ll) % 200001) - 100000;
    vertex.z = static_cast<int32_t>((i * 1299709ll) % 200001) - 100000;
    return vertex;
}

// A reference host's model and record with another copy function: it writes each copy over the
// last kSelection vertices of a table that never grows or moves, so a copy costs only its own
// vertices. It clocks the run's own work: the time from the return of one copy to the call of
// the next.
struct SlotHost {
    explicit SlotHost(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const HostVertex vertex = MakeVertex(i);
            model.AddVertex(vertex.x, vertex.y, vertex.z);
        }
        for (int32_t k = 0; k < kSelection; ++k)
            selection.push_back(
                static_cast<int32_t>(int64_t(k) * (count - kSelection) / kSelection));
        model.selectedCount = kSelection;
        model.refX = 5000;
        model.refY = -3000;
        model.refZ = 700;
        record = *model.Record();
        record.copySelected = &CopyIntoSlots;
        Active = this;
    }
    ~SlotHost() { Active = nullptr; }

    // Marks the selection, and only it, as before a run; clears the clock.
    void StartRun() {
        for (int32_t i = 0; i < model.vertexCount; ++i)
            model.Vertex(i).mark = 0;
        for (int32_t original : selection)
            model.Vertex(original).mark = 1;
        copies = 0;
        ownSeconds = 0;
    }
    // Seconds of the run's own work per copy over the last run.
    double OwnSecondsPerCopy() const { return ownSeconds / (copies - 1); }

    static int32_t SPINDROVE_CDECL CopyIntoSlots(int32_t) {
        SlotHost& host = *Active;
        if (host.copies++ > 0) host.ownSeconds += SecondsSince(host.returned);
        const int32_t firstSlot = host.model.vertexCount - kSelection;
        for (int32_t k = 0; k < kSelection; ++k) {
            HostVertex& original = host.model.Vertex(host.selection[k]);
            original.mark = 0;
            HostVertex& slot = host.model.Vertex(firstSlot + k);
            slot = original;
            slot.mark = 1;
        }
        host.returned = Clock::now();
        return 1;
    }

    static SlotHost* Active;
    ReferenceHost model;
    std::vector<int32_t> selection;
    HostRecord record;

    int32_t copies = 0;
    Clock::time_point returned;
    double ownSeconds = 0;
};
SlotHost* SlotHost::Active = nullptr;

// Parameters with every draw and every rotation on.
static const DuplicateParamSet kAllOn = {kCopiesPerRun, 90, 120, 179, 20000, 20000, 20000};

static void BM_MarkPass(benchmark::State& state) {
    SlotHost host(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
        state.SetIterationTime(TimeMarkPass(host.model.tableAddress, host.model.vertexCount));
}
BENCHMARK(BM_MarkPass)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The run's own work per copy: everything between two calls of the host's copy function.
static void BM_RunOwnWorkPerCopy(benchmark::State& state) {
    SlotHost host(static_cast<int32_t>(state.range(0)));
    Generator generator;
    double ownSeconds = 0, baselineSeconds = 0;
    uint32_t seed = 1;
    for (auto _ : state) {
        host.StartRun();
        SeedRandom(generator, seed++);
        RunDuplication(host.record, kAllOn, generator);
        state.SetIterationTime(host.OwnSecondsPerCopy());
        ownSeconds += host.OwnSecondsPerCopy();
        baselineSeconds += TimeMarkPass(host.model.tableAddress, host.model.vertexCount);
    }
    ReportRatio(state, ownSeconds, baselineSeconds);
}
BENCHMARK(BM_RunOwnWorkPerCopy)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A scene of side x side vertices on a grid, one quad face per cell, with a block of kSelection
// vertices in its middle marked.
static void BuildGridScene(ReferenceHost& host, int32_t side) {
    const int32_t blockWide = 40, blockDeep = kSelection / blockWide;
    const int32_t left = (side - blockWide) / 2, front = (side - blockDeep) / 2;
    for (int32_t row = 0; row < side; ++row)
        for (int32_t column = 0; column < side; ++column) {
            const bool inBlock = column >= left && column < left + blockWide && row >= front &&
                                 row < front + blockDeep;
            host.AddVertex(column * 100, row * 100, (row * column) % 997, inBlock ? 1 : 0);
        }
    for (int32_t row = 0; row + 1 < side; ++row)
        for (int32_t column = 0; column + 1 < side; ++column) {
            const int32_t corner = row * side + column;
            host.AddFace({corner, corner + 1, corner + side + 1, corner + side});
        }
}

static int32_t GridSide(int64_t vertices) {
    return static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(vertices))));
}

// The reference host's copy function per copy. Each copy copies the one made before it, faces
// included; the scene is built anew (untimed) once it has doubled, as it does in a whole run of
// 1,000 copies on 1,000,000 vertices (its tables growing as they would in such a run).
static void BM_ReferenceHostCopy(benchmark::State& state) {
    const int32_t side = GridSide(state.range(0));
    const int32_t rebuildAt = 2 * side * side;
    std::unique_ptr<ReferenceHost> host;
    double copySeconds = 0, baselineSeconds = 0;
    for (auto _ : state) {
        if (!host || host->vertexCount >= rebuildAt) {
            host.reset(new ReferenceHost);
            BuildGridScene(*host, side);
        }
        HostRecord* record = host->Record();
        const Clock::time_point start = Clock::now();
        record->copySelected(1);
        const double seconds = SecondsSince(start);
        state.SetIterationTime(seconds);
        copySeconds += seconds;
        baselineSeconds += TimeMarkPass(host->tableAddress, host->vertexCount);
    }
    ReportRatio(state, copySeconds, baselineSeconds);
}
BENCHMARK(BM_ReferenceHostCopy)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1000) // a whole run's worth: every growth of the tables is counted once
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The whole run: 1,000 copies of 1,000 vertices into a scene of 1,000,000 vertices and about as
// many faces, on the reference host.
static void BM_WholeRun(benchmark::State& state) {
    ReferenceHost host;
    BuildGridScene(host, 1000);
    DuplicateParamSet params = kAllOn;
    params.copies = 1000;
    Generator generator;
    for (auto _ : state) {
        SeedRandom(generator, 1);
        RunDuplication(*host.Record(), params, generator);
    }
    state.counters["vertices"] = host.vertexCount;
}
BENCHMARK(BM_WholeRun)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
