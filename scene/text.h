// Texts the tool writes: user texts quoted safely in messages and files, and numbers in plain
// notation.
#pragma once

#include <cstdint>
#include <string>

// text for a message: at most about limit characters of it (cut with "..."), every control
// character (and DEL) written as \n, \r, \t or \xHH, and a backslash as \\. The result never
// holds a line end, so a message stays one line and a comment stays a comment.
std::string Quoted(const std::string& text, size_t limit = 60);

// text whole, escaped as Quoted escapes it, for names and paths written into files.
std::string Escaped(const std::string& text);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points beyond
// U+10FFFF).
bool IsUtf8(const std::string& text);

// Makes text UTF-8, as JSON and so glTF need: text that is not UTF-8 is read as Latin-1, the
// usual encoding of names in older OBJ files, and converted. Returns whether it was converted.
bool Latin1ToUtf8(std::string* text);

// The longest text that PlainDecimal or PlainDouble writes.
enum { kPlainNumberSize = 352 };

// value / 10^decimals (decimals from -9 to 9) in plain decimal notation, exact: no exponent,
// no trailing zeros after the point and no point when nothing follows it. Writes at out, which
// has room for 32 characters; returns the end.
char* PlainDecimal(int64_t value, int decimals, char* out);

// The shortest text in plain notation (no exponent) that reads back to value, which is finite.
// Writes at out, which has room for kPlainNumberSize characters; returns the end.
char* PlainDouble(double value, char* out);

// The same as a string.
std::string PlainDoubleText(double value);
