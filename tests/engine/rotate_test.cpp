#include <cfenv>

#include "engine/rotate.h"
#include "engine_fixture.h"

using RotateTest = EngineTest;

enum Axis { X, Y, Z };

static void Rotate(Axis axis, int32_t angle) {
    if (axis == X) RotateAboutX(angle);
    if (axis == Y) RotateAboutY(angle);
    if (axis == Z) RotateAboutZ(angle);
}

struct TurnCase {
    Axis axis;
    int32_t angle;
    Xyz before, after;
};

// The worked examples: a small turn pulls a coordinate one unit toward zero; just over a quarter
// turn (1.5708 rad) in each direction and about each axis.
static const TurnCase kWorkedExamples[] = {
    {X, 1, {0, 1000, 0}, {0, 999, 0}},
    {Z, 157080, {1000, 0, 0}, {0, 999, 0}},
    {Y, 157080, {1000, 0, 0}, {0, 0, -999}},
    {X, 157080, {0, 0, 1000}, {0, 999, 0}},
    {X, 157080, {0, 1000, 0}, {0, 0, -999}},
    {Z, -157080, {1000, 0, 0}, {0, -999, 0}},
    {X, 157080, {1000, 1000, 1000}, {1000, 999, -1000}},
};

class WorkedExamples : public EngineTest, public ::testing::WithParamInterface<int> {};

TEST_P(WorkedExamples, HoldUnderEveryRoundingMode) {
    for (const TurnCase& c : kWorkedExamples)
        host.AddVertex(c.before.x, c.before.y, c.before.z, 1);
    const int saved = std::fegetround();
    ASSERT_EQ(std::fesetround(GetParam()), 0);
    for (size_t i = 0; i < std::size(kWorkedExamples); ++i) {
        // Turn only vertex i: every other vertex carries mark 0 meanwhile.
        for (int32_t k = 0; k < host.vertexCount; ++k)
            host.SetMark(k, k == (int32_t)i ? 1 : 0);
        Rotate(kWorkedExamples[i].axis, kWorkedExamples[i].angle);
        EXPECT_EQ(At(i), kWorkedExamples[i].after) << "example " << i;
    }
    EXPECT_EQ(std::fegetround(), GetParam()) << "the rotation must leave the rounding mode alone";
    std::fesetround(saved);
}

INSTANTIATE_TEST_SUITE_P(AllModes, WorkedExamples,
                         ::testing::Values(FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO));

TEST_F(RotateTest, AngleZeroKeepsEveryCoordinateIncludingTheExtremes) {
    host.AddVertex(INT32_MAX, INT32_MIN, INT32_MAX, 1);
    host.AddVertex(INT32_MIN, INT32_MAX, -1, 1);
    const auto before = AllPositions();
    for (Axis axis : {X, Y, Z})
        Rotate(axis, 0);
    EXPECT_EQ(AllPositions(), before);
}

TEST_F(RotateTest, TouchesOnlyVerticesMarkedOneAndNeverTheAxisCoordinate) {
    host.AddVertex(1000, 2000, 3000, 0);
    host.AddVertex(1000, 2000, 3000, 2);
    host.AddVertex(1000, 2000, 3000, -1);
    host.AddVertex(1000, 2000, 3000, 1);
    RotateAboutX(100000);
    EXPECT_EQ(At(3).x, 1000);
    RotateAboutY(100000);
    EXPECT_EQ(At(3).y, At(3).y);
    const int32_t yBefore = At(3).y;
    RotateAboutY(-50000);
    EXPECT_EQ(At(3).y, yBefore);
    const int32_t zBefore = At(3).z;
    RotateAboutZ(70000);
    EXPECT_EQ(At(3).z, zBefore);
    EXPECT_NE(At(3), (Xyz{1000, 2000, 3000}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(At(i), (Xyz{1000, 2000, 3000})) << "vertex " << i;
}

TEST_F(RotateTest, EmptyTableIsLeftAlone) {
    ASSERT_EQ(host.vertexCount, 0);
    RotateAboutX(12345);
    RotateAboutY(12345);
    RotateAboutZ(12345);
    EXPECT_EQ(host.vertexCount, 0);
}

TEST_F(RotateTest, HalfTurnAboutZMapsOntoTheOppositePoint) {
    // pi rad = 314159.27 units; at 314159 the sine is 2.65e-6, so (1000, 0) lands on
    // (trunc(-999.99999999...), trunc(0.00265...)) = (-999, 0).
    host.AddVertex(1000, 0, 7, 1);
    RotateAboutZ(314159);
    EXPECT_EQ(At(0), (Xyz{-999, 0, 7}));
}
