/*
 * Test helpers for glTF work: per-test folders under a per-process temporary folder, whole-file
 * byte reads and writes, and base64. GltfDocument is a small builder whose JSON and single binary
 * buffer grow as accessors are added, and which is then written as .gltf text or GLB; OnePrimitive
 * and GlbWithImages build on it. Other helpers read scenes through ReadGltf, hand over hand-made
 * copies in blocks, and run an external validator script.
 */
#include "tests/support/gltf_test_support.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "gltf/gltf_read.h"

// This process's folder under the tests' temporary folder, removed when the process ends: tests
// of other processes (another build's, run at the same time) have their own.
static const std::filesystem::path& ProcessFolder() {
    // A function-local static, made on the first call and destroyed at process exit, when its
    // destructor removes the whole tree. Errors go to an ignored error code. The process id in the
    // name keeps processes running at the same time apart.
    static const struct Folder {
        std::filesystem::path path;
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } folder{std::filesystem::path(testing::TempDir()) / ("spindrove_" + std::to_string(getpid()))};
    return folder.path;
}

std::string TestFolder(const std::string& name) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // Folders are grouped under Suite.Test of the running test; outside a test the owner is empty
    // and the folder sits directly under the process folder.
    const std::string owner = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
    const std::filesystem::path folder = ProcessFolder() / owner / name;
    // Removing first empties a folder left by an earlier call with the same name; these overloads
    // throw on filesystem errors.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string() + "/";
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    // ASSERT in a void function returns on failure, so an unopenable path fails the test and
    // nothing is written.
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
}

std::string SamplesFolder() {
    return std::string(SPINDROVE_SOURCE_DIR) + "/samples/";
}

static std::string Base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Each group of three bytes becomes four six-bit digits, and digits past the end become '='.
    // With 4 bytes, the second group has i = 3: k = 0 and 1 give digits (3 and 4 are <= 4), and k
    // = 2 and 3 give '=', so 8 characters in all.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        for (size_t k = 0; k < 4; ++k)
            text += i + k <= bytes.size() ? digits[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

std::string DataUri(const std::string& bytes, const std::string& type) {
    return "data:" + type + ";base64," + Base64(bytes);
}

std::string Base64Decoded(const std::string& text) {
    static const std::string digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t group = 0;
    int bits = 0;
    // Six bits are added per digit, and a byte is emitted whenever eight are waiting; any
    // character outside the alphabet, whitespace included, stops decoding. "TQ==" gives T = 19 and
    // Q = 16, which is twelve bits and one byte, (19 * 64 + 16) >> 4 = 77.
    for (char c : text) {
        const size_t value = digits.find(c);
        if (value == std::string::npos) break; // '=' ends the data
        group = group << 6 | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>(group >> bits & 0xff));
        }
    }
    return bytes;
}

// Appends the value's bytes as they lie in memory, so in the host's byte order.
template <class T> static void Append(std::string* data, T value) {
    data->append(reinterpret_cast<const char*>(&value), sizeof value);
}

