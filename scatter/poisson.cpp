#include "scatter/poisson.h"

#include <algorithm>
#include <cmath>

#include "contract/real_to_int.h"

namespace {

// Cells of side a hair under D / sqrt(3), so that each holds at most one point, kept in blocks
// of 4 x 4 x 4 cells found by a hash of the block's place: a search around a point reads a few
// blocks rather than a hundred scattered cells.
class PointGrid {
  public:
    PointGrid(double minDistance, std::vector<SurfacePoint>* points)
        : distance_(minDistance), squared_(static_cast<long double>(minDistance) * minDistance),
          // Under D / sqrt(3) by a margin, so that a cell's diagonal stays under D after rounding.
          side_(RoundToDouble(minDistance / std::sqrt(3.0L) * (1 - 0x1p-40L))), points_(points),
          slots_(size_t(1) << 10, kEmpty) {
        MakeAxisMasks();
    }

    // The squared distance from p to the nearest placed point, or D^2 when none is closer than
    // D; -1 as soon as stop(q, squared distance) is true of a placed point q within D.
    template <class Stop> long double Search(const long double p[3], Stop stop) const {
        int64_t cell[3];
        CellOf(p, cell);
        long double best = squared_;
        // The cells within two of p's on each axis lie in at most two blocks on each axis; in
        // each, only the occupied cells among them are looked at. The own block comes first.
        for (int order = 0; order < 8; ++order) {
            int64_t block[3];
            uint64_t wanted = ~uint64_t(0);
            for (int axis = 0; axis < 3; ++axis) {
                const int64_t own = cell[axis] >> 2;
                const int64_t other = (cell[axis] & 3) < 2 ? own - 1 : own + 1;
                block[axis] = order >> (2 - axis) & 1 ? other : own;
                const int64_t low = std::max(cell[axis] - 2, 4 * block[axis]);
                const int64_t high = std::min(cell[axis] + 2, 4 * block[axis] + 3);
                wanted &= axisMask_[axis][(low & 3) << 2 | (high & 3)];
            }
            const Block* found = Lookup(block[0], block[1], block[2]);
            if (!found) continue;
            for (uint64_t bits = found->occupied & wanted; bits != 0; bits &= bits - 1) {
                const double* q = (*points_)[found->cell[__builtin_ctzll(bits)]].at;
                const long double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
                const long double squared = dx * dx + dy * dy + dz * dz;
                if (squared < squared_ && stop(q, squared)) return -1;
                best = std::min(best, squared);
            }
        }
        return best;
    }

    // Appends to near the placed points within radius of p.
    void Gather(const long double p[3], long double radius, std::vector<uint32_t>* near) const {
        int64_t low[3], high[3];
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = static_cast<int64_t>(std::floor((p[axis] - radius) / side_));
            high[axis] = static_cast<int64_t>(std::floor((p[axis] + radius) / side_));
        }
        const long double squared = radius * radius;
        for (int64_t x = low[0] >> 2; x <= high[0] >> 2; ++x)
            for (int64_t y = low[1] >> 2; y <= high[1] >> 2; ++y)
                for (int64_t z = low[2] >> 2; z <= high[2] >> 2; ++z) {
                    const Block* found = Lookup(x, y, z);
                    if (!found) continue;
                    const int64_t block[3] = {x, y, z};
                    uint64_t wanted = found->occupied;
                    for (int axis = 0; axis < 3; ++axis) {
                        const int64_t from = std::max(low[axis], 4 * block[axis]);
                        const int64_t to = std::min(high[axis], 4 * block[axis] + 3);
                        wanted &= axisMask_[axis][(from & 3) << 2 | (to & 3)];
                    }
                    for (; wanted != 0; wanted &= wanted - 1) {
                        const uint32_t index = found->cell[__builtin_ctzll(wanted)];
                        const double* q = (*points_)[index].at;
                        const long double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
                        if (dx * dx + dy * dy + dz * dz <= squared) near->push_back(index);
                    }
                }
    }

    // Whether p is at least D from every placed point.
    bool Free(const long double p[3]) const {
        return Search(p, [](const double*, long double) { return true; }) >= 0;
    }

