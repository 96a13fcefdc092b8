// The integer and range readings of any text at any unit scale, checked against the C library's
// own reading of the same characters.
//
// Input: one byte of flags (bit 0: read the range once more under a locale with a decimal comma),
// the unit scale as the 8 bytes of a double (so also 0, negative, NaN, infinities and
// subnormals), then the text.

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "contract/params_text.h"
#include "contract/real_to_int.h"
#include "fuzz/fuzz_bytes.h"

static bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text after its leading white space and sign, as both readings skip them.
static const char* NumberStart(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    if (*text == '+' || *text == '-') ++text;
    return text;
}

// ReadInteger takes exactly the leading digits, and where they fit 64 bits gives the low 32 bits
// of the value strtoll reads from the same characters.
static void CheckIntegerReading(const char* text, size_t length) {
    size_t consumed = 99;
    const int32_t value = ReadInteger(text, &consumed);
    const char* digits = NumberStart(text);
    if (!IsDigit(*digits)) {
        FUZZ_REQUIRE(consumed == 0 && value == 0);
        return;
    }
    FUZZ_REQUIRE(consumed > 0 && consumed <= length);
    FUZZ_REQUIRE(IsDigit(text[consumed - 1]) && !IsDigit(text[consumed]));
    const std::string taken(text, consumed);
    char* end = nullptr;
    errno = 0;
    const long long wide = std::strtoll(taken.c_str(), &end, 10);
    FUZZ_REQUIRE(end == taken.c_str() + consumed);
    if (errno != ERANGE) FUZZ_REQUIRE(value == LowWord(wide));
}

// ReadRange takes the decimal number strtold reads (never a hexadecimal one, 'inf' or 'nan'),
// and gives its magnitude times a usable scale, truncated; 0 for anything else.
static int32_t CheckRangeReading(const char* text, size_t length, double unitScale) {
    size_t consumed = 99;
    const int32_t range = ReadRange(text, unitScale, &consumed);
    const bool usableScale = unitScale > 0 && std::isfinite(unitScale);
    const char* start = NumberStart(text);
    const bool decimal = IsDigit(*start) || (*start == '.' && IsDigit(start[1]));
    if (!decimal) {
        FUZZ_REQUIRE(consumed == 0 && range == 0);
        return range;
    }
    FUZZ_REQUIRE(consumed > 0 && consumed <= length);
    if (!usableScale) FUZZ_REQUIRE(range == 0);
    if (start[0] == '0' && (start[1] == 'x' || start[1] == 'X')) {
        FUZZ_REQUIRE(consumed == static_cast<size_t>(start - text) + 1 && range == 0);
        return range;
    }
    char* end = nullptr;
    const long double read = std::strtold(text, &end);
    FUZZ_REQUIRE(end == text + consumed);
    if (usableScale) FUZZ_REQUIRE(range == TruncateToInt32(std::fabs(read) * unitScale));
    return range;
}

static bool HasCommaLocale() {
    static const bool has = [] {
        const bool found = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        std::setlocale(LC_NUMERIC, "C");
        return found;
    }();
    return has;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size};
    const uint8_t flags = Take<uint8_t>(in);
    const double unitScale = Take<double>(in);
    const std::unique_ptr<char[]> text = TakeText(in);
    const size_t length = std::strlen(text.get());

    CheckIntegerReading(text.get(), length);
    const int32_t range = CheckRangeReading(text.get(), length, unitScale);
    if ((flags & 1) && HasCommaLocale()) {
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        const int32_t underComma = ReadRange(text.get(), unitScale);
        std::setlocale(LC_NUMERIC, "C");
        FUZZ_REQUIRE(underComma == range);
    }
    return 0;
}
