// Defaults, text forms and readings of the duplication parameters. Portable: the dialog, the
// command-line tool and the tests all go through these functions.
//
// A unit scale that is not positive and finite (zero, negative, infinite, NaN) is treated as
// "no usable scale": ranges are 0 and range texts '0.00'.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/duplicate_params.h"
#include "contract/host_record.h"
#include "contract/transfer_buffer.h"

// The default range: one displayed unit in whole internal units.
// - unitScale truncated toward zero; 0 for an unusable scale
int32_t DefaultRange(double unitScale);

// Writes "%d" of value into field.
// - field has room for kParamsTextSize bytes
void WriteIntegerText(char* field, int32_t value);

// Writes "%01.2f" of range / unitScale (the quotient taken as a double) into field.
// - field has room for kParamsTextSize bytes
// - always with a decimal point, whatever the C locale; a text that would not fit is cut to 15
//   characters; an unusable scale gives '0.00'
void WriteRangeText(char* field, int32_t range, double unitScale);

// Integer reading of a text, as the dialog reads its integer fields.
// - text is terminated
// - leading white space, an optional sign, decimal digits up to the first other character; no
//   digit gives 0; digits add up in 32-bit two's complement ('4294967306' gives 10)
// - consumed (if not null) receives the number of characters that took part, 0 when none did
int32_t ReadInteger(const char* text, size_t* consumed = nullptr);

// Range reading of a text, as the dialog reads its range fields: a range in internal units.
// - text is terminated
// - a decimal real in the standard C form (white space, sign, digits with an optional point,
//   optional exponent; a comma ends the number; no hexadecimal, 'inf' or 'nan'), read at
//   extended precision
// - its absolute value times unitScale, truncated toward zero, low 32 bits kept; a product
//   beyond the 64-bit range saturates by sign; an unusable scale gives 0
// - consumed (if not null) receives the number of characters that took part, 0 when none did
int32_t ReadRange(const char* text, double unitScale, size_t* consumed = nullptr);

// The steps of editing that need no window: the defaults into params, their texts into texts,
// and the texts read back into params.
// - host.unitScale points to the scale, which each step reads afresh at every use
// - a field of texts is read only up to its own 16 bytes, terminated or not
void SetDefaultParams(const HostRecord& host, DuplicateParamSet* params);
void WriteParamsTexts(const HostRecord& host, const DuplicateParamSet& params,
                      ParamsTextFields* texts);
void ReadParamsTexts(const HostRecord& host, const ParamsTextFields& texts,
                     DuplicateParamSet* params);
