// Reading a Wavefront OBJ model into a Scene.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "scene/scene.h"

// Reads the whole text of an OBJ model (size bytes at text, which stay alive as the scene's
// source) into scene: vertices (3 coordinates, an optional w, or a colour r g b
// after them), texture coordinates, normals, faces (3 or more corners), lines (2 or more) and
// points (1 or more), whose corners are v, v/vt, v//vn or v/vt/vn with indices defined above
// them (negative: counted back from the last), and the groups, objects, materials, smoothing
// groups and material libraries that name them. Other statements of the format are passed
// over; a UTF-8 byte-order mark at the start is skipped. Lines end with LF, CR LF or a lone CR.
// Enforces the tool's limits while reading (kMaxVertices, kMaxElements, kMaxCorners, 1 MiB a
// line). False with a one-line error, naming scene->path and the line, when the text is not
// such a model or has no vertex. progress, if set, is told the bytes read now and then.
bool ReadObj(const char* text, size_t size, Scene* scene, std::string* error,
             const std::function<void(size_t)>& progress = nullptr);

// Makes the names of an OBJ scene (materials, groups, objects) UTF-8, as a glTF output needs:
// a name that is not UTF-8 is read as Latin-1 (Latin1ToUtf8) and converted. notes gets one line
// naming the model and the first few names converted.
void ObjNamesToUtf8(Scene* scene, std::vector<std::string>* notes);

// The same, the text read in chunks of about chunkSize bytes (ReadObj's are 4 MiB), a few side
// by side; the scene and the errors do not depend on the size.
bool ReadObjInChunks(const char* text, size_t size, size_t chunkSize, Scene* scene,
                     std::string* error, const std::function<void(size_t)>& progress = nullptr);
