#include <gtest/gtest.h>

#include "engine/random.h"

TEST(Random, FirstThreeDrawsFromStateOne) {
    SeedRandom(1);
    EXPECT_EQ(DrawRandom(), 346);
    EXPECT_EQ(DrawRandom(), 13854878);
    EXPECT_EQ(DrawRandom(), 1621890440);
}

TEST(Random, SeedReplacesTheWholeState) {
    SeedRandom(1);
    DrawRandom();
    SeedRandom(0); // state 0: the next state is 1, whose high half is 0
    EXPECT_EQ(DrawRandom(), 0);
    EXPECT_EQ(DrawRandom(), 346);
}

TEST(Random, DrawsNeverHaveTheTopBitSet) {
    SeedRandom(0xFFFFFFFFu);
    for (int i = 0; i < 100000; ++i)
        ASSERT_GE(DrawRandom(), 0);
}
