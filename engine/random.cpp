#include "engine/random.h"

static uint64_t randomState = 1;

void SeedRandom(uint32_t seed) {
    randomState = seed;
}

int32_t DrawRandom() {
    randomState = randomState * 0x0000015A00004E35ull + 1;
    return static_cast<int32_t>((randomState >> 32) & 0x7FFFFFFFu);
}
