#include "gltf/gltf_read.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <tiny_gltf.h>

#include "gltf/gltf_json_check.h"
#include "gltf/gltf_model.h"
#include "scene/copies.h"
#include "scene/source_file.h"
#include "scene/text.h"

using tinygltf::Accessor;
using tinygltf::Model;

// Readings of positions go into blocks of at most this many doubles (see Scene).
static const size_t kPositionBlock = 3 * 65536;

// A 4 x 4 matrix of doubles, column-major as glTF writes them.
struct Matrix {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string GltfUriToPath(const std::string& uri) {
    std::string path;
    for (size_t i = 0; i < uri.size(); ++i) {
        const int high = i + 2 < uri.size() ? HexDigit(uri[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(uri[i + 2]) : -1;
        if (uri[i] == '%' && low >= 0) {
            path += static_cast<char>(high * 16 + low);
            i += 2;
        } else
            path += uri[i];
    }
    return path;
}

bool GltfUriHasScheme(const std::string& uri) {
    const size_t colon = uri.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(uri[0])) return false;
    for (size_t i = 1; i < colon; ++i)
        if (!std::isalnum(uri[i]) && uri[i] != '+' && uri[i] != '-' && uri[i] != '.') return false;
    return true;
}

static uint32_t LittleEndian32(const char* p) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

bool SplitGlb(const char* data, size_t size, GlbChunks* chunks, std::string* reason) {
    const uint32_t kJson = 0x4E4F534A, kBin = 0x004E4942;
    if (size < 12 || std::memcmp(data, "glTF", 4) != 0) {
        *reason = size < 4 || std::memcmp(data, "glTF", 4) != 0
                      ? "not a GLB file (it does not start with 'glTF')"
                      : "truncated: shorter than the 12-byte GLB header";
        return false;
    }
    const uint32_t version = LittleEndian32(data + 4), length = LittleEndian32(data + 8);
    if (version != 2) {
        *reason = "GLB version " + std::to_string(version) + ", not 2";
        return false;
    }
    if (length != size) {
        *reason = (length > size ? "truncated: the GLB header says " : "the GLB header says ") +
                  std::to_string(length) + " bytes, the file has " + std::to_string(size);
        return false;
    }
    *chunks = GlbChunks();
    for (size_t at = 12, chunk = 0; at < size; ++chunk) {
        const uint32_t chunkLength = size - at >= 8 ? LittleEndian32(data + at) : 0;
        if (size - at < 8 || chunkLength > size - at - 8) {
            *reason = "truncated: chunk " + std::to_string(chunk) + " runs past the end";
            return false;
        }
        const uint32_t type = LittleEndian32(data + at + 4);
        if (chunk == 0 && type != kJson) {
            *reason = "the first GLB chunk is not JSON";
            return false;
        }
        if (chunk == 1 && (type != kBin || chunkLength == 0)) {
            *reason =
                type != kBin ? "the second GLB chunk is not BIN" : "the GLB's BIN chunk is empty";
            return false;
        }
        if (chunkLength % 4 != 0) {
            *reason = "GLB chunk " + std::to_string(chunk) + " is not padded to 4 bytes";
            return false;
        }
        if (chunk == 0) chunks->json.assign(data + at + 8, chunkLength);
        if (chunk == 1) {
            chunks->binary = data + at + 8;
            chunks->binarySize = chunkLength;
        }
        at += 8 + chunkLength;
    }
    return true;
}

using Json = nlohmann::ordered_json;

// The size of an element of an accessor; matrix columns of 1- or 2-byte components are padded
// to 4 bytes. 0 for an unknown component type or type.
static size_t ElementSize(int componentType, int type) {
    const int component = tinygltf::GetComponentSizeInBytes(componentType);
    const int count = tinygltf::GetNumComponentsInType(type);
    if (component <= 0 || count <= 0) return 0;
    if (type == TINYGLTF_TYPE_MAT2 || type == TINYGLTF_TYPE_MAT3) {
        const int rows = type == TINYGLTF_TYPE_MAT2 ? 2 : 3;
        return static_cast<size_t>(rows * ((rows * component + 3) / 4 * 4));
    }
    return static_cast<size_t>(component * count);
}

// Whether count elements of elementSize bytes, stride bytes apart from offset, lie within buffer
// view index. Empty or the reason.
static std::string CheckRange(const Model& model, int view, uint64_t offset, uint64_t stride,
                              uint64_t count, uint64_t elementSize) {
    if (view < 0 || static_cast<size_t>(view) >= model.bufferViews.size())
        return "buffer view " + std::to_string(view) + " does not exist";
    const uint64_t length = model.bufferViews[view].byteLength;
    if (count > 0 &&
        (offset > length || count > length || offset + (count - 1) * stride + elementSize > length))
        return "its elements run past the end of buffer view " + std::to_string(view);
    return std::string();
}

static std::string CheckSparse(const Model& model, const Accessor& accessor, size_t elementSize) {
    const auto& sparse = accessor.sparse;
    const int indexType = sparse.indices.componentType;
    if (sparse.count < 1 || static_cast<size_t>(sparse.count) > accessor.count)
        return "its sparse count is out of range";
    if (indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        indexType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
        return "its sparse indices are not unsigned integers";
    const size_t indexSize = tinygltf::GetComponentSizeInBytes(indexType);
    if (sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0)
        return "a sparse byteOffset is negative";
    std::string reason = CheckRange(model, sparse.indices.bufferView, sparse.indices.byteOffset,
                                    indexSize, sparse.count, indexSize);
    if (reason.empty())
        reason = CheckRange(model, sparse.values.bufferView, sparse.values.byteOffset, elementSize,
                            sparse.count, elementSize);
    if (!reason.empty()) return reason;
    const tinygltf::BufferView& view = model.bufferViews[sparse.indices.bufferView];
    const unsigned char* indices =
        model.buffers[view.buffer].data.data() + view.byteOffset + sparse.indices.byteOffset;
    for (int k = 0; k < sparse.count; ++k)
        if (ComponentValue(indices + k * indexSize, indexType) >= accessor.count)
            return "a sparse index is out of range";
    return std::string();
}

static std::string CheckAccessor(const Model& model, const Accessor& accessor) {
    const size_t elementSize = ElementSize(accessor.componentType, accessor.type);
    if (elementSize == 0) return "unknown componentType or type";
    if (accessor.bufferView >= 0) {
        const size_t view = static_cast<size_t>(accessor.bufferView);
        const uint64_t stride =
            view < model.bufferViews.size() && model.bufferViews[view].byteStride != 0
                ? model.bufferViews[view].byteStride
                : elementSize;
        if (stride < elementSize) return "its buffer view's byteStride is below its element size";
        const std::string reason = CheckRange(model, accessor.bufferView, accessor.byteOffset,
                                              stride, accessor.count, elementSize);
        if (!reason.empty()) return reason;
    }
    return accessor.sparse.isSparse ? CheckSparse(model, accessor, elementSize) : std::string();
}

static std::string CheckBuffers(const Model& model) {
    for (size_t i = 0; i < model.bufferViews.size(); ++i) {
        const tinygltf::BufferView& view = model.bufferViews[i];
        const std::string at = "buffer view " + std::to_string(i) + ": ";
        if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size())
            return at + "buffer " + std::to_string(view.buffer) + " does not exist";
        const uint64_t size = model.buffers[view.buffer].data.size();
        if (view.byteOffset > size || view.byteLength > size - view.byteOffset)
            return at + "runs past the end of buffer " + std::to_string(view.buffer);
    }
    for (size_t i = 0; i < model.accessors.size(); ++i) {
        const std::string reason = CheckAccessor(model, model.accessors[i]);
        if (!reason.empty()) return "accessor " + std::to_string(i) + ": " + reason;
    }
    return std::string();
}

// Whether index refers to an element of a list of count: -1 (none) passes when optional.
static bool Refers(int index, size_t count, bool optional = true) {
    return (optional && index == -1) || (index >= 0 && static_cast<size_t>(index) < count);
}

// Nodes: references in range, at most one parent each, no loop. Empty or the reason.
static std::string CheckNodes(const Model& model) {
    const size_t count = model.nodes.size();
    std::vector<int> parent(count, -1);
    for (size_t i = 0; i < count; ++i) {
        const tinygltf::Node& node = model.nodes[i];
        const std::string at = "node " + std::to_string(i) + ": ";
        if (!Refers(node.mesh, model.meshes.size())) return at + "its mesh does not exist";
        if (!Refers(node.skin, model.skins.size())) return at + "its skin does not exist";
        if (!Refers(node.camera, model.cameras.size())) return at + "its camera does not exist";
        for (int child : node.children) {
            if (!Refers(child, count, false))
                return at + "child " + std::to_string(child) + " does not exist";
            if (parent[child] != -1)
                return "node " + std::to_string(child) + " is the child of two nodes";
            parent[child] = static_cast<int>(i);
        }
    }
    // With one parent each, a node is in a loop exactly when its line of parents never ends.
    std::vector<bool> reachesRoot(count, false);
    std::vector<int> line;
    for (size_t i = 0; i < count; ++i) {
        line.clear();
        for (int at = static_cast<int>(i); at != -1 && !reachesRoot[at]; at = parent[at]) {
            if (line.size() > count)
                return "node " + std::to_string(i) + " is in a loop of children";
            line.push_back(at);
        }
        for (int at : line)
            reachesRoot[at] = true;
    }
    for (size_t s = 0; s < model.scenes.size(); ++s) {
        const std::vector<int>& roots = model.scenes[s].nodes;
        for (size_t r = 0; r < roots.size(); ++r) {
            const int root = roots[r];
            const std::string at = "scene " + std::to_string(s) + ": node " + std::to_string(root);
            if (!Refers(root, count, false)) return at + " does not exist";
            if (parent[root] != -1) return at + " is not a root node";
            if (std::find(roots.begin(), roots.begin() + r, root) != roots.begin() + r)
                return at + " is listed twice";
        }
    }
    return std::string();
}

static std::string CheckPrimitive(const Model& model, const tinygltf::Primitive& primitive) {
    const size_t accessors = model.accessors.size();
    if (primitive.attributes.count("POSITION") == 0) return "it has no POSITION";
    for (const auto& attribute : primitive.attributes)
        if (!Refers(attribute.second, accessors, false))
            return "the accessor of " + Quoted(attribute.first) + " does not exist";
    for (const auto& target : primitive.targets)
        for (const auto& attribute : target)
            if (!Refers(attribute.second, accessors, false))
                return "the accessor of a morph target does not exist";
    if (!Refers(primitive.indices, accessors)) return "its indices accessor does not exist";
    if (primitive.indices >= 0 && model.accessors[primitive.indices].bufferView < 0)
        return "its indices accessor has no buffer view";
    if (!Refers(primitive.material, model.materials.size())) return "its material does not exist";
    if (primitive.mode < -1 || primitive.mode > TINYGLTF_MODE_TRIANGLE_FAN)
        return "unknown mode " + std::to_string(primitive.mode);
    return std::string();
}

// Skins, materials, textures and images: references in range. Empty or the reason.
static std::string CheckSkinsAndTextures(const Model& model) {
    for (size_t s = 0; s < model.skins.size(); ++s) {
        const tinygltf::Skin& skin = model.skins[s];
        bool exist = Refers(skin.skeleton, model.nodes.size()) &&
                     Refers(skin.inverseBindMatrices, model.accessors.size());
        for (int joint : skin.joints)
            exist = exist && Refers(joint, model.nodes.size(), false);
        if (!exist)
            return "skin " + std::to_string(s) +
                   ": a joint, its skeleton or its matrices do not exist";
    }
    for (size_t i = 0; i < model.materials.size(); ++i) {
        const tinygltf::Material& material = model.materials[i];
        const int textures[] = {material.pbrMetallicRoughness.baseColorTexture.index,
                                material.pbrMetallicRoughness.metallicRoughnessTexture.index,
                                material.normalTexture.index, material.occlusionTexture.index,
                                material.emissiveTexture.index};
        for (int texture : textures)
            if (!Refers(texture, model.textures.size()))
                return "material " + std::to_string(i) + ": its texture does not exist";
    }
    for (size_t i = 0; i < model.textures.size(); ++i)
        if (!Refers(model.textures[i].source, model.images.size()) ||
            !Refers(model.textures[i].sampler, model.samplers.size()))
            return "texture " + std::to_string(i) + ": its image or sampler does not exist";
    for (size_t i = 0; i < model.images.size(); ++i)
        if (!Refers(model.images[i].bufferView, model.bufferViews.size()))
            return "image " + std::to_string(i) + ": its buffer view does not exist";
    return std::string();
}

// References between the other parts of the document. Empty or the reason.
static std::string CheckReferences(const Model& model) {
    for (size_t m = 0; m < model.meshes.size(); ++m)
        for (size_t p = 0; p < model.meshes[m].primitives.size(); ++p) {
            const std::string reason = CheckPrimitive(model, model.meshes[m].primitives[p]);
            if (!reason.empty())
                return "mesh " + std::to_string(m) + " primitive " + std::to_string(p) + ": " +
                       reason;
        }
    if (!Refers(model.defaultScene, model.scenes.size()))
        return "its scene " + std::to_string(model.defaultScene) + " does not exist";
    return CheckSkinsAndTextures(model);
}

// Reads every buffer and image that the document keeps in a file of its own into outside, by
// its index, and opened: a buffer's file must hold exactly its byteLength; an image that does
// not exist is left out, as OBJ readers go on without a texture, and the writers keep its
// reference. Empty or the reason.
static std::string ReadReferencedFiles(const Json& document, const Scene& scene,
                                       GltfOutsideBytes* outside, std::vector<ReadFile>* opened) {
    const Json none = Json::array();
    const Json& buffers = document.contains("buffers") ? document["buffers"] : none;
    const Json& images = document.contains("images") ? document["images"] : none;
    for (size_t i = 0; i < buffers.size() + images.size(); ++i) {
        const bool isBuffer = i < buffers.size();
        const size_t index = isBuffer ? i : i - buffers.size();
        const Json& element = isBuffer ? buffers[i] : images[index];
        const std::string at = (isBuffer ? "buffer " : "image ") + std::to_string(index);
        const Json uriValue = element.value("uri", Json());
        if (uriValue.is_null() && isBuffer && !(i == 0 && outside->binaryChunk))
            return at + " has no data (no uri and no GLB binary chunk)";
        if (uriValue.is_null()) continue;
        const std::string uri = uriValue.is_string() ? uriValue.get<std::string>() : "";
        if (uri.compare(0, 5, "data:") == 0 || (!isBuffer && GltfUriHasScheme(uri))) continue;
        if (GltfUriHasScheme(uri) || uri.empty())
            return at + ": '" + Quoted(uri) + "' is not a file name";
        const uint64_t length = isBuffer ? element.value("byteLength", uint64_t(0)) : 0;
        if (isBuffer && length > kMaxBufferBytes)
            return at + ": more than " + std::to_string(kMaxBufferBytes >> 20) +
                   " MiB, the most this tool reads";
        std::string bytes, reason;
        ReadFile file;
        const ReferenceRead read =
            ReadReference(scene, GltfUriToPath(uri), isBuffer ? length : kMaxImageBytes, isBuffer,
                          &bytes, &file, &reason);
        if (read == ReferenceRead::kMissing && !isBuffer) continue;
        if (read != ReferenceRead::kRead) return at + " '" + Quoted(uri) + "' " + reason;
        (isBuffer ? outside->bufferFiles : outside->imageFiles)[index] = std::move(bytes);
        opened->push_back(file);
    }
    return std::string();
}

// Checks the document (CheckGltfJson), reads the files it refers to and takes it into model
// (MakeGltfModel), which then passes the checks of its buffers, nodes and references. Empty or
// the reason.
static std::string LoadGltfModel(const Json& document, GltfOutsideBytes* outside,
                                 const Scene& scene, tinygltf::Model* model,
                                 std::vector<ReadFile>* opened) {
    std::string reason;
    try {
        reason = CheckGltfJson(document);
        if (reason.empty()) reason = ReadReferencedFiles(document, scene, outside, opened);
        if (reason.empty()) reason = MakeGltfModel(document, *outside, model);
    } catch (const Json::exception&) { // a member of a type that no check expected
        reason = "not a glTF model this tool can read";
    }
    if (reason.empty()) reason = CheckBuffers(*model);
    if (reason.empty()) reason = CheckNodes(*model);
    if (reason.empty()) reason = CheckReferences(*model);
    return reason;
}

// The value of type T stored at p.
template <class T> static double Load(const unsigned char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return static_cast<double>(value);
}

double ComponentValue(const unsigned char* p, int componentType) {
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
        return Load<int8_t>(p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return Load<uint8_t>(p);
    case TINYGLTF_COMPONENT_TYPE_SHORT:
        return Load<int16_t>(p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return Load<uint16_t>(p);
    case TINYGLTF_COMPONENT_TYPE_INT:
        return Load<int32_t>(p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        return Load<uint32_t>(p);
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return Load<float>(p);
    case TINYGLTF_COMPONENT_TYPE_DOUBLE:
        return Load<double>(p);
    }
    return 0;
}

std::vector<unsigned char> AccessorBytes(const Model& model, int index) {
    const Accessor& accessor = model.accessors[index];
    const size_t elementSize = ElementSize(accessor.componentType, accessor.type);
    std::vector<unsigned char> bytes(accessor.count * elementSize);
    if (accessor.bufferView >= 0) {
        const tinygltf::BufferView& view = model.bufferViews[accessor.bufferView];
        const unsigned char* from =
            model.buffers[view.buffer].data.data() + view.byteOffset + accessor.byteOffset;
        const size_t stride = view.byteStride != 0 ? view.byteStride : elementSize;
        for (size_t i = 0; i < accessor.count; ++i)
            std::memcpy(&bytes[i * elementSize], from + i * stride, elementSize);
    }
    if (!accessor.sparse.isSparse) return bytes;
    const auto& sparse = accessor.sparse;
    const tinygltf::BufferView& indexView = model.bufferViews[sparse.indices.bufferView];
    const tinygltf::BufferView& valueView = model.bufferViews[sparse.values.bufferView];
    const unsigned char* indices = model.buffers[indexView.buffer].data.data() +
                                   indexView.byteOffset + sparse.indices.byteOffset;
    const unsigned char* values = model.buffers[valueView.buffer].data.data() +
                                  valueView.byteOffset + sparse.values.byteOffset;
    const size_t indexSize = tinygltf::GetComponentSizeInBytes(sparse.indices.componentType);
    for (int k = 0; k < sparse.count; ++k) {
        const size_t i = static_cast<size_t>(
            ComponentValue(indices + k * indexSize, sparse.indices.componentType));
        std::memcpy(&bytes[i * elementSize], values + k * elementSize, elementSize);
    }
    return bytes;
}

// The accessor's components as doubles; normalized integers mapped to [0, 1] or [-1, 1].
static std::vector<double> AccessorValues(const Model& model, int index) {
    const Accessor& accessor = model.accessors[index];
    const std::vector<unsigned char> bytes = AccessorBytes(model, index);
    const size_t size = tinygltf::GetComponentSizeInBytes(accessor.componentType);
    const double scales[] = {127, 255, 32767, 65535};
    const int kind = accessor.componentType - TINYGLTF_COMPONENT_TYPE_BYTE;
    const bool normalized = accessor.normalized && kind >= 0 && kind < 4;
    std::vector<double> values(bytes.size() / size);
    for (size_t i = 0; i < values.size(); ++i) {
        const double value = ComponentValue(&bytes[i * size], accessor.componentType);
        values[i] = normalized ? std::max(value / scales[kind], -1.0) : value;
    }
    return values;
}

// m's accessor holds count elements of one of types, with one of componentTypes (any if empty).
static bool HasShape(const Model& model, int index, size_t count, std::vector<int> types,
                     std::vector<int> componentTypes) {
    const Accessor& a = model.accessors[index];
    return a.count == count && std::count(types.begin(), types.end(), a.type) &&
           (componentTypes.empty() ||
            std::count(componentTypes.begin(), componentTypes.end(), a.componentType));
}

static Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix product;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            product.m[column * 4 + row] = sum;
        }
    return product;
}

// A node's own transform: its matrix, or translation times rotation times scale.
static Matrix LocalMatrix(const tinygltf::Node& node) {
    Matrix local;
    if (node.matrix.size() == 16) {
        std::copy(node.matrix.begin(), node.matrix.end(), local.m);
        return local;
    }
    if (node.rotation.size() == 4) {
        double rotation[3][3];
        QuaternionRotation(node.rotation.data(), rotation);
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                local.m[column * 4 + row] = rotation[row][column];
    }
    for (size_t column = 0; column < 3 && node.scale.size() == 3; ++column)
        for (int row = 0; row < 3; ++row)
            local.m[column * 4 + row] *= node.scale[column];
    for (size_t row = 0; row < 3 && node.translation.size() == 3; ++row)
        local.m[12 + row] = node.translation[row];
    return local;
}

// Every node's world transform, parents' transforms applied (the nodes form checked trees).
static std::vector<Matrix> WorldMatrices(const Model& model) {
    std::vector<Matrix> world(model.nodes.size());
    std::vector<bool> isChild(model.nodes.size(), false);
    for (const tinygltf::Node& node : model.nodes)
        for (int child : node.children)
            isChild[child] = true;
    std::vector<int> stack;
    for (size_t i = 0; i < model.nodes.size(); ++i)
        if (!isChild[i]) {
            world[i] = LocalMatrix(model.nodes[i]);
            stack.push_back(static_cast<int>(i));
        }
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        for (int child : model.nodes[at].children) {
            world[child] = Multiply(world[at], LocalMatrix(model.nodes[child]));
            stack.push_back(child);
        }
    }
    return world;
}

static double Determinant3(const Matrix& a) {
    const double* m = a.m;
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

// A 3 x 3 matrix of doubles, column-major.
struct Matrix3 {
    double m[9];
};

// The matrix that turns normals as a turns points: the inverse transpose of a's 3 x 3 part, up
// to a positive factor (its cofactors, with the sign of the determinant).
static Matrix3 NormalMatrix(const Matrix& a) {
    const double* m = a.m;
    const double sign = Determinant3(a) < 0 ? -1 : 1;
    const int next[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    Matrix3 n;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = next[r][0], r2 = next[r][1], c1 = next[c][0], c2 = next[c][1];
            n.m[c * 3 + r] =
                sign * (m[c1 * 4 + r1] * m[c2 * 4 + r2] - m[c2 * 4 + r1] * m[c1 * 4 + r2]);
        }
    return n;
}

// One drawn primitive's vertex data, morphed, skinned and transformed into world space.
struct PrimitiveVertices {
    size_t count = 0;
    std::vector<double> positions, normals, texcoords, colours; // colours r, g, b, a
    bool mirrored = false;
};

// Adds the default-weighted morph targets' displacements of semantic to values.
static void ApplyMorphTargets(const Model& model, const tinygltf::Primitive& primitive,
                              const std::vector<double>& weights, const char* semantic,
                              std::vector<double>* values) {
    for (size_t t = 0; t < primitive.targets.size() && t < weights.size(); ++t) {
        const auto found = primitive.targets[t].find(semantic);
        if (weights[t] == 0 || found == primitive.targets[t].end()) continue;
        const std::vector<double> displacement = AccessorValues(model, found->second);
        for (size_t i = 0; i < values->size(); ++i)
            (*values)[i] += weights[t] * displacement[i];
    }
}

// The skinning matrix of each vertex: the joints' world transforms times their inverse bind
// matrices, blended by the vertex's weights. Empty or the reason.
static std::string SkinMatrices(const Model& model, const tinygltf::Primitive& primitive,
                                const tinygltf::Skin& skin, const std::vector<Matrix>& world,
                                size_t count, std::vector<Matrix>* skinning) {
    std::vector<Matrix> joints(skin.joints.size());
    std::vector<double> inverse;
    if (skin.inverseBindMatrices >= 0) {
        const Accessor& matrices = model.accessors[skin.inverseBindMatrices];
        if (matrices.type != TINYGLTF_TYPE_MAT4 ||
            matrices.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT ||
            matrices.count < joints.size())
            return "its skin's inverse bind matrices are not one float MAT4 per joint";
        inverse = AccessorValues(model, skin.inverseBindMatrices);
    }
    for (size_t j = 0; j < joints.size(); ++j) {
        Matrix bind;
        if (!inverse.empty()) std::copy(&inverse[j * 16], &inverse[j * 16] + 16, bind.m);
        joints[j] = Multiply(world[skin.joints[j]], bind);
    }
    skinning->assign(count, Matrix());
    for (Matrix& m : *skinning)
        std::fill(m.m, m.m + 16, 0.0);
    for (int set = 0;; ++set) {
        const auto jointsAt = primitive.attributes.find("JOINTS_" + std::to_string(set));
        const auto weightsAt = primitive.attributes.find("WEIGHTS_" + std::to_string(set));
        if (jointsAt == primitive.attributes.end() || weightsAt == primitive.attributes.end())
            return set > 0 ? std::string() : "it has a skin but no JOINTS_0 and WEIGHTS_0";
        if (!HasShape(
                model, jointsAt->second, count, {TINYGLTF_TYPE_VEC4},
                {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT}) ||
            !HasShape(model, weightsAt->second, count, {TINYGLTF_TYPE_VEC4}, {}))
            return "its JOINTS_" + std::to_string(set) + " or WEIGHTS_" + std::to_string(set) +
                   " accessor has the wrong type or count";
        const std::vector<double> indices = AccessorValues(model, jointsAt->second);
        const std::vector<double> weights = AccessorValues(model, weightsAt->second);
        for (size_t k = 0; k < 4 * count; ++k) {
            if (weights[k] == 0) continue;
            if (indices[k] >= joints.size()) return "a joint index is out of range";
            for (int e = 0; e < 16; ++e)
                (*skinning)[k / 4].m[e] +=
                    weights[k] * joints[static_cast<size_t>(indices[k])].m[e];
        }
    }
}

// Transforms positions (x, y, z each) by their matrices (one for all, or one per vertex) and
// normals by the matching normal matrices, normalised.
static void Transform(const std::vector<Matrix>& matrices, PrimitiveVertices* v) {
    if (v->count == 0) return;
    const bool one = matrices.size() == 1;
    Matrix3 normalMatrix = NormalMatrix(matrices[0]);
    for (size_t i = 0; i < v->count; ++i) {
        const Matrix& m = matrices[one ? 0 : i];
        double* p = &v->positions[3 * i];
        const double x = p[0], y = p[1], z = p[2];
        for (int r = 0; r < 3; ++r)
            p[r] = m.m[r] * x + m.m[4 + r] * y + m.m[8 + r] * z + m.m[12 + r];
        if (v->normals.empty()) continue;
        if (!one) normalMatrix = NormalMatrix(m);
        const double* t = normalMatrix.m;
        double* n = &v->normals[3 * i];
        double turned[3], length = 0;
        for (int r = 0; r < 3; ++r) {
            turned[r] = t[r] * n[0] + t[3 + r] * n[1] + t[6 + r] * n[2];
            length += turned[r] * turned[r];
        }
        length = std::sqrt(length);
        for (int r = 0; r < 3; ++r)
            n[r] = length > 0 ? turned[r] / length : 0;
    }
    v->mirrored = Determinant3(matrices[0]) < 0;
}

// The accessor of a primitive's attribute, or -1.
static int AttributeOf(const tinygltf::Primitive& primitive, const char* name) {
    const auto found = primitive.attributes.find(name);
    return found == primitive.attributes.end() ? -1 : found->second;
}

// The attributes that the reading uses have their types, and all attributes count vertices.
static std::string CheckAttributes(const Model& model, const tinygltf::Primitive& primitive,
                                   size_t count) {
    for (const auto& attribute : primitive.attributes)
        if (model.accessors[attribute.second].count != count)
            return Quoted(attribute.first) + " has another count than POSITION";
    const int normal = AttributeOf(primitive, "NORMAL");
    const int texcoord = AttributeOf(primitive, "TEXCOORD_0");
    const int colour = AttributeOf(primitive, "COLOR_0");
    if (model.accessors[primitive.attributes.at("POSITION")].type != TINYGLTF_TYPE_VEC3 ||
        (normal >= 0 && model.accessors[normal].type != TINYGLTF_TYPE_VEC3) ||
        (texcoord >= 0 && model.accessors[texcoord].type != TINYGLTF_TYPE_VEC2) ||
        (colour >= 0 &&
         !HasShape(model, colour, count, {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4}, {})))
        return "POSITION, NORMAL, TEXCOORD_0 or COLOR_0 has the wrong type";
    for (const auto& target : primitive.targets)
        for (const auto& attribute : target)
            if (!HasShape(model, attribute.second, count, {TINYGLTF_TYPE_VEC3}, {}))
                return "a morph target has the wrong type or count";
    return std::string();
}

// The texture coordinates that the primitive's base colour texture reads (TEXCOORD_n of its
// binding), when the primitive has them as VEC2; else TEXCOORD_0.
static std::string BaseColourTexcoords(const Model& model, const tinygltf::Primitive& primitive) {
    if (primitive.material < 0) return "TEXCOORD_0";
    const tinygltf::TextureInfo& texture =
        model.materials[primitive.material].pbrMetallicRoughness.baseColorTexture;
    const std::string name = "TEXCOORD_" + std::to_string(texture.texCoord);
    const int set = texture.index >= 0 ? AttributeOf(primitive, name.c_str()) : -1;
    return set >= 0 && model.accessors[set].type == TINYGLTF_TYPE_VEC2 ? name : "TEXCOORD_0";
}

// Reads a drawn primitive's vertices in world space. Empty or the reason.
static std::string ReadVertices(const Model& model, const tinygltf::Node& node,
                                const tinygltf::Primitive& primitive,
                                const std::vector<Matrix>& world, int nodeIndex,
                                PrimitiveVertices* v) {
    const int position = primitive.attributes.at("POSITION");
    v->count = model.accessors[position].count;
    const int normal = AttributeOf(primitive, "NORMAL");
    const int texcoord = AttributeOf(primitive, BaseColourTexcoords(model, primitive).c_str());
    const int colour = AttributeOf(primitive, "COLOR_0");
    const std::string reason = CheckAttributes(model, primitive, v->count);
    if (!reason.empty()) return reason;

    v->positions = AccessorValues(model, position);
    if (normal >= 0) v->normals = AccessorValues(model, normal);
    if (texcoord >= 0) v->texcoords = AccessorValues(model, texcoord);
    if (colour >= 0) v->colours = AccessorValues(model, colour);
    if (colour >= 0 && model.accessors[colour].type == TINYGLTF_TYPE_VEC3) {
        std::vector<double> rgba(4 * v->count, 1.0);
        for (size_t i = 0; i < v->count; ++i)
            std::copy(&v->colours[3 * i], &v->colours[3 * i] + 3, &rgba[4 * i]);
        v->colours.swap(rgba);
    }
    const std::vector<double>& weights =
        !node.weights.empty() ? node.weights : model.meshes[node.mesh].weights;
    ApplyMorphTargets(model, primitive, weights, "POSITION", &v->positions);
    if (normal >= 0) ApplyMorphTargets(model, primitive, weights, "NORMAL", &v->normals);

    std::vector<Matrix> matrices(1, world[nodeIndex]);
    if (node.skin >= 0) {
        const std::string skinning =
            SkinMatrices(model, primitive, model.skins[node.skin], world, v->count, &matrices);
        if (!skinning.empty()) return skinning;
    }
    Transform(matrices, v);
    return std::string();
}

// The vertex indices that a primitive draws, in order: its indices or 0, 1, 2, ...
static std::string ReadIndices(const Model& model, const tinygltf::Primitive& primitive,
                               size_t vertexCount, std::vector<uint32_t>* indices) {
    if (primitive.indices < 0) {
        indices->resize(vertexCount);
        for (size_t i = 0; i < vertexCount; ++i)
            (*indices)[i] = static_cast<uint32_t>(i);
        return std::string();
    }
    if (!HasShape(model, primitive.indices, model.accessors[primitive.indices].count,
                  {TINYGLTF_TYPE_SCALAR},
                  {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                   TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT}))
        return "its indices are not unsigned integer scalars";
    const std::vector<double> values = AccessorValues(model, primitive.indices);
    indices->resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] >= vertexCount)
            return "index " + std::to_string(static_cast<uint64_t>(values[i])) +
                   " is out of range (" + std::to_string(vertexCount) + " vertices)";
        (*indices)[i] = static_cast<uint32_t>(values[i]);
    }
    return std::string();
}

