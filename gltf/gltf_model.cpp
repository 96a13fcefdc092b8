#include "gltf/gltf_model.h"

#include <cstdint>
#include <cstring>
#include <tiny_gltf.h>

#include "gltf/gltf_json_check.h"

using Json = nlohmann::ordered_json;
using tinygltf::Model;

// ---- Members, read as glTF gives them; any other kind is taken as absent ----

static const Json& Member(const Json& object, const char* key) {
    static const Json none;
    if (!object.is_object()) return none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// An integer member (an index, an enumeration), else fallback.
static int Int(const Json& object, const char* key, int fallback) {
    const Json& value = Member(object, key);
    return value.is_number_integer() ? static_cast<int>(value.get<int64_t>()) : fallback;
}

// A count, offset or length, else 0.
static size_t Size(const Json& object, const char* key) {
    const Json& value = Member(object, key);
    return value.is_number_unsigned() ? value.get<size_t>() : 0;
}

static bool Bool(const Json& object, const char* key) {
    const Json& value = Member(object, key);
    return value.is_boolean() && value.get<bool>();
}

static std::string String(const Json& object, const char* key) {
    const Json& value = Member(object, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// A list of numbers, else empty.
static std::vector<double> Numbers(const Json& object, const char* key) {
    std::vector<double> numbers;
    for (const Json& value : JsonList(object, key)) {
        if (!value.is_number()) return std::vector<double>();
        numbers.push_back(value.get<double>());
    }
    return numbers;
}

// A list of indices, else empty.
static std::vector<int> Indices(const Json& object, const char* key) {
    std::vector<int> indices;
    for (const Json& value : JsonList(object, key)) {
        if (!value.is_number_integer()) return std::vector<int>();
        indices.push_back(static_cast<int>(value.get<int64_t>()));
    }
    return indices;
}

// The members of an object that are indices, by name (attributes, morph targets).
static std::map<std::string, int> IndexMembers(const Json& object) {
    std::map<std::string, int> indices;
    for (auto it = object.begin(); object.is_object() && it != object.end(); ++it)
        if (it.value().is_number_integer())
            indices[it.key()] = static_cast<int>(it.value().get<int64_t>());
    return indices;
}

// ---- Bytes ----

static int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// The bytes of base64 text up to its first character that is no digit ('=' among them); a
// last group of n digits gives n - 1 bytes.
static std::vector<unsigned char> Base64Bytes(const std::string& text, size_t from) {
    std::vector<unsigned char> bytes;
    bytes.reserve((text.size() - from) / 4 * 3);
    uint32_t group = 0;
    int digits = 0;
    for (size_t i = from; i < text.size() && Base64Digit(text[i]) >= 0; ++i) {
        group = group << 6 | static_cast<uint32_t>(Base64Digit(text[i]));
        if (++digits < 4) continue;
        bytes.insert(bytes.end(), {uint8_t(group >> 16), uint8_t(group >> 8), uint8_t(group)});
        group = 0;
        digits = 0;
    }
    group <<= 6 * (4 - digits);
    for (int k = 0; k + 1 < digits; ++k)
        bytes.push_back(uint8_t(group >> (16 - 8 * k)));
    return bytes;
}

// Whether uri is a data: URI of base64 data of a type that buffers and images may hold (the
// types that glTF readers have long taken; an image of another type stays a reference); bytes
// gets its data.
static bool DataUriBytes(const std::string& uri, std::vector<unsigned char>* bytes) {
    static const char* const kPrefixes[] = {"data:application/octet-stream;base64,",
                                            "data:application/gltf-buffer;base64,",
                                            "data:image/png;base64,",
                                            "data:image/jpeg;base64,",
                                            "data:image/bmp;base64,",
                                            "data:image/gif;base64,",
                                            "data:text/plain;base64,"};
    for (const char* prefix : kPrefixes)
        if (uri.compare(0, std::strlen(prefix), prefix) == 0) {
            *bytes = Base64Bytes(uri, std::strlen(prefix));
            return true;
        }
    return false;
}

// ---- Sections ----

// Each buffer's bytes: its file's, its data: URI's, or (no uri, in a GLB) the binary chunk's.
static std::string TakeBuffers(const Json& document, const GltfOutsideBytes& outside,
                               Model* model) {
    const Json& buffers = JsonList(document, "buffers");
    for (size_t i = 0; i < buffers.size(); ++i) {
        tinygltf::Buffer buffer;
        const size_t length = Size(buffers[i], "byteLength");
        const std::string uri = String(buffers[i], "uri");
        const std::string at = "buffer " + std::to_string(i) + ": ";
        const auto file = outside.bufferFiles.find(i);
        if (file != outside.bufferFiles.end()) {
            buffer.data.assign(file->second.begin(), file->second.end());
        } else if (DataUriBytes(uri, &buffer.data)) {
            if (buffer.data.size() != length)
                return at + "its data: URI holds " + std::to_string(buffer.data.size()) +
                       " bytes, not its byteLength " + std::to_string(length);
        } else if (uri.empty() && outside.binaryChunk) {
            if (length > outside.binaryChunkSize)
                return at + "its byteLength " + std::to_string(length) +
                       " is more than the GLB's binary chunk holds (" +
                       std::to_string(outside.binaryChunkSize) + " bytes)";
            const unsigned char* chunk =
                reinterpret_cast<const unsigned char*>(outside.binaryChunk);
            buffer.data.assign(chunk, chunk + length);
        } else {
            return at + "its data: URI is not base64 data of a buffer";
        }
        model->buffers.push_back(std::move(buffer));
    }
    return std::string();
}

static void TakeBufferViews(const Json& document, Model* model) {
    for (const Json& v : JsonList(document, "bufferViews")) {
        tinygltf::BufferView view;
        view.buffer = Int(v, "buffer", -1);
        view.byteOffset = Size(v, "byteOffset");
        view.byteLength = Size(v, "byteLength");
        view.byteStride = Size(v, "byteStride"); // 0: the elements are packed
        model->bufferViews.push_back(view);
    }
}

// TINYGLTF_TYPE_SCALAR ... MAT4 for an accessor's type, -1 for an unknown one.
static int AccessorType(const std::string& name) {
    const struct {
        const char* name;
        int type;
    } types[] = {{"SCALAR", TINYGLTF_TYPE_SCALAR}, {"VEC2", TINYGLTF_TYPE_VEC2},
                 {"VEC3", TINYGLTF_TYPE_VEC3},     {"VEC4", TINYGLTF_TYPE_VEC4},
                 {"MAT2", TINYGLTF_TYPE_MAT2},     {"MAT3", TINYGLTF_TYPE_MAT3},
                 {"MAT4", TINYGLTF_TYPE_MAT4}};
    for (const auto& t : types)
        if (name == t.name) return t.type;
    return -1;
}

static void TakeAccessors(const Json& document, Model* model) {
    for (const Json& a : JsonList(document, "accessors")) {
        tinygltf::Accessor accessor;
        accessor.bufferView = Int(a, "bufferView", -1); // -1: all zeros
        accessor.byteOffset = Size(a, "byteOffset");
        accessor.normalized = Bool(a, "normalized");
        accessor.componentType = Int(a, "componentType", -1);
        accessor.count = Size(a, "count");
        accessor.type = AccessorType(String(a, "type"));
        const Json& sparse = Member(a, "sparse");
        if (sparse.is_object()) {
            const Json &indices = Member(sparse, "indices"), &values = Member(sparse, "values");
            accessor.sparse.isSparse = true;
            accessor.sparse.count = Int(sparse, "count", 0);
            accessor.sparse.indices.bufferView = Int(indices, "bufferView", -1);
            accessor.sparse.indices.byteOffset = Int(indices, "byteOffset", 0);
            accessor.sparse.indices.componentType = Int(indices, "componentType", -1);
            accessor.sparse.values.bufferView = Int(values, "bufferView", -1);
            accessor.sparse.values.byteOffset = Int(values, "byteOffset", 0);
        }
        model->accessors.push_back(accessor);
    }
}

static void TakeMeshes(const Json& document, Model* model) {
    for (const Json& m : JsonList(document, "meshes")) {
        tinygltf::Mesh mesh;
        mesh.name = String(m, "name");
        mesh.weights = Numbers(m, "weights");
        for (const Json& p : JsonList(m, "primitives")) {
            tinygltf::Primitive primitive;
            primitive.attributes = IndexMembers(Member(p, "attributes"));
            primitive.material = Int(p, "material", -1);
            primitive.indices = Int(p, "indices", -1);
            primitive.mode = Int(p, "mode", TINYGLTF_MODE_TRIANGLES);
            for (const Json& target : JsonList(p, "targets"))
                primitive.targets.push_back(IndexMembers(target));
            mesh.primitives.push_back(std::move(primitive));
        }
        model->meshes.push_back(std::move(mesh));
    }
}

static void TakeNodes(const Json& document, Model* model) {
    for (const Json& n : JsonList(document, "nodes")) {
        tinygltf::Node node;
        node.name = String(n, "name");
        node.camera = Int(n, "camera", -1);
        node.skin = Int(n, "skin", -1);
        node.mesh = Int(n, "mesh", -1);
        node.children = Indices(n, "children");
        node.matrix = Numbers(n, "matrix");
        if (node.matrix.empty()) { // a matrix, or translation, rotation and scale
            node.translation = Numbers(n, "translation");
            node.rotation = Numbers(n, "rotation");
            node.scale = Numbers(n, "scale");
        }
        node.weights = Numbers(n, "weights");
        model->nodes.push_back(std::move(node));
    }
}

static void TakeSkins(const Json& document, Model* model) {
    for (const Json& s : JsonList(document, "skins")) {
        tinygltf::Skin skin;
        skin.joints = Indices(s, "joints");
        skin.skeleton = Int(s, "skeleton", -1);
        skin.inverseBindMatrices = Int(s, "inverseBindMatrices", -1); // -1: identities
        model->skins.push_back(std::move(skin));
    }
}

// A texture reference's index (-1 without one) and texture coordinate set.
template <class Info> static void TakeTextureInfo(const Json& info, Info* taken) {
    taken->index = Int(info, "index", -1);
    taken->texCoord = Int(info, "texCoord", 0);
}

static void TakeMaterials(const Json& document, Model* model) {
    for (const Json& m : JsonList(document, "materials")) {
        tinygltf::Material material;
        material.name = String(m, "name");
        const Json& pbr = Member(m, "pbrMetallicRoughness");
        tinygltf::PbrMetallicRoughness& taken = material.pbrMetallicRoughness;
        const std::vector<double> factor = Numbers(pbr, "baseColorFactor");
        if (!factor.empty()) {
            taken.baseColorFactor = factor;
            material.values["baseColorFactor"].number_array = factor; // given, not the default
        }
        TakeTextureInfo(Member(pbr, "baseColorTexture"), &taken.baseColorTexture);
        TakeTextureInfo(Member(pbr, "metallicRoughnessTexture"), &taken.metallicRoughnessTexture);
        TakeTextureInfo(Member(m, "normalTexture"), &material.normalTexture);
        TakeTextureInfo(Member(m, "occlusionTexture"), &material.occlusionTexture);
        TakeTextureInfo(Member(m, "emissiveTexture"), &material.emissiveTexture);
        model->materials.push_back(std::move(material));
    }
}

static void TakeTextures(const Json& document, Model* model) {
    for (const Json& t : JsonList(document, "textures")) {
        tinygltf::Texture texture;
        texture.source = Int(t, "source", -1);
        texture.sampler = Int(t, "sampler", -1);
        model->textures.push_back(texture);
    }
}

// Each image: in a buffer view, or its data: URI's bytes, or its file's bytes (when the file
// exists) with its uri. A data: URI of another type is kept as a reference, as a file is.
static std::string TakeImages(const Json& document, const GltfOutsideBytes& outside, Model* model) {
    const Json& images = JsonList(document, "images");
    for (size_t i = 0; i < images.size(); ++i) {
        tinygltf::Image image;
        image.name = String(images[i], "name");
        image.bufferView = Int(images[i], "bufferView", -1);
        const std::string uri = String(images[i], "uri");
        const bool inBuffer = image.bufferView >= 0;
        const bool inUri = !inBuffer && DataUriBytes(uri, &image.image);
        if (inUri && image.image.empty())
            return "image " + std::to_string(i) + ": its data: URI holds no data";
        const auto file = outside.imageFiles.find(i);
        if (!inBuffer && !inUri) image.uri = uri;
        if (!inBuffer && !inUri && file != outside.imageFiles.end())
            image.image.assign(file->second.begin(), file->second.end());
        model->images.push_back(std::move(image));
    }
    return std::string();
}

static void TakeScenes(const Json& document, Model* model) {
    for (const Json& s : JsonList(document, "scenes")) {
        tinygltf::Scene scene;
        scene.nodes = Indices(s, "nodes");
        model->scenes.push_back(std::move(scene));
    }
    model->defaultScene = Int(document, "scene", -1); // -1: scene 0
}

std::string MakeGltfModel(const Json& document, const GltfOutsideBytes& outside, Model* model) {
    *model = Model();
    std::string reason = TakeBuffers(document, outside, model);
    if (reason.empty()) reason = TakeImages(document, outside, model);
    if (!reason.empty()) return reason;
    TakeBufferViews(document, model);
    TakeAccessors(document, model);
    TakeMeshes(document, model);
    TakeNodes(document, model);
    TakeSkins(document, model);
    TakeMaterials(document, model);
    TakeTextures(document, model);
    TakeScenes(document, model);
    model->cameras.resize(JsonList(document, "cameras").size());
    model->samplers.resize(JsonList(document, "samplers").size());
    return std::string();
}
