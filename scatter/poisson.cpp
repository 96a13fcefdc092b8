#include "scatter/poisson.h"

#include <algorithm>
#include <cmath>

#include "engine/real_to_int.h"

namespace {

// A cell offset around a point's own cell, and the smallest squared distance (in squared
// cell sides) between a point of the own cell and a point of that cell.
struct CellOffset {
    int dx, dy, dz, gap;
};

// The cells that can hold a point within sqrt(3) cell sides (one minimum distance) of a point
// of the own cell, nearest first: offsets -2 to 2 on each axis but the eight corners.
std::vector<CellOffset> NearbyCells() {
    std::vector<CellOffset> cells;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            for (int dz = -2; dz <= 2; ++dz) {
                auto part = [](int d) { return d < -1 || d > 1 ? 1 : 0; };
                const int gap = part(dx) + part(dy) + part(dz);
                if (gap < 3) cells.push_back({dx, dy, dz, gap});
            }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const CellOffset& a, const CellOffset& b) { return a.gap < b.gap; });
    return cells;
}

// The placed points on a grid of cells, hashed: a slot holds a point and its cell's key.
class PointGrid {
  public:
    PointGrid(double minDistance, std::vector<SurfacePoint>* points)
        : distance_(minDistance), squared_(static_cast<long double>(minDistance) * minDistance),
          // A hair under D / sqrt(3), so that a cell's diagonal stays under D after rounding.
          side_(RoundToDouble(minDistance / std::sqrt(3.0L) * (1 - 0x1p-40L))),
          nearby_(NearbyCells()), points_(points), slots_(1024, kEmpty), keys_(1024) {}

    // The squared distance from p to the nearest placed point, or D^2 when none is closer
    // than D; stops at the first closer than sqrt(enough).
    long double NearestSquared(const long double p[3], long double enough) const {
        int64_t cell[3];
        CellOf(p, cell);
        long double best = squared_;
        const long double sideSquared = static_cast<long double>(side_) * side_;
        for (const CellOffset& o : nearby_) {
            if (o.gap * sideSquared >= best) break;
            const uint64_t key = Key(cell[0] + o.dx, cell[1] + o.dy, cell[2] + o.dz);
            for (size_t s = Home(key); slots_[s] != kEmpty; s = (s + 1) & (slots_.size() - 1)) {
                if (keys_[s] != key) continue;
                const double* q = (*points_)[slots_[s]].at;
                const long double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
                best = std::min(best, dx * dx + dy * dy + dz * dz);
                if (best < enough) return best;
            }
        }
        return best;
    }

    // Whether p is at least D from every placed point.
    bool Free(const long double p[3]) const { return NearestSquared(p, squared_) >= squared_; }

    // Places the point at p on triangle t.
    void Place(const long double p[3], uint32_t t) {
        SurfacePoint point;
        for (int axis = 0; axis < 3; ++axis)
            point.at[axis] = RoundToDouble(p[axis]);
        point.triangle = t;
        points_->push_back(point);
        if (2 * points_->size() > slots_.size()) Grow();
        Insert(static_cast<uint32_t>(points_->size() - 1));
    }

    long double Squared() const { return squared_; }
    double Distance() const { return distance_; }

  private:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    void CellOf(const long double p[3], int64_t cell[3]) const {
        for (int axis = 0; axis < 3; ++axis)
            cell[axis] = static_cast<int64_t>(std::floor(p[axis] / side_));
    }
    // The cell's key: 21 bits of each index. Cells far apart may share a key; every point found
    // is measured, so that costs only time.
    static uint64_t Key(int64_t x, int64_t y, int64_t z) {
        const uint64_t mask = (1u << 21) - 1;
        return (uint64_t(x) & mask) << 42 | (uint64_t(y) & mask) << 21 | (uint64_t(z) & mask);
    }
    size_t Home(uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
    }
    void Insert(uint32_t index) {
        const SurfacePoint& point = (*points_)[index];
        const long double p[3] = {point.at[0], point.at[1], point.at[2]};
        int64_t cell[3];
        CellOf(p, cell);
        const uint64_t key = Key(cell[0], cell[1], cell[2]);
        size_t s = Home(key);
        while (slots_[s] != kEmpty)
            s = (s + 1) & (slots_.size() - 1);
        slots_[s] = index;
        keys_[s] = key;
    }
    void Grow() {
        slots_.assign(2 * slots_.size(), kEmpty);
        keys_.assign(slots_.size(), 0);
        for (uint32_t i = 0; i < points_->size(); ++i)
            Insert(i);
    }

