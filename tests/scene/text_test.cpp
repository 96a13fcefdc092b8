#include "scene/text.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST(Text, QuotedEscapesControlCharactersAndCutsLongTexts) {
    EXPECT_EQ(Quoted("plain name.obj"), "plain name.obj");
    EXPECT_EQ(Quoted("a\nv 1 2 3\r\tb\\"), "a\\nv 1 2 3\\r\\tb\\\\");
    EXPECT_EQ(Quoted(std::string("x\0y\x7f", 4)), "x\\x00y\\x7f");
    EXPECT_EQ(Quoted(std::string(100, 'z')), std::string(60, 'z') + "...");
    EXPECT_EQ(Escaped(std::string(100, 'z') + "\n"), std::string(100, 'z') + "\\n");
}

TEST(Text, NamesThatAreNotUtf8AreReadAsLatin1) {
    const struct {
        std::string text, utf8;
        bool converted;
    } cases[] = {
        {"plain", "plain", false},
        {"Terraind\xC3\xA6k", "Terraind\xC3\xA6k", false}, // UTF-8 already
        {"Terraind\xE6k", "Terraind\xC3\xA6k", true},
        {"caf\xE9 \xFF", "caf\xC3\xA9 \xC3\xBF", true},
        {"\xC3", "\xC3\x83", true},                         // a sequence cut short
        {"\xC0\xAF", "\xC3\x80\xC2\xAF", true},             // an overlong '/'
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80", true}, // a surrogate
        {"\xF0\x9F\x8C\xB2", "\xF0\x9F\x8C\xB2", false},    // beyond the 16-bit plane
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(Latin1ToUtf8(&text), c.converted) << Quoted(c.text);
        EXPECT_EQ(text, c.utf8) << Quoted(c.text);
        EXPECT_TRUE(IsUtf8(text));
    }
}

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
        char text[32];
        EXPECT_EQ(std::string(text, PlainDecimal(c.value, c.decimals, text)), c.text);
    }
}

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
