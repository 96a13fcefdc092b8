#include "gltf/gltf_write.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "gltf/gltf_read.h"
#include "scene/copied_elements.h"
#include "scene/source_file.h"
#include "scene/srgb.h"
#include "scene/text.h"
#include "scene/triangulate.h"

using Json = nlohmann::ordered_json;

enum : int {
    kUnsignedShort = 5123,
    kUnsignedInt = 5125,
    kFloat = 5126,
    kArrayBuffer = 34962,
    kElementArrayBuffer = 34963,
};

// ---- Writing bytes ----

// Where the binary data goes: straight to the file (GLB) or as base64 text (a data URI).
class Sink {
  public:
    Sink(FILE* out, bool base64) : out_(out), base64_(base64) {}

    void Write(const void* data, size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        written_ += size;
        if (!base64_ && size >= kDirect) { // large pieces skip the buffer: no copy of them
            Flush();
            ok_ = ok_ && std::fwrite(bytes, 1, size, out_) == size;
        } else if (!base64_) {
            buffer_.append(reinterpret_cast<const char*>(bytes), size);
        } else {
            for (size_t i = 0; i < size; ++i) {
                carry_[carried_++] = bytes[i];
                if (carried_ == 3) Encode();
            }
        }
        if (buffer_.size() >= kDirect) Flush();
    }

    void Zeros(uint64_t count) {
        static const char zeros[64] = {0};
        for (; count > 0; count -= std::min<uint64_t>(count, sizeof zeros))
            Write(zeros, std::min<uint64_t>(count, sizeof zeros));
    }

    // Ends the base64 text and writes what is buffered; false when the file took less.
    bool Finish() {
        if (carried_ > 0) Encode();
        Flush();
        return ok_;
    }

    uint64_t written() const { return written_; }

  private:
    static const size_t kDirect = size_t(1) << 16;

    // Encodes the carried bytes (1 to 3) as 4 base64 digits, '=' for those missing.
    void Encode() {
        static const char digits[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const uint32_t group =
            carry_[0] << 16 | (carried_ > 1 ? carry_[1] << 8 : 0) | (carried_ > 2 ? carry_[2] : 0);
        for (int k = 0; k < 4; ++k)
            buffer_.push_back(k <= carried_ ? digits[(group >> (18 - 6 * k)) & 63] : '=');
        carried_ = 0;
    }

    void Flush() {
        ok_ = ok_ && std::fwrite(buffer_.data(), 1, buffer_.size(), out_) == buffer_.size();
        buffer_.clear();
    }

    FILE* out_;
    bool base64_, ok_ = true;
    unsigned char carry_[3] = {0, 0, 0};
    int carried_ = 0;
    std::string buffer_;
    uint64_t written_ = 0;
};

static uint64_t Aligned4(uint64_t n) {
    return (n + 3) / 4 * 4;
}

// The binary buffer of the output, planned before it is written: pieces at 4-byte aligned
// offsets, each written by its own function.
struct BinaryPlan {
    struct Piece {
        uint64_t offset, size;
        std::function<void(Sink*)> write;
    };
    std::vector<Piece> pieces;
    uint64_t size = 0;

    // Places a piece of size bytes; returns its offset.
    uint64_t Add(uint64_t bytes, std::function<void(Sink*)> write) {
        const uint64_t offset = Aligned4(size);
        pieces.push_back({offset, bytes, std::move(write)});
        size = offset + bytes;
        return offset;
    }

    // Writes every piece, zeros between them, then zeros up to a multiple of 4 bytes when pad.
    // False when a piece came out of another size than planned (copies that changed between
    // two passes).
    bool Write(Sink* sink, bool pad) const {
        const uint64_t start = sink->written();
        for (const Piece& piece : pieces) {
            sink->Zeros(start + piece.offset - sink->written());
            piece.write(sink);
            if (sink->written() != start + piece.offset + piece.size) return false;
        }
        if (pad) sink->Zeros(start + Aligned4(size) - sink->written());
        return true;
    }
};

// ---- The document ----

// One write: the document being built, its binary plan and the notes of what was dropped.
struct Output {
    const Scene& scene;
    const WriteSettings& settings;
    bool binary;
    Json document;
    BinaryPlan plan;
    std::vector<std::string> dropped;
    const GltfInstances* instances = nullptr; // the copies' node draws its mesh this many times

    void Drop(const std::string& what) {
        if (std::find(dropped.begin(), dropped.end(), what) == dropped.end())
            dropped.push_back(what);
    }

    // Adds a buffer view over plan bytes at offset; returns its index.
    int AddView(uint64_t offset, uint64_t length, int stride = 0, int target = 0) {
        Json view = {{"buffer", 0}, {"byteLength", length}};
        if (offset > 0) view["byteOffset"] = offset;
        if (stride > 0) view["byteStride"] = stride;
        if (target > 0) view["target"] = target;
        return Append("bufferViews", view);
    }

    int AddAccessor(int view, uint64_t byteOffset, int componentType, uint64_t count,
                    const std::string& type, const std::vector<double>& min,
                    const std::vector<double>& max, bool normalized = false) {
        Json accessor = {{"bufferView", view}};
        if (byteOffset > 0) accessor["byteOffset"] = byteOffset;
        accessor["componentType"] = componentType;
        if (normalized) accessor["normalized"] = true;
        accessor["count"] = count;
        accessor["type"] = type;
        accessor["min"] = Bounds(min, componentType);
        accessor["max"] = Bounds(max, componentType);
        return Append("accessors", accessor);
    }

    // Appends value to the document's list name; returns its index.
    int Append(const char* name, const Json& value) {
        Json& list = document[name];
        if (!list.is_array()) list = Json::array();
        list.push_back(value);
        return static_cast<int>(list.size() - 1);
    }

