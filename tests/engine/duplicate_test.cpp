/*
 * Checks the duplication run end to end on a reference host. Each test fills the fixture's host
 * with vertices, marks, a reference point and parameters, then seeds the generator and calls
 * RunDuplication through RunSeeded. It then reads back positions, marks, copy counts and the
 * generator's next draw. Seed 1 yields 346 first, so finding 346 after a run shows the run took no
 * draw. The tests fix the run's rules: copies are made from the original selection, only the last
 * copy ends with mark 1, marks other than 1 are kept, and coordinates wrap rather than clamp.
 */
#include <set>

#include "engine/duplicate.h"
#include "engine/random.h"
#include "engine_fixture.h"

using DuplicateTest = EngineTest;

// Builds the parameter aggregate in its field order: the copy count, then three rotation limits,
// then three offset ranges, as the worked example below uses them.
static DuplicateParamSet Params(int32_t copies, int32_t rx, int32_t ry, int32_t rz, int32_t gx,
                                int32_t gy, int32_t gz) {
    return {copies, rx, ry, rz, gx, gy, gz};
}

// Runs the engine on host with params, its generator seeded with seed.
static RunResult RunSeeded(ReferenceHost& host, const DuplicateParamSet& params,
                           Generator& generator, uint32_t seed, PoseSink* poses = nullptr) {
    // Seeding right before the run makes the run's draws start from the seed's first value,
    // whatever earlier runs took from the same generator.
    SeedRandom(generator, seed);
    return RunDuplication(*host.Record(), params, generator, poses);
}

// Values worked out by hand. Seed 1 gives the draws 346, 13854878, 1621890440.
//   offsetX = 346 mod 1000 - 500 + 10 = -144
//   offsetY = 13854878 mod 3 - 1 + 20 = 2 - 1 + 20 = 21
//   offsetZ = (range 0: no draw) - 0 + (-5) = -5
//   about Z, limit 90: steps = 1621890440 mod 90 - 45 = 80 - 45 = 35 (of 2 degrees each),
//   angle = trunc(35 * 3490.658503988659) = trunc(122173.0476...) = 122173 (70 degrees);
//   cos = 0.34202059..., sin = 0.93969245...
// The selection (0,0,0) and (2000,0,0) has its centroid at (1000,0,0), so the copy, re-centred
// to (-1000,0,0) and (1000,0,0), turns to (-342,-939,0) and (342,939,0) and moves by the offset.
TEST_F(DuplicateTest, FixedSeedGivesTheResultWorkedOutByHand) {
    // Vertices 0 and 1 form the selection; the mark 0 and mark 2 vertices stay out of it and show
    // which marks the run keeps.
    host.AddVertex(0, 0, 0, 1);
    host.AddVertex(2000, 0, 0, 1);
    host.AddVertex(5, 5, 5, 0);
    host.AddVertex(6, 6, 6, 2);
    host.refX = 10;
    host.refY = 20;
    host.refZ = -5;
    // One copy, turned about Z only. The x range is 1000 and the y range is 3. Range 0 on z takes
    // no draw, so Z's angle comes from the third draw.
    params = Params(1, 0, 0, 90, 1000, 3, 0);

    const RunResult result = RunSeeded(host, params, generator, 1);

    EXPECT_EQ(result.end, RunEnd::kCopied);
    EXPECT_EQ(result.copies, 1);
    // The copy's two vertices are appended after the four originals, at indices 4 and 5.
    ASSERT_EQ(host.vertexCount, 6);
    EXPECT_EQ(
        AllPositions(),
        (std::vector<Xyz>{
            {0, 0, 0}, {2000, 0, 0}, {5, 5, 5}, {6, 6, 6}, {-486, -918, -5}, {198, 960, -5}}));
    // The selection's marks drop to 0, mark 2 is kept, and the copy is marked 1, becoming the
    // selection of two counted below.
    EXPECT_EQ(AllMarks(), (std::vector<int>{0, 0, 0, 2, 1, 1}));
    EXPECT_EQ(host.selectedCount, 2);
}

