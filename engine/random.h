// The run's random generator: a 64-bit linear congruential generator. The state belongs to the
// caller: the plug-in keeps one for the loaded module, the tool and the tests their own.
#pragma once

#include <cstdint>

struct Generator {
    uint64_t randomState = 1; // 1 until first seeded
};

// Sets the state to seed (high 32 bits zero).
void SeedRandom(Generator& generator, uint32_t seed);

// Advances the state (state * 0x0000015A00004E35 + 1, modulo 2^64) and returns bits 32 to 62
// of the new state: a value from 0 to 2147483647.
int32_t DrawRandom(Generator& generator);

// Advances the state as draws calls of DrawRandom would, in a few steps per bit of draws: so
// that work split over threads can start each part where the draws before it leave the state.
void SkipRandom(Generator& generator, uint64_t draws);