    static Json Bounds(const std::vector<double>& values, int componentType) {
        Json bounds = Json::array();
        for (double v : values)
            bounds.push_back(componentType == kFloat ? Json(v) : Json(static_cast<int64_t>(v)));
        return bounds;
    }
};

// ---- Files and URIs ----

// The MIME type of an image by its first bytes; empty when it is none that glTF embeds.
static std::string ImageType(const std::string& bytes, bool pngOrJpegOnly) {
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return "image/png";
    if (bytes.compare(0, 3, "\xff\xd8\xff") == 0) return "image/jpeg";
    if (pngOrJpegOnly) return std::string();
    if (bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0) return "image/webp";
    if (bytes.compare(0, 12, "\xabKTX 20\xbb\r\n\x1a\n") == 0) return "image/ktx2";
    return std::string();
}

// A file path written as a URI reference: characters outside a path's own percent-encoded, and
// "./" before a first segment that would read as a scheme.
static std::string PathToUri(const std::string& path) {
    static const char kept[] = "-._~!$&'()*+,;=:@/";
    std::string uri;
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr(kept, c)) {
            uri.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    const size_t colon = uri.find(':');
    return colon != std::string::npos && colon < uri.find('/') ? "./" + uri : uri;
}

// The path of file (relative to the current folder, or absolute) as seen from the folder of the
// output, as a URI reference.
static std::string UriFromOutput(const std::string& file, const std::string& outputPath) {
    namespace fs = std::filesystem;
    const fs::path target = fs::absolute(file).lexically_normal();
    const fs::path folder = fs::absolute(ModelFolder(outputPath)).lexically_normal();
    const fs::path relative = target.lexically_relative(folder);
    return PathToUri((relative.empty() ? target : relative).generic_string());
}

// A path of the source model's (relative to its folder unless absolute), from the current
// folder.
static std::string SourceFile(const Scene& scene, const std::string& path) {
    return !path.empty() && path[0] == '/' ? path : ModelFolder(scene.path) + "/" + path;
}

// How the output refers to a file that the model refers to as path: an absolute path stays as
// it is (never turned into a climb of ../), a relative one is made relative to the output.
static std::string OutputReference(const Scene& scene, const std::string& path,
                                   const std::string& outputPath) {
    if (!path.empty() && path[0] == '/') return PathToUri(path);
    return UriFromOutput(SourceFile(scene, path), outputPath);
}

// Adds an image holding bytes to the binary data; returns its JSON (bufferView and mimeType).
static Json EmbeddedImage(Output* output, std::shared_ptr<const std::string> bytes,
                          const std::string& type) {
    const uint64_t offset = output->plan.Add(
        bytes->size(), [bytes](Sink* sink) { sink->Write(bytes->data(), bytes->size()); });
    return {{"bufferView", output->AddView(offset, bytes->size())}, {"mimeType", type}};
}

// ---- The elements that a mesh draws ----

// A corner's attributes, which make one glTF vertex. A normal of -2 - e stands for the
// geometric normal of element e, for a corner whose own normal is missing or unusable.
struct Corner {
    int32_t vertex, texcoord, normal;
    bool operator==(const Corner& o) const {
        return vertex == o.vertex && texcoord == o.texcoord && normal == o.normal;
    }
};

struct CornerHash {
    size_t operator()(const Corner& c) const {
        return std::hash<uint64_t>()(static_cast<uint64_t>(c.vertex) * 0x9E3779B97F4A7C15ull ^
                                     static_cast<uint64_t>(c.texcoord) << 32 ^
                                     static_cast<uint32_t>(c.normal));
    }
};

// Vertex data that is the same in every copy: a texture coordinate or colour attribute.
struct FixedAttribute {
    std::string name, type;
    int componentType = kFloat;
    bool normalized = false;
    size_t size = 0, stride = 0; // an element's bytes; from vertex to vertex, 4-byte aligned
    std::string bytes;           // of one copy's vertices
    std::vector<double> min, max;
};

// One primitive of a written mesh, for each copy: the elements of one source primitive (glTF)
// or of one material and kind (OBJ).
struct Primitive {
    int mode = 4;      // triangles, lines (1) or points (0)
    int material = -1; // glTF material
    int sourceMesh = -1, sourcePrimitive = -1;
    std::string description;     // for notes
    std::vector<Corner> corners; // the distinct corners: the glTF vertices of a copy
    std::unordered_map<Corner, uint32_t, CornerHash> index;
    std::vector<uint32_t> selected; // each glTF vertex's place in the selection
    std::vector<uint32_t> indices;  // of one copy, into corners
    bool withNormals = false;       // some corner of its elements has a normal
    std::vector<double> normals;    // x, y, z of each glTF vertex, unit, or empty
    std::set<int32_t> zeroNormals;  // the scene's normals replaced: zero or not finite
    bool cornersWithoutNormal = false;
    std::vector<FixedAttribute> fixed;
    float min[6], max[6]; // of the positions and normals written
};

// The part of a glTF scene that vertex came from.
static const SourcePart& PartOf(const Scene& scene, int32_t vertex) {
    const auto after =
        std::upper_bound(scene.parts.begin(), scene.parts.end(), vertex,
                         [](int64_t v, const SourcePart& part) { return v < part.firstVertex; });
    return *(after - 1);
}

// The scene's normal n at unit length; false when it has none (zero, or not finite).
static bool UnitNormal(const Scene& scene, int32_t n, double unit[3]) {
    const double* xyz = &scene.normals[3 * size_t(n)];
    const double largest = std::max({std::fabs(xyz[0]), std::fabs(xyz[1]), std::fabs(xyz[2])});
    if (!(largest > 0) || !std::isfinite(largest)) return false;
    double length = 0; // of the normal over its largest component, which cannot overflow
    for (int axis = 0; axis < 3; ++axis)
        length += (xyz[axis] / largest) * (xyz[axis] / largest);
    length = std::sqrt(length) * largest;
    for (int axis = 0; axis < 3; ++axis)
        unit[axis] = xyz[axis] / length;
    return true;
}

// The positions of face e's corners, x, y, z each, in internal units.
static std::vector<double> FacePoints(const Scene& scene, size_t e) {
    std::vector<double> points;
    points.reserve(3 * scene.CornerCount(e));
    for (uint32_t c = scene.start[e]; c < scene.start[e + 1]; ++c)
        for (int axis = 0; axis < 3; ++axis)
            points.push_back(scene.positions[3 * size_t(scene.cornerVertex[c]) + axis]);
    return points;
}

static uint32_t CornerIndex(Primitive* primitive, const Corner& corner, uint32_t selected) {
    const auto found = primitive->index.emplace(corner, primitive->corners.size());
    if (found.second) {
        primitive->corners.push_back(corner);
        primitive->selected.push_back(selected);
    }
    return found.first->second;
}

// Appends element e's corners to primitive as indices: a face as triangles (TriangulatePolygon,
// turned over when mirrored), a line as segments, points as they are. ranks: each corner's
// vertex's place in the selection.
static void AddElement(const Scene& scene, size_t e, ElementKind kind, bool mirrored,
                       const int32_t* ranks, Primitive* primitive) {
    std::vector<uint32_t> local;
    for (uint32_t c = scene.start[e]; c < scene.start[e + 1]; ++c) {
        const int32_t v = scene.cornerVertex[c];
        Corner corner = {v, scene.cornerTexcoord.empty() ? -1 : scene.cornerTexcoord[c],
                         scene.cornerNormal.empty() ? -1 : scene.cornerNormal[c]};
        double unit[3];
        if (primitive->withNormals &&
            (corner.normal < 0 || !UnitNormal(scene, corner.normal, unit))) {
            if (corner.normal >= 0)
                primitive->zeroNormals.insert(corner.normal);
            else
                primitive->cornersWithoutNormal = true;
            corner.normal = -2 - static_cast<int32_t>(e);
        }
        local.push_back(CornerIndex(primitive, corner, static_cast<uint32_t>(*ranks++)));
    }
    std::vector<uint32_t>& out = primitive->indices;
    if (kind == ElementKind::kPoint) {
        out.insert(out.end(), local.begin(), local.end());
    } else if (kind == ElementKind::kLine) {
        for (size_t i = 0; i + 1 < local.size(); ++i)
            out.insert(out.end(), {local[i], local[i + 1]});
    } else {
        std::vector<uint32_t> triangles = {0, 1, 2};
        if (local.size() > 3) {
            triangles.clear();
            TriangulatePolygon(FacePoints(scene, e).data(), static_cast<uint32_t>(local.size()),
                               &triangles);
        }
        for (size_t t = 0; t < triangles.size(); t += 3)
            out.insert(out.end(), {local[triangles[t]], local[triangles[t + (mirrored ? 2 : 1)]],
                                   local[triangles[t + (mirrored ? 1 : 2)]]});
    }
}

// An empty primitive for the elements of run (from source mesh and primitive, or -1).
static Primitive NewPrimitive(const Scene& scene, const ElementRun& run, int mesh, int primitive) {
    Primitive made;
    const bool face = run.kind == ElementKind::kFace, line = run.kind == ElementKind::kLine;
    made.mode = face ? 4 : line ? 1 : 0;
    made.material = run.material;
    made.sourceMesh = mesh;
    made.sourcePrimitive = primitive;
    const std::string material = run.material >= 0 ? scene.materials[run.material].name : "";
    made.description =
        std::string(face   ? "faces"
                    : line ? "lines"
                           : "points") +
        (run.material >= 0 ? " of material '" + Quoted(material) + "'" : " without material");
    return made;
}

// The primitive each copied element goes into: one per source primitive of a glTF scene, one
// per material and kind of an OBJ scene, in the order the elements first make them; each marked
// withNormals when a corner of its elements has a normal.
static std::vector<Primitive> MakeGroups(const Scene& scene, const CopiedElements& copied,
                                         std::vector<uint32_t>* groupOf) {
    const bool fromGltf = scene.format != ModelFormat::kObj && !scene.parts.empty();
    std::vector<Primitive> primitives;
    std::map<std::tuple<int, int, int, int>, size_t> byKey;
    for (uint32_t e : copied.elements) {
        const ElementRun& run = RunOf(scene, e);
        const SourcePart* part =
            fromGltf ? &PartOf(scene, scene.cornerVertex[scene.start[e]]) : nullptr;
        const auto key = part ? std::make_tuple(part->mesh, part->primitive, -1, 0)
                              : std::make_tuple(-1, -1, run.material, int(run.kind));
        const auto found = byKey.emplace(key, primitives.size());
        if (found.second)
            primitives.push_back(NewPrimitive(scene, run, std::get<0>(key), std::get<1>(key)));
        Primitive& primitive = primitives[found.first->second];
        for (uint32_t c = scene.start[e]; c < scene.start[e + 1] && !scene.cornerNormal.empty();
             ++c)
            primitive.withNormals = primitive.withNormals || scene.cornerNormal[c] >= 0;
        groupOf->push_back(static_cast<uint32_t>(found.first->second));
    }
    return primitives;
}

// The primitives of the copied elements (see MakeGroups), their corners and indices found.
static std::vector<Primitive> GroupElements(const Scene& scene, const CopiedElements& copied) {
    std::vector<uint32_t> groupOf;
    std::vector<Primitive> primitives = MakeGroups(scene, copied, &groupOf);
    const int32_t* ranks = copied.cornerRank.data();
    for (size_t k = 0; k < copied.elements.size(); ++k) {
        const uint32_t e = copied.elements[k];
        const bool mirrored =
            !scene.parts.empty() && PartOf(scene, scene.cornerVertex[scene.start[e]]).mirrored;
        AddElement(scene, e, RunOf(scene, e).kind, mirrored, ranks, &primitives[groupOf[k]]);
        ranks += scene.CornerCount(e);
    }
    return primitives;
}

// OBJ vertices of the selection that no element uses, as one primitive of points.
static void AddLooseVertices(const Scene& scene, const std::vector<uint32_t>& selection,
                             std::vector<Primitive>* primitives) {
    std::vector<bool> used(scene.vertexCount, false);
    for (int32_t v : scene.cornerVertex)
        used[v] = true;
    Primitive loose;
    loose.mode = 0;
    loose.description = "loose vertices";
    for (size_t k = 0; k < selection.size(); ++k)
        if (!used[selection[k]]) {
            const Corner corner = {static_cast<int32_t>(selection[k]), -1, -1};
            loose.indices.push_back(CornerIndex(&loose, corner, static_cast<uint32_t>(k)));
        }
    if (!loose.indices.empty()) primitives->push_back(std::move(loose));
}

// The unit geometric normal of element e as written (turned over with a mirroring node's
// winding); (0, 0, 1) for an element without area, or one that is no face.
static void ElementNormal(const Scene& scene, uint32_t e, double unit[3]) {
    unit[0] = unit[1] = 0;
    unit[2] = 1;
    if (RunOf(scene, e).kind != ElementKind::kFace) return;
    const std::vector<double> points = FacePoints(scene, e);
    double n[3];
    PolygonNormal(points.data(), static_cast<uint32_t>(points.size() / 3), n);
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0) || !std::isfinite(length)) return;
    const bool mirrored =
        !scene.parts.empty() && PartOf(scene, scene.cornerVertex[scene.start[e]]).mirrored;
    for (int axis = 0; axis < 3; ++axis)
        unit[axis] = (mirrored ? -n[axis] : n[axis]) / length;
}

