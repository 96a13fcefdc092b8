/*
 * Tests the text helpers that turn values into message or file text. Quoted escapes control
 * characters and backslashes and cuts long text; Escaped escapes the same way without cutting.
 * PlainDecimal writes a scaled integer exactly, and PlainDoubleText writes a double that reads
 * back unchanged and has no exponent.
 */
#include "cli/text.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST(Text, QuotedEscapesControlCharactersAndCutsLongTexts) {
    EXPECT_EQ(Quoted("plain name.obj"), "plain name.obj");
    EXPECT_EQ(Quoted("a\nv 1 2 3\r\tb\\"), "a\\nv 1 2 3\\r\\tb\\\\");
    // The explicit length of 4 keeps the embedded zero byte, which then shows as \x00 like DEL
    // does as \x7f.
    EXPECT_EQ(Quoted(std::string("x\0y\x7f", 4)), "x\\x00y\\x7f");
    EXPECT_EQ(Quoted(std::string(100, 'z')), std::string(60, 'z') + "...");
    EXPECT_EQ(Escaped(std::string(100, 'z') + "\n"), std::string(100, 'z') + "\\n");
}

// PlainDecimal reads value as value / 10^decimals and drops trailing zeros: {-1200, 3} gives -1.2.
// Negative decimals append zeros: {7, -3} gives 7000. INT64_MIN shows that its magnitude is
// written without overflowing.
TEST(Text, PlainDecimalsAreExact) {
    const struct {
        int64_t value;
        int decimals;
        const char* text;
    } cases[] = {{1234, 3, "1.234"},
                 {-1200, 3, "-1.2"},
                 {1000, 3, "1"},
                 {5, 3, "0.005"},
                 {-5, 9, "-0.000000005"},
                 {0, 9, "0"},
                 {7, -3, "7000"},
                 {0, -3, "0"},
                 {-2147483648, 0, "-2147483648"},
                 {INT64_MIN, 9, "-9223372036.854775808"}};
    for (const auto& c : cases) {
        // 32 bytes is more than the longest expected text, the 21 characters of the INT64_MIN
        // case.
        char text[32];
        EXPECT_EQ(std::string(text, PlainDecimal(c.value, c.decimals, text)), c.text);
    }
}

// Covers the extremes, from the smallest subnormal 5e-324 to the largest finite double, each of
// which must come back equal from strtod.
TEST(Text, PlainDoublesReadBackWithoutAnExponent) {
    for (double value : {10.0, 100.0, 1e22, 0.1, -1e-17, 6.123233995736766e-17, 5e-324,
                         1.7976931348623157e308, 0.52915026221291811}) {
        const std::string text = PlainDoubleText(value);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
    EXPECT_EQ(PlainDoubleText(10), "10");
    EXPECT_EQ(PlainDoubleText(0.25), "0.25");
}
