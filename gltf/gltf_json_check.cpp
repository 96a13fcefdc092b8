/*
 * Checks a glTF document before its geometry is read. ParseGltfJson measures bracket depth on the
 * raw text, parses it, and turns each library exception into a reason. CheckGltfJson counts the
 * top-level lists once, then checks every list's members against those counts. Each check returns
 * an empty string on success or a readable reason, and First keeps the earliest non-empty one in
 * list order. First's arguments are all built before it picks, so every check runs on every
 * document, including documents that an earlier check has already failed.
 */
#include "gltf/gltf_json_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "gltf/gltf_read.h"
#include "scene/source_file.h"
#include "scene/text.h"

using Json = nlohmann::ordered_json;

// ---- The text ----

// Whether the JSON text nests arrays and objects deeper than kMaxJsonDepth (strings skipped).
static bool NestsTooDeep(const std::string& text) {
    // Counts open brackets outside strings and returns as soon as the count passes the limit;
    // "[[[" at a limit of 2 stops at the third '['.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the next character, so the quote in \" does not end the string.
            if (c == '\\') ++i;
            // Right after an escape, c is the backslash itself, so the string stays open.
            inString = c != '"';
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == ']' || c == '}') {
            // A stray closer can take the depth below zero; the count only has to catch nesting,
            // and the parser judges balance.
            --depth;
        }
    }
    return false;
}

std::string ParseGltfJson(const std::string& text, Json* document) {
    // The depth test runs on the raw text, before Json::parse builds any value.
    if (NestsTooDeep(text))
        return "its JSON nests deeper than " + std::to_string(kMaxJsonDepth) +
               " levels, the most this tool reads";
    // parse_error and out_of_range both derive from Json::exception, so they must be caught first,
    // or the general handler would take them.
    try {
        *document = Json::parse(text);
    } catch (const Json::parse_error& e) {
        return "not valid JSON (at byte " + std::to_string(e.byte) + ")";
    } catch (const Json::out_of_range&) {
        // nlohmann throws out_of_range while parsing a number too large for a double, such as
        // 1e400.
        return "its JSON holds a number beyond the range of a double";
    } catch (const Json::exception&) {
        return "not valid JSON";
    }
    // Valid JSON that is not an object, such as [1], is still refused here.
    if (!document->is_object()) return "the JSON is not an object";
    return std::string();
}

// ---- Version and extensions ----

// Extensions that a document may require: this reader reads its geometry right without them
// and the writers carry them over unchanged.
static const char* const kSupportedExtensions[] = {
    "KHR_mesh_quantization",
    "KHR_texture_transform",
    "KHR_texture_basisu",
    "EXT_texture_webp",
    "EXT_texture_avif",
    "KHR_materials_unlit",
    "KHR_materials_emissive_strength",
    "KHR_materials_ior",
    "KHR_materials_specular",
    "KHR_materials_clearcoat",
    "KHR_materials_sheen",
    "KHR_materials_transmission",
    "KHR_materials_volume",
    "KHR_materials_iridescence",
    "KHR_materials_anisotropy",
    "KHR_materials_dispersion",
    "KHR_materials_pbrSpecularGlossiness",
};

static std::string CheckVersionAndExtensions(const Json& document) {
    const auto asset = document.find("asset");
    // A missing asset, a non-object asset or a missing version all become null here.
    const Json version =
        asset != document.end() && asset->is_object() ? asset->value("version", Json()) : Json();
    // A non-string version becomes "", which matches neither prefix below.
    const std::string text = version.is_string() ? version.get<std::string>() : "";
    const auto meshes = document.find("meshes");
    // An object-valued meshes is treated as glTF 1.0 even when the version string says otherwise.
    if (text.compare(0, 2, "1.") == 0 || (meshes != document.end() && meshes->is_object()))
        return "glTF 1.0 is not supported; the tool reads glTF 2.0";
    // The point is required: "2.0" and "2.1" pass, while "20" and "" do not, the latter reported
    // as asset.version null.
    if (text.compare(0, 2, "2.") != 0)
        return "not glTF 2.0 (asset.version " + Quoted(version.dump()) + ")";
    const auto required = document.find("extensionsRequired");
    if (required == document.end()) return std::string();
    if (!required->is_array()) return "extensionsRequired is not a list";
    for (const Json& name : *required) {
        // A non-string name is dumped, so 5 becomes "5"; it can never match a listed extension and
        // is reported.
        const std::string extension = name.is_string() ? name.get<std::string>() : name.dump();
        // Matching is exact and case-sensitive against the list above.
        if (std::find(std::begin(kSupportedExtensions), std::end(kSupportedExtensions),
                      extension) == std::end(kSupportedExtensions))
            return "it requires the extension '" + Quoted(extension) +
                   "', which this tool does not support";
    }
    return std::string();
}

