#include "scatter/tile_table.h"

#include <algorithm>

#include "scatter/stream_keys.h"

TileTable::TileTable(std::vector<Tile> tiles) : tiles_(std::move(tiles)) {
    std::sort(tiles_.begin(), tiles_.end());
    tiles_.erase(std::unique(tiles_.begin(), tiles_.end()), tiles_.end());
    size_t size = 16;
    while (size < 2 * tiles_.size())
        size *= 2;
    slots_.assign(size, kNoTile);
    for (uint32_t t = 0; t < tiles_.size(); ++t) {
        size_t s = Home(tiles_[t]);
        while (slots_[s] != kNoTile)
            s = (s + 1) & (slots_.size() - 1);
        slots_[s] = t;
    }
    around_.resize(27 * tiles_.size());
    for (uint32_t t = 0; t < tiles_.size(); ++t) {
        const Tile& tile = tiles_[t];
        for (int k = 0; k < 27; ++k)
            around_[27 * size_t(t) + k] =
                Find({tile.x + k % 3 - 1, tile.y + k / 3 % 3 - 1, tile.z + k / 9 - 1});
    }
}

size_t TileTable::Home(const Tile& tile) const {
    const uint64_t packed =
        (uint64_t(uint32_t(tile.x)) << 32 | uint32_t(tile.y)) ^ MixBits(uint64_t(uint32_t(tile.z)));
    return static_cast<size_t>(MixBits(packed) & (slots_.size() - 1));
}

uint32_t TileTable::Find(const Tile& tile) const {
    for (size_t s = Home(tile); slots_[s] != kNoTile; s = (s + 1) & (slots_.size() - 1))
        if (tiles_[slots_[s]] == tile) return slots_[s];
    return kNoTile;
}
