// Vertex colours between the two formats' conventions: an OBJ's `v x y z r g b` is sRGB, as
// the tools that write it mean it, while glTF's COLOR_n is linear. The standard sRGB transfer
// function, on a component clamped to [0, 1]; alpha is never converted.
#pragma once

#include <algorithm>
#include <cmath>

// An sRGB component as a linear one.
inline double SrgbToLinear(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A linear component as an sRGB one.
inline double LinearToSrgb(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}
