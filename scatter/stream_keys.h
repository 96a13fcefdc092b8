// Keys of random streams: 64-bit values made from what a stream places (a seed, a piece of the
// surface, a round), so that a draw depends on nothing else, neither the order in which work is
// done nor the rest of the surface.
#pragma once

#include <cstdint>

// The finaliser of SplitMix64: every bit of value reaches every bit of the result, and distinct
// values give distinct results.
inline uint64_t MixBits(uint64_t value) {
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// The key of part of a stream keyed by key: one mixing step per part, so that (a, b) and (b, a)
// differ.
inline uint64_t SubKey(uint64_t key, uint64_t part) {
    return MixBits(key ^ MixBits(part + 0x9E3779B97F4A7C15ull));
}