// ---- Members and their ranges ----

const int64_t kMaxIndex = INT32_MAX;            // the model keeps indices as int
// 2^53 is the largest bound below which every whole number is exact in a double.
const int64_t kMaxByteCount = int64_t(1) << 53; // byte offsets and lengths: exact in a double

const Json& JsonList(const Json& object, const char* key) {
    // Absent or non-list members yield this shared empty array, so callers can take size() or loop
    // without testing the type; the returned reference lives only as long as object or, for none,
    // the program.
    static const Json none = Json::array();
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : none;
}

// value as a whole number within [low, high]; empty or the reason, naming it by name.
static std::string WholeValue(const Json& value, const std::string& name, int64_t low,
                              int64_t high) {
    // nlohmann marks non-negative integers as unsigned, and is_number_integer is true for them
    // too, so the unsigned test must come first.
    bool inRange = false;
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        // high >= 0 keeps a negative bound from becoming a huge uint64_t; when low <= 0, every
        // unsigned v already meets it. With high -1 (an empty list), every unsigned value fails.
        inRange = high >= 0 && v <= uint64_t(high) && (low <= 0 || v >= uint64_t(low));
    } else if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        // Only negative integers reach here; -1 against [0, 4] fails.
        inRange = v >= low && v <= high;
    }
    if (inRange) return std::string();
    // An integer too long for 64 bits is read as a double: still a whole number.
    const bool whole =
        value.is_number_integer() ||
        (value.is_number_float() && value.get<double>() == std::floor(value.get<double>()));
    return name + " " + Quoted(value.dump()) +
           (whole ? " is out of range" : " is not a whole number");
}

// An optional whole-number member: absent, or within [low, high].
static std::string Whole(const Json& object, const char* key, int64_t low, int64_t high) {
    const auto found = object.find(key);
    // An absent member passes; a present one is named by its key.
    return found == object.end() ? std::string() : WholeValue(*found, key, low, high);
}

// An index into a list of count elements.
static std::string IndexValue(const Json& value, const std::string& name, size_t count) {
    // Valid indices are [0, count - 1], capped by kMaxIndex: with 5 elements, 4 passes and 7
    // fails.
    std::string reason = WholeValue(value, name, 0, std::min<int64_t>(kMaxIndex, count) - 1);
    const size_t cut = reason.rfind(" is out of range");
    // Rewrites the suffix, so "bufferView 7 is out of range" reads "bufferView 7 does not exist";
    // the not-a-whole-number reason is kept.
    if (cut != std::string::npos) reason.replace(cut, std::string::npos, " does not exist");
    return reason;
}

static std::string Index(const Json& object, const char* key, size_t count) {
    const auto found = object.find(key);
    return found == object.end() ? std::string() : IndexValue(*found, key, count);
}

// An optional list of indices into a list of count elements.
static std::string Indices(const Json& object, const char* key, size_t count) {
    const auto found = object.find(key);
    if (found == object.end()) return std::string();
    // An empty list passes; its elements are checked one by one, and the first bad one is
    // reported.
    if (!found->is_array()) return std::string(key) + " is not a list";
    for (const Json& index : *found) {
        const std::string reason = IndexValue(index, key, count);
        if (!reason.empty()) return reason;
    }
    return std::string();
}

// Every member of an optional object is an index into a list of count elements.
static std::string IndexMembers(const Json& object, const char* key, size_t count) {
    const auto found = object.find(key);
    if (found == object.end()) return std::string();
    if (!found->is_object()) return std::string(key) + " is not an object";
    for (auto it = found->begin(); it != found->end(); ++it) {
        // The member's key, passed through Quoted, names it in the reason, so the reason names the
        // attribute rather than the list.
        const std::string reason = IndexValue(it.value(), Quoted(it.key()), count);
        if (!reason.empty()) return reason;
    }
    return std::string();
}

// An optional enumeration: one of values.
static std::string OneOf(const Json& object, const char* key, std::initializer_list<int> values) {
    const auto found = object.find(key);
    if (found == object.end()) return std::string();
    for (int value : values)
        if (found->is_number_integer() && *found == value) return std::string();
    return std::string(key) + " " + Quoted(found->dump()) + " is not one of its values";
}

