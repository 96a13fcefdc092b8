// The text form of a DuplicateParamSet, exchanged with the parameters dialog: seven 16-byte fields
// in the order in which the dialog creates its edit controls, without gaps.
#pragma once

#include <cstddef>

enum { kParamsTextSize = 16 }; // each field: up to 15 characters and a terminating zero

struct ParamsTextFields {
    char copiesText[kParamsTextSize];  // edit control 102
    char rotateXText[kParamsTextSize]; // 113
    char rotateYText[kParamsTextSize]; // 119
    char rotateZText[kParamsTextSize]; // 120
    char rangeXText[kParamsTextSize];  // 104
    char rangeYText[kParamsTextSize];  // 105
    char rangeZText[kParamsTextSize];  // 106
};

static_assert(sizeof(ParamsTextFields) == 7 * kParamsTextSize, "seven fields, no gaps");
static_assert(offsetof(ParamsTextFields, rotateXText) == 16, "field order");
static_assert(offsetof(ParamsTextFields, rangeXText) == 64, "field order");
static_assert(offsetof(ParamsTextFields, rangeZText) == 96, "field order");