// The corners of the elements that a mode draws from drawn, element after element, each of
// perElement corners: triangles (strips and fans turned into triangles), line segments, one
// line through all (a loop closed by its first vertex) or points.
static std::vector<uint32_t> ElementCorners(int mode, const std::vector<uint32_t>& drawn,
                                            size_t* perElement) {
    const size_t n = drawn.size();
    std::vector<uint32_t> corners;
    *perElement = mode == TINYGLTF_MODE_POINTS ? 1 : mode == TINYGLTF_MODE_LINE ? 2 : 3;
    switch (mode) {
    case TINYGLTF_MODE_POINTS:
        return drawn;
    case TINYGLTF_MODE_LINE:
        return std::vector<uint32_t>(drawn.begin(), drawn.end() - n % 2);
    case TINYGLTF_MODE_LINE_LOOP:
    case TINYGLTF_MODE_LINE_STRIP:
        if (n >= 2) corners = drawn;
        if (n >= 2 && mode == TINYGLTF_MODE_LINE_LOOP) corners.push_back(drawn[0]);
        *perElement = std::max<size_t>(corners.size(), 1);
        return corners;
    case TINYGLTF_MODE_TRIANGLE_STRIP:
        for (size_t i = 0; i + 2 < n; ++i)
            corners.insert(corners.end(), {drawn[i], drawn[i + 1 + i % 2], drawn[i + 2 - i % 2]});
        return corners;
    case TINYGLTF_MODE_TRIANGLE_FAN:
        for (size_t i = 0; i + 2 < n; ++i)
            corners.insert(corners.end(), {drawn[i + 1], drawn[i + 2], drawn[0]});
        return corners;
    default: // triangles
        return std::vector<uint32_t>(drawn.begin(), drawn.end() - n % 3);
    }
}