// An optional list of count numbers.
static std::string Numbers(const Json& object, const char* key, size_t count) {
    const auto found = object.find(key);
    if (found == object.end()) return std::string();
    // A count of 0 accepts any length; a matrix of 15 numbers fails against 16.
    bool numbers = found->is_array() && (count == 0 || found->size() == count);
    for (size_t i = 0; numbers && i < found->size(); ++i)
        numbers = (*found)[i].is_number();
    if (numbers) return std::string();
    return std::string(key) + " is not " +
           (count ? std::to_string(count) + " numbers" : std::string("a list of numbers"));
}

// The first of keys that object lacks, as "WHAT has no KEY" ("has no KEY" without what); empty
// when it has them all.
static std::string Required(const Json& object, const std::string& what,
                            std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        if (!object.contains(key)) return (what.empty() ? what : what + " ") + "has no " + key;
    return std::string();
}

// An optional integer member that is a multiple of 4 (a stride).
static std::string MultipleOf4(const Json& object, const char* key) {
    const auto found = object.find(key);
    // Non-integers are skipped here, because Whole reports them; -8 passes, since its remainder is
    // 0.
    if (found == object.end() || !found->is_number_integer() || found->get<int64_t>() % 4 == 0)
        return std::string();
    return std::string(key) + " " + Quoted(found->dump()) + " is not a multiple of 4";
}

// The first reason of several, empty when all are.
static std::string First(std::initializer_list<std::string> reasons) {
    for (const std::string& reason : reasons)
        if (!reason.empty()) return reason;
    return std::string();
}

// The first reason for an element of the list key, checked by check, prefixed by "what i: ".
template <class Check>
static std::string EachOf(const Json& document, const char* key, const char* what, Check check) {
    const auto found = document.find(key);
    // An absent list passes; a present non-list fails as a whole; a non-object element is reported
    // as, say, "node 2: is not an object".
    if (found == document.end()) return std::string();
    if (!found->is_array()) return std::string(key) + " is not a list";
    for (size_t i = 0; i < found->size(); ++i) {
        const Json& element = (*found)[i];
        const std::string reason =
            element.is_object() ? check(element) : std::string("is not an object");
        if (!reason.empty()) return std::string(what) + " " + std::to_string(i) + ": " + reason;
    }
    return std::string();
}

// The sizes of the document's lists.
struct ListSizes {
    // Counts of the top-level lists; a member that is not a list counts as 0, so any index into it
    // does not exist.
    size_t accessors, bufferViews, buffers, nodes, meshes, materials, textures, images, samplers,
        skins, cameras, scenes;
    explicit ListSizes(const Json& d)
        : accessors(JsonList(d, "accessors").size()),
          bufferViews(JsonList(d, "bufferViews").size()), buffers(JsonList(d, "buffers").size()),
          nodes(JsonList(d, "nodes").size()), meshes(JsonList(d, "meshes").size()),
          materials(JsonList(d, "materials").size()), textures(JsonList(d, "textures").size()),
          images(JsonList(d, "images").size()), samplers(JsonList(d, "samplers").size()),
          skins(JsonList(d, "skins").size()), cameras(JsonList(d, "cameras").size()),
          scenes(JsonList(d, "scenes").size()) {}
};

// The bytes of one element of componentType and type, unpadded; 0 when either is unknown.
static int64_t ElementBytes(const Json& accessor) {
    const Json component = accessor.value("componentType", Json()),
               type = accessor.value("type", Json());
    // Maps each accepted component code to its size in bytes; any other code gives 0.
    const int size = component == 5120 || component == 5121   ? 1
                     : component == 5122 || component == 5123 ? 2
                     : component == 5125 || component == 5126 ? 4
                                                              : 0;
    // Unpadded element counts: MAT3 is 9 components, so a MAT3 of 4-byte components is 36 bytes.
    const char* const types[] = {"SCALAR", "VEC2", "VEC3", "VEC4", "MAT2", "MAT3", "MAT4"};
    // A non-string or unknown type gives 0, which lets the size test at 447 pass; OneOfNames has
    // already reported it.
    if (!type.is_string()) return 0;
    const int counts[] = {1, 2, 3, 4, 4, 9, 16};
    for (int t = 0; t < 7; ++t)
        if (type == types[t]) return int64_t(size) * counts[t];
    return 0;
}

