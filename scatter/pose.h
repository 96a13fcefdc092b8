// How a copy stands on its anchor: turned about the part's own axes, its up axis turned onto the
// surface's normal, scaled about its pivot, and moved so that the pivot lands on the anchor.
#pragma once

#include <cstdint>

#include "scatter/pcg32.h"

// The turn, scale and place of one copy: a source point p goes to
// anchor + scale * rotation * (p - pivot).
struct ScatterPose {
    long double rotation[3][3]; // row-major, acting on column vectors
    long double scale;
    double anchor[3];
};

// The rotation taking the unit vector up onto the unit vector normal by the shortest arc; when
// normal is opposite to up, the half-turn about the coordinate axis perpendicular to up that
// comes first in X, Y, Z order among those least along up.
void AlignUp(const double up[3], const double normal[3], long double rotation[3][3]);

// Right-handed turns by angles (radians) about X, then Y, then Z: Rz Ry Rx.
void TurnAboutAxes(const long double angles[3], long double rotation[3][3]);

// product = left * right.
void Multiply(const long double left[3][3], const long double right[3][3],
              long double product[3][3]);

// A scale factor uniform in [low, high] (one draw, none when they are equal).
long double DrawScale(ScatterRandom* random, double low, double high);

// Angles in radians uniform within +-limits (degrees, 0 to 179) about X, Y and Z, one draw for
// each axis whose limit is not 0 (the others 0).
void DrawTurns(ScatterRandom* random, const int32_t limits[3], long double angles[3]);

// Places count source points (x, y, z each, internal units) by pose: each coordinate of
// anchor + scale * rotation * (p - pivot) rounded to the nearest integer, halves away from zero,
// into out. The caller makes sure every result fits 32 bits.
void PlacePoints(const ScatterPose& pose, const double pivot[3], const int32_t* points,
                 int64_t count, int32_t* out);