static ElementKind KindOfMode(int mode) {
    if (mode == TINYGLTF_MODE_POINTS) return ElementKind::kPoint;
    if (mode >= TINYGLTF_MODE_LINE && mode <= TINYGLTF_MODE_LINE_STRIP) return ElementKind::kLine;
    return ElementKind::kFace;
}

// Appends a primitive's vertices (positions, pools, colours) to the scene.
static void AddVertices(const PrimitiveVertices& v, Scene* scene) {
    for (size_t i = 0; i < 3 * v.count; ++i) {
        if (scene->readPositions.empty() || scene->readPositions.back().size() == kPositionBlock) {
            scene->readPositions.emplace_back();
            scene->readPositions.back().reserve(kPositionBlock);
        }
        scene->readPositions.back().push_back(v.positions[i]);
    }
    scene->normals.insert(scene->normals.end(), v.normals.begin(), v.normals.end());
    for (size_t i = 0; i < v.texcoords.size(); i += 2) {
        scene->texcoords.push_back(v.texcoords[i]);
        scene->texcoords.push_back(1 - v.texcoords[i + 1]); // glTF's v runs down, OBJ's up
    }
    if (!v.colours.empty() || !scene->colours.empty()) {
        // The vertices before the first coloured one are white.
        scene->colours.resize(4 * scene->vertexCount, 1.0);
        scene->hasColour.resize(scene->vertexCount, false);
        if (v.colours.empty()) scene->colours.resize(scene->colours.size() + 4 * v.count, 1.0);
        scene->colours.insert(scene->colours.end(), v.colours.begin(), v.colours.end());
        scene->hasColour.resize(scene->hasColour.size() + v.count, !v.colours.empty());
    }
    scene->vertexCount += v.count;
}

