// Writing a Wavefront OBJ model: the source and the copies of a run.
#pragma once

#include <cstdio>
#include <string>

#include "scene/copies.h"
#include "scene/model_io.h"
#include "scene/scene.h"

// Writes scene with its copies to out.
//
// An OBJ scene is carried over byte for byte (its last line ended if it was not), and the copies
// are appended in its line ending; any other scene is written whole first (vertices with their
// colours, texture coordinates, normals, and its elements, a g statement for each mesh and
// "mtllib materialLibrary" when that is not empty). Then the summary as a comment, and for each
// copy k: its v lines (with the source vertex's colour), the normals its elements use turned by
// the copy's rotation, and its elements under "g NAME_copyk" (NAME the source's group, else its
// object, else the file's stem, else "spindrove"), with usemtl and s statements where the
// material or smoothing group changes. Elements refer to their vertices, texture coordinates and
// normals by absolute index. Coordinates are internal units over settings.unitScale in plain
// notation (exact for a power of ten). False with a one-line error when a coordinate has no text.
bool WriteObj(FILE* out, const Scene& scene, const Copies& copies, const WriteSettings& settings,
              const std::string& materialLibrary, std::string* error);

// The material library written beside an OBJ made from another format: the output's name with
// .mtl for its extension.
std::string MaterialLibraryPath(const std::string& output);

// Writes the scene's materials as an OBJ material library beside settings.outputPath: Kd, d and
// map_Kd of each: the image file that settings.materialTextures names beside it, else the
// texture's path made relative to the library's folder.
bool WriteMtl(FILE* out, const Scene& scene, const WriteSettings& settings, std::string* error);