// How a note names the replaced normals in list: an OBJ's by their vn numbers (the first few),
// another format's by their count.
static std::string ZeroNormalsNamed(const Scene& scene, const std::set<int32_t>& list) {
    if (scene.format != ModelFormat::kObj)
        return std::to_string(list.size()) + " zero or non-finite normals";
    std::string names = "the zero or non-finite normals vn ";
    int shown = 0;
    for (int32_t n : list) {
        if (shown++ == 5) return names + ", ...";
        names += (shown > 1 ? ", " : "") + std::to_string(n + 1);
    }
    return names;
}

// The unit normals of the primitive's vertices, when a corner of its elements has a normal: a
// corner without one, or with a zero or non-finite one, gets its element's geometric normal,
// and a note says which were replaced.
static void FindNormals(const Scene& scene, Output* output, Primitive* primitive) {
    if (!primitive->withNormals) return;
    for (const Corner& corner : primitive->corners) {
        double unit[3];
        if (corner.normal >= 0)
            UnitNormal(scene, corner.normal, unit);
        else
            ElementNormal(scene, static_cast<uint32_t>(-2 - corner.normal), unit);
        primitive->normals.insert(primitive->normals.end(), unit, unit + 3);
    }
    if (!primitive->zeroNormals.empty())
        output->Drop(ZeroNormalsNamed(scene, primitive->zeroNormals) + " of " +
                     primitive->description + " (written as their faces' normals)");
    if (primitive->cornersWithoutNormal)
        output->Drop("the missing normals of some corners of " + primitive->description +
                     " (written as their faces' normals)");
}