// A name member: absent, or one of names.
static std::string OneOfNames(const Json& object, const char* key,
                              std::initializer_list<const char*> names) {
    const auto found = object.find(key);
    if (found == object.end()) return std::string();
    // Json equality with a C string holds only for a string of the same text; numbers never match.
    for (const char* name : names)
        if (*found == name) return std::string();
    return std::string(key) + " " + Quoted(found->dump()) + " is not one of its values";
}

static std::string CheckAccessor(const Json& a, const ListSizes& n) {
    std::string reason =
        First({Required(a, "it", {"componentType", "count", "type"}),
               Index(a, "bufferView", n.bufferViews), Whole(a, "byteOffset", 0, kMaxByteCount),
               OneOf(a, "componentType", {5120, 5121, 5122, 5123, 5125, 5126}),
               Whole(a, "count", 1, kMaxCorners),
               OneOfNames(a, "type", {"SCALAR", "VEC2", "VEC3", "VEC4", "MAT2", "MAT3", "MAT4"})});
    // The tool's limit is added only to reasons that begin with count, such as "count 0 is out of
    // range"; "it has no count" begins otherwise and gets nothing.
    if (!reason.empty())
        return reason + (reason.compare(0, 5, "count") == 0
                             ? " (the most this tool reads is " + std::to_string(kMaxCorners) + ")"
                             : "");
    // count is a valid whole number by now; for example, 1,000,000 VEC4 elements of 4-byte
    // components take 16,000,000 bytes. The limit is shown in MiB by shifting 20 bits.
    if (a.value("count", int64_t(0)) * ElementBytes(a) > int64_t(kMaxBufferBytes))
        return "its elements take more than " + std::to_string(kMaxBufferBytes >> 20) +
               " MiB, the most this tool reads";
    const auto sparse = a.find("sparse");
    if (sparse == a.end()) return std::string();
    if (!sparse->is_object()) return "sparse is not an object";
    // A missing indices or values becomes an empty object, so the Required checks below name what
    // is absent; a present non-object fails at once.
    const Json& indices = sparse->value("indices", Json::object());
    const Json& values = sparse->value("values", Json::object());
    if (!indices.is_object() || !values.is_object()) return "sparse is malformed";
    // Sparse byte offsets are kept as int, as indices are.
    reason = First(
        {Required(*sparse, "", {"count", "indices", "values"}),
         Required(indices, "indices", {"bufferView", "componentType"}),
         Required(values, "values", {"bufferView"}),
         Whole(*sparse, "count", 1, a.value("count", int64_t(1))),
         Index(indices, "bufferView", n.bufferViews), Whole(indices, "byteOffset", 0, kMaxIndex),
         OneOf(indices, "componentType", {5121, 5123, 5125}),
         Index(values, "bufferView", n.bufferViews), Whole(values, "byteOffset", 0, kMaxIndex)});
    // Every sparse reason is prefixed, so "indices has no bufferView" reads "sparse indices has no
    // bufferView".
    return reason.empty() ? reason : "sparse " + reason;
}

static std::string CheckPrimitive(const Json& p, const ListSizes& n) {
    std::string reason =
        First({Required(p, "it", {"attributes"}), Index(p, "indices", n.accessors),
               Index(p, "material", n.materials), OneOf(p, "mode", {0, 1, 2, 3, 4, 5, 6}),
               IndexMembers(p, "attributes", n.accessors)});
    const Json& targets = JsonList(p, "targets");
    // Each target is wrapped under the key "morph target", so a non-object target fails as "morph
    // target is not an object" and bad attributes are named as in attributes. A non-list targets
    // is skipped by JsonList.
    for (size_t t = 0; reason.empty() && t < targets.size(); ++t)
        reason =
            IndexMembers(Json::object({{"morph target", targets[t]}}), "morph target", n.accessors);
    return reason;
}

static std::string CheckMesh(const Json& m, const ListSizes& n) {
    // Absent or non-list primitives pass here.
    const Json& primitives = JsonList(m, "primitives");
    for (size_t p = 0; p < primitives.size(); ++p) {
        const std::string reason =
            primitives[p].is_object() ? CheckPrimitive(primitives[p], n) : "is not an object";
        if (!reason.empty()) return "primitive " + std::to_string(p) + ": " + reason;
    }
    // Weights may have any length.
    return Numbers(m, "weights", 0);
}

