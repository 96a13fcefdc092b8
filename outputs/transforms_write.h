// Writing where the copies went: the run's centre and, for each copy, where that centre landed,
// its turns and the matrix that takes a source vertex to its copy, as JSON.
#pragma once

#include <cstdio>
#include <string>

#include "scene/copies.h"
#include "scene/model_io.h"

// The column-major 4 x 4 matrix that takes a source vertex p (displayed units) to where pose puts
// it: Rz Ry Rx (p - centre) + offset, with centre in displayed units and the offset divided by
// unitScale; for a placed copy (pose.placement), anchor + scale R (p - pivot). The one place a
// copy's matrix comes from, for --transforms and for instances.
void CopyMatrix(const CopyPose& pose, const double centre[3], double unitScale, double matrix[16]);

// Writes {"unit_scale": S, "centre": [x, y, z], "copies": [{"offset": [x, y, z],
// "angles": [ax, ay, az], "matrix": [16 numbers]}, ...]} to out, one copy a line, copy after copy
// as the blocks come (nothing is held in memory). Lengths are displayed units (internal units
// divided by settings.unitScale). angles are right-handed turns in radians about the fixed X, Y
// and Z axes, made in that order; matrix is column-major and takes a source vertex p to
// Rz Ry Rx (p - centre) + offset. A copy with a placement (CopyPose::placement) also has
// "anchor" (where it stands), "normal" (the surface's there, 0 in the box placement) and "scale",
// its angles are its own turns, and its matrix takes p to anchor + scale R (p - pivot).
// Numbers are plain decimals (never an exponent) that read back as the same double. False with a
// one-line error naming --transforms when out cannot be written (settings.outputPath is the
// model's output, not this file).
bool WriteTransforms(FILE* out, const Copies& copies, const WriteSettings& settings,
                     std::string* error);
