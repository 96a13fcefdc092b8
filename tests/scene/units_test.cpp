/*
 * Tests the conversions between 32-bit internal integers and displayed decimals at a scale of
 * internal units per displayed unit. ToInternal multiplies and rounds, and fails outside the int32
 * range or on non-finite input. DisplayedText writes the shortest %g text that reads back to the
 * same integer, checked against a reference definition over random scales. MakeUnitScale and
 * ChooseUnitScale handle power-of-ten scales, and CoordinateText writes plain decimals without
 * exponents.
 */
#include "scene/units.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

// value times scale is rounded to nearest: 1.2344 at 1000 is 1234.4, giving 1234; 1.25 at 2 is
// exactly 2.5 and goes away from zero to 3, and -1.25 goes to -3; 0.81 at 3.7 is 2.997, giving 3.
TEST(Units, ToInternalRoundsToNearestWithHalvesAwayFromZero) {
    const struct {
        double value, scale;
        int32_t internal;
    } cases[] = {
        {1.2344, 1000, 1234}, {1.2346, 1000, 1235}, {-1.2346, 1000, -1235},
        {0.25, 2, 1},         {-0.25, 2, -1},       {1.25, 2, 3},
        {-1.25, 2, -3},       {0.81, 3.7, 3},       {0, 1000, 0},
    };
    for (const auto& c : cases) {
        int32_t internal = 99;
        EXPECT_TRUE(ToInternal(c.value, c.scale, &internal)) << c.value;
        EXPECT_EQ(internal, c.internal) << c.value << " at " << c.scale;
    }
}

TEST(Units, ToInternalRejectsValuesBeyondThirtyTwoBitsAndNonFinite) {
    int32_t internal = 0;
    EXPECT_TRUE(ToInternal(2147483.647, 1000, &internal));
    EXPECT_EQ(internal, INT32_MAX);
    EXPECT_TRUE(ToInternal(-2147483.648, 1000, &internal));
    EXPECT_EQ(internal, INT32_MIN);
    EXPECT_FALSE(ToInternal(2147483.648, 1000, &internal));
    EXPECT_FALSE(ToInternal(-2147483.6485, 1000, &internal));
    EXPECT_FALSE(ToInternal(1e300, 1000, &internal));
    EXPECT_FALSE(ToInternal(HUGE_VAL, 1000, &internal));
    EXPECT_FALSE(ToInternal(std::nan(""), 1000, &internal));
}

// 1 at 3.7 is 0.27027..., and the one-digit 0.3 times 3.7 is 1.11, within a quarter unit of 1; 2
// at 3.7 gives 0.5, which reads back as 1.85.
TEST(Units, DisplayedTextIsShortestThatReadsBack) {
    const struct {
        int32_t internal;
        double scale;
        const char* text;
    } cases[] = {
        {1154, 1000, "1.154"}, {-60, 1000, "-0.06"}, {0, 1000, "0"},
        {1, 3.7, "0.3"},       {2, 3.7, "0.5"},      {7, 1, "7"},
    };
    for (const auto& c : cases) {
        std::string text;
        ASSERT_TRUE(DisplayedText(c.internal, c.scale, &text));
        EXPECT_EQ(text, c.text) << c.internal << " at " << c.scale;
    }
}

// Each text is parsed with strtod and sent back through ToInternal, which has to give the same
// integer at every scale, including 1/3, and at both ends of the int32 range.
TEST(Units, DisplayedTextRoundTripsEveryKindOfValue) {
    const double scales[] = {1000, 3.7, 1, 0.001, 1e6, 25.4, 1.0 / 3};
    const int32_t values[] = {0,         1,         -1,         1154,       -999999, 123456789,
                              INT32_MAX, INT32_MIN, 1073741823, -536870913, 7,       4095};
    for (double scale : scales)
        for (int32_t value : values) {
            std::string text;
            ASSERT_TRUE(DisplayedText(value, scale, &text)) << value << " at " << scale;
            int32_t back = 0;
            ASSERT_TRUE(ToInternal(std::strtod(text.c_str(), nullptr), scale, &back));
            EXPECT_EQ(back, value) << text << " at " << scale;
        }
}

// The text by its definition: "%.*g" of the quotient with 1, 2, ... 17 digits until one reads
// back within a quarter unit.
static bool DefinedText(int32_t internal, double scale, std::string* text) {
    // The quotient is formed in long double and only then rounded to double. A quotient beyond the
    // double range, such as INT32_MAX over 1e-307, makes the definition fail.
    const double quotient = static_cast<double>(static_cast<long double>(internal) / scale);
    if (!std::isfinite(quotient)) return false;
    char buffer[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, quotient);
        const long double back = static_cast<long double>(std::strtod(buffer, nullptr)) * scale;
        if (std::fabs(back - internal) <= 0.25L) {
            *text = buffer;
            return true;
        }
    }
    return false;
}

