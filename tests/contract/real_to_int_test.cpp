/*
 * Tests TruncateToInt32 under each of the four standard rounding modes. It cuts toward zero
 * whatever the mode is. Values beyond 32 bits but within 64 keep their low 32 bits, values beyond
 * 64 bits and infinities saturate by sign, and NaN gives 0. WrapAdd adds in two's complement with
 * wrap-around.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "contract/real_to_int.h"

struct TruncCase {
    WideReal value;
    int32_t expected;
};

class TruncateUnderRoundingMode : public ::testing::TestWithParam<int> {};

TEST_P(TruncateUnderRoundingMode, TruncatesTowardZeroAndBoundsEveryInput) {
    const WideReal inf = std::numeric_limits<WideReal>::infinity();
    const TruncCase cases[] = {
        {2.9L, 2},
        {-2.9L, -2},
        {-0.4L, 0},
        {2147483647.9L, 2147483647},
        {-2147483648.9L, INT32_MIN},
        {4294967306.0L, 10},          // beyond 32 bits: low 32 bits kept
        {-2147483649.0L, 2147483647}, // likewise, below the range
        {0x1p63L, INT32_MAX},         // beyond 64 bits: saturated by sign
        {-0x1p64L, INT32_MIN},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {std::numeric_limits<WideReal>::quiet_NaN(), 0},
    };
    // The mode is saved and put back so that later tests run in the mode they started with.
    const int saved = std::fegetround();
    ASSERT_EQ(std::fesetround(GetParam()), 0);
    for (const TruncCase& c : cases)
        EXPECT_EQ(TruncateToInt32(c.value), c.expected) << (double)c.value;
    std::fesetround(saved);
}

INSTANTIATE_TEST_SUITE_P(AllModes, TruncateUnderRoundingMode,
                         ::testing::Values(FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO));

TEST(WrapAdd, WrapsAroundInTwosComplement) {
    EXPECT_EQ(WrapAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(WrapAdd(INT32_MIN, -1), INT32_MAX);
    EXPECT_EQ(WrapAdd(-5, 3), -2);
}
