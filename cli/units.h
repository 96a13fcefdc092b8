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

// Reads a unit scale: a decimal number read whole, positive and finite.
bool ReadUnitScale(const std::string& text, double* unitScale);
