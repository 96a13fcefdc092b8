#include "cli/gltf_instances.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

#include "cli/plan.h"
#include "cli/run.h"

// The column-major matrix T R S of ten floats (translation, quaternion x, y, z, w, scale).
static void Compose(const float trs[10], double matrix[16]) {
    const double x = trs[3], y = trs[4], z = trs[5], w = trs[6];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            matrix[4 * column + row] = r[row][column] * trs[7 + column];
        matrix[12 + row] = trs[row];
        matrix[4 * row + 3] = 0;
    }
    matrix[15] = 1;
}

// The row-major rotation by angle about the unit axis (Rodrigues).
static void AxisTurn(const double axis[3], double angle, double r[3][3]) {
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    const double turn[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                               {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                               {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    std::copy(&turn[0][0], &turn[0][0] + 9, &r[0][0]);
}

TEST(SplitTransform, TranslationRotationAndScaleRebuildTheMatrix) {
    const double k = 1 / std::sqrt(3.0);
    const struct {
        double axis[3], angle, scale[3], translation[3];
    } cases[] = {
        {{1, 0, 0}, 0, {1, 1, 1}, {0, 0, 0}},    // identity
        {{0, 0, 1}, 1.2, {1, 1, 1}, {5, -6, 7}}, // trace above 0
        {{1, 0, 0}, M_PI, {1, 1, 1}, {0, 0, 0}}, // half turns: trace -1, each axis
        {{0, 1, 0}, M_PI, {2, 2, 2}, {1, 2, 3}}, // the largest diagonal term
        {{0, 0, 1}, M_PI, {1, 1, 1}, {0, 0, 0}},
        {{k, k, k}, 2.5, {0.5, 3, 1e-3}, {-1e6, 2e6, 3}},    // scaled unevenly, far away
        {{0, 0.6, 0.8}, -3.0, {-1, 1, 1}, {0.25, 0, -0.25}}, // mirrored
    };
    for (const auto& c : cases) {
        double r[3][3], matrix[16], rebuilt[16];
        AxisTurn(c.axis, c.angle, r);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                matrix[4 * column + row] = r[row][column] * c.scale[column];
            matrix[12 + row] = c.translation[row];
            matrix[4 * row + 3] = 0;
        }
        matrix[15] = 1;
        float trs[10];
        SplitTransform(matrix, trs);
        Compose(trs, rebuilt);
        const double length = std::sqrt(double(trs[3]) * trs[3] + double(trs[4]) * trs[4] +
                                        double(trs[5]) * trs[5] + double(trs[6]) * trs[6]);
        EXPECT_NEAR(length, 1, 1e-7) << "case " << (&c - cases);
        EXPECT_GE(trs[6], 0) << "case " << (&c - cases);
        for (int i = 0; i < 16; ++i) {
            const double size = std::fabs(matrix[i]) + (i < 12 ? 1 : 0);
            EXPECT_NEAR(rebuilt[i], matrix[i], 1e-6 * size) << "case " << (&c - cases) << ", " << i;
        }
    }
}

TEST(TurnQuaternionOfHalves, GivesTheTurnThatCopyRotationMakes) {
    const int32_t cases[][3] = {
        {0, 0, 0},
        {52360, 0, 0},
        {0, -52360, 0},
        {0, 0, 300000},
        {-310669, 13963, 296706},
        {314159, 314159, -314159},
        {3491, -157080, 157080},
    };
    for (const auto& angle : cases) {
        CopyPose pose = {};
        std::copy(angle, angle + 3, pose.angle);
        double half[3][2], q[4], expected[3][3], turned[16];
        for (int axis = 0; axis < 3; ++axis) {
            const double a = 0.5 * angle[axis] * 0.00001;
            half[axis][0] = axis == 0 ? -std::sin(a) : std::sin(a);
            half[axis][1] = std::cos(a);
        }
        TurnQuaternionOfHalves(half, q);
        const float trs[10] = {0,           0,           0, float(q[0]), float(q[1]),
                               float(q[2]), float(q[3]), 1, 1,           1};
        Compose(trs, turned);
        CopyRotation(pose, expected);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(turned[4 * column + row], expected[row][column], 1e-6)
                    << "case " << (&angle - cases) << ", " << row << column;
    }
}

TEST(SplitTransform, AMatrixWithoutAnInverseGetsNoTurn) {
    const double matrix[16] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1};
    float trs[10];
    SplitTransform(matrix, trs);
    const float expected[10] = {4, 5, 6, 0, 0, 0, 1, 2, 0, 3};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(trs[i], expected[i]) << i;
}

// Every pose of a walk, in the order handed over; xyzSeen tells whether a block carried vertices.
static std::vector<CopyPose> Poses(const std::function<bool(const CopyBlockVisitor&)>& walk,
                                   bool* xyzSeen) {
    std::vector<CopyPose> poses;
    *xyzSeen = false;
    walk([&](const CopyBlock& block) {
        EXPECT_EQ(block.firstCopy, static_cast<int64_t>(poses.size()));
        poses.insert(poses.end(), block.poses, block.poses + block.count);
        *xyzSeen = *xyzSeen || block.xyz != nullptr;
        return true;
    });
    return poses;
}

TEST(PoseWalk, HandsOverThePosesOfTheCopiesAloneInTheirOrder) {
    Scene scene;
    scene.vertexCount = 3;
    scene.positions = {1000, 2000, 3000, -1500, 250, 0, 0, 0, 4000};
    const struct {
        DuplicateParamSet params;
        int32_t reference[3];
    } cases[] = {
        {{5, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},                        // nothing drawn
        {{200, 179, 35, 99, 3000, 1, 0}, {7, -8, 9}},              // every draw
        {{70000, 10, 0, 179, 100000, 100000, 5}, {0, 0, 1 << 20}}, // past a block of poses
    };
    for (const auto& c : cases) {
        RunPlan plan;
        plan.params = c.params;
        std::copy(c.reference, c.reference + 3, plan.reference);
        plan.selection = {0, 2};
        plan.seed = 20261213;
        plan.copies = c.params.copies;
        Copies copies;
        MakeCopies(scene, plan, &copies);
        ASSERT_TRUE(copies.forEachPose);
        bool blockXyz = false, poseXyz = true;
        const std::vector<CopyPose> made = Poses(copies.forEachBlock, &blockXyz);
        const std::vector<CopyPose> drawn = Poses(copies.forEachPose, &poseXyz);
        EXPECT_TRUE(blockXyz);
        EXPECT_FALSE(poseXyz);
        ASSERT_EQ(drawn.size(), size_t(c.params.copies));
        ASSERT_EQ(made.size(), drawn.size());
        for (size_t k = 0; k < made.size(); ++k)
            ASSERT_EQ(std::memcmp(&made[k], &drawn[k], sizeof(CopyPose)), 0) << "copy " << k;
    }
}

// A copy as a walk hands it over: its pose, and its placement when it has one (copied out, as a
// walk reuses where it keeps them).
struct WalkedCopy {
    CopyPose pose;
    bool placed;
    CopyPlacement placement;
};

static std::vector<WalkedCopy> Walked(const std::function<bool(const CopyBlockVisitor&)>& walk,
                                      bool* xyzSeen) {
    std::vector<WalkedCopy> copies;
    *xyzSeen = false;
    walk([&](const CopyBlock& block) {
        EXPECT_EQ(block.firstCopy, static_cast<int64_t>(copies.size()));
        for (int64_t k = 0; k < block.count; ++k) {
            WalkedCopy copy = {block.poses[k], block.poses[k].placement != nullptr, {}};
            if (copy.placed) copy.placement = *block.poses[k].placement;
            copy.pose.placement = nullptr;
            copies.push_back(copy);
        }
        *xyzSeen = *xyzSeen || block.xyz != nullptr;
        return true;
    });
    return copies;
}

TEST(PoseWalk, ScaledAndSurfaceCopiesHandOverTheSamePlacementsAlone) {
    Scene scene;
    scene.vertexCount = 3;
    scene.positions = {1000, 2000, 3000, -1500, 250, 0, 0, 0, 4000};
    const int64_t count = 70000; // past a block of poses
    for (const bool surface : {false, true}) {
        SCOPED_TRACE(surface ? "on a surface" : "scaled in the box");
        RunPlan plan;
        plan.params = {static_cast<int32_t>(count), 30, 20, 179, 5000, 6000, 7000};
        plan.selection = {0, 1, 2};
        plan.seed = 20261214;
        plan.copies = count;
        PlacementPlan& placement = plan.placement;
        placement.used = true;
        placement.scaleLow = 0.5;
        placement.scaleHigh = 2;
        if (surface) {
            placement.onSurface = placement.align = placement.base = true;
            for (int64_t k = 0; k < count; ++k) {
                const double x = double(k % 300) * 100, y = double(k / 300) * 100;
                placement.anchors.push_back({{x, y, 0.001 * x}, 0});
                const double normal[3] = {-0.001 / std::sqrt(1.000001), 0, 1 / std::sqrt(1.000001)};
                placement.normals.insert(placement.normals.end(), normal, normal + 3);
            }
        }
        Copies copies;
        MakeCopies(scene, plan, &copies);
        ASSERT_TRUE(copies.forEachPose);
        bool blockXyz = false, poseXyz = true;
        const std::vector<WalkedCopy> made = Walked(copies.forEachBlock, &blockXyz);
        const std::vector<WalkedCopy> drawn = Walked(copies.forEachPose, &poseXyz);
        EXPECT_TRUE(blockXyz);
        EXPECT_FALSE(poseXyz);
        ASSERT_EQ(made.size(), size_t(count));
        ASSERT_EQ(drawn.size(), made.size());
        for (size_t k = 0; k < made.size(); ++k) {
            ASSERT_TRUE(made[k].placed && drawn[k].placed) << "copy " << k;
            ASSERT_EQ(std::memcmp(&made[k].pose, &drawn[k].pose, sizeof(CopyPose)), 0)
                << "copy " << k;
            ASSERT_EQ(std::memcmp(&made[k].placement, &drawn[k].placement, sizeof(CopyPlacement)),
                      0)
                << "copy " << k;
        }
    }
}
