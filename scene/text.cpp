#include "scene/text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "scene/digits.h"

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

// The length of the UTF-8 sequence at text[i], or 0 when none starts there.
static size_t Utf8SequenceAt(const std::string& text, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return 1;
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || i + length > text.size()) return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = code << 6 | (next & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool fits = code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return fits ? length : 0;
}

bool IsUtf8(const std::string& text) {
    for (size_t i = 0, length = 0; i < text.size(); i += length)
        if ((length = Utf8SequenceAt(text, i)) == 0) return false;
    return true;
}

bool Latin1ToUtf8(std::string* text) {
    if (IsUtf8(*text)) return false;
    std::string converted;
    for (char c : *text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            converted.push_back(c);
        } else {
            converted.push_back(static_cast<char>(0xC0 | byte >> 6));
            converted.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    text->swap(converted);
    return true;
}

// The decimal digits of value, written backwards so that they end at end.
static void DigitsBefore(uint64_t value, char* end) {
    for (; value > UINT32_MAX; value /= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (value % 100), 2);
    }
    const uint32_t rest = static_cast<uint32_t>(value);
    DigitsEndingAt(rest, DigitCount(rest), end);
}

// The number of decimal digits of value (1 for 0).
static int DigitCount64(uint64_t value) {
    int count = 0;
    for (; value > UINT32_MAX; value /= 10)
        ++count;
    return count + DigitCount(static_cast<uint32_t>(value));
}

char* PlainDecimal(int64_t value, int decimals, char* out) {
    if (value >= INT32_MIN && value <= INT32_MAX && decimals >= 1 && decimals <= 9)
        return FixedPointWriterFor(decimals)(static_cast<int32_t>(value), out);
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
    if (value < 0) *out++ = '-';
    if (decimals <= 0) {
        out += DigitCount64(magnitude);
        DigitsBefore(magnitude, out);
        if (magnitude != 0)
            for (int k = 0; k < -decimals; ++k)
                *out++ = '0';
        return out;
    }
    while (decimals > 0 && magnitude % 10 == 0) { // no trailing zeros after the point
        magnitude /= 10;
        --decimals;
    }
    const int digits = std::max(DigitCount64(magnitude), decimals + 1);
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