// Appends one drawn primitive of node nodeIndex: its part, vertices, elements and run.
static std::string AddPrimitive(const Model& model, const std::vector<Matrix>& world, int nodeIndex,
                                int primitiveIndex, Scene* scene) {
    const tinygltf::Node& node = model.nodes[nodeIndex];
    const tinygltf::Primitive& primitive = model.meshes[node.mesh].primitives[primitiveIndex];
    const size_t count = model.accessors[primitive.attributes.at("POSITION")].count;
    if (uint64_t(scene->vertexCount) + count > uint64_t(kMaxVertices))
        return "more than " + std::to_string(kMaxVertices) + " vertices, the most this tool reads";
    PrimitiveVertices v;
    std::string reason = ReadVertices(model, node, primitive, world, nodeIndex, &v);
    std::vector<uint32_t> drawn;
    if (reason.empty()) reason = ReadIndices(model, primitive, v.count, &drawn);
    if (!reason.empty()) return reason;
    const int64_t first = scene->vertexCount;
    const int64_t texcoordBase = scene->texcoords.size() / 2,
                  normalBase = scene->normals.size() / 3;
    if (first + v.count > INT32_MAX) return "more vertices than this tool can hold";
    scene->parts.push_back(
        {first, static_cast<int64_t>(v.count), nodeIndex, node.mesh, primitiveIndex, v.mirrored});
    AddVertices(v, scene);

    const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
    ElementRun run;
    run.firstElement = static_cast<uint32_t>(scene->ElementCount());
    run.kind = KindOfMode(mode);
    run.material = primitive.material;
    run.group = node.mesh;
    run.object = nodeIndex;
    scene->runs.push_back(run);
    size_t perElement = 1;
    const std::vector<uint32_t> corners = ElementCorners(mode, drawn, &perElement);
    if (scene->cornerVertex.size() + corners.size() >= UINT32_MAX)
        return "more corners than this tool can hold";
    for (size_t c = 0; c < corners.size(); ++c) {
        const uint32_t i = corners[c];
        scene->cornerVertex.push_back(static_cast<int32_t>(first + i));
        scene->cornerTexcoord.push_back(
            v.texcoords.empty() ? -1 : static_cast<int32_t>(texcoordBase + i));
        scene->cornerNormal.push_back(v.normals.empty() ? -1
                                                        : static_cast<int32_t>(normalBase + i));
        if ((c + 1) % perElement == 0)
            scene->start.push_back(static_cast<uint32_t>(scene->cornerVertex.size()));
    }
    return std::string();
}

