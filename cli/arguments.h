// The tool's option texts turned into run values. Each function returns false and sets error to
// a one-line message naming the option and the text when the text is not acceptable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// --copies: one dialog text, read by the dialog's integer reading.
bool ReadCopiesOption(const std::string& text, int32_t* copies, std::string* error);

// --rotate: three dialog texts X,Y,Z (or one for all three), each read by the integer reading.
bool ReadRotateOption(const std::string& text, int32_t limits[3], std::string* error);

// --range: three dialog texts X,Y,Z (or one for all three) in displayed units, each read by the
// dialog's range reading at unitScale.
bool ReadRangeOption(const std::string& text, double unitScale, int32_t ranges[3],
                     std::string* error);

// The texts the dialog opens with, so that leaving an option out gives what OK without edits
// gives: "10" copies, "0" rotation limits, and the default range written as "%01.2f".
std::string DefaultCopiesText();
std::string DefaultRotateText();
std::string DefaultRangeText(double unitScale);

// --reference: X,Y,Z in displayed units, each a decimal number read whole, converted to
// internal units.
bool ReadReferenceOption(const std::string& text, double unitScale, int32_t reference[3],
                         std::string* error);

// --select: "all" or a comma list of 0-based indices and inclusive ranges ("0-9,12"), every
// index below vertexCount. selected gets one flag per vertex.
bool ReadSelectOption(const std::string& text, int32_t vertexCount, std::vector<bool>* selected,
                      std::string* error);

// --seed: decimal digits, at most 4294967295.
bool ReadSeedOption(const std::string& text, uint32_t* seed, std::string* error);
