#include "tests/support/reference_sampler.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "scatter/pcg32.h"
#include "scatter/surface_pieces.h"

namespace {

double Squared(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Anchors in cells of side D, by a hash of the cell.
class Anchors {
  public:
    explicit Anchors(double spacing) : spacing_(spacing) {}

    // Whether any anchor lies within D (strictly) of p, or with corners, within D of all three.
    bool Near(const double* p, const double (*corners)[3] = nullptr) const {
        const int64_t cx = Cell(p[0]), cy = Cell(p[1]), cz = Cell(p[2]);
        for (int64_t x = cx - 1; x <= cx + 1; ++x)
            for (int64_t y = cy - 1; y <= cy + 1; ++y)
                for (int64_t z = cz - 1; z <= cz + 1; ++z) {
                    auto found = cells_.find(Key(x, y, z));
                    if (found == cells_.end()) continue;
                    for (uint32_t k : found->second) {
                        const double* q = &points_[3 * size_t(k)];
                        const double d2 = spacing_ * spacing_;
                        if (!corners
                                ? Squared(p, q) < d2
                                : Squared(corners[0], q) <= d2 && Squared(corners[1], q) <= d2 &&
                                      Squared(corners[2], q) <= d2)
                            return true;
                    }
                }
        return false;
    }
    void Add(const double* p) {
        cells_[Key(Cell(p[0]), Cell(p[1]), Cell(p[2]))].push_back(
            static_cast<uint32_t>(points_.size() / 3));
        points_.insert(points_.end(), p, p + 3);
    }
    const std::vector<double>& Points() const { return points_; }

  private:
    int64_t Cell(double v) const { return static_cast<int64_t>(std::floor(v / spacing_)); }
    static uint64_t Key(int64_t x, int64_t y, int64_t z) {
        return (uint64_t(x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(y) * 0xC2B2AE3D27D4EB4Full) ^
               (uint64_t(z) * 0x165667B19E3779F9ull);
    }
    double spacing_;
    std::vector<double> points_;
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

bool Covered(const Piece& piece, const Anchors& anchors) {
    return anchors.Near(piece.corner[0], piece.corner);
}

} // namespace

std::vector<double> ReferenceMaximalSample(const std::vector<int32_t>& positions,
                                           const std::vector<uint32_t>& triangles, double spacing,
                                           uint64_t seed) {
    std::vector<Piece> pieces = CanonicalTriangles(positions.data(), triangles.data(),
                                                   static_cast<uint32_t>(triangles.size() / 3), 0);
    // Pieces no longer than D, so that a piece's darts need searching only around it.
    std::vector<Piece> live, halves;
    while (!pieces.empty()) {
        Piece piece = pieces.back();
        pieces.pop_back();
        if (LongestEdgeSquared(piece) <= spacing * spacing) {
            live.push_back(piece);
            continue;
        }
        Piece two[2];
        HalvePiece(piece, two);
        pieces.insert(pieces.end(), two, two + 2);
    }
    Anchors anchors(spacing);
    ScatterRandom random(seed, 77);
    const double smallest = spacing / 1024;
    while (!live.empty()) {
        // Darts into the live pieces, each piece by its area: one per piece, on average.
        std::vector<double> cumulative;
        double total = 0;
        for (const Piece& piece : live)
            cumulative.push_back(total += PieceArea(piece));
        for (size_t dart = 0; dart < live.size(); ++dart) {
            const double at = random.Fraction() * total;
            const size_t k = std::min<size_t>(
                std::upper_bound(cumulative.begin(), cumulative.end(), at) - cumulative.begin(),
                live.size() - 1);
            double p[3];
            const double u = random.Fraction(), v = random.Fraction();
            PointOnPiece(live[k], u, v, p);
            if (!anchors.Near(p)) anchors.Add(p);
        }
        // Every live piece halved, the covered halves dropped; the smallest left take a dart
        // at their centre when it fits.
        halves.clear();
        for (const Piece& piece : live) {
            if (Covered(piece, anchors)) continue;
            if (LongestEdgeSquared(piece) <= smallest * smallest) {
                double centre[3];
                PieceCentre(piece, centre);
                if (!anchors.Near(centre)) anchors.Add(centre);
                continue;
            }
            Piece two[2];
            HalvePiece(piece, two);
            for (const Piece& half : two)
                if (!Covered(half, anchors)) halves.push_back(half);
        }
        live.swap(halves);
    }
    return anchors.Points();
}
