/*
 * Pins the generator's behaviour. It checks seed 1's first three draws, and that an unseeded
 * generator starts as if seeded with 1. It also checks that reseeding replaces the whole state,
 * that two generators share nothing, that draws are never negative, and that SkipRandom reaches
 * the same state as drawing the same count.
 */
#include <gtest/gtest.h>

#include "engine/random.h"

TEST(Random, FirstThreeDrawsFromStateOne) {
    Generator generator;
    SeedRandom(generator, 1);
    EXPECT_EQ(DrawRandom(generator), 346);
    EXPECT_EQ(DrawRandom(generator), 13854878);
    EXPECT_EQ(DrawRandom(generator), 1621890440);
}

TEST(Random, AGeneratorNeverSeededStartsFromStateOne) {
    Generator generator;
    EXPECT_EQ(DrawRandom(generator), 346);
}

TEST(Random, SeedReplacesTheWholeState) {
    Generator generator;
    SeedRandom(generator, 1);
    DrawRandom(generator);
    SeedRandom(generator, 0); // state 0: the next state is 1, whose high half is 0
    EXPECT_EQ(DrawRandom(generator), 0);
    EXPECT_EQ(DrawRandom(generator), 346);
}

TEST(Random, GeneratorsDrawIndependently) {
    Generator first, second;
    SeedRandom(first, 1);
    SeedRandom(second, 1);
    DrawRandom(first);
    EXPECT_EQ(DrawRandom(second), 346) << "a draw from one generator moved the other";
    EXPECT_EQ(DrawRandom(first), 13854878);
}

TEST(Random, DrawsNeverHaveTheTopBitSet) {
    Generator generator;
    // An all-ones seed and 100000 draws must never give a negative value, since a draw's top bit
    // is always clear.
    SeedRandom(generator, 0xFFFFFFFFu);
    for (int i = 0; i < 100000; ++i)
        ASSERT_GE(DrawRandom(generator), 0);
}

TEST(Random, SkippingDrawsLeavesTheStateThatDrawingThemLeaves) {
    // The counts include 0, a few small values and long runs up to 65537, so a skip that does
    // nothing and long skips are both compared.
    for (uint64_t draws : {0ull, 1ull, 2ull, 3ull, 7ull, 64ull, 1000ull, 65537ull}) {
        Generator drawn, skipped;
        SeedRandom(drawn, 0xDEADBEEFu);
        SeedRandom(skipped, 0xDEADBEEFu);
        for (uint64_t i = 0; i < draws; ++i)
            DrawRandom(drawn);
        SkipRandom(skipped, draws);
        // The whole state is compared, not only the next draw.
        EXPECT_EQ(skipped.randomState, drawn.randomState) << draws << " draws";
    }
}
