// Displayed units and the host's internal units.
//
// The host stores coordinates as 32-bit integers: internal = displayed x unit scale, rounded to
// the nearest integer (halves away from zero). The product is formed at extended precision.
#pragma once

#include <cstdint>
#include <string>

// Converts a displayed value to internal units. False when the value is not finite or the
// rounded product does not fit a signed 32-bit integer.
bool ToInternal(double displayed, double unitScale, int32_t* internal);

// The shortest decimal text (at most 17 significant digits) of internal / unitScale that
// ToInternal turns back into internal with a margin of a quarter unit, so that any reader
// within a few units in the last place gets the same integer. False when no such text exists
// (the quotient overflows or underflows at this scale).
bool DisplayedText(int32_t internal, double unitScale, std::string* text);

// The same text written at out, which has room for kDisplayedTextSize characters; returns the
// end of the text, or null when there is no such text. Formats without the locale, the heap or a
// stream: the text is the one printf's "%.*g" gives.
enum { kDisplayedTextSize = 32 };
char* WriteDisplayedText(int32_t internal, double unitScale, char* out);

// The value of that text, as strtod reads it, without reading it again; false when there is no
// such text.
bool DisplayedValue(int32_t internal, double unitScale, double* value);

// A unit scale, and its exponent when it is a power of ten: coordinates are then written as
// exact decimals.
struct UnitScale {
    double value = 1000;
    bool powerOfTen = true;
    int exponent = 3; // value = 10^exponent, from -9 to 9, when powerOfTen
};

// The unit scale of value: a power of ten when value is the double nearest 10^k, k from -9 to 9.
UnitScale MakeUnitScale(double value);

// The largest power of ten 10^k, k from -9 to 9, with extent x 10^k <= 2^30, so that every
// coordinate within extent of the origin fits the 32-bit internal range twice over. False when
// there is none (extent beyond 2^30 x 10^9, or not finite).
bool ChooseUnitScale(double extent, UnitScale* scale);

// The text of internal / scale in plain notation (never an exponent): for a power of ten the
// exact decimal, without trailing zeros; otherwise DisplayedText's digits. Writes at out, which
// has room for kCoordinateTextSize characters; returns the end, or null when there is no text.
enum { kCoordinateTextSize = 360 };
char* WriteCoordinate(int32_t internal, const UnitScale& scale, char* out);

// The same as a string; "?" when there is no text.
std::string CoordinateText(int32_t internal, const UnitScale& scale);
