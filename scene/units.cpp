#include "scene/units.h"

#include "scene/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

bool ToInternal(double displayed, double unitScale, int32_t* internal) {
    const long double product = static_cast<long double>(displayed) * unitScale;
    // Out of range (or not a number) before rounding: every product that rounds into the range
    // lies within half a unit of it.
    if (!(product > INT32_MIN - 0.5L && product < INT32_MAX + 0.5L)) return false;
    // Halves away from zero: the whole part, and one more when the exact rest is a half or
    // more (the rest of a product this small is exact in a long double).
    int64_t whole = static_cast<int64_t>(product);
    const long double rest = product - whole;
    whole += rest >= 0.5L ? 1 : rest <= -0.5L ? -1 : 0;
    if (whole < INT32_MIN || whole > INT32_MAX) return false;
    *internal = static_cast<int32_t>(whole);
    return true;
}

// Whether the decimal text candidate of internal / unitScale reads back to internal with a
// margin of a quarter unit.
static bool ReadsBack(double candidate, int32_t internal, double unitScale) {
    const long double back = static_cast<long double>(candidate) * unitScale;
    return std::fabs(back - internal) <= 0.25L;
}

// The text by its definition: "%.*g" of the quotient with 1, 2, ... 17 digits until one reads
// back, and its value. Used where the quick way below cannot decide.
static char* WriteByPrintf(double quotient, int32_t internal, double unitScale, char* out,
                           double* value) {
    for (int digits = 1; digits <= 17; ++digits) {
        const int length = std::snprintf(out, kDisplayedTextSize, "%.*g", digits, quotient);
        *value = std::strtod(out, nullptr);
        if (ReadsBack(*value, internal, unitScale)) return out + length;
    }
    return nullptr;
}

// Writes what "%.*g" with precision digits writes for the value (negative ? -1 : 1) x 0.d1d2...
// x 10^(exponent + 1), whose digits d1 to dn (digits of them, leading one not 0) are given as
// characters: fixed notation for exponents from -4 to digits - 1, else scientific; trailing zeros
// of the fraction dropped, and the point with them.
static char* WriteLikePrintfG(bool negative, const char* d, int digits, int exponent, char* out) {
    if (negative) *out++ = '-';
    int last = digits; // the digits written: all but trailing zeros after the point
    if (exponent >= -4 && exponent < digits) {
        if (exponent < 0) {
            *out++ = '0';
            *out++ = '.';
            for (int k = 0; k < -exponent - 1; ++k)
                *out++ = '0';
            while (last > 0 && d[last - 1] == '0')
                --last;
            return std::copy(d, d + last, out);
        }
        while (last > exponent + 1 && d[last - 1] == '0')
            --last;
        out = std::copy(d, d + exponent + 1, out);
        if (last > exponent + 1) {
            *out++ = '.';
            out = std::copy(d + exponent + 1, d + last, out);
        }
        return out;
    }
    while (last > 1 && d[last - 1] == '0')
        --last;
    *out++ = d[0];
    if (last > 1) {
        *out++ = '.';
        out = std::copy(d + 1, d + last, out);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) *out++ = '0';
    return std::to_chars(out, out + 4, magnitude).ptr;
}

