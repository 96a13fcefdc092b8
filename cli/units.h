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

// Reads a unit scale: a decimal number read whole, positive and finite.
bool ReadUnitScale(const std::string& text, double* unitScale);