// ---- Fixed attributes ----

// min and max of each component of count elements, as componentType values at stride apart.
static void FindBounds(const std::string& bytes, size_t stride, int components, int componentType,
                       std::vector<double>* min, std::vector<double>* max) {
    const size_t size = tinygltf::GetComponentSizeInBytes(componentType);
    min->assign(components, INFINITY);
    max->assign(components, -INFINITY);
    for (size_t at = 0; at < bytes.size(); at += stride)
        for (int k = 0; k < components; ++k) {
            const double v = ComponentValue(
                reinterpret_cast<const unsigned char*>(&bytes[at + k * size]), componentType);
            (*min)[k] = std::min((*min)[k], v);
            (*max)[k] = std::max((*max)[k], v);
        }
}

// A float attribute of components values per vertex.
static FixedAttribute FloatAttribute(const std::string& name, const std::vector<float>& values,
                                     int components) {
    FixedAttribute attribute;
    attribute.name = name;
    attribute.type = components == 2 ? "VEC2" : components == 3 ? "VEC3" : "VEC4";
    attribute.size = attribute.stride = 4 * components;
    attribute.bytes.assign(reinterpret_cast<const char*>(values.data()), 4 * values.size());
    FindBounds(attribute.bytes, attribute.stride, components, kFloat, &attribute.min,
               &attribute.max);
    return attribute;
}

// OBJ texture coordinates, v turned back to glTF's downward direction. A primitive has them
// when a corner has them or its material has a texture (which glTF draws only with them);
// corners without one get (0, 0), and a note says so.
static void ObjTexcoords(const Scene& scene, Output* output, Primitive* primitive) {
    const Json& document = output->document; // const: looking up adds nothing
    const bool textured =
        primitive->material >= 0 &&
        document["materials"][primitive->material]["pbrMetallicRoughness"].contains(
            "baseColorTexture");
    std::vector<float> texcoords;
    size_t missing = 0;
    for (const Corner& corner : primitive->corners) {
        const double* uv = corner.texcoord >= 0 ? &scene.texcoords[2 * corner.texcoord] : nullptr;
        texcoords.insert(texcoords.end(), {uv ? float(uv[0]) : 0, uv ? float(1 - uv[1]) : 0});
        missing += uv ? 0 : 1;
    }
    if (missing == primitive->corners.size() && !textured) return;
    if (missing > 0)
        output->Drop("texture coordinates of " + primitive->description + " (0, 0 where none)");
    primitive->fixed.push_back(FloatAttribute("TEXCOORD_0", texcoords, 2));
}

// OBJ vertex colours (sRGB) as glTF's linear ones, clamped to [0, 1], without alpha unless one
// is below 1; none when no vertex of the primitive has one.
static void ObjColours(const Scene& scene, Primitive* primitive) {
    if (scene.colours.empty()) return;
    std::vector<float> colours;
    bool coloured = false, translucent = false;
    for (const Corner& corner : primitive->corners) {
        coloured = coloured || scene.hasColour[corner.vertex];
        const double* rgba = &scene.colours[4 * size_t(corner.vertex)];
        colours.insert(colours.end(),
                       {float(SrgbToLinear(rgba[0])), float(SrgbToLinear(rgba[1])),
                        float(SrgbToLinear(rgba[2])), float(std::clamp(rgba[3], 0.0, 1.0))});
        translucent = translucent || colours.back() < 1;
    }
    if (!coloured) return;
    const size_t count = primitive->corners.size(), components = translucent ? 4 : 3;
    for (size_t i = 0; i < count && !translucent; ++i)
        std::copy(&colours[4 * i], &colours[4 * i] + 3, &colours[3 * i]);
    colours.resize(count * components);
    primitive->fixed.push_back(FloatAttribute("COLOR_0", colours, components));
}

