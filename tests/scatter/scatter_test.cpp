// The placements on a surface: the generator, uniform points, spacing, coverage, the poses, and
// the same bits in every build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "scatter/pcg32.h"
#include "scatter/poisson.h"
#include "scatter/polygon.h"
#include "scatter/pose.h"
#include "scatter/surface.h"
#include "tests/scatter/test_surfaces.h"

namespace {

// Draws probes random points of the surface (from the stream seed) and fails at the first one
// farther than distance from every point.
void ExpectEveryProbeWithin(const Surface& surface, const std::vector<SurfacePoint>& points,
                            double distance, uint64_t seed, int probes) {
    ScatterRandom random(seed, 12345);
    for (int k = 0; k < probes; ++k) {
        const SurfacePoint probe = surface.Draw(&random);
        double nearest = INFINITY;
        for (const SurfacePoint& p : points)
            nearest = std::min(nearest, Distance(p.at, probe.at));
        ASSERT_LE(nearest, distance) << "probe " << k;
    }
}

SpacingRequest Spaced(double distance, bool fill, int64_t count = 0) {
    SpacingRequest request;
    request.minDistance = distance;
    request.fill = fill;
    request.count = count;
    request.limit = 1000000;
    return request;
}

} // namespace

TEST(ScatterRandom, IsPcg32) {
    // The first draws of O'Neill's reference demo, seeded 42 on sequence 54.
    ScatterRandom random(42, 54);
    const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                 0x83d2f293, 0xbfa4784b, 0xcbed606e};
    for (uint32_t value : expected)
        EXPECT_EQ(random.Next(), value);
}

TEST(ScatterSurface, PointsAreUniformByArea) {
    // Two faces of areas 1 and 3 (in units of 1000 x 1000): about a quarter of the points on
    // the first, within 5 standard deviations.
    const std::vector<int32_t> positions = {0, 0, 0, 2000, 0, 0, 0, 1000, 0,
                                            0, 0, 5, 3000, 0, 5, 0, 2000, 5};
    const Surface surface(positions.data(), {0, 1, 2, 3, 4, 5});
    ScatterRandom random(7, kAnchorStream);
    const int draws = 40000;
    int first = 0;
    for (int k = 0; k < draws; ++k)
        first += surface.Draw(&random).triangle == 0;
    const double sigma = std::sqrt(draws * 0.25 * 0.75);
    EXPECT_NEAR(first, draws / 4, 5 * sigma);
}

TEST(ScatterSurface, TrianglesWithoutAreaGetNoPoints) {
    // A line folded into a triangle (three points in a row) and one with a corner twice.
    const std::vector<int32_t> positions = {0, 0, 0, 100, 0, 0, 200, 0, 0, 0, 100, 0};
    const Surface surface(positions.data(), {0, 1, 2, 0, 1, 1, 0, 1, 3});
    ASSERT_EQ(surface.TriangleCount(), 1u);
    ScatterRandom random(1, kAnchorStream);
    for (int k = 0; k < 1000; ++k)
        ASSERT_GT(surface.Draw(&random).at[1], 0.0); // all on the one triangle with area
    const Surface none(positions.data(), {0, 1, 2});
    EXPECT_EQ(none.Area(), 0);
}

TEST(ScatterSurface, NormalFollowsTheWinding) {
    const std::vector<int32_t> positions = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    double normal[3];
    Surface(positions.data(), {0, 1, 2}).Normal(0, normal);
    EXPECT_EQ(normal[2], 1.0);
    Surface(positions.data(), {0, 2, 1}).Normal(0, normal);
    EXPECT_EQ(normal[2], -1.0);
}

TEST(ScatterPoints, AnchorsLieOnTheirTriangles) {
    const Mesh m = Terrain();
    const Surface surface(m.positions.data(), m.triangles);
    std::vector<SurfacePoint> points;
    ASSERT_TRUE(ScatterPoints(surface, Spaced(60, true), 3, &points));
    ASSERT_GT(points.size(), 100u);
    for (const SurfacePoint& p : points) {
        long double corner[3][3];
        surface.Corners(p.triangle, corner);
        double normal[3];
        surface.Normal(p.triangle, normal);
        // On the triangle's plane, within rounding, and inside its edges.
        double offPlane = 0;
        for (int axis = 0; axis < 3; ++axis)
            offPlane += (p.at[axis] - double(corner[0][axis])) * normal[axis];
        EXPECT_NEAR(offPlane, 0, 1e-9);
        for (int e = 0; e < 3; ++e) {
            const long double* a = corner[e];
            const long double* b = corner[(e + 1) % 3];
            const double edge[3] = {double(b[0] - a[0]), double(b[1] - a[1]), double(b[2] - a[2])};
            const double to[3] = {p.at[0] - double(a[0]), p.at[1] - double(a[1]),
                                  p.at[2] - double(a[2])};
            const double side = normal[0] * (edge[1] * to[2] - edge[2] * to[1]) +
                                normal[1] * (edge[2] * to[0] - edge[0] * to[2]) +
                                normal[2] * (edge[0] * to[1] - edge[1] * to[0]);
            EXPECT_GE(side, -1e-6);
        }
    }
}

class ScatterSpacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P(ScatterSpacing, NoTwoAnchorsAreCloserThanTheDistance) {
    const Mesh m = GetParam().mesh();
    const Surface surface(m.positions.data(), m.triangles);
    std::vector<SurfacePoint> points;
    ASSERT_TRUE(ScatterPoints(surface, Spaced(GetParam().distance, true), 11, &points));
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t j = i + 1; j < points.size(); ++j)
            ASSERT_GE(Distance(points[i].at, points[j].at), GetParam().distance) << i << " " << j;
}

TEST_P(ScatterSpacing, FillLeavesNoPointOfTheSurfaceFartherThanTheDistance) {
    const Mesh m = GetParam().mesh();
    const Surface surface(m.positions.data(), m.triangles);
    std::vector<SurfacePoint> points;
    ASSERT_TRUE(ScatterPoints(surface, Spaced(GetParam().distance, true), 11, &points));
    ExpectEveryProbeWithin(surface, points, GetParam().distance, 99, 100000);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ScatterSpacing, SpacingCases(), SpacingCaseName);

TEST(ScatterPoints, ACountThatFitsIsPlacedWhole) {
    const Mesh m = Cube();
    const Surface surface(m.positions.data(), m.triangles);
    std::vector<SurfacePoint> points;
    ASSERT_TRUE(ScatterPoints(surface, Spaced(90, false, 50), 5, &points));
    EXPECT_EQ(points.size(), 50u);
    ASSERT_TRUE(ScatterPoints(surface, Spaced(0, false, 50), 5, &points));
    EXPECT_EQ(points.size(), 50u);
}

TEST(ScatterPoints, ACountThatDoesNotFitGivesAsManyAsFit) {
    // Fewer than asked, spaced, and no room left: every probe within the distance of a point.
    const Mesh m = Cube();
    const Surface surface(m.positions.data(), m.triangles);
    std::vector<SurfacePoint> many;
    ASSERT_TRUE(ScatterPoints(surface, Spaced(300, false, 100000), 5, &many));
    EXPECT_LT(many.size(), 100000u);
    for (size_t i = 0; i < many.size(); ++i)
        for (size_t j = i + 1; j < many.size(); ++j)
            ASSERT_GE(Distance(many[i].at, many[j].at), 300);
    ExpectEveryProbeWithin(surface, many, 300, 6, 10000);
}

TEST(ScatterPoints, ACountIsSharedOverTheSurfaceByArea) {
    // A terrain of 200 x 100 quads in triangle order, far more than a run of darts: the first
    // 400 points, a small part of what fits, fall on each half about as its area says.
    Mesh m;
    for (int y = 0; y <= 100; ++y)
        for (int x = 0; x <= 200; ++x)
            m.positions.insert(m.positions.end(), {100 * x, 100 * y, (x * 7 + y * 3) % 20});
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 0; x < 200; ++x) {
            const uint32_t a = y * 201 + x;
            m.triangles.insert(m.triangles.end(), {a, a + 1, a + 202, a, a + 202, a + 201});
        }
    const Surface surface(m.positions.data(), m.triangles);
    std::vector<SurfacePoint> points;
    ASSERT_TRUE(ScatterPoints(surface, Spaced(150, false, 400), 5, &points));
    ASSERT_EQ(points.size(), 400u);
    int low = 0;
    for (const SurfacePoint& p : points)
        low += p.at[1] < 5000;
    EXPECT_NEAR(low, 200, 5 * std::sqrt(400 * 0.25));
}

TEST(ScatterPoints, MoreThanTheLimitIsRefused) {
    const Mesh m = Cube();
    const Surface surface(m.positions.data(), m.triangles);
    std::vector<SurfacePoint> points;
    SpacingRequest request = Spaced(30, true);
    request.limit = 100;
    EXPECT_FALSE(ScatterPoints(surface, request, 5, &points));
}

TEST(ScatterPose, AlignmentTurnsUpOntoTheNormal) {
    const double s = std::sqrt(1.0 / 3);
    const double cases[][2][3] = {
        {{0, 0, 1}, {0, 0, 1}},      {{0, 0, 1}, {0, 0, -1}}, {{0, 1, 0}, {0, -1, 0}},
        {{-1, 0, 0}, {1, 0, 0}},     {{0, 0, 1}, {s, s, s}},  {{0, 1, 0}, {s, -s, -s}},
        {{0, 0, -1}, {0.6, 0, 0.8}},
    };
    for (const auto& c : cases) {
        long double r[3][3];
        AlignUp(c[0], c[1], r);
        for (int row = 0; row < 3; ++row) {
            const long double turned =
                r[row][0] * c[0][0] + r[row][1] * c[0][1] + r[row][2] * c[0][2];
            EXPECT_NEAR(double(turned), c[1][row], 1e-15);
        }
        // A rotation: orthonormal rows, determinant +1.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(double(r[a][0] * r[b][0] + r[a][1] * r[b][1] + r[a][2] * r[b][2]),
                            a == b ? 1 : 0, 1e-15);
        const long double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                                r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                                r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
        EXPECT_NEAR(double(det), 1, 1e-15);
    }
}

