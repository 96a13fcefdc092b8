// The text forms of the parameters: written for any value at any unit scale, and the editing
// steps (defaults, texts, readings back) on any transfer buffer.
//
// Input: one byte of flags (bit 0: write the texts under a locale with a decimal comma), the unit
// scale as the 8 bytes of a double, an integer, a range, then the 7 x 16 bytes of a transfer
// buffer (its fields need not hold a terminating zero).

#include <clocale>
#include <cmath>
#include <cstdlib>

#include "contract/duplicate_params.h"
#include "contract/params_text.h"
#include "fuzz/fuzz_bytes.h"

// A field of its own, so that a write past its 16 bytes is a heap overflow.
typedef std::unique_ptr<char[]> Field;
static Field NewField() {
    return Field(new char[kParamsTextSize]);
}

// The length of the text in a 16-byte field, which must hold its terminating zero.
static size_t TextLength(const char* field) {
    const void* zero = std::memchr(field, 0, kParamsTextSize);
    FUZZ_REQUIRE(zero != nullptr); // terminated within its 16 bytes
    return static_cast<const char*>(zero) - field;
}

// "%d" reads back as the same value, every character taken.
static void CheckIntegerText(int32_t value) {
    Field field = NewField();
    WriteIntegerText(field.get(), value);
    size_t consumed = 0;
    FUZZ_REQUIRE(ReadInteger(field.get(), &consumed) == value);
    FUZZ_REQUIRE(consumed == TextLength(field.get()));
}

// A range text is '-'?digits.dd (cut to 15 characters if longer, '0.00' without a usable scale,
// 'inf' or '-inf' where a scale below the smallest normal double makes the quotient overflow),
// always with a point; read back at the same scale it gives the range's magnitude within half a
// hundredth of a displayed unit and one internal unit, where nothing wraps.
static void CheckRangeText(int32_t range, double unitScale) {
    Field field = NewField();
    WriteRangeText(field.get(), range, unitScale);
    const size_t length = TextLength(field.get());
    const char* text = field.get();
    const bool usableScale = unitScale > 0 && std::isfinite(unitScale);
    if (!usableScale) FUZZ_REQUIRE(std::strcmp(text, "0.00") == 0);
    if (usableScale && std::isinf(range / unitScale)) {
        FUZZ_REQUIRE(std::strcmp(text + (range < 0), "inf") == 0);
        return;
    }
    const char* p = text + (text[0] == '-');
    while (*p >= '0' && *p <= '9')
        ++p;
    FUZZ_REQUIRE(p > text + (text[0] == '-'));
    if (length < kParamsTextSize - 1) {
        FUZZ_REQUIRE(p[0] == '.' && p + 3 == text + length);
        FUZZ_REQUIRE(p[1] >= '0' && p[1] <= '9' && p[2] >= '0' && p[2] <= '9');
    } else {
        FUZZ_REQUIRE(*p == '\0' || *p == '.');
    }
    if (!usableScale || length == kParamsTextSize - 1) return;
    const double slack = 0.0051 * unitScale + 1.0;
    const double magnitude = std::fabs(static_cast<double>(range));
    if (magnitude + slack >= 2147483647.0) return;
    FUZZ_REQUIRE(std::fabs(ReadRange(text, unitScale) - magnitude) <= slack);
}

// The defaults follow the scale and their texts are terminated; an edited buffer is read field
// by field, each field only up to its own 16 bytes.
static void CheckEditingSteps(double unitScale, const ParamsTextFields& edited) {
    double scale = unitScale;
    HostRecord record;
    std::memset(&record, 0, sizeof record);
    record.unitScale = &scale;

    DuplicateParamSet params;
    SetDefaultParams(record, &params);
    FUZZ_REQUIRE(params.copies == 10 && params.rotateX == 0 && params.rotateY == 0);
    FUZZ_REQUIRE(params.rotateZ == 0 && params.rangeX == DefaultRange(unitScale));
    FUZZ_REQUIRE(params.rangeY == params.rangeX && params.rangeZ == params.rangeX);
    ParamsTextFields texts = {};
    WriteParamsTexts(record, params, &texts);
    const char* fields = reinterpret_cast<const char*>(&texts);
    for (int f = 0; f < 7; ++f)
        TextLength(fields + f * kParamsTextSize);

    texts = edited;
    ReadParamsTexts(record, texts, &params);
    int32_t expected[7];
    for (int f = 0; f < 7; ++f) {
        char own[kParamsTextSize + 1];
        std::memcpy(own, fields + f * kParamsTextSize, kParamsTextSize);
        own[kParamsTextSize] = '\0';
        expected[f] = f < 4 ? ReadInteger(own) : ReadRange(own, unitScale);
    }
    FUZZ_REQUIRE(params.copies == expected[0] && params.rotateX == expected[1]);
    FUZZ_REQUIRE(params.rotateY == expected[2] && params.rotateZ == expected[3]);
    FUZZ_REQUIRE(params.rangeX == expected[4] && params.rangeY == expected[5]);
    FUZZ_REQUIRE(params.rangeZ == expected[6]);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size};
    const uint8_t flags = Take<uint8_t>(in);
    const double unitScale = Take<double>(in);
    const int32_t value = Take<int32_t>(in);
    const int32_t range = Take<int32_t>(in);
    ParamsTextFields edited;
    TakeInto(in, &edited, sizeof edited);

    const bool commaLocale = (flags & 1) && std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    CheckIntegerText(value);
    CheckRangeText(range, unitScale);
    CheckRangeText(DefaultRange(unitScale), unitScale);
    CheckEditingSteps(unitScale, edited);
    if (commaLocale) std::setlocale(LC_NUMERIC, "C");
    return 0;
}