// The source primitive's TEXCOORD_n and COLOR_n, element by element as stored.
static void GltfAttributes(const Scene& scene, const tinygltf::Model& model, Primitive* primitive) {
    const tinygltf::Primitive& source =
        model.meshes[primitive->sourceMesh].primitives[primitive->sourcePrimitive];
    for (const auto& [name, index] : source.attributes) {
        if (name.rfind("TEXCOORD_", 0) != 0 && name.rfind("COLOR_", 0) != 0) continue;
        const tinygltf::Accessor& accessor = model.accessors[index];
        const std::vector<unsigned char> values = AccessorBytes(model, index);
        const size_t size = values.size() / std::max<size_t>(accessor.count, 1);
        FixedAttribute attribute;
        attribute.name = name;
        attribute.type = accessor.type == TINYGLTF_TYPE_VEC2   ? "VEC2"
                         : accessor.type == TINYGLTF_TYPE_VEC3 ? "VEC3"
                                                               : "VEC4";
        attribute.componentType = accessor.componentType;
        attribute.normalized = accessor.normalized;
        attribute.size = size;
        attribute.stride = Aligned4(size);
        attribute.bytes.assign(primitive->corners.size() * attribute.stride, '\0');
        for (size_t i = 0; i < primitive->corners.size(); ++i) {
            const int32_t v = primitive->corners[i].vertex;
            const size_t local = v - PartOf(scene, v).firstVertex;
            std::memcpy(&attribute.bytes[i * attribute.stride], &values[local * size], size);
        }
        FindBounds(attribute.bytes, attribute.stride,
                   tinygltf::GetNumComponentsInType(accessor.type), accessor.componentType,
                   &attribute.min, &attribute.max);
        primitive->fixed.push_back(std::move(attribute));
    }
}

// ---- Copies ----

// Position and normal of glTF vertex i of primitive in copy k of block, as written.
static void CopiedVertex(const Primitive& primitive, const CopyBlock& block, int64_t k,
                         size_t selectionSize, const double rotation[3][3], double unitScale,
                         size_t i, float out[6]) {
    const int32_t* p = block.xyz + (k * selectionSize + primitive.selected[i]) * 3;
    for (int axis = 0; axis < 3; ++axis)
        out[axis] = static_cast<float>(p[axis] / unitScale);
    if (primitive.normals.empty()) return;
    double turned[3];
    Turned(rotation, &primitive.normals[3 * i], turned);
    for (int axis = 0; axis < 3; ++axis)
        out[3 + axis] = static_cast<float>(turned[axis]);
}

// Calls visit(primitive index, vertex index, values) for every vertex of every copy.
static void ForEachCopiedVertex(const Copies& made, const std::vector<Primitive>& primitives,
                                double unitScale,
                                const std::function<void(size_t, const float*)>& visit,
                                const Primitive* only = nullptr) {
    made.forEachBlock([&](const CopyBlock& block) {
        for (int64_t k = 0; k < block.count; ++k) {
            double rotation[3][3];
            CopyRotation(block.poses[k], rotation);
            for (size_t p = 0; p < primitives.size(); ++p) {
                if (only && only != &primitives[p]) continue;
                float values[6];
                for (size_t i = 0; i < primitives[p].corners.size(); ++i) {
                    CopiedVertex(primitives[p], block, k, made.selection.size(), rotation,
                                 unitScale, i, values);
                    visit(p, values);
                }
            }
        }
        return true;
    });
}

// The bounds of every primitive's positions and normals over all copies.
static void FindCopyBounds(const Copies& made, double unitScale,
                           std::vector<Primitive>* primitives) {
    for (Primitive& primitive : *primitives) {
        std::fill(primitive.min, primitive.min + 6, INFINITY);
        std::fill(primitive.max, primitive.max + 6, -INFINITY);
    }
    ForEachCopiedVertex(made, *primitives, unitScale, [&](size_t p, const float* values) {
        Primitive& primitive = (*primitives)[p];
        for (int k = 0; k < 6; ++k) {
            primitive.min[k] = std::min(primitive.min[k], values[k]);
            primitive.max[k] = std::max(primitive.max[k], values[k]);
        }
    });
}

// The primitives of a mesh being placed, shared by the functions that write their data.
typedef std::shared_ptr<const std::vector<Primitive>> SharedPrimitives;

// Places the copies' positions and normals (interleaved) of primitive p; adds their accessors to
// attributes.
static void PlaceCopiedVertices(Output* output, const Copies& made, SharedPrimitives all, size_t p,
                                Json* attributes) {
    const Primitive& primitive = (*all)[p];
    const uint64_t vertices = primitive.corners.size() * made.count;
    const bool normals = !primitive.normals.empty();
    const int stride = normals ? 24 : 12;
    const double unitScale = output->settings.unitScale;
    const uint64_t offset =
        output->plan.Add(vertices * stride, [&made, all, p, stride, unitScale](Sink* sink) {
            const auto write = [sink, stride](size_t, const float* v) { sink->Write(v, stride); };
            ForEachCopiedVertex(made, *all, unitScale, write, &(*all)[p]);
        });
    const int view = output->AddView(offset, vertices * stride, normals ? stride : 0, kArrayBuffer);
    const float *min = primitive.min, *max = primitive.max;
    (*attributes)["POSITION"] =
        output->AddAccessor(view, 0, kFloat, vertices, "VEC3", {min, min + 3}, {max, max + 3});
    if (normals)
        (*attributes)["NORMAL"] = output->AddAccessor(view, 12, kFloat, vertices, "VEC3",
                                                      {min + 3, min + 6}, {max + 3, max + 6});
}

