#include "scatter/pose.h"

#include <cmath>

static const long double kPi = 3.141592653589793238462643383279502884L;

static void Identity(long double m[3][3]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = r == c ? 1 : 0;
}

void Multiply(const long double left[3][3], const long double right[3][3],
              long double product[3][3]) {
    long double result[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result[r][c] =
                left[r][0] * right[0][c] + left[r][1] * right[1][c] + left[r][2] * right[2][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            product[r][c] = result[r][c];
}

// The half-turn about a unit axis: 2 a a^T - I.
static void HalfTurn(const long double axis[3], long double rotation[3][3]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation[r][c] = 2 * axis[r] * axis[c] - (r == c ? 1 : 0);
}

void AlignUp(const double up[3], const double normal[3], long double rotation[3][3]) {
    const long double u[3] = {up[0], up[1], up[2]}, n[3] = {normal[0], normal[1], normal[2]};
    const long double cosine = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
    if (1 + cosine <= 0x1p-40L) {
        // Opposite: the coordinate axis least along up, made perpendicular to it.
        int least = 0;
        for (int axis = 1; axis < 3; ++axis)
            if (std::fabs(u[axis]) < std::fabs(u[least])) least = axis;
        long double a[3] = {-u[least] * u[0], -u[least] * u[1], -u[least] * u[2]};
        a[least] += 1;
        const long double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (long double& value : a)
            value /= length;
        return HalfTurn(a, rotation);
    }
    // Rodrigues' rotation about v = u x n by the angle between them, without its trigonometry:
    // R = I + [v] + [v]^2 / (1 + cos).
    const long double v[3] = {u[1] * n[2] - u[2] * n[1], u[2] * n[0] - u[0] * n[2],
                              u[0] * n[1] - u[1] * n[0]};
    const long double cross[3][3] = {{0, -v[2], v[1]}, {v[2], 0, -v[0]}, {-v[1], v[0], 0}};
    long double square[3][3];
    Multiply(cross, cross, square);
    Identity(rotation);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation[r][c] += cross[r][c] + square[r][c] / (1 + cosine);
}

void TurnAboutAxes(const long double angles[3], long double rotation[3][3]) {
    const long double sx = std::sin(angles[0]), cx = std::cos(angles[0]);
    const long double sy = std::sin(angles[1]), cy = std::cos(angles[1]);
    const long double sz = std::sin(angles[2]), cz = std::cos(angles[2]);
    const long double x[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const long double y[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const long double z[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    Multiply(y, x, rotation);
    Multiply(z, rotation, rotation);
}

long double DrawScale(ScatterRandom* random, double low, double high) {
    if (low == high) return low;
    return low + (static_cast<long double>(high) - low) * random->Unit();
}

void DrawTurns(ScatterRandom* random, const int32_t limits[3], long double angles[3]) {
    for (int axis = 0; axis < 3; ++axis)
        angles[axis] = limits[axis] == 0 ? 0 : (2 * random->Unit() - 1) * limits[axis] * kPi / 180;
}

void PlacePoints(const ScatterPose& pose, const double pivot[3], const int32_t* points,
                 int64_t count, int32_t* out) {
    long double m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = pose.scale * pose.rotation[r][c];
    for (int64_t k = 0; k < count; ++k, points += 3, out += 3) {
        const long double d[3] = {points[0] - static_cast<long double>(pivot[0]),
                                  points[1] - static_cast<long double>(pivot[1]),
                                  points[2] - static_cast<long double>(pivot[2])};
        for (int r = 0; r < 3; ++r)
            out[r] = static_cast<int32_t>(
                std::llround(pose.anchor[r] + (m[r][0] * d[0] + m[r][1] * d[1] + m[r][2] * d[2])));
    }
}
