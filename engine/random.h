// The run's random generator: a 64-bit linear congruential generator, one per loaded module.
#pragma once

#include <cstdint>

// Sets the state to seed (high 32 bits zero).
void SeedRandom(uint32_t seed);

// Advances the state (state * 0x0000015A00004E35 + 1, modulo 2^64) and returns bits 32 to 62
// of the new state: a value from 0 to 2147483647.
int32_t DrawRandom();
