// The surface sampler: spacing and maximality, the same anchors whatever the face order, the
// threads or the build, edits that stay local, thin walls, counts, and its statistics on a
// plane against fixed bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "scatter/pcg32.h"
#include "scatter/surface_pieces.h"
#include "scatter/surface_sampler.h"
#include "tests/scatter/test_surfaces.h"
#include "tests/support/reference_sampler.h"

namespace {

SamplerRequest Fill(double spacing, int threads = 1) {
    SamplerRequest request;
    request.spacing = spacing;
    request.fill = true;
    request.limit = 10000000;
    request.threads = threads;
    return request;
}

std::vector<SurfaceAnchor> Sample(const Mesh& m, const SamplerRequest& request, uint64_t seed) {
    std::vector<SurfaceAnchor> anchors;
    EXPECT_TRUE(
        SampleSurface(m.positions.data(), m.triangles.data(), m.Count(), request, seed, &anchors));
    return anchors;
}

// Random points of the surface, uniform by area (x, y, z each).
std::vector<double> Probes(const Mesh& m, int count, uint64_t seed) {
    std::vector<Piece> triangles =
        CanonicalTriangles(m.positions.data(), m.triangles.data(), m.Count(), 0);
    std::vector<double> cumulative;
    double total = 0;
    for (const Piece& t : triangles)
        cumulative.push_back(total += PieceArea(t));
    ScatterRandom random(seed, 12345);
    std::vector<double> probes(3 * size_t(count));
    for (int k = 0; k < count; ++k) {
        const size_t t = std::min<size_t>(
            std::upper_bound(cumulative.begin(), cumulative.end(), random.Fraction() * total) -
                cumulative.begin(),
            triangles.size() - 1);
        const double u = random.Fraction(), v = random.Fraction();
        PointOnPiece(triangles[t], u, v, &probes[3 * size_t(k)]);
    }
    return probes;
}

// The anchors' positions and keys, for comparing runs to the bit.
std::vector<std::tuple<double, double, double, uint64_t>>
Positions(const std::vector<SurfaceAnchor>& anchors) {
    std::vector<std::tuple<double, double, double, uint64_t>> out;
    for (const SurfaceAnchor& a : anchors)
        out.emplace_back(a.at[0], a.at[1], a.at[2], a.key);
    return out;
}

class SamplerSpacing : public ::testing::TestWithParam<SpacingCase> {};

} // namespace

TEST_P(SamplerSpacing, NoTwoAnchorsAreCloserThanTheSpacing) {
    const Mesh m = GetParam().mesh();
    const std::vector<SurfaceAnchor> anchors = Sample(m, Fill(GetParam().distance), 11);
    ASSERT_GT(anchors.size(), 10u);
    for (size_t i = 0; i < anchors.size(); ++i)
        for (size_t j = i + 1; j < anchors.size(); ++j)
            ASSERT_GE(Distance(anchors[i].at, anchors[j].at), GetParam().distance) << i << " " << j;
}

TEST_P(SamplerSpacing, FillLeavesNoPointFartherThanTheSpacing) {
    // Up to the stated tolerance of 1/1024 of the spacing.
    const Mesh m = GetParam().mesh();
    const double spacing = GetParam().distance;
    const std::vector<SurfaceAnchor> anchors = Sample(m, Fill(spacing), 11);
    const std::vector<double> probes = Probes(m, 50000, 99);
    for (size_t k = 0; k < probes.size(); k += 3) {
        double nearest = INFINITY;
        for (const SurfaceAnchor& a : anchors)
            nearest = std::min(nearest, Distance(a.at, &probes[k]));
        ASSERT_LE(nearest, spacing * (1 + 1.0 / 1024)) << "probe " << k / 3;
    }
}