// The name of element i of a list, or kind_i when it has none.
static std::string NameOr(const std::string& name, const char* kind, size_t i) {
    return name.empty() ? kind + std::to_string(i) : name;
}

static SceneMaterial MaterialOf(const Model& model, size_t i) {
    const tinygltf::Material& material = model.materials[i];
    SceneMaterial out;
    out.name = NameOr(material.name, "material_", i);
    const std::vector<double>& factor = material.pbrMetallicRoughness.baseColorFactor;
    std::copy(factor.begin(), factor.begin() + std::min<size_t>(4, factor.size()), out.baseColour);
    out.hasBaseColour = material.values.count("baseColorFactor") > 0;
    const int texture = material.pbrMetallicRoughness.baseColorTexture.index;
    const int image = texture >= 0 ? model.textures[texture].source : -1;
    if (image >= 0 && !model.images[image].uri.empty() &&
        !GltfUriHasScheme(model.images[image].uri))
        out.baseColourTexture = GltfUriToPath(model.images[image].uri);
    return out;
}

// The transforms of the nodes of a drawn scene, which its vertices and so the copies take on:
// a matrix must be affine (a last row of 0, 0, 0, 1: an all-zero matrix is not) and a
// rotation a unit quaternion. Empty or the reason.
static std::string CheckTransforms(const Model& model, const std::vector<int>& roots) {
    std::vector<int> stack(roots);
    while (!stack.empty()) {
        const tinygltf::Node& node = model.nodes[stack.back()];
        const std::string at = "node " + std::to_string(stack.back()) + ": ";
        stack.pop_back();
        const std::vector<double>& m = node.matrix;
        if (m.size() == 16 && (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1))
            return at + "its matrix is not an affine transform (its last row is not 0, 0, 0, 1)";
        const std::vector<double>& q = node.rotation;
        if (q.size() == 4 &&
            std::abs(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) - 1) > 1e-3)
            return at + "its rotation is not a unit quaternion";
        stack.insert(stack.end(), node.children.begin(), node.children.end());
    }
    return std::string();
}

