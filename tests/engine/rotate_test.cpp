#include <cfenv>

#include "engine/rotate.h"
#include "engine_fixture.h"

using RotateTest = EngineTest;

enum Axis { X, Y, Z };

static void Rotate(HostRecord& host, Axis axis, int32_t angle) {
    if (axis == X) RotateAboutX(host, angle);
    if (axis == Y) RotateAboutY(host, angle);
    if (axis == Z) RotateAboutZ(host, angle);
}

struct TurnCase {
    Axis axis;
    int32_t angle;
    Xyz before, after;
};

// Turns whose results lie clear of whole numbers: a small turn pulls a coordinate one unit toward
// zero; just over a quarter turn (1.5708 rad) in each direction and about each axis.
static const TurnCase kKnownTurns[] = {
    {X, 1, {0, 1000, 0}, {0, 999, 0}},
    {Z, 157080, {1000, 0, 0}, {0, 999, 0}},
    {Y, 157080, {1000, 0, 0}, {0, 0, -999}},
    {X, 157080, {0, 0, 1000}, {0, 999, 0}},
    {X, 157080, {0, 1000, 0}, {0, 0, -999}},
    {Z, -157080, {1000, 0, 0}, {0, -999, 0}},
    {X, 157080, {1000, 1000, 1000}, {1000, 999, -1000}},
};

class KnownTurns : public EngineTest, public ::testing::WithParamInterface<int> {};

TEST_P(KnownTurns, GiveTheSameCoordinatesUnderEveryRoundingMode) {
    for (const TurnCase& c : kKnownTurns)
        host.AddVertex(c.before.x, c.before.y, c.before.z, 1);
    const int saved = std::fegetround();
    ASSERT_EQ(std::fesetround(GetParam()), 0);
    for (size_t i = 0; i < std::size(kKnownTurns); ++i) {
        // Turn only vertex i: every other vertex carries mark 0 meanwhile.
        for (int32_t k = 0; k < host.vertexCount; ++k)
            host.SetMark(k, k == (int32_t)i ? 1 : 0);
        Rotate(*record, kKnownTurns[i].axis, kKnownTurns[i].angle);
        EXPECT_EQ(At(i), kKnownTurns[i].after) << "turn " << i;
    }
    EXPECT_EQ(std::fegetround(), GetParam()) << "the rotation must leave the rounding mode alone";
    std::fesetround(saved);
}

INSTANTIATE_TEST_SUITE_P(AllModes, KnownTurns,
                         ::testing::Values(FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO));

TEST_F(RotateTest, AngleZeroKeepsEveryCoordinateIncludingTheExtremes) {
    host.AddVertex(INT32_MAX, INT32_MIN, INT32_MAX, 1);
    host.AddVertex(INT32_MIN, INT32_MAX, -1, 1);
    const auto before = AllPositions();
    for (Axis axis : {X, Y, Z})
        Rotate(*record, axis, 0);
    EXPECT_EQ(AllPositions(), before);
}

TEST_F(RotateTest, TouchesOnlyVerticesMarkedOneAndNeverTheAxisCoordinate) {
    for (int8_t mark : {0, 2, -1, 1})
        host.AddVertex(1000, 2000, 3000, mark);
    // Turns of 1, 1, -0.5 and 0.7 rad in a row on vertex 3. Each moves both coordinates of its
    // pair and keeps the third, so a turn of the wrong pair, sense or angle gives other values.
    const struct {
        Axis axis;
        int32_t angle;
        Xyz after;
    } turns[] = {
        {X, 100000, {1000, 3605, -62}},  // y 3605.018, z -62.035
        {Y, 100000, {488, 3605, -874}},  // x 488.131, z -874.970
        {Y, -50000, {847, 3605, -533}},  // x 847.278, z -533.047
        {Z, 70000, {-1674, 3302, -533}}, // x -1674.583, y 3302.908
    };
    for (const auto& turn : turns) {
        Rotate(*record, turn.axis, turn.angle);
        EXPECT_EQ(At(3), turn.after) << "axis " << turn.axis << ", angle " << turn.angle;
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(At(i), (Xyz{1000, 2000, 3000})) << "vertex " << i;
}

TEST_F(RotateTest, EmptyTableIsLeftAlone) {
    // A marked vertex just past the count: the table holds it, but the host counts no vertex.
    host.AddVertex(1000, 2000, 3000, 1);
    host.vertexCount = 0;
    RotateAboutX(*record, 12345);
    RotateAboutY(*record, 12345);
    RotateAboutZ(*record, 12345);
    EXPECT_EQ(host.vertexCount, 0);
    EXPECT_EQ(At(0), (Xyz{1000, 2000, 3000}));
}

TEST_F(RotateTest, HalfTurnAboutZMapsOntoTheOppositePoint) {
    // pi rad = 314159.27 units; at 314159 the sine is 2.65e-6, so (1000, 0) lands on
    // (trunc(-999.99999999...), trunc(0.00265...)) = (-999, 0).
    host.AddVertex(1000, 0, 7, 1);
    RotateAboutZ(*record, 314159);
    EXPECT_EQ(At(0), (Xyz{-999, 0, 7}));
}
