#include "cli/text.h"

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

char* PlainDecimal(int64_t value, int decimals, char* out) {
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
    if (value < 0) *out++ = '-';
    if (decimals <= 0) {
        out = std::to_chars(out, out + 21, magnitude).ptr;
        if (magnitude != 0)
            for (int k = 0; k < -decimals; ++k)
                *out++ = '0';
        return out;
    }
    uint64_t scale = 1;
    for (int k = 0; k < decimals; ++k)
        scale *= 10;
    out = std::to_chars(out, out + 21, magnitude / scale).ptr;
    uint64_t fraction = magnitude % scale;
    if (fraction == 0) return out;
    int digits = decimals;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    *out++ = '.';
    char text[20];
    char* end = std::to_chars(text, text + sizeof text, fraction).ptr;
    for (int k = static_cast<int>(end - text); k < digits; ++k)
        *out++ = '0';
    std::memcpy(out, text, end - text);
    return out + (end - text);
}

char* PlainDouble(double value, char* out) {
    // The shortest round-trip digits in fixed notation: std::to_chars without a precision.
    return std::to_chars(out, out + kPlainNumberSize, value, std::chars_format::fixed).ptr;
}

std::string PlainDoubleText(double value) {
    char text[kPlainNumberSize];
    return std::string(text, PlainDouble(value, text));
}