// Places fixed attribute f of primitive p, repeated for every copy; adds its accessor.
static void PlaceFixedAttribute(Output* output, uint64_t count, SharedPrimitives all, size_t p,
                                size_t f, Json* attributes) {
    const FixedAttribute& fixed = (*all)[p].fixed[f];
    const uint64_t size = fixed.bytes.size() * count;
    const uint64_t offset = output->plan.Add(size, [all, p, f, count](Sink* sink) {
        const std::string& bytes = (*all)[p].fixed[f].bytes;
        for (uint64_t k = 0; k < count; ++k)
            sink->Write(bytes.data(), bytes.size());
    });
    // Elements of 1 or 2 bytes are padded to 4: the view says how far apart they are.
    const int stride = fixed.stride != fixed.size ? static_cast<int>(fixed.stride) : 0;
    const int view = output->AddView(offset, size, stride, kArrayBuffer);
    (*attributes)[fixed.name] =
        output->AddAccessor(view, 0, fixed.componentType, (*all)[p].corners.size() * count,
                            fixed.type, fixed.min, fixed.max, fixed.normalized);
}

// Places the indices of primitive p for every copy, 16-bit when they fit (65535, the restart
// value, never used), else 32-bit; returns their accessor.
static int PlaceIndices(Output* output, uint64_t count, SharedPrimitives all, size_t p) {
    const Primitive& primitive = (*all)[p];
    const uint64_t perCopy = primitive.corners.size(), indices = primitive.indices.size() * count;
    const bool wide = perCopy * count > 65535;
    const uint64_t size = indices * (wide ? 4 : 2);
    const uint64_t offset = output->plan.Add(size, [all, p, count, perCopy, wide](Sink* sink) {
        for (uint64_t k = 0; k < count; ++k)
            for (uint32_t i : (*all)[p].indices) {
                const uint32_t index = static_cast<uint32_t>(k * perCopy + i);
                const uint16_t narrow = static_cast<uint16_t>(index);
                sink->Write(wide ? static_cast<const void*>(&index) : &narrow, wide ? 4 : 2);
            }
    });
    const auto bounds = std::minmax_element(primitive.indices.begin(), primitive.indices.end());
    return output->AddAccessor(output->AddView(offset, size, 0, kElementArrayBuffer), 0,
                               wide ? kUnsignedInt : kUnsignedShort, indices, "SCALAR",
                               {double(*bounds.first)},
                               {double((count - 1) * perCopy + *bounds.second)});
}

// Places primitive p's data for every copy of made; returns the primitive's JSON.
static Json PlacePrimitive(Output* output, const Copies& made, SharedPrimitives all, size_t p) {
    Json attributes = Json::object();
    PlaceCopiedVertices(output, made, all, p, &attributes);
    for (size_t f = 0; f < (*all)[p].fixed.size(); ++f)
        PlaceFixedAttribute(output, made.count, all, p, f, &attributes);
    Json json = {{"attributes", attributes}, {"indices", PlaceIndices(output, made.count, all, p)}};
    if ((*all)[p].material >= 0) json["material"] = (*all)[p].material;
    json["mode"] = (*all)[p].mode;
    return json;
}

// Adds a mesh of the primitives for every copy of made and a node drawing it; returns the
// node's index, or -1 when there is nothing to draw.
static int AddMeshNode(Output* output, const Copies& made, std::vector<Primitive> primitives,
                       const std::string& name) {
    primitives.erase(std::remove_if(primitives.begin(), primitives.end(),
                                    [](const Primitive& p) { return p.indices.empty(); }),
                     primitives.end());
    if (primitives.empty() || made.count == 0) return -1;
    for (const Primitive& primitive : primitives)
        if (primitive.corners.size() * static_cast<uint64_t>(made.count) >= UINT32_MAX)
            throw std::length_error("more vertices in one primitive than glTF indices reach");
    FindCopyBounds(made, output->settings.unitScale, &primitives);
    const auto all = std::make_shared<const std::vector<Primitive>>(std::move(primitives));
    Json mesh = {{"name", name}, {"primitives", Json::array()}};
    for (size_t p = 0; p < all->size(); ++p)
        mesh["primitives"].push_back(PlacePrimitive(output, made, all, p));
    return output->Append("nodes", {{"name", name}, {"mesh", output->Append("meshes", mesh)}});
}

// The primitives of made's elements with their vertex data, from a glTF (model) or OBJ scene.
static std::vector<Primitive> MakePrimitives(Output* output, const Copies& made,
                                             const tinygltf::Model* model) {
    const Scene& scene = output->scene;
    std::vector<Primitive> primitives =
        GroupElements(scene, FindCopiedElements(scene, made.selection));
    if (!model) AddLooseVertices(scene, made.selection, &primitives);
    for (Primitive& primitive : primitives) {
        primitive.index = {}; // the corners are found: their index is no longer needed
        FindNormals(scene, output, &primitive);
        if (model) {
            GltfAttributes(scene, *model, &primitive);
        } else {
            ObjTexcoords(scene, output, &primitive);
            ObjColours(scene, &primitive);
        }
    }
    return primitives;
}

