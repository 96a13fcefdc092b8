#include "cli/units.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

bool ToInternal(double displayed, double unitScale, int32_t* internal) {
    if (!std::isfinite(displayed)) return false;
    const long double nearest = std::round(static_cast<long double>(displayed) * unitScale);
    if (!(nearest >= INT32_MIN && nearest <= INT32_MAX)) return false;
    *internal = static_cast<int32_t>(nearest);
    return true;
}

bool DisplayedText(int32_t internal, double unitScale, std::string* text) {
    const double quotient = static_cast<double>(static_cast<long double>(internal) / unitScale);
    if (!std::isfinite(quotient)) return false;
    char buffer[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, quotient);
        const long double back = static_cast<long double>(std::strtod(buffer, nullptr)) * unitScale;
        if (std::fabs(back - internal) <= 0.25L) {
            *text = buffer;
            return true;
        }
    }
    return false;
}

bool ReadUnitScale(const std::string& text, double* unitScale) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || *end != '\0') return false;
    if (!(value > 0.0) || !std::isfinite(value)) return false;
    *unitScale = value;
    return true;
}
