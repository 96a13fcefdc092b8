// Tiles: cubes of one side laid from the origin of internal coordinates, so that where a tile
// lies depends only on its side, never on the model's extent. A table numbers a set of them and
// gives each its neighbours.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

struct Tile {
    int32_t x, y, z;
};

inline bool operator==(const Tile& a, const Tile& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Tiles in z, then y, then x order.
inline bool operator<(const Tile& a, const Tile& b) {
    return a.z != b.z ? a.z < b.z : a.y != b.y ? a.y < b.y : a.x < b.x;
}

// The tile of side side that holds point.
inline Tile TileOf(const double point[3], double side) {
    return {static_cast<int32_t>(std::floor(point[0] / side)),
            static_cast<int32_t>(std::floor(point[1] / side)),
            static_cast<int32_t>(std::floor(point[2] / side))};
}

constexpr uint32_t kNoTile = UINT32_MAX;

// A set of tiles numbered in z, y, x order, each with the numbers of the 27 tiles around it
// (itself among them) that are in the set.
class TileTable {
  public:
    // The tiles listed (in any order, repeats allowed).
    explicit TileTable(std::vector<Tile> tiles);

    uint32_t Count() const { return static_cast<uint32_t>(tiles_.size()); }
    const Tile& At(uint32_t t) const { return tiles_[t]; }
    // The number of tile, or kNoTile when it is not in the set.
    uint32_t Find(const Tile& tile) const;
    // The numbers of the tiles around t: offset (dx, dy, dz) from -1 to 1 each at
    // (dz + 1) * 9 + (dy + 1) * 3 + dx + 1; kNoTile for those not in the set.
    const uint32_t* Around(uint32_t t) const { return &around_[27 * size_t(t)]; }

  private:
    size_t Home(const Tile& tile) const;

    std::vector<Tile> tiles_;
    std::vector<uint32_t> slots_; // tile numbers by hash, kNoTile where empty
    std::vector<uint32_t> around_;
};
