#include "engine/copy_transform.h"

#include <cassert>
#include <cfenv>
#include <cmath>
#include <initializer_list>

#include "engine/random.h"

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#define SPINDROVE_X87 1
#endif

// One step of a drawn turn is 2 degrees: pi / 90 * 100000 in units of 0.00001 radian.
static const double kTwoDegrees = 3490.658503988659;

namespace {
struct Point {
    int32_t x, y, z;
};
} // namespace

// The mean of count points, point(k) giving each: per axis a double sum in order, then divided
// by count.
template <class PointAt> static void Centre(int32_t count, PointAt pointAt, CopyTransform* t) {
    assert(count > 0 && t);
    double sumX = 0.0, sumY = 0.0, sumZ = 0.0;
    for (int32_t k = 0; k < count; ++k) {
        const Point p = pointAt(k);
        sumX = RoundToDouble(static_cast<WideReal>(sumX) + p.x);
        sumY = RoundToDouble(static_cast<WideReal>(sumY) + p.y);
        sumZ = RoundToDouble(static_cast<WideReal>(sumZ) + p.z);
    }
    t->centreX = RoundToDouble(static_cast<WideReal>(sumX) / count);
    t->centreY = RoundToDouble(static_cast<WideReal>(sumY) / count);
    t->centreZ = RoundToDouble(static_cast<WideReal>(sumZ) / count);
}

void CentreOnSelection(const HostVertex* table, const uint32_t* indices, int32_t count,
                       CopyTransform* t) {
    Centre(
        count,
        [&](int32_t k) {
            const HostVertex& v = table[indices[k]];
            return Point{v.x, v.y, v.z};
        },
        t);
}

void CentreOnPoints(const int32_t* xyz, int32_t count, CopyTransform* t) {
    Centre(
        count,
        [&](int32_t k) {
            const int32_t* p = xyz + 3 * size_t(k);
            return Point{p[0], p[1], p[2]};
        },
        t);
}

// Offset of one axis: a bounded draw (none for a zero range) less half the range, plus the
// reference coordinate, all in 32-bit two's complement.
static int32_t DrawOffset(Generator& generator, int32_t range, int32_t reference) {
    const int32_t drawn = range != 0 ? DrawRandom(generator) % range : 0;
    return WrapAdd(WrapAdd(drawn, -(range / 2)), reference);
}

// Angle for one rotation limit (degrees): a drawn number of steps of 2 degrees, in 0.00001 radian.
static int32_t DrawAngle(Generator& generator, int32_t limit) {
    const int32_t bound = limit % 180;
    const int32_t steps = (bound != 0 ? DrawRandom(generator) % bound : 0) - bound / 2;
    return TruncateToInt32(steps * kTwoDegrees);
}

void DrawCopyOffsets(const DuplicateParamSet& params, int32_t refX, int32_t refY, int32_t refZ,
                     Generator& generator, CopyTransform* t) {
    assert(t);
    t->offsetX = DrawOffset(generator, params.rangeX, refX);
    t->offsetY = DrawOffset(generator, params.rangeY, refY);
    t->offsetZ = DrawOffset(generator, params.rangeZ, refZ);
}

void DrawCopyAngles(const DuplicateParamSet& params, Generator& generator, CopyTransform* t) {
    assert(t);
    t->turnX = params.rotateX != 0;
    t->angleX = t->turnX ? DrawAngle(generator, params.rotateX) : 0;
    t->turnY = params.rotateY != 0;
    t->angleY = t->turnY ? DrawAngle(generator, params.rotateY) : 0;
    t->turnZ = params.rotateZ != 0;
    t->angleZ = t->turnZ ? DrawAngle(generator, params.rotateZ) : 0;
}

int DrawsPerCopy(const DuplicateParamSet& params) {
    const int32_t ranges[3] = {params.rangeX, params.rangeY, params.rangeZ};
    const int32_t limits[3] = {params.rotateX, params.rotateY, params.rotateZ};
    int draws = 0;
    for (int axis = 0; axis < 3; ++axis)
        draws += (ranges[axis] != 0) + (limits[axis] % 180 != 0);
    return draws;
}

void DrawCopyTurns(const DuplicateParamSet& params, Generator& generator, CopyTransform* t) {
    DrawCopyAngles(params, generator, t);
    if (t->turnX) t->aboutX = MakeTurn(t->angleX);
    if (t->turnY) t->aboutY = MakeTurn(t->angleY);
    if (t->turnZ) t->aboutZ = MakeTurn(t->angleZ);
}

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
// exactly as TruncateToInt32 does, under a rounding mode set to truncation for the loop alone
// (switched once per batch: once per value costs far more). Not inlined, so that no arithmetic
// of a step can be moved past the switch.
__attribute__((noinline)) static void TruncateBatch(VertexBatch& b,
                                                    std::initializer_list<int> axes) {
    const int savedMode = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
    for (int32_t k = 0; k < b.count; ++k)
        for (int axis : axes) // toward zero, by the mode set above
            b.xyz[k][axis] =
                BoundedToInt32(b.exact[k][axis], [](WideReal v) { return RoundByMode(v); });
    std::fesetround(savedMode);
}