static std::string CheckNode(const Json& node, const ListSizes& n) {
    return First({Index(node, "camera", n.cameras), Index(node, "skin", n.skins),
                  Index(node, "mesh", n.meshes), Indices(node, "children", n.nodes),
                  Numbers(node, "matrix", 16), Numbers(node, "rotation", 4),
                  Numbers(node, "scale", 3), Numbers(node, "translation", 3),
                  Numbers(node, "weights", 0)});
}

// A material's texture references: each texture info's index and texCoord.
static std::string CheckMaterial(const Json& material, const ListSizes& n) {
    // An absent pbrMetallicRoughness becomes an empty object; a non-object one skips its factors
    // here and its textures at 509.
    const Json& pbr = material.value("pbrMetallicRoughness", Json::object());
    const std::string factors =
        First({pbr.is_object() ? Numbers(pbr, "baseColorFactor", 4) : std::string(),
               Numbers(material, "emissiveFactor", 3)});
    if (!factors.empty()) return factors;
    const Json* infos[] = {&pbr, &material};
    // The nullptr ends the pbr row after two keys; the material row has three.
    const char* const keys[2][3] = {{"baseColorTexture", "metallicRoughnessTexture", nullptr},
                                    {"normalTexture", "occlusionTexture", "emissiveTexture"}};
    for (int at = 0; at < 2; ++at)
        for (int k = 0; k < 3 && keys[at][k] && infos[at]->is_object(); ++k) {
            const auto info = infos[at]->find(keys[at][k]);
            if (info == infos[at]->end()) continue;
            const std::string reason = info->is_object()
                                           ? First({Index(*info, "index", n.textures),
                                                    Whole(*info, "texCoord", 0, kMaxIndex)})
                                           : std::string("is not an object");
            // Example: "normalTexture index 3 does not exist".
            if (!reason.empty()) return std::string(keys[at][k]) + " " + reason;
        }
    return std::string();
}

static std::string CheckAnimation(const Json& animation, const ListSizes& n) {
    // A channel's sampler indexes this animation's own samplers, not the document's top-level
    // list.
    const size_t samplers = JsonList(animation, "samplers").size();
    for (const Json& channel : JsonList(animation, "channels")) {
        if (!channel.is_object()) return "a channel is not an object";
        const Json& target = channel.value("target", Json::object());
        // Channels are checked before samplers; a reason reads, say, "channel sampler 2 does not
        // exist".
        const std::string reason = First(
            {Index(channel, "sampler", samplers),
             target.is_object() ? Index(target, "node", n.nodes) : "its target is not an object"});
        if (!reason.empty()) return "channel " + reason;
    }
    for (const Json& sampler : JsonList(animation, "samplers")) {
        if (!sampler.is_object()) return "a sampler is not an object";
        const std::string reason =
            First({Required(sampler, "", {"input", "output"}), Index(sampler, "input", n.accessors),
                   Index(sampler, "output", n.accessors)});
        if (!reason.empty()) return "sampler " + reason;
    }
    return std::string();
}

// An image is in a buffer view or at a uri, never both.
static std::string CheckImage(const Json& image, const ListSizes& n) {
    const bool inView = image.contains("bufferView"), atUri = image.contains("uri");
    // Presence alone counts, even a null member; the uri's text is not checked.
    if (inView == atUri)
        return inView ? "it has both a bufferView and a uri"
                      : "it has neither a bufferView nor a uri";
    // Only a bufferView index is checked, and only when the image has one.
    return Index(image, "bufferView", n.bufferViews);
}

// The first reason for an element of a list, prefixed by "what i: ".
template <class Check> static std::string EachIn(const Json& list, const char* what, Check check) {
    // Works like EachOf, but on a list already in hand, so an absent or non-list member has
    // already become empty.
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string reason =
            list[i].is_object() ? check(list[i]) : std::string("is not an object");
        if (!reason.empty()) return std::string(what) + " " + std::to_string(i) + ": " + reason;
    }
    return std::string();
}

// A camera has its type and that type's numbers.
static std::string CheckCamera(const Json& camera) {
    const Json type = camera.value("type", Json());
    const bool perspective = type == "perspective";
    // A non-string or absent type equals neither name and fails here, so the get<std::string>
    // calls below always see a string.
    if (!perspective && type != "orthographic")
        return "type " + Quoted(type.dump()) + " is not one of its values";
    // The parameters sit in a member named by the type, such as "perspective".
    const auto values = camera.find(type.get<std::string>());
    if (values == camera.end() || !values->is_object())
        return "it has no " + type.get<std::string>() + " object";
    const std::vector<const char*> numbers =
        perspective ? std::vector<const char*>{"yfov", "znear"}
                    : std::vector<const char*>{"xmag", "ymag", "zfar", "znear"};
    for (const char* key : numbers)
        if (!values->value(key, Json()).is_number()) return std::string(key) + " is not a number";
    return std::string();
}

