#include "engine/random.h"

void SeedRandom(Generator& generator, uint32_t seed) {
    generator.randomState = seed;
}

static const uint64_t kMultiplier = 0x0000015A00004E35ull;

int32_t DrawRandom(Generator& generator) {
    generator.randomState = generator.randomState * kMultiplier + 1;
    return static_cast<int32_t>((generator.randomState >> 32) & 0x7FFFFFFFu);
}

void SkipRandom(Generator& generator, uint64_t draws) {
    // A draw is the map x -> a x + c (mod 2^64); the map of 2^k draws is that of 2^(k-1)
    // applied twice: a' = a a, c' = a c + c.
    uint64_t a = kMultiplier, c = 1;
    for (; draws != 0; draws >>= 1) {
        if (draws & 1) generator.randomState = generator.randomState * a + c;
        c = a * c + c;
        a = a * a;
    }
}
