// Reading glTF 2.0 models (.gltf text or .glb binary) into a Scene, and the pieces of that
// reading that the glTF writer shares: the document as read once, its accessors and its file
// names.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/scene.h"

namespace tinygltf {
class Model;
}

// A glTF model as read once: its document's JSON tree, which a glTF writer keeps as it is, and
// the model taken from that tree and checked (MakeGltfModel, gltf_model.h), with every buffer's
// bytes and the bytes of its external images' files in Image::image (not decoded; empty for an
// image file that does not exist).
struct GltfSource {
    nlohmann::ordered_json document;
    std::shared_ptr<const tinygltf::Model> model;
};

// Reads the glTF document in data (a GLB when binary) into scene. scene->path names the file in
// errors; its buffers and images are read through ReadReference (source_file.h), from its folder
// ("-": the current one) under its rules, and added to scene->readFiles. The JSON is parsed once
// and checked (ParseGltfJson, CheckGltfJson, gltf_json_check.h); scene->gltf keeps the tree and
// the model taken from it.
// The scene holds every vertex of every primitive that the drawn scene (`scene`, else scene 0)
// draws, node by node depth first in the order of `children`, in world space as glTF draws it
// without animation (skinned meshes in their bind pose, morph targets at their default
// weights), with a SourcePart for each primitive of each node. Normals (turned by the inverse
// transpose, unit length), texture coordinates (v upward, as OBJ has it) and COLOR_0 are per
// vertex. Groups are the meshes' names and objects the nodes' names, one per mesh and node of
// the file ("mesh_3", "node_5" for those without); materials are the file's, one per material
// ("material_2" without a name), with the file name of an external base colour texture.
// scene->source keeps the file's bytes: a copy, unless it holds data already. False with a
// one-line error, the scene unchanged, when the document is malformed, refers to something that
// is missing, has a loop of nodes or draws nothing.
bool ReadGltf(const char* data, size_t size, bool binary, Scene* scene, std::string* error);

// ReadGltf's reading of a document that it has parsed (ParseGltfJson, gltf_json_check.h): the
// reading works on the tree alone. format: kGltf, or kGlb with the GLB's binary chunk (none:
// nullptr). scene->source is left as it is.
bool ReadGltfDocument(nlohmann::ordered_json document, ModelFormat format, const char* binaryChunk,
                      size_t binaryChunkSize, Scene* scene, std::string* error);

// What a glTF model holds that an OBJ cannot (animations, skins, cameras, textures beyond the
// base colour, the texture coordinate sets other than the one the base colour texture reads,
// morph targets, named with the default weights they were applied at, extensions), one short
// phrase each, for a writer of OBJ to name what it leaves out. Empty for a model that is not
// glTF.
std::vector<std::string> GltfFeaturesBeyondObj(const Scene& scene);

// The file name that a relative URI reference stands for: percent escapes decoded.
std::string GltfUriToPath(const std::string& uri);

// True when a URI reference has a scheme ("data:", "http:"), so that it is no file name.
bool GltfUriHasScheme(const std::string& uri);

// The chunks of a GLB: its JSON text, and where its binary chunk is in the file's bytes (none:
// nullptr).
struct GlbChunks {
    std::string json;
    const char* binary = nullptr;
    size_t binarySize = 0;
};

// Finds the chunks of the GLB in data; false with the reason when it is malformed (a second
// chunk must be a BIN chunk of data).
bool SplitGlb(const char* data, size_t size, GlbChunks* chunks, std::string* reason);

// The elements of a checked accessor as bytes, packed (count times the element's size), sparse
// values applied, zeros where it has no buffer view.
std::vector<unsigned char> AccessorBytes(const tinygltf::Model& model, int accessor);

// The value of the component at p of a glTF component type, not normalized.
double ComponentValue(const unsigned char* p, int componentType);