TEST(ScatterPose, ACopyIsARigidMotionOfTheSourceTimesItsScale) {
    const int32_t source[] = {0,      0,     0,     100000, 0,       0,    0,    230000,
                              -50000, 70000, 70000, 70000,  -120000, 3000, 90000};
    const int count = 5;
    ScatterRandom random(4, kTurnStream);
    for (int trial = 0; trial < 50; ++trial) {
        const int32_t limits[3] = {30, 60, 179};
        long double angles[3], turn[3][3];
        DrawTurns(&random, limits, angles);
        TurnAboutAxes(angles, turn);
        const double up[3] = {0, 0, 1}, normal[3] = {0.48, -0.6, 0.64};
        ScatterPose pose;
        AlignUp(up, normal, pose.rotation);
        Multiply(pose.rotation, turn, pose.rotation);
        pose.scale = DrawScale(&random, 0.5, 3);
        ASSERT_GE(pose.scale, 0.5);
        ASSERT_LE(pose.scale, 3);
        pose.anchor[0] = 1e6, pose.anchor[1] = -2e6, pose.anchor[2] = 12345.5;
        const double pivot[3] = {1000, -2000, 3000.25};
        int32_t placed[3 * count];
        PlacePoints(pose, pivot, source, count, placed);
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j) {
                double p[3], q[3], sp[3], sq[3];
                for (int axis = 0; axis < 3; ++axis) {
                    p[axis] = placed[3 * i + axis], q[axis] = placed[3 * j + axis];
                    sp[axis] = source[3 * i + axis], sq[axis] = source[3 * j + axis];
                }
                // Each coordinate rounded by at most half a unit.
                EXPECT_NEAR(Distance(p, q), Distance(sp, sq) * double(pose.scale), 1.8);
            }
    }
}

TEST(ScatterPose, ThePivotLandsOnTheAnchorWithUpAlongTheNormal) {
    const double up[3] = {0, 1, 0}, normal[3] = {0, 0.6, -0.8};
    ScatterPose pose;
    AlignUp(up, normal, pose.rotation);
    pose.scale = 2;
    pose.anchor[0] = 500, pose.anchor[1] = 600, pose.anchor[2] = 700;
    const double pivot[3] = {10, 20, 30};
    const int32_t source[] = {10, 20, 30, 10, 1020, 30};
    int32_t placed[6];
    PlacePoints(pose, pivot, source, 2, placed);
    EXPECT_EQ(placed[0], 500);
    EXPECT_EQ(placed[1], 600);
    EXPECT_EQ(placed[2], 700);
    // The point 1000 up from the pivot goes 2000 along the normal.
    EXPECT_EQ(placed[3], 500);
    EXPECT_EQ(placed[4], 600 + 1200);
    EXPECT_EQ(placed[5], 700 - 1600);
}

TEST(ScatterDigest, TheSameSeedGivesTheSameBitsInEveryBuild) {
    // Anchors, normals, scales, turns and placed points of a fixed run, hashed (FNV-1a 64). The
    // native, 32-bit and sanitized builds must all give this value.
    const Mesh m = Terrain();
    const Surface surface(m.positions.data(), m.triangles);
    std::vector<SurfacePoint> points;
    ASSERT_TRUE(ScatterPoints(surface, Spaced(55.5, true), 20261212, &points));
    Digest digest;
    ScatterRandom scales(20261212, kScaleStream), turns(20261212, kTurnStream);
    const int32_t source[] = {0, 0, 0, 40, 0, 0, 0, 40, 0, 0, 0, 90, -17, 23, 61};
    const double up[3] = {0, 0, 1}, pivot[3] = {1.5, 2.5, 0};
    const int32_t limits[3] = {10, 10, 179};
    for (const SurfacePoint& p : points) {
        double normal[3];
        surface.Normal(p.triangle, normal);
        long double angles[3], turn[3][3];
        DrawTurns(&turns, limits, angles);
        TurnAboutAxes(angles, turn);
        ScatterPose pose;
        AlignUp(up, normal, pose.rotation);
        Multiply(pose.rotation, turn, pose.rotation);
        pose.scale = DrawScale(&scales, 0.5, 2);
        std::memcpy(pose.anchor, p.at, sizeof pose.anchor);
        int32_t placed[15];
        PlacePoints(pose, pivot, source, 5, placed);
        digest.Mix(p.at, sizeof p.at);
        digest.Mix(normal, sizeof normal);
        digest.Mix(placed, sizeof placed);
    }
    EXPECT_EQ(points.size(), 509u);
    EXPECT_EQ(digest.hash, 9587707849486466414ull);
}
