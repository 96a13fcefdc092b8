// Writing the copies as instances of one part (glTF's EXT_mesh_gpu_instancing) instead of as
// geometry: the part once, and a translation, rotation and scale for each copy.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "scene/copies.h"
#include "scene/model_io.h"
#include "scene/scene.h"

// Splits the column-major 4 x 4 matrix (an affine one: its last row 0, 0, 0, 1) into a
// translation, a unit quaternion (x, y, z, w, with w >= 0) and a scale, as floats in that order,
// so that T R S is the matrix; a matrix that shears has no such form, and its rotation comes out
// only approximately. A mirroring matrix (negative determinant) gets a negative X scale; a matrix
// without an inverse (a zero column) gets the quaternion (0, 0, 0, 1).
void SplitTransform(const double matrix[16], float trs[10]);

// The unit quaternion (x, y, z, w) of the turn about X, then Y, then Z, each by a right-handed
// angle given as the sine and cosine of its half: half[axis] = {sin, cos}. w may be negative.
// CopyRotation's turn has X's half-angle negated (the run turns about X by -a).
void TurnQuaternionOfHalves(const double half[3][2], double q[4]);

// Writes the scene as WriteGltf does (gltf_write.h), but with the copies as instances: the copies'
// node draws one part, the elements the geometry copies would carry with the same attributes, at
// p - a for each source vertex p (a the copies' anchor: the selection's centre rounded to
// whole internal units, so that p - a is exact), and its EXT_mesh_gpu_instancing gives copy k the
// transform CopyMatrix(k) T(a) (see transforms_write.h), split by SplitTransform. False with a
// one-line error naming settings.outputPath when out cannot be written, or when a part's
// position is beyond the 32-bit range.
bool WriteInstancedGltf(FILE* out, const Scene& scene, const Copies& copies,
                        const WriteSettings& settings, bool binary,
                        std::vector<std::string>* dropped, std::string* error);