// Adds name to the document's list (extensionsUsed, extensionsRequired) unless it is there.
static void ListExtension(Json* document, const char* list, const char* name) {
    Json& names = (*document)[list];
    if (!names.is_array()) names = Json::array();
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The least and greatest of each of the N components of count finite vectors. Four vectors a
// step, each value with a bound of its own, so that the compiler makes vector instructions of
// the step.
template <int N>
static void ComponentRange(const float* values, int64_t count, std::vector<double>* min,
                           std::vector<double>* max) {
    const int kLanes = 4 * N;
    float low[kLanes], high[kLanes];
    for (int j = 0; j < kLanes; ++j)
        low[j] = INFINITY, high[j] = -INFINITY;
    int64_t i = 0;
    for (; i + 4 <= count; i += 4, values += kLanes)
        for (int j = 0; j < kLanes; ++j) {
            low[j] = values[j] < low[j] ? values[j] : low[j];
            high[j] = values[j] > high[j] ? values[j] : high[j];
        }
    for (; i < count; ++i, values += N)
        for (int c = 0; c < N; ++c) {
            low[c] = std::min(low[c], values[c]);
            high[c] = std::max(high[c], values[c]);
        }
    min->assign(N, INFINITY);
    max->assign(N, -INFINITY);
    for (int j = 0; j < kLanes; ++j) {
        (*min)[j % N] = std::min<double>((*min)[j % N], low[j]);
        (*max)[j % N] = std::max<double>((*max)[j % N], high[j]);
    }
}

// Places the instances' translations, rotations and scales, one accessor each, and names them in
// node's EXT_mesh_gpu_instancing, which the document then uses and requires.
static void AddInstancing(Output* output, int node, const GltfInstances& instances) {
    const struct {
        const char *name, *type;
        const float* values;
        int components;
    } attributes[] = {{"TRANSLATION", "VEC3", instances.translations, 3},
                      {"ROTATION", "VEC4", instances.rotations, 4},
                      {"SCALE", "VEC3", instances.scales, 3}};
    Json accessors = Json::object();
    for (const auto& a : attributes) {
        const uint64_t count = static_cast<uint64_t>(instances.count) * a.components;
        std::vector<double> min, max;
        if (a.components == 3)
            ComponentRange<3>(a.values, instances.count, &min, &max);
        else
            ComponentRange<4>(a.values, instances.count, &min, &max);
        const float* values = a.values;
        const uint64_t offset = output->plan.Add(
            4 * count, [values, count](Sink* sink) { sink->Write(values, 4 * count); });
        accessors[a.name] = output->AddAccessor(output->AddView(offset, 4 * count), 0, kFloat,
                                                instances.count, a.type, min, max);
    }
    output->document["nodes"][node]["extensions"]["EXT_mesh_gpu_instancing"] = {
        {"attributes", accessors}};
    ListExtension(&output->document, "extensionsUsed", "EXT_mesh_gpu_instancing");
    ListExtension(&output->document, "extensionsRequired", "EXT_mesh_gpu_instancing");
}

// Adds the copies' node to the document and to the drawn scene's nodes.
static void AddCopies(Output* output, const Copies& copies, const tinygltf::Model* model) {
    std::string name = output->settings.copiesName + "_copies";
    Latin1ToUtf8(&name); // glTF names are UTF-8
    const int node = AddMeshNode(output, copies, MakePrimitives(output, copies, model), name);
    if (node < 0) return;
    if (output->instances) AddInstancing(output, node, *output->instances);
    if (!output->settings.summary.empty())
        output->document["nodes"][node]["extras"] = {{"summary", output->settings.summary}};
    Json& document = output->document;
    if (!document.contains("scenes") || document["scenes"].empty()) {
        document["scenes"] = Json::array({Json::object()});
        document["scene"] = 0;
    }
    Json& scene = document["scenes"][document.value("scene", 0)];
    if (!scene.contains("nodes")) scene["nodes"] = Json::array();
    scene["nodes"].push_back(node);
}

// ---- From glTF ----

// Makes the input's buffers the one output buffer, its buffer views pointing into it.
static void PlaceInputBuffers(Output* output, std::shared_ptr<const tinygltf::Model> model) {
    std::vector<uint64_t> offsets;
    for (size_t b = 0; b < model->buffers.size(); ++b)
        offsets.push_back(output->plan.Add(model->buffers[b].data.size(), [model, b](Sink* sink) {
            sink->Write(model->buffers[b].data.data(), model->buffers[b].data.size());
        }));
    const auto views = output->document.find("bufferViews");
    for (size_t v = 0; views != output->document.end() && v < views->size(); ++v) {
        const uint64_t offset =
            offsets[model->bufferViews[v].buffer] + model->bufferViews[v].byteOffset;
        Json& view = (*views)[v];
        view["buffer"] = 0;
        if (offset > 0 || view.contains("byteOffset")) view["byteOffset"] = offset;
    }
}

// Stores the input's images as the output needs: a GLB embeds those it can read (PNG, JPEG,
// WebP, KTX2); file references are rewritten relative to the output.
static void PlaceInputImages(Output* output, std::shared_ptr<const tinygltf::Model> model) {
    const auto images = output->document.find("images");
    for (size_t i = 0; images != output->document.end() && i < images->size(); ++i) {
        Json& image = (*images)[i];
        if (!image.contains("uri") || !image["uri"].is_string()) continue;
        const std::string uri = image["uri"];
        const auto bytes = std::make_shared<const std::string>(model->images[i].image.begin(),
                                                               model->images[i].image.end());
        const std::string type = image.value("mimeType", ImageType(*bytes, false));
        if (output->binary && !bytes->empty() && !type.empty()) {
            image.erase("uri");
            image.update(EmbeddedImage(output, bytes, type));
        } else if (!GltfUriHasScheme(uri)) {
            image["uri"] =
                OutputReference(output->scene, GltfUriToPath(uri), output->settings.outputPath);
        }
    }
}

static bool BuildFromGltf(Output* output, const Copies& copies, std::string* error) {
    const Scene& scene = output->scene;
    if (!scene.gltf) {
        *error = scene.path + ": not read as a glTF model";
        return false;
    }
    output->document = scene.gltf->document;
    output->document.erase("buffers");
    PlaceInputBuffers(output, scene.gltf->model);
    PlaceInputImages(output, scene.gltf->model);
    AddCopies(output, copies, scene.gltf->model.get());
    return true;
}

// ---- From OBJ ----

// The glTF texture index of the material's texture, adding the image and texture at their first
// use; -1 when it has none or the output cannot hold it.
static int TextureOf(Output* output, const SceneMaterial& material,
                     std::map<std::string, int>* textures) {
    const std::string& name = material.baseColourTexture;
    if (name.empty()) return -1;
    const auto found = textures->find(name);
    if (found != textures->end()) return found->second;
    auto bytes = std::make_shared<std::string>();
    std::string reason;
    ReadFile file;
    const bool read = ReadReference(output->scene, name, kMaxImageBytes, false, bytes.get(), &file,
                                    &reason) == ReferenceRead::kRead;
    const std::string type = read ? ImageType(*bytes, true) : std::string();
    int texture = -1;
    if (!read)
        output->Drop("texture '" + Quoted(name) + "' (cannot be read)");
    else if (type.empty())
        output->Drop("texture '" + Quoted(name) + "' (not PNG or JPEG)");
    else {
        const Json image =
            output->binary
                ? EmbeddedImage(output, bytes, type)
                : Json{{"uri", OutputReference(output->scene, name, output->settings.outputPath)}};
        texture = output->Append("textures", {{"source", output->Append("images", image)}});
    }
    (*textures)[name] = texture;
    return texture;
}

// The scene's materials as glTF PBR materials, in the same order.
static void AddMaterials(Output* output) {
    std::map<std::string, int> textures;
    for (const SceneMaterial& material : output->scene.materials) {
        Json colour = Json::array();
        for (double c : material.baseColour)
            colour.push_back(std::clamp(c, 0.0, 1.0));
        Json pbr = {{"baseColorFactor", colour}, {"metallicFactor", 0}};
        const int texture = TextureOf(output, material, &textures);
        if (texture >= 0) pbr["baseColorTexture"] = {{"index", texture}};
        Json json = {{"name", material.name}, {"pbrMetallicRoughness", pbr}};
        if (material.baseColour[3] < 1) json["alphaMode"] = "BLEND";
        output->Append("materials", json);
    }
}

// The model's own vertices as copies: one copy, not turned, where the model is.
static Copies Original(const Scene& scene) {
    Copies original;
    original.count = 1;
    for (int64_t v = 0; v < scene.vertexCount; ++v)
        original.selection.push_back(static_cast<uint32_t>(v));
    original.forEachBlock = [&scene](const CopyBlockVisitor& visit) {
        const CopyPose pose = {{0, 0, 0}, {0, 0, 0}};
        CopyBlock block;
        block.count = 1;
        block.poses = &pose;
        block.xyz = scene.positions.data();
        return visit(block);
    };
    return original;
}

static void BuildFromObj(Output* output, const Copies& copies, const Copies& original) {
    Json& document = output->document;
    document = {{"asset", {{"version", "2.0"}, {"generator", "Spindrove"}}}};
    AddMaterials(output);
    std::string stem = std::filesystem::path(output->scene.path).stem().string();
    Latin1ToUtf8(&stem); // glTF names are UTF-8
    const int model = AddMeshNode(output, original, MakePrimitives(output, original, nullptr),
                                  output->scene.path == "-" ? "model" : stem);
    document["scene"] = 0;
    document["scenes"] = {{{"nodes", model >= 0 ? Json::array({model}) : Json::array()}}};
    AddCopies(output, copies, nullptr);
    if (!output->scene.groups.empty() || !output->scene.objects.empty())
        output->Drop("group and object names");
}

// ---- Output ----

static void Write32(Sink* sink, uint32_t value) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    sink->Write(bytes, 4);
}

