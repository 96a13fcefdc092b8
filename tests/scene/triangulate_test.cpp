#include "scene/triangulate.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

typedef std::vector<double> Points; // x, y, z per corner

// Half the cross product of b - a and c - a: the triangle's area along its normal.
std::vector<double> VectorArea(const double* a, const double* b, const double* c) {
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {(u[1] * v[2] - u[2] * v[1]) / 2, (u[2] * v[0] - u[0] * v[2]) / 2,
            (u[0] * v[1] - u[1] * v[0]) / 2};
}

double Dot(const std::vector<double>& a, const std::vector<double>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The polygon's area along its normal, as the sum of a fan's (which holds for any polygon).
std::vector<double> PolygonArea(const Points& p) {
    std::vector<double> sum = {0, 0, 0};
    for (size_t i = 1; i + 1 < p.size() / 3; ++i) {
        const std::vector<double> a = VectorArea(&p[0], &p[3 * i], &p[3 * i + 3]);
        for (int k = 0; k < 3; ++k)
            sum[k] += a[k];
    }
    return sum;
}

// Points in the plane z = 0 from x, y pairs.
Points Flat(const std::vector<double>& xy) {
    Points p;
    for (size_t i = 0; i < xy.size(); i += 2)
        p.insert(p.end(), {xy[i], xy[i + 1], 0});
    return p;
}

// The same points turned about an oblique axis and moved, as a face of a model lies.
Points Tilted(const Points& p) {
    Points q;
    for (size_t i = 0; i < p.size(); i += 3) {
        const double x = p[i], y = p[i + 1], z = p[i + 2];
        q.insert(q.end(), {0.6 * x + 0.8 * z + 5, 0.48 * x + 0.6 * y - 0.64 * z - 3,
                           -0.64 * x + 0.8 * y + 0.48 * z + 100});
    }
    return q;
}

Points Reversed(const Points& p) {
    Points q;
    for (size_t i = p.size(); i > 0; i -= 3)
        q.insert(q.end(), {p[i - 3], p[i - 2], p[i - 1]});
    return q;
}

const Points kL = Flat({0, 0, 3, 0, 3, 1, 1, 1, 1, 3, 0, 3});
const Points kArrow = Flat({0, 0, 2, 1, 4, 0, 2, 4});
const Points kStar =
    Flat({0, 3, 1, 1, 3, 1, 1.5, -0.5, 2.5, -3, 0, -1.5, -2.5, -3, -1.5, -0.5, -3, 1, -1, 1});
// A comb: three teeth down from a bar, where a fan from corner 0 crosses every gap.
const Points kComb = Flat({0, 0, 1, 0, 1, 2, 2, 2, 2, 0, 3, 0, 3, 2, 4, 2, 4, 0, 5, 0, 5, 3, 0, 3});
// A comb of many teeth: an outline of thousands of corners, half of them reflex, as a cap of a
// detailed part may have.
Points LongComb(int teeth) {
    std::vector<double> xy;
    for (int i = 0; i < teeth; ++i) {
        xy.insert(xy.end(), {2.0 * i, 0, 2.0 * i + 1, 0, 2.0 * i + 1, 2});
        if (i + 1 < teeth) xy.insert(xy.end(), {2.0 * i + 2, 2});
    }
    xy.insert(xy.end(), {2.0 * teeth - 1, 3, 0, 3});
    return Flat(xy);
}

const Points kSquareWithStraightCorners = Flat({0, 0, 1, 0, 2, 0, 2, 1, 2, 2, 1, 2, 0, 2, 0, 1});
const Points kRepeatedCorners = Flat({0, 0, 3, 0, 3, 0, 3, 1, 1, 1, 1, 1, 1, 3, 0, 3, 0, 0});
// A concave face whose first corners lie on a straight line through a reflex corner.
const Points kStraightIntoNotch = Flat({0, 0, 1, 0, 2, 0, 2, 2, 1, 1, 0, 2});

struct Case {
    const char* name;
    Points points;
};

// Every triangle turns as the polygon does and they cover it once: their areas add up to the
// polygon's, which overlapping or flipped triangles would not.
void ExpectSplitKeepsShape(const Case& c) {
    SCOPED_TRACE(c.name);
    const uint32_t count = static_cast<uint32_t>(c.points.size() / 3);
    std::vector<uint32_t> triangles;
    TriangulatePolygon(c.points.data(), count, &triangles);
    ASSERT_EQ(triangles.size() % 3, 0u);
    EXPECT_LE(triangles.size(), 3u * (count - 2));
    const std::vector<double> polygon = PolygonArea(c.points);
    const double area = std::sqrt(Dot(polygon, polygon));
    double covered = 0;
    for (size_t t = 0; t < triangles.size(); t += 3) {
        for (int k = 0; k < 3; ++k)
            ASSERT_LT(triangles[t + k], count);
        const std::vector<double> a =
            VectorArea(&c.points[3 * triangles[t]], &c.points[3 * triangles[t + 1]],
                       &c.points[3 * triangles[t + 2]]);
        // Its area along the polygon's normal, which rounding may leave a hair below zero on
        // a sliver between corners in a line.
        EXPECT_GE(Dot(a, polygon) / area, -1e-9 * area)
            << "triangle " << t / 3 << " is turned over";
        covered += std::sqrt(Dot(a, a));
    }
    EXPECT_NEAR(covered, area, 1e-9 * area);
}

TEST(Triangulate, ConcavePolygonsKeepTheirAreaAndWinding) {
    const Case cases[] = {
        {"L", kL},
        {"L clockwise", Reversed(kL)},
        {"L tilted", Tilted(kL)},
        {"arrow", kArrow},
        {"arrow tilted clockwise", Tilted(Reversed(kArrow))},
        {"star", kStar},
        {"star tilted", Tilted(kStar)},
        {"comb", kComb},
        {"comb clockwise", Reversed(kComb)},
        {"comb of 5,000 teeth", LongComb(5000)},
        {"comb of 5,000 teeth, tilted clockwise", Tilted(Reversed(LongComb(5000)))},
        {"square with corners on its sides", kSquareWithStraightCorners},
        {"repeated corners", kRepeatedCorners},
        {"repeated corners tilted", Tilted(kRepeatedCorners)},
        {"straight into a notch", kStraightIntoNotch},
    };
    for (const Case& c : cases)
        ExpectSplitKeepsShape(c);
}

TEST(Triangulate, AConvexPolygonIsTheFanFromItsFirstCorner) {
    Points circle;
    const int count = 1000;
    for (int i = 0; i < count; ++i)
        circle.insert(circle.end(),
                      {std::cos(2 * M_PI * i / count), std::sin(2 * M_PI * i / count), 1});
    std::vector<uint32_t> triangles, fan;
    TriangulatePolygon(circle.data(), count, &triangles);
    for (uint32_t i = 1; i + 1 < count; ++i)
        fan.insert(fan.end(), {0, i, i + 1});
    EXPECT_EQ(triangles, fan);
}

TEST(Triangulate, PolygonsWithoutAreaOrThatCrossThemselvesStillGiveTriangles) {
    const struct {
        const char* name;
        Points points;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"a triangle is itself, even without area", Flat({0, 0, 1, 1, 2, 2}), {0, 1, 2}},
        {"all on one line: a fan", Flat({0, 0, 1, 0, 2, 0, 3, 0}), {0, 1, 2, 0, 2, 3}},
        {"all at one point: a fan", Flat({1, 1, 1, 1, 1, 1, 1, 1}), {0, 1, 2, 0, 2, 3}},
        {"a pentagram, every corner turning one way: a fan",
         Flat({0, 10, 5.88, -8.09, -9.51, 3.09, 9.51, 3.09, -5.88, -8.09}),
         {0, 1, 2, 0, 2, 3, 0, 3, 4}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> triangles;
        TriangulatePolygon(c.points.data(), static_cast<uint32_t>(c.points.size() / 3), &triangles);
        EXPECT_EQ(triangles, c.expected) << c.name;
    }
    // A bow tie crosses itself: no ear split covers it, but the split ends, within the corners.
    const Points bowTie = Flat({0, 0, 2, 2, 2, 0, 0, 2, -1, 1});
    std::vector<uint32_t> triangles;
    TriangulatePolygon(bowTie.data(), 5, &triangles);
    EXPECT_LE(triangles.size(), 9u);
    EXPECT_GE(triangles.size(), 3u);
    for (uint32_t corner : triangles)
        EXPECT_LT(corner, 5u);
}

} // namespace
