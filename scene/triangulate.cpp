#include "scene/triangulate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Twice the signed area of the flat triangle a, b, c: positive when it turns anticlockwise.
double Turn(const double* a, const double* b, const double* c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

bool SamePoint(const double* a, const double* b) {
    return a[0] == b[0] && a[1] == b[1];
}

// Whether p lies inside the anticlockwise triangle a, b, c or on its outline.
bool InTriangle(const double* a, const double* b, const double* c, const double* p) {
    return Turn(a, b, p) >= 0 && Turn(b, c, p) >= 0 && Turn(c, a, p) >= 0;
}

// The polygon's corners in its best-fit plane (across normal, its PolygonNormal), x, y per
// corner, laid so that the polygon turns anticlockwise. False when it has no area.
bool Flatten(const double* points, uint32_t count, const double normal[3],
             std::vector<double>* flat) {
    int axis = 0; // the normal's largest component: the plane to lay the polygon in is across it
    for (int k = 1; k < 3; ++k)
        if (std::fabs(normal[k]) > std::fabs(normal[axis])) axis = k;
    if (!(std::fabs(normal[axis]) > 0)) return false;
    int u = (axis + 1) % 3, v = (axis + 2) % 3; // looking down the normal, (u, v) turn as it does
    if (normal[axis] < 0) std::swap(u, v);
    flat->resize(2 * size_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        (*flat)[2 * i] = points[3 * i + u];
        (*flat)[2 * i + 1] = points[3 * i + v];
    }
    return true;
}

// The corners that are reflex at the start, in buckets of a grid over the polygon's bounds, so
// that an ear is tested against the few near it rather than against all of them. (Clipping an
// ear of a simple polygon never makes a convex corner reflex.)
struct ReflexGrid {
    double low[2] = {0, 0}, cellSize[2] = {1, 1};
    uint32_t side = 1;                    // cells along each axis
    std::vector<uint32_t> start, corners; // the corners of cell k: start[k] to start[k + 1]

    uint32_t Cell(double value, int axis) const {
        const double at = (value - low[axis]) / cellSize[axis];
        return at <= 0 ? 0 : at >= side - 1 ? side - 1 : static_cast<uint32_t>(at);
    }
    void Build(const std::vector<double>& flat, const std::vector<char>& reflex, uint32_t count) {
        double high[2] = {flat[0], flat[1]};
        low[0] = flat[0];
        low[1] = flat[1];
        for (uint32_t i = 0; i < count; ++i)
            for (int axis = 0; axis < 2; ++axis) {
                low[axis] = std::min(low[axis], flat[2 * i + axis]);
                high[axis] = std::max(high[axis], flat[2 * i + axis]);
            }
        uint32_t reflexCount = 0;
        for (uint32_t i = 0; i < count; ++i)
            reflexCount += reflex[i];
        side = std::max<uint32_t>(1, static_cast<uint32_t>(std::sqrt(double(reflexCount))));
        for (int axis = 0; axis < 2; ++axis)
            cellSize[axis] = std::max((high[axis] - low[axis]) / side, 1e-300);
        start.assign(size_t(side) * side + 1, 0);
        for (uint32_t i = 0; i < count; ++i)
            if (reflex[i]) ++start[CellOf(flat, i) + 1];
        for (size_t k = 1; k < start.size(); ++k)
            start[k] += start[k - 1];
        corners.resize(reflexCount);
        std::vector<uint32_t> filled(start.begin(), start.end() - 1);
        for (uint32_t i = 0; i < count; ++i)
            if (reflex[i]) corners[filled[CellOf(flat, i)]++] = i;
    }
    size_t CellOf(const std::vector<double>& flat, uint32_t i) const {
        return size_t(Cell(flat[2 * i + 1], 1)) * side + Cell(flat[2 * i], 0);
    }
};

// The corners still to split, as a ring, and which of them do not turn outward (reflex or
// straight): only those can lie inside an ear.
struct Ring {
    const std::vector<double>& flat;
    std::vector<uint32_t> prev, next;
    std::vector<char> reflex;
    uint32_t left, reflexCount = 0;
    uint64_t tests = 0; // corners tested against ears so far
    ReflexGrid grid;

    Ring(const std::vector<double>& points, uint32_t count)
        : flat(points), prev(count), next(count), reflex(count), left(count) {
        for (uint32_t i = 0; i < count; ++i) {
            prev[i] = (i + count - 1) % count;
            next[i] = (i + 1) % count;
        }
        for (uint32_t i = 0; i < count; ++i)
            Update(i);
        grid.Build(flat, reflex, count);
    }
    const double* At(uint32_t i) const { return &flat[2 * size_t(i)]; }
    double TurnAt(uint32_t i) const { return Turn(At(prev[i]), At(i), At(next[i])); }
    void Update(uint32_t i) {
        reflexCount -= reflex[i];
        reflex[i] = TurnAt(i) <= 0;
        reflexCount += reflex[i];
    }
    void Remove(uint32_t i) {
        reflexCount -= reflex[i];
        reflex[i] = 0;
        next[prev[i]] = next[i];
        prev[next[i]] = prev[i];
        --left;
        Update(prev[i]);
        Update(next[i]);
    }
    // Whether corner i, turning outward, cuts off a triangle with no other reflex corner in it
    // (the grid's cells over the triangle's bounds hold every corner that can be).
    bool IsEar(uint32_t i) {
        const uint32_t a = prev[i], c = next[i];
        if (reflexCount == 0) return true;
        const double* t[3] = {At(a), At(i), At(c)};
        uint32_t from[2], to[2];
        for (int axis = 0; axis < 2; ++axis) {
            from[axis] = grid.Cell(std::min({t[0][axis], t[1][axis], t[2][axis]}), axis);
            to[axis] = grid.Cell(std::max({t[0][axis], t[1][axis], t[2][axis]}), axis);
        }
        for (uint32_t y = from[1]; y <= to[1]; ++y)
            for (uint32_t x = from[0]; x <= to[0]; ++x) {
                const size_t cell = size_t(y) * grid.side + x;
                for (uint32_t k = grid.start[cell]; k < grid.start[cell + 1]; ++k, ++tests) {
                    const uint32_t p = grid.corners[k];
                    if (reflex[p] && p != a && p != i && p != c && !SamePoint(At(p), t[0]) &&
                        !SamePoint(At(p), t[1]) && !SamePoint(At(p), t[2]) &&
                        InTriangle(t[0], t[1], t[2], At(p)))
                        return false;
                }
            }
        return true;
    }
};

void Emit(uint32_t a, uint32_t b, uint32_t c, std::vector<uint32_t>* triangles) {
    triangles->insert(triangles->end(), {a, b, c});
}

// Clips ears off the anticlockwise flat polygon until three corners are left; a fan of what is
// left when no ear can be found, or when the tests of ears reach kTestsPerCorner per corner (a
// huge polygon whose reflex corners crowd together, where clipping would take time quadratic in
// its size).
// Starting at corner 1 makes a convex polygon the fan from corner 0.
void ClipEars(const std::vector<double>& flat, uint32_t count, std::vector<uint32_t>* triangles) {
    const uint64_t kTestsPerCorner = 256; // ample for the faces of models, which are small
    Ring ring(flat, count);
    uint32_t at = 1, tried = 0;
    while (ring.left > 3 && tried < ring.left && ring.tests < kTestsPerCorner * count) {
        const double turn = ring.TurnAt(at);
        const uint32_t following = ring.next[at];
        if (turn == 0) { // straight on, or a repeated point: no area to lose
            ring.Remove(at);
        } else if (turn > 0 && ring.IsEar(at)) {
            Emit(ring.prev[at], at, following, triangles);
            ring.Remove(at);
        } else {
            at = following;
            ++tried;
            continue;
        }
        at = following;
        tried = 0;
    }
    if (ring.left == 3) {
        if (ring.TurnAt(at) != 0) Emit(ring.prev[at], at, ring.next[at], triangles);
        return;
    }
    for (uint32_t v = ring.next[at]; ring.next[v] != at; v = ring.next[v])
        Emit(at, v, ring.next[v], triangles);
}

// Whether every corner of the polygon turns the way the whole does (normal, its
// PolygonNormal), strictly: a convex polygon, whose ears clipped from corner 1 on are the fan
// from corner 0, found without the clipping's lists. A crossing polygon whose corners all turn
// one way is split as a fan too.
bool TurnsOneWay(const double* points, uint32_t count, const double normal[3]) {
    for (uint32_t i = 0; i < count; ++i) {
        const double* a = points + 3 * ((i + count - 1) % count);
        const double* b = points + 3 * i;
        const double* c = points + 3 * ((i + 1) % count);
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double v[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
        const double turn = (u[1] * v[2] - u[2] * v[1]) * normal[0] +
                            (u[2] * v[0] - u[0] * v[2]) * normal[1] +
                            (u[0] * v[1] - u[1] * v[0]) * normal[2];
        if (!(turn > 0)) return false;
    }
    return true;
}

} // namespace

void PolygonNormal(const double* points, uint32_t count, double normal[3]) {
    normal[0] = normal[1] = normal[2] = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const double* a = points + 3 * i;
        const double* b = points + 3 * ((i + 1) % count);
        double p[3], q[3]; // about the first corner, for precision
        for (int axis = 0; axis < 3; ++axis) {
            p[axis] = a[axis] - points[axis];
            q[axis] = b[axis] - points[axis];
        }
        normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
        normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
        normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
}

void TriangulatePolygon(const double* points, uint32_t count, std::vector<uint32_t>* triangles) {
    if (count < 3) return;
    double normal[3];
    PolygonNormal(points, count, normal);
    std::vector<double> flat;
    if (count == 3 || TurnsOneWay(points, count, normal) ||
        !Flatten(points, count, normal, &flat)) {
        for (uint32_t i = 1; i + 1 < count; ++i)
            Emit(0, i, i + 1, triangles);
        return;
    }
    ClipEars(flat, count, triangles);
}
