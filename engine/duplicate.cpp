#include "engine/duplicate.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <memory>

#include "engine/random.h"
#include "engine/real_to_int.h"
#include "engine/turn.h"
#include "params/duplicate_params.h"
#include "plugin/current_record.h"

// One step of B turns the copy by 2 degrees: pi / 90 * 100000 in units of 0.00001 radian.
static const double kTwoDegrees = 3490.658503988659;

void ClearSelectionMarks() {
    for (int32_t i = 0; i < *CurrentRecord->vertexCount; ++i) {
        HostVertex& vertex = (*CurrentRecord->vertices)[i];
        if (vertex.mark == 1) vertex.mark = 0;
    }
}

// Offset of one axis: a bounded draw (none for a zero range) less half the range, plus the
// reference coordinate, all in 32-bit two's complement.
static int32_t DrawOffset(int32_t range, int32_t reference) {
    const int32_t drawn = range != 0 ? DrawRandom() % range : 0;
    return WrapAdd(WrapAdd(drawn, -(range / 2)), reference);
}

// Angle for one rotation limit (degrees): B in steps of 2 degrees, in 0.00001 radian.
static int32_t DrawAngle(int32_t limit) {
    const int32_t bound = limit % 180;
    const int32_t steps = (bound != 0 ? DrawRandom() % bound : 0) - bound / 2;
    return TruncateToInt32(steps * kTwoDegrees);
}

// Everything that happens to one vertex of a copy: re-centred on the origin, turned about X, Y
// and Z (each only when its limit is not 0), and moved by the offset.
struct CopyTransform {
    double centreX, centreY, centreZ;
    bool turnX, turnY, turnZ;
    Turn aboutX, aboutY, aboutZ;
    int32_t offsetX, offsetY, offsetZ;
};

// Marked vertices gathered by a walk over the table, transformed a batch at a time: each step
// runs over the whole batch, first its arithmetic for every vertex, then the truncation of every
// result with the rounding mode switched once (not once per value, which costs far more).
static const int32_t kBatchSize = 512;
struct VertexBatch {
    int32_t count;
    int32_t index[kBatchSize];
    int32_t xyz[kBatchSize][3];
    WideReal exact[kBatchSize][3]; // the results of a step before their truncation
};

// v rounded to an integer by the thread's rounding mode: one x87 store where GCC targets x86 (the
// library call costs several times more), std::llrint elsewhere.
static inline int64_t RoundByMode(WideReal v) {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    int64_t rounded;
    __asm__("fistpll %0" : "=m"(rounded) : "t"(v) : "st");
    return rounded;
#else
    return std::llrint(v);
#endif
}

// Truncates the exact values of the given axes of every vertex of the batch into xyz, each
// exactly as TruncateToInt32 does, under a rounding mode set to truncation for the loop alone.
// Not inlined, so that no arithmetic of a step can be moved past the switch.
__attribute__((noinline)) static void TruncateBatch(VertexBatch& b,
                                                    std::initializer_list<int> axes) {
    const int savedMode = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    for (int32_t k = 0; k < b.count; ++k)
        for (int axis : axes) {
            const WideReal v = b.exact[k][axis];
            int32_t& out = b.xyz[k][axis];
            if (v != v)
                out = 0;
            else if (v >= 0x1p63L)
                out = INT32_MAX;
            else if (v < -0x1p63L)
                out = INT32_MIN;
            else
                out = LowWord(RoundByMode(v)); // toward zero, by the mode set above
        }
    std::fesetround(savedMode);
}

// Turns the pair (u, v) of every vertex of the batch.
static void TurnBatch(Turn turn, VertexBatch& b, int u, int v) {
    for (int32_t k = 0; k < b.count; ++k)
        TurnPairReal(turn, b.xyz[k][u], b.xyz[k][v], b.exact[k][u], b.exact[k][v]);
    TruncateBatch(b, {u, v});
}

// The steps of the walks of re-centring, RotateAboutX/Y/Z and moving, with the same arithmetic,
// on the gathered vertices; writes them back to the table and empties the batch.
static void TransformBatch(HostRecord* host, const CopyTransform& t, VertexBatch& b) {
    for (int32_t k = 0; k < b.count; ++k) {
        b.exact[k][0] = static_cast<WideReal>(b.xyz[k][0]) - t.centreX;
        b.exact[k][1] = static_cast<WideReal>(b.xyz[k][1]) - t.centreY;
        b.exact[k][2] = static_cast<WideReal>(b.xyz[k][2]) - t.centreZ;
    }
    TruncateBatch(b, {0, 1, 2});
    if (t.turnX) TurnBatch(t.aboutX, b, 1, 2);
    if (t.turnY) TurnBatch(t.aboutY, b, 0, 2);
    if (t.turnZ) TurnBatch(t.aboutZ, b, 1, 0);
    for (int32_t k = 0; k < b.count; ++k) {
        HostVertex& vertex = (*host->vertices)[b.index[k]];
        vertex.x = WrapAdd(b.xyz[k][0], t.offsetX);
        vertex.y = WrapAdd(b.xyz[k][1], t.offsetY);
        vertex.z = WrapAdd(b.xyz[k][2], t.offsetZ);
    }
    b.count = 0;
}

