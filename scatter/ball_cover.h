// Whether balls of one radius cover a triangle between them: the test that tells a gap of the
// surface from ground no anchor can take any more.
#pragma once

// Whether every point of the triangle corner lies closer than sqrt(squared) to one of the count
// centres (x, y, z each). Exact up to rounding: the part of the triangle nearer to a centre than
// to every other (the triangle clipped by the planes halfway between centres) is convex, so it
// lies inside that centre's ball when its corners do, and the balls together cover the
// triangle when each covers its part.
bool BallsCoverTriangle(const double corner[3][3], const double* centres, int count,
                        double squared);

// Whether one of the balls alone covers the triangle: cheaper, and enough for pieces too large
// to be covered by several without one of them covering most of it.
bool OneBallCoversTriangle(const double corner[3][3], const double* centres, int count,
                           double squared);
