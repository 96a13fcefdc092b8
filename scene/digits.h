// Integers as decimal digits, the quick way: two digits a step from a table, divisions by
// constants. For the text of large outputs, where number formatting is most of the work.
#pragma once

#include <cstdint>
#include <cstring>

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The number of decimal digits of value (1 for 0).
inline int DigitCount(uint32_t value) {
    return value < 10           ? 1
           : value < 100        ? 2
           : value < 1000       ? 3
           : value < 10000      ? 4
           : value < 100000     ? 5
           : value < 1000000    ? 6
           : value < 10000000   ? 7
           : value < 100000000  ? 8
           : value < 1000000000 ? 9
                                : 10;
}

// Writes the lowest count digits of value, zeros in front, so that they end at end.
inline void DigitsEndingAt(uint32_t value, int count, char* end) {
    for (; count >= 2; count -= 2, value /= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (value % 100), 2);
    }
    if (count) end[-1] = static_cast<char>('0' + value % 10);
}

// Writes value in decimal at out; returns the end.
inline char* UnsignedText(uint32_t value, char* out) {
    char* end = out + DigitCount(value);
    DigitsEndingAt(value, static_cast<int>(end - out), end);
    return end;
}

// Writes value / 10^Decimals (Decimals from 1 to 9) in plain decimal notation at out, exactly,
// without trailing zeros after the point; returns the end.
template <int Decimals> inline char* FixedPointText(int32_t value, char* out) {
    constexpr uint32_t kScale = [] {
        uint32_t scale = 1;
        for (int k = 0; k < Decimals; ++k)
            scale *= 10;
        return scale;
    }();
    if (value < 0) *out++ = '-';
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : value;
    out = UnsignedText(magnitude / kScale, out);
    const uint32_t fraction = magnitude % kScale;
    if (fraction == 0) return out;
    *out++ = '.';
    char* end = out + Decimals;
    DigitsEndingAt(fraction, Decimals, end);
    while (end[-1] == '0')
        --end;
    return end;
}

typedef char* (*FixedPointWriter)(int32_t value, char* out);

// FixedPointText for decimals from 1 to 9; null for others.
inline FixedPointWriter FixedPointWriterFor(int decimals) {
    static const FixedPointWriter kWriters[] = {
        nullptr,           FixedPointText<1>, FixedPointText<2>, FixedPointText<3>,
        FixedPointText<4>, FixedPointText<5>, FixedPointText<6>, FixedPointText<7>,
        FixedPointText<8>, FixedPointText<9>};
    return decimals >= 1 && decimals <= 9 ? kWriters[decimals] : nullptr;
}