int GltfDocument::AddAccessor(const std::vector<double>& values, const std::string& type,
                              int componentType, bool normalized) {
    // Each accessor's data starts at a multiple of 4 bytes, and the zero padding belongs to no
    // view.
    while (data.size() % 4 != 0)
        data.push_back('\0');
    const size_t offset = data.size();
    for (double v : values) {
        // Each case writes the value cast to the matching integer width; any other component type,
        // the default included, writes a 4-byte float.
        switch (componentType) {
        case 5120:
            Append(&data, static_cast<int8_t>(v));
            break;
        case 5121:
            Append(&data, static_cast<uint8_t>(v));
            break;
        case 5122:
            Append(&data, static_cast<int16_t>(v));
            break;
        case 5123:
            Append(&data, static_cast<uint16_t>(v));
            break;
        case 5125:
            Append(&data, static_cast<uint32_t>(v));
            break;
        default:
            Append(&data, static_cast<float>(v));
        }
    }
    // Components per element are 1 for SCALAR, 16 for MAT4, and otherwise the digit at index 3, so
    // VEC3 gives 3; count divides the values by this number.
    const int components = type == "SCALAR" ? 1 : type == "MAT4" ? 16 : type[3] - '0';
    nlohmann::json& views = json["bufferViews"];
    views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", data.size() - offset}});
    nlohmann::json accessor = {{"bufferView", views.size() - 1},
                               {"componentType", componentType},
                               {"count", values.size() / components},
                               {"type", type}};
    if (normalized) accessor["normalized"] = true;
    // min and max start from the first element and are kept per component over the double inputs,
    // before any cast, so values needs at least one element.
    std::vector<double> min(values.begin(), values.begin() + components), max = min;
    for (size_t i = 0; i < values.size(); ++i) {
        min[i % components] = std::min(min[i % components], values[i]);
        max[i % components] = std::max(max[i % components], values[i]);
    }
    accessor["min"] = min;
    accessor["max"] = max;
    json["accessors"].push_back(accessor);
    // The buffer entry is replaced on each call, so its byteLength equals the whole data size
    // afterwards.
    json["buffers"] = {{{"byteLength", data.size()}}};
    return static_cast<int>(json["accessors"].size() - 1);
}

std::string GltfDocument::Text() const {
    nlohmann::json text = json;
    // This works on a copy, so the document never gains the uri itself, and a buffer that already
    // names one keeps it.
    if (!data.empty() && !text["buffers"][0].contains("uri"))
        text["buffers"][0]["uri"] = DataUri(data);
    return text.dump();
}

std::string GltfDocument::Glb() const {
    std::string text = json.dump(), bin = data;
    // Both chunks are padded to 4 bytes, text with spaces and data with zeros. The total counts
    // the 12-byte header, 8 bytes of header per chunk and the padded contents; with no data the
    // second chunk is left out.
    while (text.size() % 4 != 0)
        text += ' ';
    while (bin.size() % 4 != 0)
        bin += '\0';
    std::string glb = "glTF";
    Append(&glb, uint32_t(2));
    Append(&glb, uint32_t(12 + 8 + text.size() + (bin.empty() ? 0 : 8 + bin.size())));
    Append(&glb, uint32_t(text.size()));
    Append(&glb, uint32_t(0x4E4F534A));
    glb += text;
    if (bin.empty()) return glb;
    Append(&glb, uint32_t(bin.size()));
    Append(&glb, uint32_t(0x004E4942));
    return glb + bin;
}

GltfDocument OnePrimitive(const std::vector<double>& positions, int mode,
                          const std::vector<uint32_t>& indices) {
    GltfDocument document;
    const int position = document.AddAccessor(positions, "VEC3");
    nlohmann::json primitive = {{"attributes", {{"POSITION", position}}}, {"mode", mode}};
    if (!indices.empty())
        primitive["indices"] = document.AddAccessor(
            std::vector<double>(indices.begin(), indices.end()), "SCALAR", 5125);
    document.json["meshes"] = {{{"primitives", {primitive}}}};
    document.json["nodes"] = {{{"mesh", 0}}};
    document.json["scenes"] = {{{"nodes", {0}}}};
    return document;
}

Scene ReadGltfFile(const std::string& path, bool allowOutsideReferences) {
    Scene scene;
    scene.path = path;
    scene.allowOutsideReferences = allowOutsideReferences;
    const std::string bytes = ReadBytes(path);
    std::string error;
    // Only a lower-case '.glb' ending selects binary reading. A failed read fails the test, but
    // the partly filled scene is still returned.
    const bool binary = path.size() > 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
    EXPECT_TRUE(ReadGltf(bytes.data(), bytes.size(), binary, &scene, &error)) << error;
    return scene;
}

std::vector<double> ReadPositions(const Scene& scene) {
    std::vector<double> all;
    for (const auto& block : scene.readPositions)
        all.insert(all.end(), block.begin(), block.end());
    return all;
}

void ToInternal(Scene* scene, double unitScale) {
    scene->positions.clear();
    // The read blocks are joined in order, and each coordinate is scaled and rounded to nearest,
    // with halves away from zero.
    for (double v : ReadPositions(*scene))
        scene->positions.push_back(static_cast<int32_t>(std::lround(v * unitScale)));
    scene->readPositions.clear();
}