// Draws the offsets of the next copy from the reference point as it is now.
static void DrawOffsets(HostRecord* host, const DuplicateParamSet& params, CopyTransform& t) {
    t.offsetX = DrawOffset(params.rangeX, *host->refX);
    t.offsetY = DrawOffset(params.rangeY, *host->refY);
    t.offsetZ = DrawOffset(params.rangeZ, *host->refZ);
}

// Draws the turns of the copy just made, X then Y then Z.
static void DrawTurns(const DuplicateParamSet& params, CopyTransform& t) {
    t.turnX = params.rotateX != 0;
    if (t.turnX) t.aboutX = MakeTurn(DrawAngle(params.rotateX));
    t.turnY = params.rotateY != 0;
    if (t.turnY) t.aboutY = MakeTurn(DrawAngle(params.rotateY));
    t.turnZ = params.rotateZ != 0;
    if (t.turnZ) t.aboutZ = MakeTurn(DrawAngle(params.rotateZ));
}

bool RunDuplication() {
    return RunDuplicationWithSeed(static_cast<uint32_t>(std::time(nullptr)));
}

bool RunDuplicationWithSeed(uint32_t seed) {
    HostRecord* host = CurrentRecord;

    // No more vertices can be marked than the table holds; a larger count (or a negative one)
    // must not size the array.
    const int32_t capacity = std::min(*host->selectedCount, *host->vertexCount);
    if (capacity <= 0) return true;
    std::unique_ptr<uint32_t[]> selectionIndices(new uint32_t[capacity]());
    std::unique_ptr<VertexBatch> batch(new VertexBatch);
    batch->count = 0;
    int32_t collectedCount = 0;
    for (int32_t i = 0; i < *host->vertexCount && collectedCount < capacity; ++i)
        if ((*host->vertices)[i].mark == 1) selectionIndices[collectedCount++] = i;
    if (collectedCount == 0) return true;

    double sumX = 0.0, sumY = 0.0, sumZ = 0.0;
    for (int32_t k = 0; k < collectedCount; ++k) {
        const HostVertex& vertex = (*host->vertices)[selectionIndices[k]];
        sumX = RoundToDouble(static_cast<WideReal>(sumX) + vertex.x);
        sumY = RoundToDouble(static_cast<WideReal>(sumY) + vertex.y);
        sumZ = RoundToDouble(static_cast<WideReal>(sumZ) + vertex.z);
    }
    CopyTransform t;
    t.centreX = RoundToDouble(static_cast<WideReal>(sumX) / collectedCount);
    t.centreY = RoundToDouble(static_cast<WideReal>(sumY) / collectedCount);
    t.centreZ = RoundToDouble(static_cast<WideReal>(sumZ) / collectedCount);

    SeedRandom(seed);
    const DuplicateParamSet& params = DuplicateParams;
    if (params.copies <= 0) return true;
    DrawOffsets(host, params, t);
    ClearSelectionMarks();

    // Each pass of this loop makes one copy. Between two calls of the host nothing but this run
    // touches the table, and every vertex is transformed on its own, so the walks of one copy
    // (re-centre, turns, move) and the clearing of the marks before the next copy are one walk
    // over the table: every vertex marked 1 is gathered for the transform, then unmarked when
    // another copy follows. The count and the table are read through the host's record at every
    // step.
    for (int32_t j = 0;;) {
        for (int32_t k = 0; k < collectedCount; ++k)
            if (static_cast<int64_t>(selectionIndices[k]) < *host->vertexCount)
                (*host->vertices)[selectionIndices[k]].mark = 1;
        host->copySelected(1);

        DrawTurns(params, t);
        const bool another = ++j < params.copies;
        for (int32_t i = 0; i < *host->vertexCount; ++i) {
            HostVertex& vertex = (*host->vertices)[i];
            if (vertex.mark != 1) continue;
            const int32_t k = batch->count++;
            batch->index[k] = i;
            batch->xyz[k][0] = vertex.x;
            batch->xyz[k][1] = vertex.y;
            batch->xyz[k][2] = vertex.z;
            if (another) vertex.mark = 0;
            if (batch->count == kBatchSize) TransformBatch(host, t, *batch);
        }
        TransformBatch(host, t, *batch);
        if (!another) return true;
        DrawOffsets(host, params, t);
    }
}
