// The generator of the placements beyond the plug-in's: PCG32 (a 64-bit linear congruential
// state whose output is permuted by a xorshift and a rotation chosen by its top bits), written
// here so that every platform, compiler and build draws the same numbers. The plug-in's own
// generator (engine/random.h) is left alone.
#pragma once

#include <cstdint>

// The independent sequences of one seed: each kind of draw has its own, so that drawing scales
// never moves where the anchors fall.
enum ScatterStream : uint64_t { kAnchorStream = 1, kScaleStream = 2, kTurnStream = 3 };

class ScatterRandom {
  public:
    // The sequence of seed on stream.
    ScatterRandom(uint64_t seed, uint64_t stream) : increment_((stream << 1) | 1) {
        Next();
        state_ += seed;
        Next();
    }

    // The next 32 random bits.
    uint32_t Next() {
        const uint64_t old = state_;
        state_ = old * 6364136223846793005ull + increment_;
        const uint32_t shifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
        const uint32_t rotation = static_cast<uint32_t>(old >> 59);
        return (shifted >> rotation) | (shifted << ((32 - rotation) & 31));
    }

    // Uniform in [0, 1): 53 random bits over 2^53, exact in a double.
    double Fraction() {
        const uint32_t high = Next() >> 5, low = Next() >> 6;
        return (high * 67108864.0 + low) * 0x1p-53;
    }

    // Uniform in [0, 1): 64 random bits over 2^64, exact in a long double.
    long double Unit() {
        const uint64_t high = Next();
        return static_cast<long double>(high << 32 | Next()) * 0x1p-64L;
    }

  private:
    uint64_t state_ = 0;
    uint64_t increment_;
};