// Fills the scene from a checked model: names, materials, then every drawn primitive.
static std::string FillScene(const Model& model, Scene* scene) {
    for (size_t i = 0; i < model.meshes.size(); ++i)
        scene->groups.push_back(NameOr(model.meshes[i].name, "mesh_", i));
    for (size_t i = 0; i < model.nodes.size(); ++i)
        scene->objects.push_back(NameOr(model.nodes[i].name, "node_", i));
    scene->objectParents.assign(model.nodes.size(), -1);
    for (size_t i = 0; i < model.nodes.size(); ++i)
        for (int child : model.nodes[i].children)
            scene->objectParents[child] = static_cast<int32_t>(i);
    for (size_t i = 0; i < model.materials.size(); ++i)
        scene->materials.push_back(MaterialOf(model, i));
    if (model.scenes.empty()) return "it has no scene";
    const std::vector<int>& roots = model.scenes[std::max(model.defaultScene, 0)].nodes;
    const std::string transforms = CheckTransforms(model, roots);
    if (!transforms.empty()) return transforms;
    const std::vector<Matrix> world = WorldMatrices(model);
    std::vector<int> stack(roots);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        const tinygltf::Node& node = model.nodes[at];
        for (size_t p = 0; node.mesh >= 0 && p < model.meshes[node.mesh].primitives.size(); ++p) {
            const std::string reason = AddPrimitive(model, world, at, static_cast<int>(p), scene);
            if (!reason.empty())
                return "node " + std::to_string(at) + " mesh " + std::to_string(node.mesh) +
                       " primitive " + std::to_string(p) + ": " + reason;
        }
        stack.insert(stack.end(), node.children.rbegin(), node.children.rend());
    }
    if (scene->vertexCount == 0) return "its scene draws no vertices";
    if (scene->texcoords.empty()) scene->cornerTexcoord.clear();
    if (scene->normals.empty()) scene->cornerNormal.clear();
    return std::string();
}