    double distance_;
    long double squared_;
    double side_;
    std::vector<CellOffset> nearby_;
    std::vector<SurfacePoint>* points_;
    std::vector<uint32_t> slots_;
    std::vector<uint64_t> keys_;
};

} // namespace

// Darts thrown per square minimum distance of area before the gaps are filled: enough that
// most of the points come from the darts, at random.
static const long double kDartsPerSquare = 8;

// The squared distance between p and q.
static long double Squared(const long double p[3], const long double q[3]) {
    const long double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return dx * dx + dy * dy + dz * dz;
}

// Filling the gaps of one triangle (see ScatterPoints).
struct Gaps {
    PointGrid* grid;
    const std::vector<SurfacePoint>* points;
    uint32_t triangle;
    long double smallest; // pieces narrower than this are not halved again
    int64_t wanted;       // stop once this many points are placed
};

// Fills the gaps of the piece a, b, c: done when within D of one point as a whole, given a new
// point at its centre when that is D or more from every point, halved across its longest edge
// otherwise (the smallest pieces try their corners instead).
static void FillGaps(const Gaps& g, const long double a[3], const long double b[3],
                     const long double c[3]) {
    if (static_cast<int64_t>(g.points->size()) >= g.wanted) return;
    long double centre[3];
    for (int axis = 0; axis < 3; ++axis)
        centre[axis] = (a[axis] + b[axis] + c[axis]) / 3;
    const long double radius =
        std::sqrt(std::max({Squared(centre, a), Squared(centre, b), Squared(centre, c)}));
    const long double distance = g.grid->Distance();
    if (radius <= distance * 3 / 4) {
        const long double margin = distance - radius;
        const long double nearest = std::sqrt(g.grid->NearestSquared(centre, margin * margin));
        if (nearest <= margin) return;
        if (nearest >= distance) return g.grid->Place(centre, g.triangle);
        if (radius < g.smallest) {
            for (const long double* corner : {a, b, c})
                if (g.grid->Free(corner)) g.grid->Place(corner, g.triangle);
            return;
        }
    }
    // Halve across the longest edge: p, q that edge, r the corner opposite.
    const long double ab = Squared(a, b), bc = Squared(b, c), ca = Squared(c, a);
    const long double *p = a, *q = b, *r = c;
    if (bc >= ab && bc >= ca)
        p = b, q = c, r = a;
    else if (ca >= ab && ca >= bc)
        p = c, q = a, r = b;
    long double middle[3];
    for (int axis = 0; axis < 3; ++axis)
        middle[axis] = (p[axis] + q[axis]) / 2;
    FillGaps(g, p, middle, r);
    FillGaps(g, middle, q, r);
}

bool ScatterPoints(const Surface& surface, const SpacingRequest& request, uint64_t seed,
                   std::vector<SurfacePoint>* points) {
    points->clear();
    ScatterRandom random(seed, kAnchorStream);
    const int64_t wanted = request.fill ? request.limit + 1 : request.count;
    auto more = [&] { return static_cast<int64_t>(points->size()) < wanted; };
    if (request.minDistance <= 0) {
        while (more())
            points->push_back(surface.Draw(&random));
        return static_cast<int64_t>(points->size()) <= request.limit;
    }
    PointGrid grid(request.minDistance, points);
    const long double darts = std::ceil(kDartsPerSquare * surface.Area() / grid.Squared());
    for (long double thrown = 0; thrown < darts && more(); ++thrown) {
        const SurfacePoint dart = surface.Draw(&random);
        const long double at[3] = {dart.at[0], dart.at[1], dart.at[2]};
        if (grid.Free(at)) grid.Place(at, dart.triangle);
    }
    Gaps gaps = {&grid, points, 0, grid.Distance() / 1024.0L, wanted};
    for (uint32_t t = 0; t < surface.TriangleCount() && more(); ++t) {
        long double corner[3][3];
        surface.Corners(t, corner);
        gaps.triangle = t;
        FillGaps(gaps, corner[0], corner[1], corner[2]);
    }
    return static_cast<int64_t>(points->size()) <= request.limit;
}
