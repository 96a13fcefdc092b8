// Reading the material libraries (.mtl) that an OBJ model names, for the materials that its
// faces use.
#pragma once

#include <string>
#include <vector>

#include "cli/scene.h"

// For each library in scene->materialLibraries (relative to the folder of scene->path, "-": the
// current folder), reads the materials and fills the scene's materials of the same names: Kd to
// baseColour's r, g, b; d, or else 1 - Tr, to its alpha (hasBaseColour when any of them is
// given); map_Kd to baseColourTexture, the line's last word (the options before it are
// skipped), as a path relative to the OBJ's folder. When a name is defined more than once, the
// first definition counts; names are matched as UTF-8 (Latin1ToUtf8). A library that cannot be read
// is no error, as OBJ readers go on without it: its materials keep their defaults and notes (when
// given) gets a line naming it. False with a one-line error naming the library and the line when a
// statement that is read here is malformed; the scene is then unchanged.
bool ReadMaterialLibraries(Scene* scene, std::string* error,
                           std::vector<std::string>* notes = nullptr);
