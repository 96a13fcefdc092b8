/*
 * Tests how duplication parameters travel between text fields and integers. ReadInteger wraps
 * decimal integers to 32 bits. ReadRange turns a decimal length into a range by multiplying it by
 * the unit scale and truncating. DefaultRange and WriteRangeText give and show the default range
 * for a scale. The EditingSteps fixture round-trips a whole parameter set: SetDefaultParams, then
 * WriteParamsTexts into ParamsTextFields, then ReadParamsTexts back, each getting the scale
 * through the HostRecord's unitScale pointer.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "contract/duplicate_params.h"
#include "contract/params_text.h"

struct IntegerCase {
    const char* text;
    int32_t value;
    size_t consumed;
};

// The reader skips a leading space, takes one sign, stops at the first non-digit and wraps modulo
// 2^32: 4294967306 is 2^32 + 10, so it reads as 10. A sign without digits consumes nothing.
TEST(IntegerReading, ReadsLeadingDigitsAndWrapsAt32Bits) {
    const IntegerCase cases[] = {
        {"10", 10, 2},
        {"12abc", 12, 2},
        {"1.9", 1, 1},
        {"1e3", 1, 1},
        {" -7", -7, 3},
        {"+5", 5, 2},
        {"abc", 0, 0},
        {"-", 0, 0},
        {"", 0, 0},
        {"4294967306", 10, 10},
        {"2147483648", INT32_MIN, 10},
        {"-2147483648", INT32_MIN, 11},
        {"720", 720, 3},
        {"-3", -3, 2},
    };
    for (const IntegerCase& c : cases) {
        // consumed starts at 99 so that each case, including the ones that consume nothing, proves
        // the count is always written.
        size_t consumed = 99;
        EXPECT_EQ(ReadInteger(c.text, &consumed), c.value) << "'" << c.text << "'";
        EXPECT_EQ(consumed, c.consumed) << "'" << c.text << "'";
    }
}

struct RangeCase {
    const char* text;
    double unitScale;
    int32_t value;
    size_t consumed;
};

// The sign is dropped, so -1.5 reads as 1500 at scale 1000. Only the plain decimal form counts:
// "2,5" stops at the comma, "0x10" takes only the 0, and inf and nan consume nothing. The product
// is truncated: 0.81 × 3.7 = 2.997 gives 2. A scale that is zero, negative, NaN or infinite gives
// 0 but still consumes the text.
TEST(RangeReading, ReadsTheStandardFormTimesTheScaleTruncated) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RangeCase cases[] = {
        {"1.5", 1000, 1500, 3},
        {"-1.5", 1000, 1500, 4},
        {"2,5", 1000, 2000, 1},
        {"0.0004", 1000, 0, 6},
        {"abc", 1000, 0, 0},
        {"", 1000, 0, 0},
        {" 1e3", 1000, 1000000, 4},
        {"1e", 1000, 1000, 1}, // an exponent without digits is not part of the number
        {".5", 1000, 500, 2},
        {"5.", 1000, 5000, 2},
        {"inf", 1000, 0, 0},
        {"nan", 1000, 0, 0},
        {"0x10", 1000, 0, 1},
        {"2.99", 1, 2, 4},
        {"0.29", 100, 29, 4},          // 28 with plain double arithmetic
        {"0.81", 3.7, 2, 4},           // 2.997
        {"4294967.306", 1000, 10, 11}, // beyond 32 bits: low 32 bits kept
        {"1e300", 1000, INT32_MAX, 5}, // beyond 64 bits: saturated
        {"-1e300", 1000, INT32_MAX, 6},
        {"000000000001.50", 1000, 1500, 15},
        {"1.5", 0, 0, 3}, // no usable scale: range 0
        {"1.5", -1000, 0, 3},
        {"1.5", nan, 0, 3},
        {"1.5", HUGE_VAL, 0, 3},
    };
    for (const RangeCase& c : cases) {
        // Preset to 99 for the same reason as in the integer test.
        size_t consumed = 99;
        EXPECT_EQ(ReadRange(c.text, c.unitScale, &consumed), c.value)
            << "'" << c.text << "' scale " << c.unitScale;
        EXPECT_EQ(consumed, c.consumed) << "'" << c.text << "'";
    }
}

struct ScaleCase {
    double unitScale;
    int32_t defaultRange;
    const char* text;
};

// The default range is one unit of the scale, truncated: 3.7 gives 3, and 0.5 gives 0. The text
// shows range / scale to two places: 3 / 3.7 = 0.8108 is written as 0.81.
TEST(RangeDefaults, FollowTheUnitScale) {
    const ScaleCase cases[] = {
        {1000, 1000, "1.00"},
        {3.7, 3, "0.81"},
        {0.5, 0, "0.00"},
        {1, 1, "1.00"},
        {0, 0, "0.00"},
        {-25, 0, "0.00"},
        {HUGE_VAL, 0, "0.00"},
        {std::numeric_limits<double>::quiet_NaN(), 0, "0.00"},
        // 10^12 truncates within 64 bits and keeps its low 32 bits, as every conversion does.
        {1e12, -727379968, "-0.00"},
    };
    for (const ScaleCase& c : cases) {
        const int32_t range = DefaultRange(c.unitScale);
        char field[kParamsTextSize];
        WriteRangeText(field, range, c.unitScale);
        EXPECT_EQ(range, c.defaultRange) << c.unitScale;
        EXPECT_STREQ(field, c.text) << c.unitScale;
    }
}

// At a scale of 1e-9, INT32_MAX stands for about 2.1e18 units, more than the field holds, so the
// text is cut to the fifteen characters that fit before the terminator.
TEST(RangeText, IsCutToFifteenCharacters) {
    char field[kParamsTextSize];
    WriteRangeText(field, INT32_MAX, 1e-9);
    EXPECT_EQ(std::string(field).size(), 15u);
}

// Every test starts from a zeroed transfer buffer and parameter set, and a record whose only
// slot is the unit scale.
class EditingSteps : public ::testing::Test {
  protected:
    // Zeroing leaves every other slot of the record null or zero. unitScale points at the
    // fixture's member, so a test changes the scale by assigning unitScale before its calls.
    void SetUp() override {
        std::memset(&texts, 0, sizeof texts);
        std::memset(&record, 0, sizeof record);
        record.unitScale = &unitScale;
    }
    HostRecord record;
    double unitScale = 1000;
    ParamsTextFields texts;
    DuplicateParamSet params = {};
};

// At scale 1000 the defaults are ten copies, no turns and one unit per axis, shown as 1.00 and
// read back as 1000.
TEST_F(EditingSteps, DefaultsWrittenAndReadBackUnchanged) {
    SetDefaultParams(record, &params);
    WriteParamsTexts(record, params, &texts);
    const ParamsTextFields& t = texts;
    EXPECT_STREQ(t.copiesText, "10");
    EXPECT_STREQ(t.rotateXText, "0");
    EXPECT_STREQ(t.rotateYText, "0");
    EXPECT_STREQ(t.rotateZText, "0");
    EXPECT_STREQ(t.rangeXText, "1.00");
    EXPECT_STREQ(t.rangeYText, "1.00");
    EXPECT_STREQ(t.rangeZText, "1.00");
    params = {};
    ReadParamsTexts(record, texts, &params);
    const DuplicateParamSet& p = params;
    EXPECT_EQ(p.copies, 10);
    EXPECT_EQ(p.rotateX | p.rotateY | p.rotateZ, 0);
    EXPECT_EQ(p.rangeX, 1000);
    EXPECT_EQ(p.rangeY, 1000);
    EXPECT_EQ(p.rangeZ, 1000);
}

// Traced: DefaultRange(3.7) is 3; 3 / 3.7 is written as 0.81; reading it back gives 0.81 × 3.7 =
// 2.997, truncated to 2.
TEST_F(EditingSteps, ScaleOf3Point7LosesARangeUnitThroughItsText) {
    unitScale = 3.7;
    SetDefaultParams(record, &params);
    EXPECT_EQ(params.rangeX, 3);
    WriteParamsTexts(record, params, &texts);
    EXPECT_STREQ(texts.rangeZText, "0.81");
    ReadParamsTexts(record, texts, &params);
    EXPECT_EQ(params.rangeX, 2);
    EXPECT_EQ(params.rangeY, 2);
    EXPECT_EQ(params.rangeZ, 2);
}

// Copies keep their sign and turns are not reduced, so 720 stays 720. Ranges lose their sign
// through ReadRange, so -2 becomes 2000, and an empty field reads as 0.
TEST_F(EditingSteps, EditedTextsAreReadIntoTheirOwnFields) {
    ParamsTextFields& t = texts;
    std::strcpy(t.copiesText, "-3");
    std::strcpy(t.rotateXText, "720");
    std::strcpy(t.rotateYText, "45");
    std::strcpy(t.rotateZText, "");
    std::strcpy(t.rangeXText, "-2");
    std::strcpy(t.rangeYText, "2");
    std::strcpy(t.rangeZText, "0.5");
    ReadParamsTexts(record, texts, &params);
    const DuplicateParamSet& p = params;
    EXPECT_EQ(p.copies, -3);
    EXPECT_EQ(p.rotateX, 720);
    EXPECT_EQ(p.rotateY, 45);
    EXPECT_EQ(p.rotateZ, 0);
    EXPECT_EQ(p.rangeX, 2000);
    EXPECT_EQ(p.rangeY, 2000);
    EXPECT_EQ(p.rangeZ, 500);
}

TEST_F(EditingSteps, FieldWithoutTerminatorIsReadOnlyToItsOwnEnd) {
    ParamsTextFields& t = texts;
    std::memset(t.copiesText, '9', kParamsTextSize); // sixteen nines, no zero
    std::strcpy(t.rotateXText, "1");
    ReadParamsTexts(record, texts, &params);
    // 9999999999999999 mod 2^32 = 1874919423: the reading stops at the field's end.
    EXPECT_EQ(params.copies, 1874919423);
}

TEST(RangeTextLocale, UsesAPointUnderACommaLocale) {
    // The name is copied into a std::string because the next setlocale call may overwrite the
    // buffer that it points to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    char field[kParamsTextSize];
    WriteRangeText(field, 1500, 1000);
    const int32_t read = ReadRange("1.5", 1000);
    // The locale is restored before the checks, so later tests run under the saved locale whatever
    // these checks find.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_STREQ(field, "1.50");
    EXPECT_EQ(read, 1500);
}