bool ReadGltfDocument(Json document, ModelFormat format, const char* binaryChunk,
                      size_t binaryChunkSize, Scene* scene, std::string* error) {
    GltfOutsideBytes outside;
    outside.binaryChunk = binaryChunk;
    outside.binaryChunkSize = binaryChunkSize;
    const auto model = std::make_shared<tinygltf::Model>();
    Scene filled;
    std::string reason = LoadGltfModel(document, &outside, *scene, model.get(), &filled.readFiles);
    outside = GltfOutsideBytes(); // the files' bytes are the model's now
    const auto source = std::make_shared<GltfSource>();
    source->document = std::move(document);
    source->model = model;
    filled.path = scene->path;
    filled.allowOutsideReferences = scene->allowOutsideReferences;
    filled.format = format;
    filled.source = scene->source;
    filled.gltf = source;
    if (reason.empty()) reason = FillScene(*model, &filled);
    if (!reason.empty()) {
        *error = scene->path + ": " + reason;
        return false;
    }
    *scene = std::move(filled);
    return true;
}

bool ReadGltf(const char* data, size_t size, bool binary, Scene* scene, std::string* error) {
    GlbChunks chunks;
    std::string reason;
    if (binary && !SplitGlb(data, size, &chunks, &reason)) {
        *error = scene->path + ": " + reason;
        return false;
    }
    if (!binary) chunks.json.assign(data, size);
    Json document;
    reason = ParseGltfJson(chunks.json, &document);
    if (!reason.empty()) {
        *error = scene->path + ": " + reason;
        return false;
    }
    chunks.json = std::string(); // parsed: the text is not needed again
    if (!ReadGltfDocument(std::move(document), binary ? ModelFormat::kGlb : ModelFormat::kGltf,
                          chunks.binary, chunks.binarySize, scene, error))
        return false;
    if (scene->source->data() != data) {
        scene->source = std::make_shared<SourceBytes>();
        scene->source->AdoptText(std::string(data, size));
    }
    return true;
}