// The cameras (a "cameras" that is not a list is left alone: no node can name one of it).
static std::string CheckCameras(const Json& document) {
    return EachIn(JsonList(document, "cameras"), "camera", CheckCamera);
}

// A light of KHR_lights_punctual has its type, and a spot light its cone.
static std::string CheckLight(const Json& light) {
    if (!light.value("type", Json()).is_string()) return "it has no type";
    // The type member is known to exist here, so the const operator[] finds it.
    if (light["type"] == "spot" && !light.value("spot", Json()).is_object())
        return "it has no spot object";
    return std::string();
}

// The lights of KHR_lights_punctual, when the document's extensions list them.
static std::string CheckLights(const Json& document) {
    const auto extensions = document.find("extensions");
    // Lights are checked only when extensions.KHR_lights_punctual is an object; otherwise nothing
    // is checked.
    if (extensions == document.end() || !extensions->is_object()) return std::string();
    const auto lights = extensions->find("KHR_lights_punctual");
    if (lights == extensions->end() || !lights->is_object()) return std::string();
    return EachIn(JsonList(*lights, "lights"), "light", CheckLight);
}

std::string CheckGltfJson(const Json& d) {
    const ListSizes n(d);
    // Reasons come back in this order: version and extensions first, then scenes, nodes, meshes
    // and the rest.
    return First({
        CheckVersionAndExtensions(d),
        Index(d, "scene", n.scenes),
        EachOf(d, "scenes", "scene", [&](const Json& s) { return Indices(s, "nodes", n.nodes); }),
        EachOf(d, "nodes", "node", [&](const Json& node) { return CheckNode(node, n); }),
        EachOf(d, "meshes", "mesh", [&](const Json& m) { return CheckMesh(m, n); }),
        EachOf(d, "accessors", "accessor", [&](const Json& a) { return CheckAccessor(a, n); }),
        EachOf(d, "bufferViews", "buffer view",
               [&](const Json& v) {
                   // A stride must lie in [4, 252] and be a multiple of 4, so 6 fails as not a
                   // multiple; byteLength must be at least 1.
                   return First(
                       {Required(v, "it", {"buffer", "byteLength"}), Index(v, "buffer", n.buffers),
                        Whole(v, "byteOffset", 0, kMaxByteCount),
                        Whole(v, "byteLength", 1, kMaxByteCount), Whole(v, "byteStride", 4, 252),
                        MultipleOf4(v, "byteStride"), OneOf(v, "target", {34962, 34963})});
               }),
        EachOf(d, "buffers", "buffer",
               [&](const Json& b) {
                   // A buffer needs a byteLength of at least 1 and at most 2^53.
                   return First({Required(b, "it", {"byteLength"}),
                                 Whole(b, "byteLength", 1, kMaxByteCount)});
               }),
        EachOf(d, "images", "image", [&](const Json& i) { return CheckImage(i, n); }),
        EachOf(d, "textures", "texture",
               [&](const Json& t) {
                   // A texture's sampler and source are optional indices.
                   return First({Index(t, "sampler", n.samplers), Index(t, "source", n.images)});
               }),
        EachOf(d, "samplers", "sampler",
               [&](const Json& s) {
                   // Each filter and wrap member is optional but, when present, must be an integer
                   // from its fixed set.
                   return First({OneOf(s, "magFilter", {9728, 9729}),
                                 OneOf(s, "minFilter", {9728, 9729, 9984, 9985, 9986, 9987}),
                                 OneOf(s, "wrapS", {33071, 33648, 10497}),
                                 OneOf(s, "wrapT", {33071, 33648, 10497})});
               }),
        EachOf(d, "materials", "material", [&](const Json& m) { return CheckMaterial(m, n); }),
        EachOf(d, "skins", "skin",
               [&](const Json& s) {
                   // joints is required and must list existing nodes; the bind matrices and
                   // skeleton are optional.
                   return First({Required(s, "it", {"joints"}),
                                 Index(s, "inverseBindMatrices", n.accessors),
                                 Index(s, "skeleton", n.nodes), Indices(s, "joints", n.nodes)});
               }),
        EachOf(d, "animations", "animation", [&](const Json& a) { return CheckAnimation(a, n); }),
        CheckCameras(d),
        CheckLights(d),
    });
}
