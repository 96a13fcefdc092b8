#include "scene/copies.h"

#include <algorithm>
#include <cmath>

#include "engine/turn.h"

void CopyRotation(const CopyPose& pose, double matrix[3][3]) {
    if (pose.placement) {
        std::copy(&pose.placement->rotation[0][0], &pose.placement->rotation[0][0] + 9,
                  &matrix[0][0]);
        return;
    }
    double sine[3], cosine[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double a = AngleInRadians(pose.angle[axis]);
        sine[axis] = std::sin(a);
        cosine[axis] = std::cos(a);
    }
    // About X the run turns (y, z) to (c y + s z, c z - s y); about Y (x, z) to (c x + s z,
    // c z - s x); about Z (y, x) to (c y + s x, c x - s y). The product is Z Y X.
    const double x[3][3] = {{1, 0, 0}, {0, cosine[0], sine[0]}, {0, -sine[0], cosine[0]}};
    const double y[3][3] = {{cosine[1], 0, sine[1]}, {0, 1, 0}, {-sine[1], 0, cosine[1]}};
    const double z[3][3] = {{cosine[2], -sine[2], 0}, {sine[2], cosine[2], 0}, {0, 0, 1}};
    double yx[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            yx[r][c] = y[r][0] * x[0][c] + y[r][1] * x[1][c] + y[r][2] * x[2][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[r][c] = z[r][0] * yx[0][c] + z[r][1] * yx[1][c] + z[r][2] * yx[2][c];
}

void QuaternionRotation(const double q[4], double matrix[3][3]) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double rotation[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
        {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
        {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    std::copy(&rotation[0][0], &rotation[0][0] + 9, &matrix[0][0]);
}