// Counts how many entries of document[key] have a member name (a texture of a material).
static size_t CountWith(const Json& list, const char* name) {
    size_t count = 0;
    if (list.is_array())
        for (const Json& item : list)
            count += item.is_object() && item.contains(name);
    return count;
}

// object[key] when object is an object whose member key is of fallback's kind (any number for a
// number); else fallback. Never throws, whatever the document holds.
static Json Member(const Json& object, const char* key, const Json& fallback) {
    if (!object.is_object()) return fallback;
    const auto found = object.find(key);
    if (found == object.end()) return fallback;
    const bool sameKind =
        found->is_number() ? fallback.is_number() : found->type() == fallback.type();
    return sameKind ? *found : fallback;
}

// The texture coordinate sets that an OBJ leaves out, "TEXCOORD_0, TEXCOORD_2": every set of a
// primitive but the one its base colour texture uses (TEXCOORD_0 without one), as
// BaseColourTexcoords picks it.
static std::string TexcoordsLeftOut(const Json& document) {
    const Json none = Json::object(), empty = Json::array();
    const Json materials = Member(document, "materials", empty);
    std::set<std::string> leftOut;
    for (const Json& mesh : Member(document, "meshes", empty))
        for (const Json& primitive : Member(mesh, "primitives", empty)) {
            const Json attributes = Member(primitive, "attributes", none);
            const double material = Member(primitive, "material", -1).get<double>();
            std::string used = "TEXCOORD_0";
            if (material >= 0 && material < materials.size()) {
                const Json texture =
                    Member(Member(materials[size_t(material)], "pbrMetallicRoughness", none),
                           "baseColorTexture", none);
                const double texCoord = Member(texture, "texCoord", 0).get<double>();
                const std::string set =
                    "TEXCOORD_" +
                    std::to_string(texCoord >= 0 && texCoord < 1e6 ? int(texCoord) : 0);
                if (texture.contains("index") && attributes.contains(set)) used = set;
            }
            for (const auto& attribute : attributes.items())
                if (attribute.key().rfind("TEXCOORD_", 0) == 0 && attribute.key() != used)
                    leftOut.insert(attribute.key());
        }
    std::string list;
    for (const std::string& name : leftOut)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

const size_t kMostNamed = 8; // morph targets, meshes and nodes a notice names, at most

// "'smile' 0.5, 'frown' 0": count targets, named by names (else by number), with weights (0 where
// none is given).
static std::string TargetWeights(const Json& names, const Json& weights, size_t count) {
    std::string text;
    for (size_t t = 0; t < count; ++t) {
        if (t == kMostNamed) return text + ", ...";
        const bool hasName = t < names.size() && names[t].is_string();
        const double weight =
            t < weights.size() && weights[t].is_number() ? weights[t].get<double>() : 0;
        text += (t > 0 ? ", '" : "'") +
                Quoted(hasName ? names[t].get<std::string>() : "target_" + std::to_string(t)) +
                "' " + PlainDoubleText(weight);
    }
    return text;
}

// The morph targets of the meshes that have them, named as their extras' targetNames name them,
// with the weights they were applied at: the mesh's, and those of each node that gives its own
// ("mesh 'face': 'smile' 0.5, 'frown' 0 (node 'head': 'smile' 1, 'frown' 0)"). The first few
// of each, so that the notice stays a line.
static std::string MorphTargetsApplied(const Json& document) {
    const Json none = Json::object(), empty = Json::array();
    const Json nodes = Member(document, "nodes", empty);
    std::string list;
    size_t index = 0, shown = 0;
    for (const Json& mesh : Member(document, "meshes", empty)) {
        const double meshIndex = static_cast<double>(index);
        const std::string name = Member(mesh, "name", "mesh_" + std::to_string(index++));
        size_t targets = 0;
        for (const Json& primitive : Member(mesh, "primitives", empty))
            targets = std::max(targets, Member(primitive, "targets", empty).size());
        if (targets == 0) continue;
        if (shown++ == kMostNamed) return list + "; ...";
        const Json names = Member(Member(mesh, "extras", none), "targetNames", empty);
        std::string named = "mesh '" + Quoted(name) +
                            "': " + TargetWeights(names, Member(mesh, "weights", empty), targets);
        size_t nodesNamed = 0;
        for (size_t n = 0; n < nodes.size() && nodesNamed < kMostNamed; ++n) {
            const Json weights = Member(nodes[n], "weights", empty);
            if (Member(nodes[n], "mesh", -1).get<double>() != meshIndex || weights.empty())
                continue;
            ++nodesNamed;
            named += " (node '" + Quoted(Member(nodes[n], "name", "node_" + std::to_string(n))) +
                     "': " + TargetWeights(names, weights, targets) + ")";
        }
        list += (list.empty() ? "" : "; ") + named;
    }
    return list;
}

std::vector<std::string> GltfFeaturesBeyondObj(const Scene& scene) {
    std::vector<std::string> features;
    if (!scene.gltf) return features;
    const Json& document = scene.gltf->document;
    auto count = [&](const char* key) {
        const auto found = document.find(key);
        return found != document.end() && found->is_array() ? found->size() : size_t(0);
    };
    const struct {
        const char* key;
        const char* what;
    } lists[] = {{"animations", "animations"},
                 {"skins", "skins (the bind pose is kept)"},
                 {"cameras", "cameras"}};
    for (const auto& list : lists)
        if (size_t n = count(list.key)) features.push_back(std::to_string(n) + " " + list.what);
    const Json materials = document.value("materials", Json::array());
    for (const char* texture : {"normalTexture", "occlusionTexture", "emissiveTexture"})
        if (size_t n = CountWith(materials, texture))
            features.push_back(std::to_string(n) + " " + texture);
    size_t metallic = 0;
    for (const Json& material : materials)
        if (material.is_object() && material.contains("pbrMetallicRoughness"))
            metallic += material["pbrMetallicRoughness"].contains("metallicRoughnessTexture");
    if (metallic) features.push_back(std::to_string(metallic) + " metallicRoughnessTexture");
    const std::string texcoords = TexcoordsLeftOut(document);
    if (!texcoords.empty())
        features.push_back("texture coordinates " + texcoords +
                           " (vt holds the set that each base colour texture uses)");
    const std::string morphs = MorphTargetsApplied(document);
    if (!morphs.empty()) features.push_back("morph targets, applied at their weights: " + morphs);
    for (const Json& name : document.value("extensionsUsed", Json::array()))
        if (name.is_string()) features.push_back("extension " + name.get<std::string>());
    return features;
}
