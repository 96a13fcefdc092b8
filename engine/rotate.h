// Turns of the marked vertices (mark 1) of the current host's table about one axis through the
// origin. The angle is in units of 0.00001 radian. Each call walks the whole table once, reading
// the vertex count and the table address through CurrentRecord at every step.
#pragma once

#include <cstdint>

// y' = trunc(cos a * y + D(sin a * z)), z' = trunc(D(cos a * z) - sin a * y); x untouched.
void RotateAboutX(int32_t angle);
// x' = trunc(cos a * x + D(sin a * z)), z' = trunc(D(cos a * z) - sin a * x); y untouched.
void RotateAboutY(int32_t angle);
// x' = trunc(D(cos a * x) - sin a * y), y' = trunc(cos a * y + D(sin a * x)); z untouched.
void RotateAboutZ(int32_t angle);