    // Places the point at p on triangle t.
    void Place(const long double p[3], uint32_t t) {
        SurfacePoint point;
        for (int axis = 0; axis < 3; ++axis)
            point.at[axis] = RoundToDouble(p[axis]);
        point.triangle = t;
        const long double at[3] = {point.at[0], point.at[1], point.at[2]};
        int64_t cell[3];
        CellOf(at, cell);
        Block& block = BlockAt(cell[0] >> 2, cell[1] >> 2, cell[2] >> 2);
        const int place = (cell[0] & 3) << 4 | (cell[1] & 3) << 2 | (cell[2] & 3);
        block.cell[place] = static_cast<uint32_t>(points_->size());
        block.occupied |= uint64_t(1) << place;
        points_->push_back(point);
    }

    long double Squared() const { return squared_; }
    double Distance() const { return distance_; }

  private:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    // A block's cells, numbered x * 16 + y * 4 + z within it; occupied has a bit for each
    // cell that holds a point.
    struct Block {
        int64_t x, y, z;
        uint64_t occupied;
        uint32_t cell[64];
    };

    // For each axis and each range low to high (0 to 3) of cell places on it, written
    // low * 4 + high, the cells of a block whose place on that axis is within it.
    void MakeAxisMasks() {
        for (int axis = 0; axis < 3; ++axis)
            for (int range = 0; range < 16; ++range) {
                uint64_t mask = 0;
                for (int c = 0; c < 64; ++c) {
                    const int place = c >> (4 - 2 * axis) & 3;
                    if (place >= range >> 2 && place <= (range & 3)) mask |= uint64_t(1) << c;
                }
                axisMask_[axis][range] = mask;
            }
    }