// 10^k for k from 0 to 27, all exact in a long double.
static const long double kPowersOfTen[28] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                             1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                             1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                             1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// The quick way: the quotient's 17 significant digits once, each shorter text by rounding them
// (the same digits "%.*g" gives, unless the digits cut off are exactly 5000...: then printf
// decides), a cheap bound to pass over texts that cannot read back, and strtod's reading
// (from_chars, correctly rounded like it) for the rest, which is the text's value.
static char* WriteDisplayed(int32_t internal, double unitScale, char* out, double* value) {
    const double quotient = static_cast<double>(static_cast<long double>(internal) / unitScale);
    if (!std::isfinite(quotient)) return nullptr;
    if (quotient == 0) return WriteByPrintf(quotient, internal, unitScale, out, value);
    char all[kDisplayedTextSize]; // "[-]d.dddddddddddddddde+XX"
    const char* end =
        std::to_chars(all, all + sizeof all, quotient, std::chars_format::scientific, 16).ptr;
    const bool negative = all[0] == '-';
    const char* first = all + negative;
    char digits[17];
    digits[0] = first[0];
    std::copy(first + 2, first + 18, digits + 1);
    int exponent = 0;
    std::from_chars(first[19] == '+' ? first + 20 : first + 19, end, exponent);

    for (int count = 1; count <= 17; ++count) {
        char d[18];
        std::copy(digits, digits + count, d);
        int e = exponent;
        if (count < 17 && digits[count] >= '5') {
            const bool exactHalf =
                digits[count] == '5' &&
                std::all_of(digits + count + 1, digits + 17, [](char c) { return c == '0'; });
            if (exactHalf) return WriteByPrintf(quotient, internal, unitScale, out, value);
            int k = count - 1; // round up
            while (k >= 0 && d[k] == '9')
                d[k--] = '0';
            if (k >= 0) {
                ++d[k];
            } else {
                d[0] = '1';
                ++e;
            }
        }
        const int scaleBy = e - (count - 1); // the text's value: the integer d x 10^scaleBy
        uint64_t whole = 0;
        for (int k = 0; k < count; ++k)
            whole = whole * 10 + (d[k] - '0');
        if (scaleBy >= -27 && scaleBy <= 27) { // texts that surely do not read back
            const long double magnitude =
                scaleBy >= 0 ? whole * kPowersOfTen[scaleBy] : whole / kPowersOfTen[-scaleBy];
            const long double back = (negative ? -magnitude : magnitude) * unitScale;
            if (std::fabs(back - internal) - std::fabs(back) * 0x1p-50L > 0.25L) continue;
        }
        char text[kDisplayedTextSize] = {'-'}; // sign, 17 digits, 'e', exponent: 25 at most
        char* at = std::to_chars(text + negative, text + 20, whole).ptr;
        *at = 'e';
        at = std::to_chars(at + 1, text + sizeof text, scaleBy).ptr;
        std::from_chars(text, at, *value);
        if (ReadsBack(*value, internal, unitScale))
            return WriteLikePrintfG(negative, d, count, e, out);
    }
    return nullptr;
}

char* WriteDisplayedText(int32_t internal, double unitScale, char* out) {
    double value;
    return WriteDisplayed(internal, unitScale, out, &value);
}

bool DisplayedValue(int32_t internal, double unitScale, double* value) {
    char text[kDisplayedTextSize];
    return WriteDisplayed(internal, unitScale, text, value) != nullptr;
}

bool DisplayedText(int32_t internal, double unitScale, std::string* text) {
    char buffer[kDisplayedTextSize];
    char* end = WriteDisplayedText(internal, unitScale, buffer);
    if (end == nullptr) return false;
    text->assign(buffer, end);
    return true;
}

UnitScale MakeUnitScale(double value) {
    UnitScale scale;
    scale.value = value;
    scale.powerOfTen = false;
    for (int k = -9; k <= 9; ++k)
        if (value == std::stod("1e" + std::to_string(k))) {
            scale.powerOfTen = true;
            scale.exponent = k;
        }
    return scale;
}

bool ChooseUnitScale(double extent, UnitScale* scale) {
    if (!std::isfinite(extent)) return false;
    for (int k = 9; k >= -9; --k) {
        const double power = std::stod("1e" + std::to_string(k));
        if (static_cast<long double>(extent) * power <= 0x1p30L) {
            *scale = MakeUnitScale(power);
            return true;
        }
    }
    return false;
}

// Rewrites the number at text (up to end), as "%g" writes it, in plain notation at out.
static char* PlainNotation(const char* text, const char* end, char* out) {
    const char* e = std::find(text, end, 'e');
    if (e == end) return std::copy(text, end, out);
    int exponent = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    if (*text == '-') *out++ = *text++;
    char digits[40];
    int count = 0, point = 1; // the digits, and how many stand before the point
    for (const char* at = text; at < e; ++at)
        if (*at != '.') digits[count++] = *at;
    point += exponent;
    if (point <= 0) {
        *out++ = '0';
        *out++ = '.';
        for (int k = 0; k < -point; ++k)
            *out++ = '0';
        return std::copy(digits, digits + count, out);
    }
    for (int k = 0; k < point; ++k)
        *out++ = k < count ? digits[k] : '0';
    if (count > point) {
        *out++ = '.';
        out = std::copy(digits + point, digits + count, out);
    }
    return out;
}

char* WriteCoordinate(int32_t internal, const UnitScale& scale, char* out) {
    if (scale.powerOfTen) return PlainDecimal(internal, scale.exponent, out);
    char text[kDisplayedTextSize];
    char* end = WriteDisplayedText(internal, scale.value, text);
    return end ? PlainNotation(text, end, out) : nullptr;
}

std::string CoordinateText(int32_t internal, const UnitScale& scale) {
    char text[kCoordinateTextSize];
    char* end = WriteCoordinate(internal, scale, text);
    return end ? std::string(text, end) : "?";
}
