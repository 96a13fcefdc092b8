#include "scatter/ball_cover.h"

namespace {

double Squared(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The most corners a triangle clipped by the planes between a centre and up to kMostCentres
// others can have: one more per plane.
const int kMostCentres = 64;

// Keeps the part of polygon (count corners) on which dot(x, normal) <= limit.
int Clip(double (*polygon)[3], int count, const double normal[3], double limit, double (*out)[3]) {
    int kept = 0;
    for (int k = 0; k < count; ++k) {
        const double* p = polygon[k];
        const double* q = polygon[(k + 1) % count];
        const double sp = p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2] - limit;
        const double sq = q[0] * normal[0] + q[1] * normal[1] + q[2] * normal[2] - limit;
        if (sp <= 0) {
            for (int axis = 0; axis < 3; ++axis)
                out[kept][axis] = p[axis];
            ++kept;
        }
        if ((sp < 0 && sq > 0) || (sp > 0 && sq < 0)) {
            const double t = sp / (sp - sq);
            for (int axis = 0; axis < 3; ++axis)
                out[kept][axis] = p[axis] + t * (q[axis] - p[axis]);
            ++kept;
        }
    }
    return kept;
}

bool InsideBall(const double (*polygon)[3], int count, const double* centre, double squared) {
    for (int k = 0; k < count; ++k)
        if (!(Squared(polygon[k], centre) < squared)) return false;
    return true;
}

// Whether the part of the triangle nearer to centre i than to the others lies in its ball: the
// triangle clipped by the plane halfway to each other centre, nearest first, until what is left
// lies in the ball or is empty.
bool PartCovered(const double corner[3][3], const double* centres, int count, int i,
                 double squared) {
    double a[kMostCentres + 3][3], b[kMostCentres + 3][3];
    int corners = 3;
    for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis)
            a[k][axis] = corner[k][axis];
    const double* own = centres + 3 * i;
    int order[kMostCentres];
    double distance[kMostCentres];
    int others = 0;
    for (int j = 0; j < count; ++j) {
        if (j == i) continue;
        const double d = Squared(own, centres + 3 * j);
        int k = others++;
        for (; k > 0 && distance[k - 1] > d; --k)
            order[k] = order[k - 1], distance[k] = distance[k - 1];
        order[k] = j, distance[k] = d;
    }
    for (int n = 0; n < others; ++n) {
        if (InsideBall(a, corners, own, squared)) return true;
        const double* other = centres + 3 * order[n];
        // Nearer own than other: 2 x.(other - own) <= |other|^2 - |own|^2.
        const double normal[3] = {2 * (other[0] - own[0]), 2 * (other[1] - own[1]),
                                  2 * (other[2] - own[2])};
        const double limit = (other[0] * other[0] + other[1] * other[1] + other[2] * other[2]) -
                             (own[0] * own[0] + own[1] * own[1] + own[2] * own[2]);
        corners = Clip(a, corners, normal, limit, b);
        if (corners == 0) return true;
        for (int k = 0; k < corners; ++k)
            for (int axis = 0; axis < 3; ++axis)
                a[k][axis] = b[k][axis];
    }
    return InsideBall(a, corners, own, squared);
}

} // namespace

bool BallsCoverTriangle(const double corner[3][3], const double* centres, int count,
                        double squared) {
    // Each corner in some ball, else not covered; one ball holding all three covers it all.
    for (int k = 0; k < 3; ++k) {
        bool inside = false;
        for (int i = 0; i < count && !inside; ++i)
            inside = Squared(corner[k], centres + 3 * i) < squared;
        if (!inside) return false;
    }
    if (OneBallCoversTriangle(corner, centres, count, squared)) return true;
    if (count > kMostCentres) return false;
    for (int i = 0; i < count; ++i)
        if (!PartCovered(corner, centres, count, i, squared)) return false;
    return true;
}

bool OneBallCoversTriangle(const double corner[3][3], const double* centres, int count,
                           double squared) {
    for (int i = 0; i < count; ++i)
        if (Squared(corner[0], centres + 3 * i) < squared &&
            Squared(corner[1], centres + 3 * i) < squared &&
            Squared(corner[2], centres + 3 * i) < squared)
            return true;
    return false;
}