// Keeps every pose a run reports.
struct PoseRecorder : PoseSink {
    // Called once per copy with that copy's number and the transform drawn for it; the three
    // vectors stay parallel, index k holding copy k.
    void TakePose(int32_t copy, const CopyTransform& drawn) override {
        copies.push_back(copy);
        angles.push_back({drawn.angleX, drawn.angleY, drawn.angleZ});
        offsets.push_back({drawn.offsetX, drawn.offsetY, drawn.offsetZ});
    }
    std::vector<int32_t> copies;
    std::vector<Xyz> angles, offsets;
};

TEST_F(DuplicateTest, ReportsEachCopysDrawnAnglesAndOffsetInCopyOrder) {
    // The case worked out by hand above, twice: the second copy draws on from the first.
    host.AddVertex(0, 0, 0, 1);
    host.AddVertex(2000, 0, 0, 1);
    host.refX = 10;
    host.refY = 20;
    host.refZ = -5;
    // Two copies: copy 0 must match the worked values, while copy 1 draws from where copy 0 left
    // the generator.
    params = Params(2, 0, 0, 90, 1000, 3, 0);
    PoseRecorder poses;
    RunSeeded(host, params, generator, 1, &poses);
    ASSERT_EQ(poses.copies, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(poses.angles[0], (Xyz{0, 0, 122173}));
    EXPECT_EQ(poses.offsets[0], (Xyz{-144, 21, -5}));
    // The poses are those the copies were placed with: copy 1's centre lands on its offset.
    const Xyz second = poses.offsets[1];
    // Copy 1 fills indices 4 and 5. Its two points are symmetric about the centroid after
    // re-centring and a Z turn, so their sum is twice the offset. z, which a Z turn leaves at 0,
    // equals the offset's z.
    EXPECT_EQ(At(4).x + At(5).x, 2 * second.x);
    EXPECT_EQ(At(4).y + At(5).y, 2 * second.y);
    EXPECT_EQ(At(4).z, second.z);
}

TEST_F(DuplicateTest, CopiesOfZeroOrLessChangeNothingAndDrawNothing) {
    for (int32_t copies : {0, -1, INT32_MIN}) {
        // A fresh host per count keeps each pass from seeing the previous pass's edits.
        ReferenceHost fresh;
        fresh.AddVertex(1, 2, 3, 1);
        fresh.AddVertex(4, 5, 6, 0);
        fresh.AddFace({0, 1});
        params = Params(copies, 45, 45, 45, 1000, 1000, 1000);
        const RunResult result = RunSeeded(fresh, params, generator, 1);
        EXPECT_EQ(result.end, RunEnd::kNoCopies);
        EXPECT_EQ(result.copies, 0);
        EXPECT_EQ(fresh.copyCalls, 0);
        EXPECT_EQ(fresh.vertexCount, 2);
        EXPECT_EQ(fresh.Vertex(0).mark, 1);
        EXPECT_EQ(fresh.Vertex(1).mark, 0);
        EXPECT_EQ(fresh.Vertex(0).x, 1);
        // 346 is seed 1's first draw, so reading it here proves the run drew nothing.
        EXPECT_EQ(DrawRandom(generator), 346) << "the run took a draw after seeding";
    }
}

TEST_F(DuplicateTest, AllZerosCentresEveryCopyOnTheReferencePointWithoutDrawing) {
    host.AddVertex(0, 0, 0, 1);
    host.AddVertex(3, 1, -2, 1); // centroid (1.5, 0.5, -1)
    host.refX = 100;
    host.refY = 200;
    host.refZ = 300;
    // All limits and ranges are zero, so no angle or offset is drawn, and each copy is only
    // re-centred and moved onto the reference point.
    params = Params(2, 0, 0, 0, 0, 0, 0);
    RunSeeded(host, params, generator, 1);
    // Re-centred: trunc(-1.5)=-1, trunc(-0.5)=0, trunc(1)=1; trunc(1.5)=1, trunc(0.5)=0,
    // trunc(-1)=-1.
    const Xyz first{99, 200, 301}, second{101, 200, 299};
    // Both copies are identical, since nothing random sets them apart.
    EXPECT_EQ(AllPositions(),
              (std::vector<Xyz>{{0, 0, 0}, {3, 1, -2}, first, second, first, second}));
    EXPECT_EQ(DrawRandom(generator), 346);
}

TEST_F(DuplicateTest, LimitsThatAreMultiplesOf180TurnNothingAndDrawNothing) {
    host.AddVertex(0, 0, 0, 1);
    host.AddVertex(1000, 2000, 3000, 1);
    // Limits 180, 360 and -540 are multiples of 180: the copy must equal the merely re-centred
    // points, here around the origin, and no draw may be taken.
    params = Params(1, 180, 360, -540, 0, 0, 0);
    RunSeeded(host, params, generator, 1);
    EXPECT_EQ(At(2), (Xyz{-500, -1000, -1500}));
    EXPECT_EQ(At(3), (Xyz{500, 1000, 1500}));
    EXPECT_EQ(DrawRandom(generator), 346);
}

TEST_F(DuplicateTest, LimitOfOneTakesOneDrawButNeverTurns) {
    host.AddVertex(0, 0, 0, 1);
    host.AddVertex(1000, 2000, 3000, 1);
    // A limit of 1 on X still takes one draw yet leaves the copy unturned. The next draw being
    // seed 1's second value shows exactly one was taken.
    params = Params(1, 1, 0, 0, 0, 0, 0);
    RunSeeded(host, params, generator, 1);
    EXPECT_EQ(At(2), (Xyz{-500, -1000, -1500}));
    EXPECT_EQ(At(3), (Xyz{500, 1000, 1500}));
    EXPECT_EQ(DrawRandom(generator), 13854878) << "exactly one draw was taken";
}

TEST_F(DuplicateTest, OddRangeOfThreeGivesOffsetsFromMinusOneToOne) {
    host.AddVertex(7, 7, 7, 1);
    // With one vertex, each copy re-centres it onto the origin, so its coordinates are the offsets
    // alone. With range 3, 300 copies should show -1, 0 and 1 and nothing else.
    params = Params(300, 0, 0, 0, 3, 3, 3);
    RunSeeded(host, params, generator, 12345);
    std::set<int32_t> seen;
    // Index 0 is the original at (7, 7, 7) and is left out.
    for (int32_t i = 1; i < host.vertexCount; ++i) {
        seen.insert(At(i).x);
        seen.insert(At(i).y);
        seen.insert(At(i).z);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{-1, 0, 1}));
}

