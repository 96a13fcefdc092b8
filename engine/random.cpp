#include "engine/random.h"

void SeedRandom(Generator& generator, uint32_t seed) {
    generator.randomState = seed;
}

int32_t DrawRandom(Generator& generator) {
    generator.randomState = generator.randomState * 0x0000015A00004E35ull + 1;
    return static_cast<int32_t>((generator.randomState >> 32) & 0x7FFFFFFFu);
}