// Turns the pair (u, v) of every vertex of the batch.
static void TurnBatch(const Turn& turn, VertexBatch& b, int u, int v) {
    for (int32_t k = 0; k < b.count; ++k)
        TurnPairReal(turn, b.xyz[k][u], b.xyz[k][v], b.exact[k][u], b.exact[k][v]);
    TruncateBatch(b, {u, v});
}

TruncationWay FastestTruncation() {
#ifdef SPINDROVE_X87
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSE3)) return kTruncateByStore;
#endif
    return kTruncateByMode;
}

// v truncated exactly as TruncateToInt32 does. Only where the processor has FISTTP, which
// truncates whatever the rounding mode and gives INT64_MIN for every value out of its range.
static inline int32_t TruncateByStore(WideReal v) {
#ifdef SPINDROVE_X87
    int64_t truncated;
    __asm__("fisttpll %0" : "=m"(truncated) : "t"(v) : "st");
    if (truncated != INT64_MIN) return LowWord(truncated);
#endif
    return TruncateToInt32(v); // beyond the 64-bit range, NaN, or -2^63 itself
}

// Turns the pair (u, v) with TruncateByStore.
static inline void TurnPairByStore(const Turn& turn, int32_t& u, int32_t& v) {
    WideReal newU, newV;
    TurnPairReal(turn, u, v, newU, newV);
    u = TruncateByStore(newU);
    v = TruncateByStore(newV);
}

// Turns the pair (u, v) of every vertex of the batch, truncating by store or by mode.
static void TurnEach(const Turn& turn, TruncationWay way, VertexBatch* b, int u, int v) {
    if (way == kTruncateByMode) return TurnBatch(turn, *b, u, v);
    for (int32_t k = 0; k < b->count; ++k)
        TurnPairByStore(turn, b->xyz[k][u], b->xyz[k][v]);
}

// The precondition of every step: a batch holds from 0 to kBatchSize vertices.
[[maybe_unused]] static bool BatchHolds(const VertexBatch* b) {
    return b && b->count >= 0 && b->count <= kBatchSize;
}

void RecentreBatch(const CopyTransform& t, TruncationWay way, VertexBatch* b) {
    assert(BatchHolds(b));
    if (way == kTruncateByStore) {
        for (int32_t k = 0; k < b->count; ++k) {
            int32_t* p = b->xyz[k];
            p[0] = TruncateByStore(static_cast<WideReal>(p[0]) - t.centreX);
            p[1] = TruncateByStore(static_cast<WideReal>(p[1]) - t.centreY);
            p[2] = TruncateByStore(static_cast<WideReal>(p[2]) - t.centreZ);
        }
        return;
    }
    for (int32_t k = 0; k < b->count; ++k) {
        b->exact[k][0] = static_cast<WideReal>(b->xyz[k][0]) - t.centreX;
        b->exact[k][1] = static_cast<WideReal>(b->xyz[k][1]) - t.centreY;
        b->exact[k][2] = static_cast<WideReal>(b->xyz[k][2]) - t.centreZ;
    }
    TruncateBatch(*b, {0, 1, 2});
}

void TurnBatchAboutX(const CopyTransform& t, TruncationWay way, VertexBatch* b) {
    assert(BatchHolds(b));
    if (t.turnX) TurnEach(t.aboutX, way, b, 1, 2);
}

void TurnBatchAboutYZAndMove(const CopyTransform& t, TruncationWay way, VertexBatch* b) {
    assert(BatchHolds(b));
    if (t.turnY) TurnEach(t.aboutY, way, b, 0, 2);
    if (t.turnZ) TurnEach(t.aboutZ, way, b, 1, 0);
    for (int32_t k = 0; k < b->count; ++k) {
        b->xyz[k][0] = WrapAdd(b->xyz[k][0], t.offsetX);
        b->xyz[k][1] = WrapAdd(b->xyz[k][1], t.offsetY);
        b->xyz[k][2] = WrapAdd(b->xyz[k][2], t.offsetZ);
    }
}

void TransformBatch(const CopyTransform& t, TruncationWay way, VertexBatch* b) {
    RecentreBatch(t, way, b);
    TurnBatchAboutX(t, way, b);
    TurnBatchAboutYZAndMove(t, way, b);
}