TEST_F(DuplicateTest, ReferencePointMovedDuringACopyAffectsOnlyTheNextCopy) {
    host.AddVertex(5, 5, 5, 1);
    host.refX = 1000;
    // afterCopy runs after each copy is made, so the shift of 100 shows only in later copies:
    // 1000, then 1100, then 1200.
    host.afterCopy = [](ReferenceHost& h) { h.refX += 100; };
    params = Params(3, 0, 0, 0, 0, 0, 0);
    RunSeeded(host, params, generator, 1);
    EXPECT_EQ(At(1).x, 1000);
    EXPECT_EQ(At(2).x, 1100);
    EXPECT_EQ(At(3).x, 1200);
}

TEST_F(DuplicateTest, EveryCopyIsMadeFromTheOriginalSelection) {
    host.AddVertex(10, 20, 30, 1);
    host.AddVertex(50, 60, 70, 1);
    host.AddVertex(90, 90, 90, 0);
    std::vector<std::vector<Xyz>> copiedAsMade;
    // Records the mark 1 vertices at each copy. Finding the two originals every time shows each
    // copy is made from them, never from a turned or moved copy.
    host.afterCopy = [&](ReferenceHost& h) {
        std::vector<Xyz> made;
        for (int32_t i = 0; i < h.vertexCount; ++i)
            if (h.Vertex(i).mark == 1)
                made.push_back({h.Vertex(i).x, h.Vertex(i).y, h.Vertex(i).z});
        copiedAsMade.push_back(made);
    };
    params = Params(4, 90, 90, 90, 500, 500, 500);
    RunSeeded(host, params, generator, 99);
    ASSERT_EQ(copiedAsMade.size(), 4u);
    for (const auto& made : copiedAsMade)
        EXPECT_EQ(made, (std::vector<Xyz>{{10, 20, 30}, {50, 60, 70}}));
    // Three originals plus four copies of two vertices each.
    EXPECT_EQ(host.vertexCount, 3 + 4 * 2);
    // Only the last copy keeps mark 1; the original selection and the earlier copies end at 0.
    EXPECT_EQ(AllMarks(), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
}

TEST_F(DuplicateTest, CoordinatesWrapAroundInsteadOfClamping) {
    // Re-centring: the centroid of (MAX, MAX, MIN) is 2147483646 / 3 = 715827882, so the third
    // vertex becomes -2147483648 - 715827882 = -2863311530, whose low 32 bits are 1431655766.
    host.AddVertex(INT32_MAX, 0, 0, 1);
    host.AddVertex(INT32_MAX, 0, 0, 1);
    host.AddVertex(INT32_MIN, 0, 0, 1);
    params = Params(1, 0, 0, 0, 0, 0, 0);
    RunSeeded(host, params, generator, 1);
    // Vertex 3 copies a MAX vertex: 2147483647 - 715827882 = 1431655765.
    EXPECT_EQ(At(3).x, 1431655765);
    EXPECT_EQ(At(5).x, 1431655766);

    // Moving: (MIN, MAX) has its centroid at -0.5; re-centred to -2147483647 and 2147483647,
    // then moved by 10, the second wraps to -2147483639.
    ReferenceHost second;
    second.AddVertex(INT32_MIN, 0, 0, 1);
    second.AddVertex(INT32_MAX, 0, 0, 1);
    second.refX = 10;
    // params is reused and the generator reseeded, so this run starts as the first one did.
    RunSeeded(second, params, generator, 1);
    // The first point, re-centred to -2147483647, moves by 10 to -2147483637 without wrapping.
    EXPECT_EQ(second.Vertex(2).x, -2147483637);
    EXPECT_EQ(second.Vertex(3).x, -2147483639);
}

TEST_F(DuplicateTest, MoreMarksThanTheSelectedCountAreNotCollected) {
    for (int i = 0; i < 5; ++i)
        host.AddVertex(i * 100, 0, 0, 1);
    // Five vertices carry mark 1, but only the first two met are collected, so the copy holds two
    // vertices.
    host.selectedCount = 2; // the host under-reports its marks
    params = Params(1, 0, 0, 0, 0, 0, 0);
    RunSeeded(host, params, generator, 1);
    // Only the first two are collected: the copy holds two vertices around their centroid 50.
    ASSERT_EQ(host.vertexCount, 7);
    EXPECT_EQ(At(5), (Xyz{-50, 0, 0}));
    EXPECT_EQ(At(6), (Xyz{50, 0, 0}));
}

TEST_F(DuplicateTest, UnusableSelectionLeavesTheModelExactlyAsItWas) {
    struct Case {
        int32_t selectedCount;
        int8_t mark;
    };
    // Negative counts with a marked vertex, a count of 3 with nothing marked, and a count of 1
    // whose only non-zero mark is 2. Each must end kNothingSelected with no draw, no copy and no
    // change.
    for (Case c : {Case{-1, 1}, Case{INT32_MIN, 1}, Case{3, 0}, Case{1, 2}}) {
        ReferenceHost fresh;
        fresh.AddVertex(1, 2, 3, c.mark);
        fresh.AddVertex(4, 5, 6, 0);
        fresh.selectedCount = c.selectedCount;
        params = Params(5, 90, 90, 90, 1000, 1000, 1000);
        const RunResult result = RunSeeded(fresh, params, generator, 1);
        EXPECT_EQ(result.end, RunEnd::kNothingSelected) << c.selectedCount;
        EXPECT_EQ(result.copies, 0);
        EXPECT_EQ(DrawRandom(generator), 346) << "the run took a draw";
        EXPECT_EQ(fresh.copyCalls, 0) << c.selectedCount;
        EXPECT_EQ(fresh.vertexCount, 2);
        EXPECT_EQ(fresh.Vertex(0).mark, c.mark);
        EXPECT_EQ(fresh.Vertex(0).x, 1);
    }
}

TEST_F(DuplicateTest, HugeSelectedCountDoesNotSizeTheSelection) {
    host.AddVertex(8, 8, 8, 1);
    // The reported count far exceeds the one marked vertex; the run must still copy just that
    // vertex, which lands on the origin.
    host.selectedCount = INT32_MAX;
    params = Params(1, 0, 0, 0, 0, 0, 0);
    RunSeeded(host, params, generator, 1);
    EXPECT_EQ(host.vertexCount, 2);
    EXPECT_EQ(At(1), (Xyz{0, 0, 0}));
}

TEST_F(DuplicateTest, TableMovedOnEveryCopyGivesTheSameResult) {
    auto build = [](ReferenceHost& h) {
        for (int i = 0; i < 20; ++i)
            h.AddVertex(i * 37 - 300, i * i, 1000 - i * 11, i % 3 == 0);
    };
    build(host);
    // Non-zero limits and ranges on every axis, so each of the 25 copies draws turns and offsets.
    params = Params(25, 90, 45, 179, 3000, 2000, 1000);
    RunSeeded(host, params, generator, 4242);
    const auto settled = AllPositions();
    const auto settledMarks = AllMarks();

    ReferenceHost moving;
    // Built and seeded like the first host but with moveTableOnCopy set; matching every position
    // and mark shows the result does not depend on where the table lies between copies.
    moving.moveTableOnCopy = true;
    build(moving);
    RunSeeded(moving, params, generator, 4242);
    ASSERT_EQ(moving.vertexCount, host.vertexCount);
    for (int32_t i = 0; i < moving.vertexCount; ++i) {
        EXPECT_EQ((Xyz{moving.Vertex(i).x, moving.Vertex(i).y, moving.Vertex(i).z}), settled[i]);
        EXPECT_EQ(moving.Vertex(i).mark, settledMarks[i]);
    }
}

TEST_F(DuplicateTest, ClearSelectionMarksClearsOnlyMarkOne) {
    // Two vertices carry 1; only those must drop to 0, while 0, 2 and -1 stay as they were.
    for (int8_t mark : {1, 0, 2, -1, 1})
        host.AddVertex(0, 0, 0, mark);
    ClearSelectionMarks(*record);
    EXPECT_EQ(AllMarks(), (std::vector<int>{0, 0, 2, -1, 0}));
}

// The preconditions the run relies on are checked where the build keeps its assertions.
TEST(DuplicatePreconditions, AreCheckedWhereAssertionsAreOn) {
#ifdef NDEBUG
    GTEST_SKIP() << "built with NDEBUG: the assertions are off";
#else
    CopyTransform t = {};
    const int32_t xyz[3] = {1, 2, 3};
    // Zero points give no centre to compute, so the call must die with an assertion.
    EXPECT_DEATH(CentreOnPoints(xyz, 0, &t), "") << "a centre of no points";
    ReferenceHost host;
    host.AddVertex(1, 2, 3, 1);
    // A copy of the host's record, so clearing copySelected leaves the host's own record intact.
    HostRecord record = *host.Record();
    record.copySelected = nullptr;
    const DuplicateParamSet params = {1, 0, 0, 0, 0, 0, 0};
    Generator generator;
    EXPECT_DEATH(RunDuplication(record, params, generator), "") << "a record without its copy";
#endif
}