    void CellOf(const long double p[3], int64_t cell[3]) const {
        for (int axis = 0; axis < 3; ++axis)
            cell[axis] = static_cast<int64_t>(std::floor(p[axis] / side_));
    }
    // The block's first slot: the top bits of a multiplicative hash, which every bit of the
    // place reaches.
    size_t Home(int64_t x, int64_t y, int64_t z) const {
        const uint64_t mixed = (uint64_t(x) * 0x9E3779B97F4A7C15ull) ^
                               (uint64_t(y) * 0xC2B2AE3D27D4EB4Full) ^
                               (uint64_t(z) * 0x165667B19E3779F9ull);
        return static_cast<size_t>((mixed * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    const Block* Lookup(int64_t x, int64_t y, int64_t z) const {
        for (size_t s = Home(x, y, z); slots_[s] != kEmpty; s = (s + 1) & (slots_.size() - 1)) {
            const Block& block = blocks_[slots_[s]];
            if (block.x == x && block.y == y && block.z == z) return &block;
        }
        return nullptr;
    }
    Block& BlockAt(int64_t x, int64_t y, int64_t z) {
        if (const Block* found = Lookup(x, y, z)) return blocks_[found - blocks_.data()];
        blocks_.push_back(Block{x, y, z, 0, {}});
        std::fill(blocks_.back().cell, blocks_.back().cell + 64, kEmpty);
        if (2 * blocks_.size() > slots_.size()) {
            slots_.assign(2 * slots_.size(), kEmpty);
            --shift_;
            for (uint32_t b = 0; b + 1 < blocks_.size(); ++b)
                Insert(b);
        }
        Insert(static_cast<uint32_t>(blocks_.size() - 1));
        return blocks_.back();
    }
    void Insert(uint32_t b) {
        size_t s = Home(blocks_[b].x, blocks_[b].y, blocks_[b].z);
        while (slots_[s] != kEmpty)
            s = (s + 1) & (slots_.size() - 1);
        slots_[s] = b;
    }

    double distance_;
    long double squared_;
    double side_;
    uint64_t axisMask_[3][16];
    std::vector<SurfacePoint>* points_;
    std::vector<Block> blocks_;
    std::vector<uint32_t> slots_; // block numbers, by hash
    int shift_ = 64 - 10;         // 64 - log2 of the number of slots
};

} // namespace

// Darts thrown per square minimum distance of area before the gaps are filled: enough that
// most of the points come from the darts, at random.
static const long double kDartsPerSquare = 4;

// Triangles whose darts are thrown together when filling.
static const uint32_t kTrianglesPerRun = 4096;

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

// The squared distance from p to the nearest of the points near, or more than D^2.
static long double NearestSquared(const Gaps& g, const long double p[3],
                                  const std::vector<uint32_t>& near) {
    long double best = g.grid->Squared() * 4;
    for (uint32_t index : near) {
        const double* q = (*g.points)[index].at;
        const long double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        best = std::min(best, dx * dx + dy * dy + dz * dz);
    }
    return best;
}

// Whether one of the points near lies within D of every corner: then of the whole piece (a ball
// holds the triangle of any three of its points).
static bool Covered(const Gaps& g, const long double* const corners[3],
                    const std::vector<uint32_t>& near) {
    const long double squared = g.grid->Squared();
    for (uint32_t index : near) {
        const double* q = (*g.points)[index].at;
        int k = 0;
        for (; k < 3; ++k) {
            const long double dx = corners[k][0] - q[0], dy = corners[k][1] - q[1],
                              dz = corners[k][2] - q[2];
            if (dx * dx + dy * dy + dz * dz > squared) break;
        }
        if (k == 3) return true;
    }
    return false;
}

// Places a point at p on the piece's triangle, and counts it among the points near.
static void PlaceNear(const Gaps& g, const long double p[3], std::vector<uint32_t>* near) {
    g.grid->Place(p, g.triangle);
    near->push_back(static_cast<uint32_t>(g.points->size() - 1));
}

// The corners of the halves of a, b, c across its longest edge: p, q that edge, r the corner
// opposite, middle the middle of p q; the halves are p, middle, r and middle, q, r.
static void Halve(const long double a[3], const long double b[3], const long double c[3],
                  const long double** p, const long double** q, const long double** r,
                  long double middle[3]) {
    const long double ab = Squared(a, b), bc = Squared(b, c), ca = Squared(c, a);
    *p = a, *q = b, *r = c;
    if (bc >= ab && bc >= ca)
        *p = b, *q = c, *r = a;
    else if (ca >= ab && ca >= bc)
        *p = c, *q = a, *r = b;
    for (int axis = 0; axis < 3; ++axis)
        middle[axis] = ((*p)[axis] + (*q)[axis]) / 2;
}

// The centre of a piece and its reach: the distance from the centre to its farthest corner.
static long double Reach(const long double a[3], const long double b[3], const long double c[3],
                         long double centre[3]) {
    for (int axis = 0; axis < 3; ++axis)
        centre[axis] = (a[axis] + b[axis] + c[axis]) / 3;
    return std::sqrt(std::max({Squared(centre, a), Squared(centre, b), Squared(centre, c)}));
}

// Fills the gaps of the piece a, b, c (within D of its centre), every point within D of it
// being among near: done when one point lies within D of its three corners, given a new point
// at its centre when that is D or more from every point, halved across its longest edge
// otherwise (the smallest pieces try their corners instead).
static void FillPiece(const Gaps& g, const long double a[3], const long double b[3],
                      const long double c[3], std::vector<uint32_t>* near) {
    if (static_cast<int64_t>(g.points->size()) >= g.wanted) return;
    const long double* const corners[3] = {a, b, c};
    if (Covered(g, corners, *near)) return;
    long double centre[3];
    const long double radius = Reach(a, b, c, centre);
    if (NearestSquared(g, centre, *near) >= g.grid->Squared()) return PlaceNear(g, centre, near);
    if (radius < g.smallest) {
        for (const long double* corner : corners)
            if (NearestSquared(g, corner, *near) >= g.grid->Squared()) PlaceNear(g, corner, near);
        return;
    }
    const long double *p, *q, *r;
    long double middle[3];
    Halve(a, b, c, &p, &q, &r, middle);
    FillPiece(g, p, middle, r, near);
    FillPiece(g, middle, q, r, near);
}

// Fills the gaps of the triangle a, b, c: halved until each piece is within D of its centre,
// then each filled with the points within D of it, gathered once.
static void FillGaps(const Gaps& g, const long double a[3], const long double b[3],
                     const long double c[3], std::vector<uint32_t>* near) {
    long double centre[3];
    const long double radius = Reach(a, b, c, centre);
    if (radius <= g.grid->Distance()) {
        near->clear();
        g.grid->Gather(centre, g.grid->Distance() + radius, near);
        return FillPiece(g, a, b, c, near);
    }
    const long double *p, *q, *r;
    long double middle[3];
    Halve(a, b, c, &p, &q, &r, middle);
    FillGaps(g, p, middle, r, near);
    FillGaps(g, middle, q, r, near);
}

// Keeps the dart when no kept point lies within D of it.
static void Throw(const SurfacePoint& dart, PointGrid* grid) {
    const long double at[3] = {dart.at[0], dart.at[1], dart.at[2]};
    if (grid->Free(at)) grid->Place(at, dart.triangle);
}

// Whether the caller asked to stop.
static bool Stopped(const SpacingRequest& request) {
    return request.stop && request.stop->load(std::memory_order_relaxed);
}

// What is done between two looks at the stop flag: points drawn, darts thrown, triangles filled.
static const int64_t kPointsBetweenLooks = 65536, kDartsBetweenLooks = 4096,
                     kTrianglesBetweenLooks = 256;

bool ScatterPoints(const Surface& surface, const SpacingRequest& request, uint64_t seed,
                   std::vector<SurfacePoint>* points) {
    points->clear();
    ScatterRandom random(seed, kAnchorStream);
    const int64_t wanted = request.fill ? request.limit + 1 : request.count;
    bool stopped = false;
    auto more = [&] { return !stopped && static_cast<int64_t>(points->size()) < wanted; };
    // Looks at the stop flag when done is a multiple of every.
    auto look = [&](int64_t done, int64_t every) {
        if (done % every == 0) stopped = Stopped(request);
    };
    if (request.minDistance <= 0) {
        for (int64_t drawn = 0; more(); look(++drawn, kPointsBetweenLooks))
            points->push_back(surface.Draw(&random));
        return static_cast<int64_t>(points->size()) <= request.limit;
    }
    PointGrid grid(request.minDistance, points);
    // Darts a run of triangles at a time (they lie near each other in most models), so that the
    // searches stay in memory the processor has at hand. A count is shared out by area: by the
    // end of each run, as many points as its share and the runs' before (a run that holds
    // fewer leaves the rest to the next), then darts over the whole surface for what is left.
    const uint32_t triangles = surface.TriangleCount();
    for (uint32_t first = 0; first < triangles && more(); first += kTrianglesPerRun) {
        const uint32_t end = first + std::min(kTrianglesPerRun, triangles - first);
        const int64_t goal =
            request.fill || end == triangles
                ? wanted
                : static_cast<int64_t>(wanted * surface.AreaOf(0, end) / surface.Area());
        const long double darts =
            std::ceil(kDartsPerSquare * surface.AreaOf(first, end) / grid.Squared());
        int64_t thrown = 0;
        for (; !stopped && thrown < darts && static_cast<int64_t>(points->size()) < goal;
             look(++thrown, kDartsBetweenLooks))
            Throw(surface.DrawAmong(&random, first, end), &grid);
    }
    const long double darts = std::ceil(kDartsPerSquare * surface.Area() / grid.Squared());
    for (int64_t thrown = 0; !request.fill && thrown < darts && more();
         look(++thrown, kDartsBetweenLooks))
        Throw(surface.Draw(&random), &grid);
    Gaps gaps = {&grid, points, 0, grid.Distance() / 1024.0L, wanted};
    std::vector<uint32_t> near;
    for (uint32_t t = 0; t < surface.TriangleCount() && more(); look(++t, kTrianglesBetweenLooks)) {
        long double corner[3][3];
        surface.Corners(t, corner);
        gaps.triangle = t;
        FillGaps(gaps, corner[0], corner[1], corner[2], &near);
    }
    return static_cast<int64_t>(points->size()) <= request.limit;
}
