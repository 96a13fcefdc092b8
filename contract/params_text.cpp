#include "contract/params_text.h"

#include <cassert>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "contract/real_to_int.h"

static bool UsableScale(double unitScale) {
    return unitScale > 0.0 && std::isfinite(unitScale);
}

static bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
static bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int32_t DefaultRange(double unitScale) {
    return UsableScale(unitScale) ? TruncateToInt32(unitScale) : 0;
}

void WriteIntegerText(char* field, int32_t value) {
    assert(field);
    std::snprintf(field, kParamsTextSize, "%d", static_cast<int>(value));
}

void WriteRangeText(char* field, int32_t range, double unitScale) {
    assert(field);
    const double displayed =
        UsableScale(unitScale) ? RoundToDouble(WideReal(range) / unitScale) : 0;
    std::snprintf(field, kParamsTextSize, "%01.2f", displayed);
    // The text form always uses a point, whatever decimal separator the C locale has.
    const char* localePoint = std::localeconv()->decimal_point;
    if (localePoint[0] != '.' && localePoint[0] != '\0' && localePoint[1] == '\0')
        if (char* point = std::strchr(field, localePoint[0])) *point = '.';
}

int32_t ReadInteger(const char* text, size_t* consumed) {
    assert(text);
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    uint32_t value = 0;
    for (; IsDigit(*p); ++p)
        value = value * 10u + static_cast<uint32_t>(*p - '0');
    if (consumed) *consumed = p == digits ? 0 : static_cast<size_t>(p - text);
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

// Scans a decimal real in the standard form and returns its length, 0 when the text does not
// begin with one.
static size_t ScanDecimal(const char* text) {
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    if (*p == '+' || *p == '-') ++p;
    size_t digitCount = 0;
    for (; IsDigit(*p); ++p)
        ++digitCount;
    if (*p == '.') {
        ++p;
        for (; IsDigit(*p); ++p)
            ++digitCount;
    }
    if (digitCount == 0) return 0;
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (IsDigit(*exponent)) {
            while (IsDigit(*exponent))
                ++exponent;
            p = exponent;
        }
    }
    return static_cast<size_t>(p - text);
}

// Reads the scanned number at extended precision, with the point the C locale expects.
static WideReal ParseDecimal(const char* text, size_t length) {
    std::string number(text, length);
    const char* localePoint = std::localeconv()->decimal_point;
    const size_t point = number.find('.');
    if (point != std::string::npos && std::strcmp(localePoint, ".") != 0)
        number.replace(point, 1, localePoint);
    return std::strtold(number.c_str(), nullptr);
}

int32_t ReadRange(const char* text, double unitScale, size_t* consumed) {
    assert(text);
    const size_t length = ScanDecimal(text);
    if (consumed) *consumed = length;
    if (length == 0 || !UsableScale(unitScale)) return 0;
    const WideReal magnitude = std::fabs(ParseDecimal(text, length));
    return TruncateToInt32(magnitude * unitScale);
}

void SetDefaultParams(const HostRecord& host, DuplicateParamSet* params) {
    assert(host.unitScale && params);
    params->copies = 10;
    params->rotateX = params->rotateY = params->rotateZ = 0;
    const int32_t range = DefaultRange(*host.unitScale);
    params->rangeX = params->rangeY = params->rangeZ = range;
}

void WriteParamsTexts(const HostRecord& host, const DuplicateParamSet& params,
                      ParamsTextFields* texts) {
    assert(host.unitScale && texts);
    WriteIntegerText(texts->copiesText, params.copies);
    WriteIntegerText(texts->rotateXText, params.rotateX);
    WriteIntegerText(texts->rotateYText, params.rotateY);
    WriteIntegerText(texts->rotateZText, params.rotateZ);
    WriteRangeText(texts->rangeXText, params.rangeX, *host.unitScale);
    WriteRangeText(texts->rangeYText, params.rangeY, *host.unitScale);
    WriteRangeText(texts->rangeZText, params.rangeZ, *host.unitScale);
}

// A field as a terminated text, even if its 16 bytes hold no terminating zero.
struct FieldText {
    explicit FieldText(const char* field) {
        std::memcpy(text, field, kParamsTextSize);
        text[kParamsTextSize] = '\0';
    }
    char text[kParamsTextSize + 1];
};

void ReadParamsTexts(const HostRecord& host, const ParamsTextFields& texts,
                     DuplicateParamSet* params) {
    assert(host.unitScale && params);
    params->copies = ReadInteger(FieldText(texts.copiesText).text);
    params->rotateX = ReadInteger(FieldText(texts.rotateXText).text);
    params->rotateY = ReadInteger(FieldText(texts.rotateYText).text);
    params->rotateZ = ReadInteger(FieldText(texts.rotateZText).text);
    params->rangeX = ReadRange(FieldText(texts.rangeXText).text, *host.unitScale);
    params->rangeY = ReadRange(FieldText(texts.rangeYText).text, *host.unitScale);
    params->rangeZ = ReadRange(FieldText(texts.rangeZText).text, *host.unitScale);
}
