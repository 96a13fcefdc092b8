#include "scatter/surface_pieces.h"

#include <algorithm>
#include <cmath>

#include "scatter/stream_keys.h"

namespace {

bool CornerBefore(const double* a, const double* b) {
    return a[0] != b[0] ? a[0] < b[0] : a[1] != b[1] ? a[1] < b[1] : a[2] < b[2];
}

void Cross(const double corner[3][3], double cross[3]) {
    const double u[3] = {corner[1][0] - corner[0][0], corner[1][1] - corner[0][1],
                         corner[1][2] - corner[0][2]};
    const double v[3] = {corner[2][0] - corner[0][0], corner[2][1] - corner[0][1],
                         corner[2][2] - corner[0][2]};
    cross[0] = u[1] * v[2] - u[2] * v[1];
    cross[1] = u[2] * v[0] - u[0] * v[2];
    cross[2] = u[0] * v[1] - u[1] * v[0];
}

double Squared(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// A triangle in sorted order, and whether sorting kept its winding.
struct Sorted {
    Piece piece;
    bool kept;
};

bool SortCorners(const int32_t* positions, const uint32_t* vertex, Sorted* sorted) {
    const double* order[3];
    double corner[3][3];
    for (int k = 0; k < 3; ++k) {
        for (int axis = 0; axis < 3; ++axis)
            corner[k][axis] = positions[3 * size_t(vertex[k]) + axis];
        order[k] = corner[k];
    }
    // Three comparisons sort three corners; each swap turns the winding over.
    bool kept = true;
    auto sortPair = [&](int i, int j) {
        if (CornerBefore(order[j], order[i])) std::swap(order[i], order[j]), kept = !kept;
    };
    sortPair(0, 1), sortPair(1, 2), sortPair(0, 1);
    for (int k = 0; k < 3; ++k)
        std::copy(order[k], order[k] + 3, sorted->piece.corner[k]);
    double cross[3];
    Cross(sorted->piece.corner, cross);
    if (cross[0] == 0 && cross[1] == 0 && cross[2] == 0) return false;
    sorted->kept = kept;
    return true;
}

uint64_t CornerKey(const double corner[3][3], uint64_t seed) {
    uint64_t key = MixBits(seed);
    for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis)
            key = SubKey(key, static_cast<uint64_t>(static_cast<int64_t>(corner[k][axis])));
    return key;
}

bool SameCorners(const Piece& a, const Piece& b) {
    return std::equal(&a.corner[0][0], &a.corner[0][0] + 9, &b.corner[0][0]);
}

} // namespace

std::vector<Piece> CanonicalTriangles(const int32_t* positions, const uint32_t* triangles,
                                      uint32_t count, uint64_t seed) {
    std::vector<Sorted> sorted;
    sorted.reserve(count);
    for (uint32_t t = 0; t < count; ++t) {
        Sorted s;
        if (!SortCorners(positions, &triangles[3 * size_t(t)], &s)) continue;
        s.piece.key = CornerKey(s.piece.corner, seed);
        s.piece.triangle = t;
        s.piece.home = s.piece.top = 0;
        sorted.push_back(s);
    }
    // Faces given twice are next to each other by key; of each such run, one is kept.
    struct Order {
        uint64_t key;
        uint32_t rank; // the flipped ones after the others, then in input order
    };
    std::vector<Order> order(sorted.size());
    for (uint32_t k = 0; k < order.size(); ++k)
        order[k] = {sorted[k].piece.key, (sorted[k].kept ? 0 : 0x80000000u) | k};
    std::sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
        return a.key != b.key ? a.key < b.key : a.rank < b.rank;
    });
    std::vector<bool> dropped(sorted.size(), false);
    for (size_t k = 0; k < order.size();) {
        const Piece& first = sorted[order[k].rank & 0x7FFFFFFFu].piece;
        size_t j = k + 1;
        for (; j < order.size() && order[j].key == first.key; ++j) {
            const uint32_t other = order[j].rank & 0x7FFFFFFFu;
            if (SameCorners(sorted[other].piece, first)) dropped[other] = true;
        }
        k = j;
    }
    std::vector<Piece> pieces;
    pieces.reserve(sorted.size());
    for (size_t k = 0; k < sorted.size(); ++k)
        if (!dropped[k]) pieces.push_back(sorted[k].piece);
    return pieces;
}

double LongestEdgeSquared(const Piece& piece) {
    const double(*c)[3] = piece.corner;
    return std::max({Squared(c[0], c[1]), Squared(c[1], c[2]), Squared(c[2], c[0])});
}

double PieceArea(const Piece& piece) {
    double cross[3];
    Cross(piece.corner, cross);
    return std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) / 2;
}

void PieceCentre(const Piece& piece, double centre[3]) {
    for (int axis = 0; axis < 3; ++axis)
        centre[axis] = (piece.corner[0][axis] + piece.corner[1][axis] + piece.corner[2][axis]) / 3;
}

void HalvePiece(const Piece& piece, Piece halves[2]) {
    const double(*c)[3] = piece.corner;
    const double lengths[3] = {Squared(c[0], c[1]), Squared(c[1], c[2]), Squared(c[2], c[0])};
    int edge = 0; // from corner edge to the next
    if (lengths[1] > lengths[edge]) edge = 1;
    if (lengths[2] > lengths[edge]) edge = 2;
    const int p = edge, q = (edge + 1) % 3, r = (edge + 2) % 3;
    double middle[3];
    for (int axis = 0; axis < 3; ++axis)
        middle[axis] = (c[p][axis] + c[q][axis]) * 0.5;
    const double* first[3] = {c[p], middle, c[r]};
    const double* second[3] = {middle, c[q], c[r]};
    for (int k = 0; k < 3; ++k) {
        std::copy(first[k], first[k] + 3, halves[0].corner[k]);
        std::copy(second[k], second[k] + 3, halves[1].corner[k]);
    }
    for (int h = 0; h < 2; ++h) {
        halves[h].key = SubKey(piece.key, h + 1);
        halves[h].triangle = piece.triangle;
        halves[h].home = piece.home;
        halves[h].top = piece.top;
    }
}

void PointOnPiece(const Piece& piece, double u, double v, double point[3]) {
    // The parallelogram of the two edges from corner 0, folded onto the triangle.
    if (u + v > 1) u = 1 - u, v = 1 - v;
    const double(*c)[3] = piece.corner;
    for (int axis = 0; axis < 3; ++axis)
        point[axis] = c[0][axis] + u * (c[1][axis] - c[0][axis]) + v * (c[2][axis] - c[0][axis]);
}
