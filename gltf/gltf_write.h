// Writing a model and its copies as glTF 2.0: a .gltf text that holds its data, or a .glb.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scene/copies.h"
#include "scene/model_io.h"
#include "scene/scene.h"

// Whether a glTF output can hold the scene's values; false with a one-line error naming the
// model's first line whose texture coordinate or normal is beyond the range of a float.
bool FitsGltf(const Scene& scene, std::string* error);

// Instances of the copies' node (EXT_mesh_gpu_instancing): count instances, each a translation
// (x, y, z), a unit quaternion (x, y, z, w) and a scale (x, y, z), in instance order.
struct GltfInstances {
    int64_t count = 0;
    const float* translations = nullptr;
    const float* rotations = nullptr;
    const float* scales = nullptr;
};

// Writes the scene and its copies to out as a GLB (binary) or as .gltf text whose buffer is a
// base64 data URI.
//
// From a glTF or GLB scene, the input document stays as it was (every node, mesh, material,
// texture, skin, animation and extension): only its buffers become the one buffer of the output
// and its images are stored as the output needs (embedded in a GLB; in a .gltf, file references
// rewritten relative to settings.outputPath's folder). From an OBJ scene, the model becomes one
// node: one primitive per material and kind of element (faces split by TriangulatePolygon, lines,
// points), one glTF vertex per distinct (vertex, texture coordinate, normal) of its corners, the
// axes kept, the materials as PBR materials (Kd, d or 1 - Tr, and a PNG or JPEG map_Kd).
//
// The copies are one more node, named settings.copiesName + "_copies", without a transform, in
// the drawn scene: for each source primitive (glTF) or material and kind (OBJ), one primitive of
// the elements whose vertices were all copied, for every copy; POSITION from the engine's
// coordinates (divided by settings.unitScale, to the nearest float), NORMAL turned by each
// copy's rotation, texture coordinates and colours as the source vertices have them; triangles
// of mirroring nodes turned back over. Every accessor has its min and max.
//
// Normals are written at unit length; where a primitive has normals, a corner without one, or
// with a zero or non-finite one, gets its face's geometric normal (0, 0, 1 for a face without
// area), and dropped names the normals so replaced. OBJ vertex colours, sRGB, become linear.
//
// With instances, copies holds the one part that every instance draws: the copies' node gets
// TRANSLATION, ROTATION and SCALE accessors (float VEC3, VEC4, VEC3, one entry per instance) in
// its EXT_mesh_gpu_instancing, which the document uses and requires.
//
// dropped gets a short phrase for each thing the output could not hold (e.g. a texture that is
// no PNG or JPEG). False with a one-line error naming settings.outputPath when out cannot be
// written or the output would be too large.
bool WriteGltf(FILE* out, const Scene& scene, const Copies& copies, const WriteSettings& settings,
               bool binary, std::vector<std::string>* dropped, std::string* error,
               const GltfInstances* instances = nullptr);
