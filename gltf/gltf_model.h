// A checked glTF document's JSON tree taken into tinygltf's plain data structures, the form that
// the reader and the writers work on. The text is parsed once, into the tree (ParseGltfJson); no
// loader parses it again.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace tinygltf {
class Model;
}

// What a document keeps outside its JSON: the binary chunk of the GLB it came from (none:
// nullptr), and the files that its buffers and images name, by their index (an image whose file
// does not exist has none).
struct GltfOutsideBytes {
    const char* binaryChunk = nullptr;
    size_t binaryChunkSize = 0;
    std::map<size_t, std::string> bufferFiles, imageFiles;
};

// Fills model from document, which passed CheckGltfJson, with what the reader and writers use:
// every buffer with its bytes (its file's, its base64 data: URI's, or the start of the binary
// chunk), buffer views, accessors (sparse too), meshes, nodes, skins, materials (names, base
// colour factor, the indices and texture coordinate sets of their textures), textures, images
// (an external image's file bytes, a data: URI's decoded bytes, in Image::image), scenes and
// the default scene. Cameras and samplers are default elements, there for their count;
// animations are left out. A member of another kind than glTF gives it is taken as absent.
// Empty or the reason, naming the element, when a buffer's data is not what it says.
std::string MakeGltfModel(const nlohmann::ordered_json& document, const GltfOutsideBytes& outside,
                          tinygltf::Model* model);
