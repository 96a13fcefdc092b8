#include "cli/text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// Appends c to out as Quoted writes it.
static void AppendEscaped(unsigned char c, std::string* out) {
    static const char kHex[] = "0123456789abcdef";
    if (c == '\\') {
        out->append("\\\\");
    } else if (c == '\n') {
        out->append("\\n");
    } else if (c == '\r') {
        out->append("\\r");
    } else if (c == '\t') {
        out->append("\\t");
    } else if (c < 0x20 || c == 0x7f) {
        out->append("\\x");
        out->push_back(kHex[c >> 4]);
        out->push_back(kHex[c & 15]);
    } else {
        out->push_back(static_cast<char>(c));
    }
}

std::string Quoted(const std::string& text, size_t limit) {
    std::string out;
    const size_t shown = text.size() > limit ? limit : text.size();
    for (size_t i = 0; i < shown; ++i)
        AppendEscaped(static_cast<unsigned char>(text[i]), &out);
    if (shown < text.size()) out.append("...");
    return out;
}

std::string Escaped(const std::string& text) {
    return Quoted(text, text.size());
}

// The decimal digits of value, written backwards so that they end at end; returns their start.
static const char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930"
                             "31323334353637383940414243444546474849505152535455565758596061"
                             "62636465666768697071727374757677787980818283848586878889909192"
                             "93949596979899";

static char* DigitsBefore(uint64_t value, char* end) {
    while (value >= 100) {
        const unsigned pair = static_cast<unsigned>(value % 100);
        value /= 100;
        end -= 2;
        std::memcpy(end, kPairs + 2 * pair, 2);
    }
    if (value >= 10) {
        end -= 2;
        std::memcpy(end, kPairs + 2 * value, 2);
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}

// The number of decimal digits of value (1 for 0).
static int DigitCount(uint64_t value) {
    int count = 1;
    for (; value >= 10000; value /= 10000)
        count += 4;
    return count + (value >= 10) + (value >= 100) + (value >= 1000);
}

// Writes count digits of value (the lowest ones, zeros in front) ending at end, two at a time.
static void FixedDigitsBefore(uint32_t value, int count, char* end) {
    for (; count >= 2; count -= 2, value /= 100) {
        end -= 2;
        std::memcpy(end, kPairs + 2 * (value % 100), 2);
    }
    if (count) *--end = static_cast<char>('0' + value % 10);
}

// magnitude / 10^Decimals in plain decimal notation, with the divisions by a constant.
template <int Decimals> static char* FixedPoint(uint32_t magnitude, char* out) {
    constexpr uint32_t kScale = [] {
        uint32_t scale = 1;
        for (int k = 0; k < Decimals; ++k)
            scale *= 10;
        return scale;
    }();
    const uint32_t whole = magnitude / kScale, fraction = magnitude % kScale;
    out += DigitCount(whole);
    DigitsBefore(whole, out);
    if (fraction == 0) return out;
    *out++ = '.';
    char* end = out + Decimals;
    FixedDigitsBefore(fraction, Decimals, end);
    while (end[-1] == '0')
        --end;
    return end;
}

char* PlainDecimal(int64_t value, int decimals, char* out) {
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
    if (value < 0) *out++ = '-';
    if (decimals <= 0) {
        out += DigitCount(magnitude);
        DigitsBefore(magnitude, out);
        if (magnitude != 0)
            for (int k = 0; k < -decimals; ++k)
                *out++ = '0';
        return out;
    }
    if (magnitude <= UINT32_MAX) {
        const uint32_t m = static_cast<uint32_t>(magnitude);
        switch (decimals) {
        case 1:
            return FixedPoint<1>(m, out);
        case 2:
            return FixedPoint<2>(m, out);
        case 3:
            return FixedPoint<3>(m, out);
        case 4:
            return FixedPoint<4>(m, out);
        case 5:
            return FixedPoint<5>(m, out);
        case 6:
            return FixedPoint<6>(m, out);
        case 7:
            return FixedPoint<7>(m, out);
        case 8:
            return FixedPoint<8>(m, out);
        default:
            return FixedPoint<9>(m, out);
        }
    }
    while (decimals > 0 && magnitude % 10 == 0) { // no trailing zeros after the point
        magnitude /= 10;
        --decimals;
    }
    const int digits = std::max(DigitCount(magnitude), decimals + 1);
    char* const end = out + digits + (decimals > 0);
    char* at = end;
    for (int k = 0; k < decimals; ++k, magnitude /= 10)
        *--at = static_cast<char>('0' + magnitude % 10);
    if (decimals > 0) *--at = '.';
    DigitsBefore(magnitude, at); // the whole part, with a 0 before the point when it is 0
    return end;
}

char* PlainDouble(double value, char* out) {
    // The shortest round-trip digits in fixed notation: std::to_chars without a precision.
    return std::to_chars(out, out + kPlainNumberSize, value, std::chars_format::fixed).ptr;
}

std::string PlainDoubleText(double value) {
    char text[kPlainNumberSize];
    return std::string(text, PlainDouble(value, text));
}
