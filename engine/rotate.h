// Turns of the marked vertices (mark 1) of host's table about one axis through the origin.
// - host's vertexCount and vertices slots point to the host's values
// - angle is in units of 0.00001 radian (AngleInRadians gives the radians)
// - each call walks the whole table once, reading the vertex count and the table address at
//   every step; vertices not marked 1 and the coordinate along the axis stay
#pragma once

#include <cstdint>

#include "contract/host_record.h"

// y' = trunc(cos a * y + D(sin a * z)), z' = trunc(D(cos a * z) - sin a * y); x untouched.
void RotateAboutX(HostRecord& host, int32_t angle);
// x' = trunc(cos a * x + D(sin a * z)), z' = trunc(D(cos a * z) - sin a * x); y untouched.
void RotateAboutY(HostRecord& host, int32_t angle);
// x' = trunc(D(cos a * x) - sin a * y), y' = trunc(cos a * y + D(sin a * x)); z untouched.
void RotateAboutZ(HostRecord& host, int32_t angle);