static const char kCannotWrite[] = "cannot write the model";
static const char kCopiesChanged[] = "the copies changed from one pass over them to the next";

// Writes the document as a GLB; empty or what went wrong.
static std::string WriteGlb(FILE* out, Output* output) {
    std::string json = output->document.dump(-1, ' ', false, Json::error_handler_t::replace);
    json.resize(Aligned4(json.size()), ' ');
    const uint64_t binary = output->plan.size > 0 ? 8 + Aligned4(output->plan.size) : 0;
    const uint64_t total = 12 + 8 + json.size() + binary;
    if (total > UINT32_MAX)
        return "too large for a GLB (" + std::to_string(total) + " bytes, at most 4 GiB)";
    Sink sink(out, false);
    sink.Write("glTF", 4);
    Write32(&sink, 2);
    Write32(&sink, static_cast<uint32_t>(total));
    Write32(&sink, static_cast<uint32_t>(json.size()));
    sink.Write("JSON", 4);
    sink.Write(json.data(), json.size());
    bool complete = true;
    if (binary > 0) {
        Write32(&sink, static_cast<uint32_t>(binary - 8));
        sink.Write("BIN\0", 4);
        complete = output->plan.Write(&sink, true);
    }
    if (!sink.Finish()) return kCannotWrite;
    return complete ? "" : kCopiesChanged;
}

// Writes the document as .gltf text, the binary data streamed into its buffer's data URI;
// empty or what went wrong.
static std::string WriteText(FILE* out, Output* output) {
    std::string marker = "@binary@", text;
    for (;;) {
        if (output->plan.size > 0)
            output->document["buffers"][0]["uri"] =
                "data:application/octet-stream;base64," + marker;
        // Without indentation: indented text grows with the square of the nesting depth.
        text = output->document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
        if (output->plan.size == 0 || text.find(marker) == text.rfind(marker)) break;
        marker += "@"; // the input holds the marker: make it longer until it is unique
    }
    const size_t at = output->plan.size > 0 ? text.find(marker) : text.size();
    Sink prefix(out, false);
    prefix.Write(text.data(), at);
    bool written = prefix.Finish();
    Sink data(out, true);
    const bool complete = output->plan.Write(&data, false);
    written = data.Finish() && written;
    Sink suffix(out, false);
    if (at < text.size())
        suffix.Write(text.data() + at + marker.size(), text.size() - at - marker.size());
    if (!suffix.Finish() || !written) return kCannotWrite;
    return complete ? "" : kCopiesChanged;
}

bool FitsGltf(const Scene& scene, std::string* error) {
    if (scene.beyondFloatLine == 0) return true;
    *error = Quoted(scene.path) + ": line " + std::to_string(scene.beyondFloatLine) + ": a " +
             scene.beyondFloatWhat + " beyond the range of a float, which glTF cannot hold";
    return false;
}

bool WriteGltf(FILE* out, const Scene& scene, const Copies& copies, const WriteSettings& settings,
               bool binary, std::vector<std::string>* dropped, std::string* error,
               const GltfInstances* instances) {
    Output output{scene, settings, binary, Json(), BinaryPlan(), {}, instances};
    const Copies original = scene.format == ModelFormat::kObj ? Original(scene) : Copies();
    try {
        if (scene.format != ModelFormat::kObj) {
            if (!BuildFromGltf(&output, copies, error)) return false;
        } else {
            BuildFromObj(&output, copies, original);
        }
        if (output.plan.size > 0) output.document["buffers"] = {{{"byteLength", output.plan.size}}};
        const std::string problem = binary ? WriteGlb(out, &output) : WriteText(out, &output);
        if (!problem.empty()) *error = Quoted(settings.outputPath) + ": " + problem;
        if (dropped) *dropped = output.dropped;
        return problem.empty();
    } catch (const std::exception& e) {
        *error = Quoted(settings.outputPath) + ": cannot make the glTF: " + Quoted(e.what());
        return false;
    }
}
