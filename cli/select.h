// The vertices a --select request picks in a scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/request.h"
#include "scene/scene.h"

// The vertices of scene that items pick, ascending: all of them, 0-based indices, or the
// vertices used by the elements of an object, group or material (o:, g:, mtl: in an OBJ model;
// node:, mesh:, mtl: in a glTF model, whose nodes are the scene's objects and meshes its
// groups; a node picks what it draws and what all of its descendants draw). A group statement
// naming several groups puts its elements in each; names are compared as UTF-8, a name that is
// not read as Latin-1 (Latin1ToUtf8). False with a one-line error naming the option
// and text: an index beyond the model, a prefix the model's format does not have, or a name the
// model does not have (listing up to ten it has).
bool SelectVertices(const std::vector<SelectItem>& items, const std::string& text,
                    const Scene& scene, std::vector<uint32_t>* selection, std::string* error);

// The faces that items of --on pick, ascending: the faces of the objects, groups and materials
// they name, and the faces all of whose vertices the indices (or all) pick. Lines and points are
// never picked. False with a one-line error naming --on and text, as SelectVertices.
bool SelectFaces(const std::vector<SelectItem>& items, const std::string& text, const Scene& scene,
                 std::vector<uint32_t>* faces, std::string* error);
