// Reading the material libraries (.mtl) that an OBJ model names, for the materials that its
// faces use.
#pragma once

#include <string>
#include <vector>

#include "scene/scene.h"

// For each library in scene->materialLibraries (one mtllib statement's text: the file of that
// whole name, else each of its words), read through ReadReference (source_file.h) from the
// folder of scene->path ("-": the current folder) under its rules, reads the materials and
// fills the scene's materials of the same names: Kd to baseColour's r, g, b; d, or else 1 - Tr,
// to its alpha (hasBaseColour when any of them is given); map_Kd to baseColourTexture, the
// line's last word (the options before it are skipped), as a path relative to the OBJ's
// folder; when no file has that name and it holds backslashes, they are read as slashes. Lines
// end at LF, CR LF or a lone CR; none may be longer than 1 MiB. When a name is defined more
// than once, the first definition counts; names are matched as UTF-8 (Latin1ToUtf8). Every library
// and texture of a used material opened is added to scene->readFiles. A library that does not exist
// is no error, as OBJ readers go on without it: its materials keep their defaults and notes (when
// given) gets a line naming it. False with a one-line error naming the library and the line when a
// statement that is read here is malformed, or naming the model and the reference when a library or
// texture may not be read (see ReadReference); the scene is then unchanged.
bool ReadMaterialLibraries(Scene* scene, std::string* error,
                           std::vector<std::string>* notes = nullptr);

// For an OBJ written as OBJ, which carries its mtllib statements over without reading the
// libraries: adds to scene->readFiles every library that the model names (as
// ReadMaterialLibraries finds them) that is a regular file once its links are followed, so that
// no output may replace one. Nothing is read and nothing is refused.
void RecordMaterialLibraries(Scene* scene);