TEST_P(SamplerSpacing, AnchorsLieOnTheirTriangles) {
    const Mesh m = GetParam().mesh();
    for (const SurfaceAnchor& a : Sample(m, Fill(GetParam().distance), 3)) {
        double corner[3][3];
        for (int k = 0; k < 3; ++k)
            for (int axis = 0; axis < 3; ++axis)
                corner[k][axis] = m.positions[3 * m.triangles[3 * a.triangle + k] + axis];
        // The barycentric weights of the anchor in its triangle's plane, all within rounding
        // of [0, 1], and the anchor within rounding of that plane.
        double u[3], v[3], w[3];
        for (int axis = 0; axis < 3; ++axis) {
            u[axis] = corner[1][axis] - corner[0][axis];
            v[axis] = corner[2][axis] - corner[0][axis];
            w[axis] = a.at[axis] - corner[0][axis];
        }
        auto dot = [](const double* p, const double* q) {
            return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
        };
        const double uu = dot(u, u), uv = dot(u, v), vv = dot(v, v), wu = dot(w, u), wv = dot(w, v),
                     det = uu * vv - uv * uv;
        const double s = (vv * wu - uv * wv) / det, t = (uu * wv - uv * wu) / det;
        EXPECT_GE(s, -1e-9);
        EXPECT_GE(t, -1e-9);
        EXPECT_LE(s + t, 1 + 1e-9);
        double off[3];
        for (int axis = 0; axis < 3; ++axis)
            off[axis] = w[axis] - s * u[axis] - t * v[axis];
        EXPECT_LT(std::sqrt(dot(off, off)), 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, SamplerSpacing, SpacingCases(), SpacingCaseName);

TEST(SurfaceSampler, TheFaceOrderChangesNothing) {
    // Faces shuffled, each started from another corner, some given twice and some the other
    // way round: the same anchors to the bit, and each on the same place of the surface.
    const Mesh m = Terrain();
    Mesh shuffled = m;
    std::vector<uint32_t> order(m.Count());
    for (uint32_t t = 0; t < order.size(); ++t)
        order[t] = t;
    ScatterRandom random(9, 9);
    for (size_t k = order.size() - 1; k > 0; --k)
        std::swap(order[k], order[random.Next() % (k + 1)]);
    shuffled.triangles.clear();
    for (uint32_t k = 0; k < order.size(); ++k) {
        const uint32_t* c = &m.triangles[3 * size_t(order[k])];
        const uint32_t start = k % 3;
        shuffled.triangles.insert(shuffled.triangles.end(),
                                  {c[start], c[(start + 1) % 3], c[(start + 2) % 3]});
        if (k % 7 == 0) shuffled.triangles.insert(shuffled.triangles.end(), {c[0], c[1], c[2]});
        if (k % 11 == 0) shuffled.triangles.insert(shuffled.triangles.end(), {c[0], c[2], c[1]});
    }
    const std::vector<SurfaceAnchor> before = Sample(m, Fill(60), 5),
                                     after = Sample(shuffled, Fill(60), 5);
    ASSERT_GT(before.size(), 100u);
    EXPECT_EQ(Positions(before), Positions(after));
}

TEST(SurfaceSampler, ThreadsChangeNothing) {
    const Mesh m = Grid(40, 100, [](int x, int y) { return (x * x + 3 * y) % 90; });
    const std::vector<SurfaceAnchor> one = Sample(m, Fill(70, 1), 8);
    for (int threads : {2, 3})
        EXPECT_EQ(Positions(Sample(m, Fill(70, threads), 8)), Positions(one)) << threads;
}

TEST(SurfaceSampler, TheSameSeedGivesTheSameBitsInEveryBuild) {
    // The anchors of a fixed run, hashed (FNV-1a 64): the native, 32-bit and sanitized builds
    // must all give this value.
    const std::vector<SurfaceAnchor> anchors = Sample(Terrain(), Fill(55.5, 2), 20261212);
    Digest digest;
    for (const SurfaceAnchor& a : anchors) {
        digest.Mix(a.at, sizeof a.at);
        digest.Mix(&a.key, sizeof a.key);
        digest.Mix(a.tile, sizeof a.tile);
        digest.Mix(&a.triangle, sizeof a.triangle);
    }
    EXPECT_EQ(anchors.size(), 511u);
    EXPECT_EQ(digest.hash, 4830332124623885165ull);
}

TEST(SurfaceSampler, AnEditMovesNoAnchorBeyondTheReach) {
    // A terrain of 90 x 90 spacings; a patch of 5 x 5 spacings in its middle raised by 2.
    // Anchors farther than the reach from the raised faces stay as they were, to the bit.
    const int n = 90, step = 100;
    const double spacing = 100;
    auto ground = [](int x, int y) { return (x * 13 + y * 7) % 40; };
    const Mesh before = Grid(n, step, ground);
    const int low = n / 2 - 2, high = n / 2 + 3; // vertices of the patch, 5 quads across
    const Mesh after = Grid(n, step, [&](int x, int y) {
        return ground(x, y) + (x >= low && x <= high && y >= low && y <= high ? 200 : 0);
    });
    const std::vector<SurfaceAnchor> a = Sample(before, Fill(spacing, 2), 4),
                                     b = Sample(after, Fill(spacing, 2), 4);
    // The distance from a point to the raised faces: those with a corner in the patch, within
    // the square of their footprint (the heights are small beside the reach).
    const double lowEdge = (low - 1) * step, highEdge = (high + 1) * step;
    auto fromEdit = [&](const double* p) {
        const double dx = std::max({lowEdge - p[0], 0.0, p[0] - highEdge});
        const double dy = std::max({lowEdge - p[1], 0.0, p[1] - highEdge});
        return std::hypot(dx, dy);
    };
    std::map<std::tuple<double, double, double, uint64_t>, int> seen;
    for (const auto& p : Positions(a))
        seen[p] |= 1;
    for (const auto& p : Positions(b))
        seen[p] |= 2;
    double reach = 0;
    for (const auto& entry : seen)
        if (entry.second != 3) {
            const double at[3] = {std::get<0>(entry.first), std::get<1>(entry.first),
                                  std::get<2>(entry.first)};
            reach = std::max(reach, fromEdit(at) / spacing);
        }
    RecordProperty("measured_reach_in_spacings", std::to_string(reach));
    EXPECT_GT(reach, 0);
    EXPECT_LE(reach, kSamplerReach);
    EXPECT_LE(kSamplerReach, 64);
    // The terrain is wide enough that the comparison reaches beyond the bound.
    EXPECT_GT((n / 2 - 3) * step / spacing, kSamplerReach);
}

TEST(SurfaceSampler, ThinWallSidesHoldAboutTheSameCount) {
    // Two planes 0.3 spacings apart, facing away: neither side crowds out the other.
    Mesh m = Grid(40, 100, [](int, int) { return 0; });
    const Mesh top = Grid(40, 100, [](int, int) { return 30; });
    const uint32_t first = static_cast<uint32_t>(m.positions.size() / 3);
    m.positions.insert(m.positions.end(), top.positions.begin(), top.positions.end());
    for (size_t t = 0; t < top.triangles.size(); t += 3)
        m.triangles.insert(
            m.triangles.end(),
            {first + top.triangles[t], first + top.triangles[t + 2], first + top.triangles[t + 1]});
    for (uint64_t seed : {1, 2, 3}) {
        int low = 0, high = 0;
        for (const SurfaceAnchor& a : Sample(m, Fill(100, 2), seed))
            (a.at[2] < 15 ? low : high) += 1;
        EXPECT_LT(std::max(low, high), 1.2 * std::min(low, high)) << low << " " << high;
    }
}

TEST(SurfaceSampler, ACountThatFitsIsPlacedWhole) {
    SamplerRequest request = Fill(90);
    request.fill = false;
    request.count = 50;
    std::vector<SurfaceAnchor> anchors = Sample(Cube(), request, 5);
    EXPECT_EQ(anchors.size(), 50u);
    for (size_t i = 0; i < anchors.size(); ++i)
        for (size_t j = i + 1; j < anchors.size(); ++j)
            ASSERT_GE(Distance(anchors[i].at, anchors[j].at), 90);
    request.spacing = 0;
    EXPECT_EQ(Sample(Cube(), request, 5).size(), 50u);
}

TEST(SurfaceSampler, ACountThatDoesNotFitGivesAllThatFit) {
    SamplerRequest request = Fill(300);
    const size_t fit = Sample(Cube(), request, 5).size();
    request.fill = false;
    request.count = 100000;
    const std::vector<SurfaceAnchor> anchors = Sample(Cube(), request, 5);
    EXPECT_EQ(anchors.size(), fit);
}

TEST(SurfaceSampler, ACountIsSpreadByArea) {
    // The first 400 of what fits on a terrain of 100 x 100 spacings: about half on each half.
    const Mesh m = Grid(50, 300, [](int x, int y) { return (x * 7 + y * 3) % 20; });
    SamplerRequest request = Fill(150, 2);
    request.fill = false;
    request.count = 400;
    const std::vector<SurfaceAnchor> anchors = Sample(m, request, 5);
    ASSERT_EQ(anchors.size(), 400u);
    int low = 0;
    for (const SurfaceAnchor& a : anchors)
        low += a.at[0] < 7500;
    EXPECT_NEAR(low, 200, 5 * std::sqrt(400 * 0.25));
}

TEST(SurfaceSampler, MoreThanTheLimitIsRefused) {
    SamplerRequest request = Fill(30);
    request.limit = 100;
    std::vector<SurfaceAnchor> anchors;
    const Mesh m = Cube();
    EXPECT_FALSE(
        SampleSurface(m.positions.data(), m.triangles.data(), m.Count(), request, 5, &anchors));
    EXPECT_LE(anchors.size(), 100u);
}

TEST(SurfaceSampler, WithoutSpacingPointsAreUniformByAreaInAnyFaceOrder) {
    // Two faces of areas 1 and 3: about a quarter of the points on the first, within 5
    // standard deviations; the faces the other way round give the same points.
    Mesh m;
    m.positions = {0, 0, 0, 2000, 0, 0, 0, 1000, 0, 0, 0, 5, 3000, 0, 5, 0, 2000, 5};
    m.triangles = {0, 1, 2, 3, 4, 5};
    SamplerRequest request;
    request.count = 40000;
    request.limit = 40000;
    const std::vector<SurfaceAnchor> anchors = Sample(m, request, 7);
    ASSERT_EQ(anchors.size(), 40000u);
    int first = 0;
    for (const SurfaceAnchor& a : anchors)
        first += a.at[2] == 0;
    EXPECT_NEAR(first, 10000, 5 * std::sqrt(40000 * 0.25 * 0.75));
    Mesh swapped = m;
    swapped.triangles = {3, 4, 5, 0, 1, 2};
    EXPECT_EQ(Positions(Sample(swapped, request, 7)), Positions(anchors));
}

TEST(SurfaceSampler, AnchorsComeSortedByTileAndKey) {
    const std::vector<SurfaceAnchor> anchors = Sample(Terrain(), Fill(60), 2);
    const double side = SamplerTileSide(60);
    for (size_t k = 0; k < anchors.size(); ++k) {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(anchors[k].tile[axis], std::floor(anchors[k].at[axis] / side));
        if (k == 0) continue;
        const SurfaceAnchor &p = anchors[k - 1], &q = anchors[k];
        EXPECT_TRUE(std::make_tuple(p.tile[2], p.tile[1], p.tile[0], p.key) <
                    std::make_tuple(q.tile[2], q.tile[1], q.tile[0], q.key));
    }
}

namespace {

// What the statistics test measures of a set of anchors on a plane of side spacings.
struct PlaneStatistics {
    double close = 0; // the fraction with another anchor within 1.025 spacings, summed
    int inner = 0;    // anchors away from the edges
    std::vector<int> bands = std::vector<int>(6, 0); // of those, by offset from tile lines
};

void Measure(const std::vector<double>& points, double spacing, double side, PlaneStatistics* s) {
    const size_t n = points.size() / 3;
    int close = 0;
    for (size_t i = 0; i < n; ++i) {
        const double* p = &points[3 * i];
        bool near = false;
        for (size_t j = 0; j < n && !near; ++j)
            near = j != i && Distance(p, &points[3 * j]) < 1.025 * spacing;
        close += near;
        if (std::min(p[0], p[1]) < 2 * spacing || std::max(p[0], p[1]) > 38 * spacing) continue;
        ++s->inner;
        for (int axis = 0; axis < 2; ++axis)
            s->bands[static_cast<int>(std::fmod(p[axis], side) / side * 6)] += 1;
    }
    s->close += double(close) / n;
}

} // namespace

TEST(SurfaceSampler, ItsStatisticsMatchAnUnbiasedSampler) {
    // A plane of 40 x 40 spacings in 80 x 80 quads, four seeds, against the reference sampler
    // (sequential dart throwing into what is uncovered): the same density within 3 %, the same
    // fraction of anchors with another within 1.025 spacings within 0.02; and bands half a
    // spacing wide at equal offsets from the lines of the sampler's tiles, across x and y,
    // each within 10 % of the mean density.
    const Mesh m = Grid(80, 500, [](int, int) { return 0; });
    const double spacing = 1000, side = SamplerTileSide(spacing);
    PlaneStatistics ours, reference;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        std::vector<double> points;
        for (const SurfaceAnchor& a : Sample(m, Fill(spacing, 2), seed))
            points.insert(points.end(), a.at, a.at + 3);
        Measure(points, spacing, side, &ours);
        Measure(ReferenceMaximalSample(m.positions, m.triangles, spacing, seed), spacing, side,
                &reference);
    }
    EXPECT_NEAR(double(ours.inner) / reference.inner, 1, 0.03);
    EXPECT_NEAR(ours.close / 4, reference.close / 4, 0.02);
    for (int b = 0; b < 6; ++b)
        EXPECT_NEAR(ours.bands[b] * 6.0 / (2 * ours.inner), 1, 0.1) << "band " << b;
}