Copies MakeCopies(const std::vector<uint32_t>& selection, const double centre[3],
                  const std::vector<CopyPose>& poses, const std::vector<int32_t>& xyz,
                  int64_t blockSize) {
    Copies copies;
    copies.count = static_cast<int64_t>(poses.size());
    copies.selection = selection;
    std::copy(centre, centre + 3, copies.centre);
    const size_t perCopy = 3 * selection.size();
    // The closure keeps its own copies of poses and xyz, so the Copies stays usable after the
    // arguments are gone. Blocks start every blockSize copies and the last may be short: 5 poses
    // in blocks of 2 give counts 2, 2 and 1. A visitor returning false ends the walk, which then
    // returns false.
    copies.forEachBlock = [poses, xyz, perCopy, blockSize](const CopyBlockVisitor& visit) {
        for (size_t first = 0; first < poses.size(); first += blockSize) {
            CopyBlock block;
            block.firstCopy = static_cast<int64_t>(first);
            block.count = std::min<int64_t>(blockSize, poses.size() - first);
            block.poses = &poses[first];
            block.xyz = xyz.data() + first * perCopy;
            if (!visit(block)) return false;
        }
        return true;
    };
    return copies;
}

std::vector<int32_t> TurnedCopies(const Scene& scene, const std::vector<uint32_t>& selection,
                                  const double centre[3], const std::vector<CopyPose>& poses) {
    std::vector<int32_t> xyz;
    for (const CopyPose& pose : poses) {
        double matrix[3][3];
        CopyRotation(pose, matrix);
        for (uint32_t v : selection) {
            double p[3], turned[3];
            // Each vertex is taken relative to the centre, turned, moved by the pose's offset and
            // truncated toward zero; output goes pose by pose, in selection order within each
            // pose.
            for (int axis = 0; axis < 3; ++axis)
                p[axis] = scene.positions[3 * v + axis] - centre[axis];
            Turned(matrix, p, turned);
            for (int axis = 0; axis < 3; ++axis)
                xyz.push_back(static_cast<int32_t>(std::trunc(turned[axis] + pose.offset[axis])));
        }
    }
    return xyz;
}

bool ValidatorPasses(const std::string& path, std::string* report) {
    // stderr joins stdout in the report, and the run passes only when the script exits with status
    // 0.
    const std::string command = "node '" + std::string(SPINDROVE_SOURCE_DIR) +
                                "/tests/cli/validate_gltf.js' '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char buffer[4096];
    size_t got = 0;
    report->clear();
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        report->append(buffer, got);
    return pclose(pipe) == 0;
}

// A GLB of one triangle whose materials use images stored in its buffer: images gives each
// image's name and bytes, uses the image of each material (-1: none).
std::string GlbWithImages(const std::vector<std::pair<std::string, std::string>>& images,
                          const std::vector<int>& uses) {
    GltfDocument document = OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
    nlohmann::json& json = document.json;
    for (size_t i = 0; i < images.size(); ++i) {
        // Each image gets its own 4-byte-aligned view, and image i is the source of texture i, so
        // a material's image index serves directly as its texture index.
        while (document.data.size() % 4 != 0)
            document.data += '\0';
        json["bufferViews"].push_back({{"buffer", 0},
                                       {"byteOffset", document.data.size()},
                                       {"byteLength", images[i].second.size()}});
        document.data += images[i].second;
        json["images"].push_back({{"name", images[i].first},
                                  {"bufferView", json["bufferViews"].size() - 1},
                                  {"mimeType", "image/png"}});
        json["textures"].push_back({{"source", i}});
    }
    json["buffers"][0]["byteLength"] = document.data.size();
    for (int image : uses) {
        nlohmann::json material = {{"pbrMetallicRoughness", nlohmann::json::object()}};
        // A negative use gives a material with an empty metallic-roughness block and no base
        // colour texture.
        if (image >= 0) material["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", image}};
        json["materials"].push_back(material);
    }
    return document.Glb();
}