TEST(Units, DisplayedTextIsTheTextByItsDefinition) {
    std::mt19937_64 random(20261212);
    const double scales[] = {1000, 3.7, 1, 0.001, 1e6, 25.4, 1.0 / 3, 8, 0.125, 1e-300, 1e300};
    for (int n = 0; n < 300000; ++n) {
        // Two iterations in three take a listed scale; every third builds one from 53 random
        // mantissa bits in [1, 2) times a power of two from 2^-100 to 2^99.
        const double scale = n % 3 ? scales[random() % std::size(scales)]
                                   : std::ldexp(1.0 + (random() >> 11) * 0x1p-53,
                                                static_cast<int>(random() % 200) - 100);
        int32_t internal = static_cast<int32_t>(random());
        if (n % 2) internal >>= random() % 31; // small values too
        std::string expected, text = "unset";
        const bool defined = DefinedText(internal, scale, &expected);
        // Success has to match the definition before the texts are compared, so failures are
        // checked too.
        ASSERT_EQ(DisplayedText(internal, scale, &text), defined) << internal << " at " << scale;
        if (defined) {
            ASSERT_EQ(text, expected) << internal << " at " << scale;
        }
    }
}

TEST(Units, DisplayedTextFailsWhereTheQuotientOverflows) {
    std::string text;
    EXPECT_FALSE(DisplayedText(INT32_MAX, 1e-307, &text));
}

// 1000, 1 and the doubles nearest 0.001, 1e9 and 1e-9 are recognised with their exponents; 1e10 is
// not, nor are 3.7 and 0.0011.
TEST(Units, PowersOfTenAreKnownByTheirNearestDouble) {
    const struct {
        double value;
        bool powerOfTen;
        int exponent;
    } cases[] = {{1000, true, 3},  {1, true, 0},    {0.001, true, -3}, {1e9, true, 9},
                 {1e-9, true, -9}, {3.7, false, 0}, {1e10, false, 0},  {0.0011, false, 0}};
    for (const auto& c : cases) {
        const UnitScale scale = MakeUnitScale(c.value);
        EXPECT_EQ(scale.powerOfTen, c.powerOfTen) << c.value;
        if (c.powerOfTen) {
            EXPECT_EQ(scale.exponent, c.exponent) << c.value;
        }
    }
}

// e is the largest exponent, at most 9, with extent times 10^e no more than 2^30 = 1073741824.
// 1.0737418 fits at 9 but 1.0737419 needs 8, and 2000 fits at 5 (2e8) but not at 6. 1e18 needs -9,
// and 1.1e18 would need lower, so that choice fails.
TEST(Units, ChosenScaleIsTheLargestPowerOfTenKeepingTheExtentWithinTwoToTheThirty) {
    const struct {
        double extent;
        int exponent;
    } cases[] = {{0, 9},     {1, 9},    {1.0737418, 9}, {1.0737419, 8}, {10, 8},
                 {0.004, 9}, {2000, 5}, {1e6, 3},       {1e18, -9}};
    for (const auto& c : cases) {
        UnitScale scale;
        ASSERT_TRUE(ChooseUnitScale(c.extent, &scale)) << c.extent;
        EXPECT_TRUE(scale.powerOfTen);
        EXPECT_EQ(scale.exponent, c.exponent) << c.extent;
    }
    UnitScale scale;
    EXPECT_FALSE(ChooseUnitScale(1.1e18, &scale));
    EXPECT_FALSE(ChooseUnitScale(HUGE_VAL, &scale));
}

// No exponent is ever written: 1 at 1e9 gets nine decimals, 3 at 1e25 twenty-five, and -7 at 1e-9
// ten digits. A non-power scale such as 3.7 still gives the shortest digits that read back.
TEST(Units, CoordinatesAreWrittenInPlainNotation) {
    const struct {
        int32_t internal;
        double scale;
        const char* text;
    } cases[] = {
        {1234, 1000, "1.234"},
        {-60, 1000, "-0.06"},
        {0, 1000, "0"},
        {10, 1, "10"},
        {100, 1, "100"},
        {5, 0.01, "500"},
        {-7, 1e-9, "-7000000000"},
        {1, 1e9, "0.000000001"},
        {1000000000, 1e8, "10"},
        {INT32_MIN, 1e9, "-2.147483648"},
        {1, 3.7, "0.3"},
        {123456789, 0.37, "333666997"},
        {1, 3.7e6, "0.0000003"},
        {3, 1e25, "0.0000000000000000000000003"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CoordinateText(c.internal, MakeUnitScale(c.scale)), c.text)
            << c.internal << " at " << c.scale;
}
