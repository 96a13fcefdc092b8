#include "scatter/surface.h"

#include <algorithm>
#include <cmath>

#include "contract/real_to_int.h"

// The cross product of b - a and c - a.
static void Cross(const long double a[3], const long double b[3], const long double c[3],
                  long double out[3]) {
    const long double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const long double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

static long double Length(const long double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Surface::Surface(const int32_t* positions, const std::vector<uint32_t>& triangles)
    : positions_(positions) {
    long double total = 0;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        corners_.insert(corners_.end(), &triangles[t], &triangles[t] + 3);
        long double corner[3][3], cross[3];
        Corners(TriangleCount(), corner);
        Cross(corner[0], corner[1], corner[2], cross);
        const long double area = Length(cross) / 2;
        if (area > 0) {
            total += area;
            cumulative_.push_back(total);
        } else {
            corners_.resize(corners_.size() - 3);
        }
    }
}

void Surface::Corners(uint32_t t, long double corner[3][3]) const {
    for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis)
            corner[k][axis] = positions_[3 * size_t(corners_[3 * size_t(t) + k]) + axis];
}

void Surface::Normal(uint32_t t, double normal[3]) const {
    long double corner[3][3], cross[3];
    Corners(t, corner);
    Cross(corner[0], corner[1], corner[2], cross);
    const long double length = Length(cross);
    for (int axis = 0; axis < 3; ++axis)
        normal[axis] = RoundToDouble(cross[axis] / length);
}

SurfacePoint Surface::DrawAmong(ScatterRandom* random, uint32_t first, uint32_t end) const {
    const long double before = first == 0 ? 0 : cumulative_[first - 1];
    const long double at = before + random->Unit() * AreaOf(first, end);
    const size_t found =
        std::upper_bound(cumulative_.begin() + first, cumulative_.begin() + end, at) -
        cumulative_.begin();
    const uint32_t t = static_cast<uint32_t>(std::min<size_t>(found, end - 1));
    // Uniform on the triangle: sqrt(u) spreads the points evenly away from corner 0.
    const long double root = std::sqrt(random->Unit()), along = random->Unit();
    const long double wb = root * (1 - along), wc = root * along;
    long double corner[3][3];
    Corners(t, corner);
    SurfacePoint point;
    point.triangle = t;
    for (int axis = 0; axis < 3; ++axis)
        point.at[axis] = RoundToDouble(corner[0][axis] + wb * (corner[1][axis] - corner[0][axis]) +
                                       wc * (corner[2][axis] - corner[0][axis]));
    return point;
}
