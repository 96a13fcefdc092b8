// The tool's instanced glTF output end to end: the part and its instances expand to the geometry
// copies of the same run, the extension is written as clients read it, every file passes the
// validator, and --instances is refused where the output cannot hold instances.
#include "tool_fixture.h"

#include <cmath>
#include <map>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "gltf/gltf_read.h"
#include "tests/support/gltf_test_support.h"

namespace {

using Json = nlohmann::json;

// A written glTF or GLB file as tinygltf loads it, and its document as JSON.
struct Loaded {
    tinygltf::Model model;
    Json json;
};

// Images are not needed: they are left undecoded.
bool SkipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
               const unsigned char*, int, void*) {
    return true;
}

// Loads with tinygltf itself: the tool's reader refuses the extension that the file requires.
Loaded Load(const std::string& path) {
    Loaded loaded;
    const std::string bytes = ReadText(path);
    const bool glb = path.compare(path.size() - 4, 4, ".glb") == 0;
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&SkipImage, nullptr);
    std::string error, warning;
    const std::string folder = path.substr(0, path.find_last_of('/'));
    EXPECT_TRUE(
        glb ? loader.LoadBinaryFromMemory(&loaded.model, &error, &warning,
                                          reinterpret_cast<const unsigned char*>(bytes.data()),
                                          static_cast<unsigned>(bytes.size()), folder)
            : loader.LoadASCIIFromString(&loaded.model, &error, &warning, bytes.data(),
                                         static_cast<unsigned>(bytes.size()), folder))
        << error;
    GlbChunks chunks;
    std::string reason;
    EXPECT_TRUE(!glb || SplitGlb(bytes.data(), bytes.size(), &chunks, &reason)) << reason;
    loaded.json = Json::parse(glb ? chunks.json : bytes);
    return loaded;
}

// The values of a float accessor, components after components.
std::vector<float> Floats(const tinygltf::Model& model, int accessor) {
    EXPECT_EQ(model.accessors[accessor].componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
    const std::vector<unsigned char> bytes = AccessorBytes(model, accessor);
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

// The node named name; -1 when there is none.
int NodeNamed(const tinygltf::Model& model, const std::string& name) {
    for (size_t n = 0; n < model.nodes.size(); ++n)
        if (model.nodes[n].name == name) return static_cast<int>(n);
    return -1;
}

// The warnings a validator report counts.
int Warnings(const std::string& report) {
    const size_t at = report.find(" errors, ");
    return at == std::string::npos ? -1 : std::atoi(report.c_str() + at + 9);
}

// v turned by the unit quaternion q (x, y, z, w), in double.
void Rotated(const float* q, const double v[3], double out[3]) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int row = 0; row < 3; ++row)
        out[row] = r[row][0] * v[0] + r[row][1] * v[1] + r[row][2] * v[2];
}

// The unit scale a --transforms file gives.
double UnitScale(const std::string& transformsPath) {
    return Json::parse(ReadText(transformsPath))["unit_scale"].get<double>();
}

// Checks the node's EXT_mesh_gpu_instancing as a client reads it: listed as used and required,
// float accessors of the right types, count of them, finite, unit quaternions. Returns the
// translations, rotations and scales.
void CheckExtension(const Loaded& file, int node, int64_t count, std::vector<float> trs[3]) {
    for (const char* list : {"extensionsUsed", "extensionsRequired"})
        EXPECT_NE(
            std::find(file.json[list].begin(), file.json[list].end(), "EXT_mesh_gpu_instancing"),
            file.json[list].end())
            << list;
    const Json& attributes =
        file.json["nodes"][node]["extensions"]["EXT_mesh_gpu_instancing"]["attributes"];
    const char* names[3] = {"TRANSLATION", "ROTATION", "SCALE"};
    const int components[3] = {3, 4, 3};
    for (int a = 0; a < 3; ++a) {
        ASSERT_TRUE(attributes.contains(names[a])) << names[a];
        const int accessor = attributes[names[a]];
        EXPECT_EQ(file.model.accessors[accessor].type,
                  components[a] == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3);
        EXPECT_EQ(file.model.accessors[accessor].count, size_t(count)) << names[a];
        trs[a] = Floats(file.model, accessor);
        ASSERT_EQ(trs[a].size(), size_t(count * components[a])) << names[a];
        const auto infinite =
            std::find_if(trs[a].begin(), trs[a].end(), [](float v) { return !std::isfinite(v); });
        ASSERT_TRUE(infinite == trs[a].end())
            << names[a] << " of instance " << (infinite - trs[a].begin()) / components[a];
    }
    // The quaternion farthest from unit length (one check: a million instances are read).
    double worst = 0;
    int64_t worstAt = 0;
    for (int64_t k = 0; k < count; ++k) {
        const float* q = &trs[1][4 * k];
        const double off = std::fabs(std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] +
                                               double(q[2]) * q[2] + double(q[3]) * q[3]) -
                                     1);
        if (off > worst) worst = off, worstAt = k;
    }
    EXPECT_LE(worst, 1e-6) << "instance " << worstAt;
}

// Expands each part primitive through every instance and compares it, vertex for vertex in the
// same order, with the geometry copies' primitive: positions within bound(t, p) displayed
// units, normals within 1e-5, every other attribute of the first copy the same.
void ExpectSameCopies(const tinygltf::Model& part, const tinygltf::Mesh& partMesh,
                      const tinygltf::Model& geometry, const tinygltf::Mesh& geometryMesh,
                      const std::vector<float> trs[3], int64_t count, double unitScale) {
    ASSERT_EQ(partMesh.primitives.size(), geometryMesh.primitives.size());
    for (size_t p = 0; p < partMesh.primitives.size(); ++p) {
        const auto& mine = partMesh.primitives[p].attributes;
        const auto& theirs = geometryMesh.primitives[p].attributes;
        ASSERT_EQ(mine.size(), theirs.size()) << "primitive " << p;
        const std::vector<float> positions = Floats(part, mine.at("POSITION"));
        const std::vector<float> expected = Floats(geometry, theirs.at("POSITION"));
        const size_t n = positions.size() / 3;
        ASSERT_EQ(expected.size(), 3 * n * count) << "primitive " << p;
        const bool normals = mine.count("NORMAL") > 0;
        const std::vector<float> partNormals =
            normals ? Floats(part, mine.at("NORMAL")) : positions;
        const std::vector<float> expectedNormals =
            normals ? Floats(geometry, theirs.at("NORMAL")) : expected;
        for (int64_t k = 0; k < count; ++k)
            for (size_t i = 0; i < n; ++i) {
                double scaled[3], turned[3], normal[3], turnedNormal[3];
                for (int axis = 0; axis < 3; ++axis) {
                    scaled[axis] = positions[3 * i + axis] * double(trs[2][3 * k + axis]);
                    normal[axis] = partNormals[3 * i + axis];
                }
                Rotated(&trs[1][4 * k], scaled, turned);
                Rotated(&trs[1][4 * k], normal, turnedNormal);
                const float* t = &trs[0][3 * k];
                // The engine truncates each step to whole internal units (at most 6 from the
                // exact turn, see README); floats round the rest.
                const double bound =
                    6 / unitScale + std::ldexp(std::hypot(t[0], t[1], t[2]) +
                                                   std::hypot(scaled[0], scaled[1], scaled[2]),
                                               -21);
                const size_t at = 3 * (k * n + i);
                for (int axis = 0; axis < 3; ++axis) {
                    ASSERT_NEAR(t[axis] + turned[axis], expected[at + axis], bound)
                        << "primitive " << p << ", instance " << k << ", vertex " << i;
                    if (normals) {
                        ASSERT_NEAR(turnedNormal[axis], expectedNormals[at + axis], 1e-5);
                    }
                }
            }
        for (const auto& [name, accessor] : mine) {
            if (name == "POSITION" || name == "NORMAL") continue;
            const std::vector<unsigned char> bytes = AccessorBytes(part, accessor);
            const std::vector<unsigned char> copies = AccessorBytes(geometry, theirs.at(name));
            ASSERT_EQ(copies.size(), bytes.size() * count) << name;
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), copies.begin())) << name;
        }
    }
}

class Instances : public Tool {
  protected:
    static std::string Sample(const std::string& name) {
        return std::string(SPINDROVE_SOURCE_DIR) + "/samples/" + name;
    }
};

TEST_F(Instances, ExpandToTheGeometryCopiesOfTheSameRun) {
    const std::string everything =
        std::string(SPINDROVE_SOURCE_DIR) + "/tests/cli/fixtures/everything.obj";
    const struct {
        std::string model, extension, node;
        std::vector<std::string> options;
    } cases[] = {
        // Positions only; normals, texture coordinates and colours; glTF inputs of both kinds.
        {Sample("rocket.obj"),
         ".glb",
         "rocket_copies",
         {"--select", "g:rocket", "--rotate", "40,40,170", "--range", "14,14,6", "--reference",
          "0,0,6"}},
        {everything, ".gltf", "tree_copies", {"--select", "o:tree", "--rotate", "170,35,99"}},
        {everything, ".glb", "all_copies", {"--rotate", "179", "--range", "3"}},
        {Sample("plinth.glb"),
         ".glb",
         "crate_copies",
         {"--select", "mesh:crate", "--rotate", "90,90,90"}},
        {Sample("plinth.gltf"),
         ".gltf",
         "crate_copies",
         {"--select", "node:crate", "--range", "2", "--unit-scale", "7"}},
        // Copies scaled in the box, and copies standing on a surface.
        {Sample("rocket.obj"),
         ".gltf",
         "rocket_copies",
         {"--select", "g:rocket", "--rotate", "30,0,90", "--range", "9", "--scale", "0.5,2"}},
        {Sample("terrain.obj"),
         ".glb",
         "rock_copies",
         {"--select", "g:rock", "--on", "g:ground", "--scale", "0.6,1.5", "--rotate", "8,8,179"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model + " " + c.node);
        const int64_t count = 23;
        for (const bool instanced : {false, true}) {
            const std::string stem = dir + (instanced ? "i" : "g");
            std::vector<std::string> args = {
                c.model, "-o",           stem + c.extension, "--seed",    "31",         "--copies",
                "23",    "--transforms", stem + ".json",     "--preview", stem + ".png"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            if (instanced) args.push_back("--instances");
            const ToolResult result = Run(args);
            ASSERT_EQ(result.status, 0) << result.err;
        }
        // --transforms and the preview are the same with and without instances.
        EXPECT_EQ(ReadText(dir + "i.json"), ReadText(dir + "g.json"));
        EXPECT_EQ(ReadText(dir + "i.png"), ReadText(dir + "g.png"));
        EXPECT_FALSE(ReadText(dir + "i.png").empty());
        std::string geometryReport, report;
        EXPECT_TRUE(ValidatorPasses(dir + "g" + c.extension, &geometryReport)) << geometryReport;
        ASSERT_TRUE(ValidatorPasses(dir + "i" + c.extension, &report)) << report;
        EXPECT_LE(Warnings(report), Warnings(geometryReport)) << report;
        EXPECT_GE(Warnings(report), 0) << report;

        const Loaded geometry = Load(dir + "g" + c.extension), part = Load(dir + "i" + c.extension);
        const int geometryNode = NodeNamed(geometry.model, c.node);
        const int node = NodeNamed(part.model, c.node);
        ASSERT_GE(geometryNode, 0);
        ASSERT_GE(node, 0);
        EXPECT_EQ(part.model.nodes.size(), geometry.model.nodes.size());
        std::vector<float> trs[3];
        CheckExtension(part, node, count, trs);
        if (HasFatalFailure()) return;
        ExpectSameCopies(part.model, part.model.meshes[part.model.nodes[node].mesh], geometry.model,
                         geometry.model.meshes[geometry.model.nodes[geometryNode].mesh], trs, count,
                         UnitScale(dir + "g.json"));
    }
}

TEST_F(Instances, AreRefusedWhereTheOutputCannotHoldThem) {
    const std::string rocket = Sample("rocket.obj");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{rocket, "-o", dir + "out.obj"}, "--instances: OBJ has no instances"},
        {{rocket, "-o", dir + "out", "--format", "obj"}, "--instances: OBJ has no instances"},
        {{rocket, "-o", dir + "out"}, "--instances: OBJ has no instances"}, // the input's format
        {{rocket, "-o", dir + "out.glb", "--engine", "host"}, "--instances: the host engine"},
        {{rocket, "-o", dir + "out.glb", "--as-dialog"}, "--instances: not with --as-dialog"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--instances");
        const ToolResult result = Run(args);
        EXPECT_EQ(result.status, 2) << args[2];
        EXPECT_EQ(result.err.rfind("spindrove: " + c.message, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_TRUE(Files().empty()) << args[2];
    }
}

TEST_F(Instances, WithoutCopiesTheOutputHasNoInstancesNode) {
    const ToolResult result = Run({Sample("plinth.glb"), "-o", dir + "out.glb", "--copies", "0",
                                   "--instances", "--select", "mesh:crate"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string report;
    EXPECT_TRUE(ValidatorPasses(dir + "out.glb", &report)) << report;
    const Loaded file = Load(dir + "out.glb");
    EXPECT_EQ(NodeNamed(file.model, "crate_copies"), -1);
    EXPECT_FALSE(file.json.contains("extensionsRequired"));
}

// A part of side x side vertices (a grid of quads, group "part") beside one large quad (group
// "ground").
std::string GridModel(int side) {
    std::string text = "g part\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            text += "v " + std::to_string(x * 0.01) + " " + std::to_string(y * 0.01) + " " +
                    std::to_string(0.001 * ((x * 7 + y * 3) % 10)) + "\n";
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int v = y * side + x + 1;
            text += "f " + std::to_string(v) + " " + std::to_string(v + 1) + " " +
                    std::to_string(v + side + 1) + " " + std::to_string(v + side) + "\n";
        }
    const int g = side * side;
    text += "g ground\nv -500 -500 0\nv 500 -500 0\nv 500 500 0\nv -500 500 0\nf " +
            std::to_string(g + 1) + " " + std::to_string(g + 2) + " " + std::to_string(g + 3) +
            " " + std::to_string(g + 4) + "\n";
    return text;
}

TEST_F(Instances, AMillionOfATenThousandVertexPartAreWrittenWhereGeometryIsRefused) {
    const int side = 100, part = side * side, model = part + 4;
    const std::string path = Write("grid.obj", GridModel(side)), out = dir + "out.glb";
    const std::string million = "1000000";
    // As geometry the result would pass the tool's vertex limit: refused, nothing written.
    const ToolResult refused = Run({path, "-o", out, "--select", "g:part", "--copies", million});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "spindrove: --copies '1000000': the result would have " +
                               std::to_string(model + int64_t(part) * 1000000) +
                               " vertices, more than the 100000000 this tool makes\n");
    EXPECT_EQ(Files(), std::vector<std::string>{"grid.obj"});

    // A million instances, turned, placed and scaled, and the first three of the same run alone.
    for (const std::string& copies : {million, std::string("3")}) {
        const ToolResult result = Run(
            {path, "-o", dir + copies + ".glb", "--select", "g:part", "--copies", copies, "--seed",
             "28", "--instances", "--rotate", "179", "--range", "900,900,10", "--scale", "0.5,2"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(" vertices, " + copies + " copies of " + std::to_string(part) +
                                  " selected, seed 28, "),
                  std::string::npos)
            << result.out;
    }
    const Loaded file = Load(dir + million + ".glb"), few = Load(dir + "3.glb");
    const int node = NodeNamed(file.model, "part_copies");
    ASSERT_GE(node, 0);
    std::vector<float> trs[3], first[3];
    CheckExtension(file, node, 1000000, trs);
    CheckExtension(few, NodeNamed(few.model, "part_copies"), 3, first);
    if (HasFatalFailure()) return;
    // The part once: its 10,000 vertices in one primitive.
    const tinygltf::Mesh& mesh = file.model.meshes[file.model.nodes[node].mesh];
    ASSERT_EQ(mesh.primitives.size(), 1u);
    EXPECT_EQ(file.model.accessors[mesh.primitives[0].attributes.at("POSITION")].count,
              size_t(part));
    // 40 bytes an instance and the model, nothing that grows with the part's copies.
    struct stat written;
    ASSERT_EQ(stat((dir + million + ".glb").c_str(), &written), 0);
    EXPECT_LT(written.st_size, 40000000 + 1000000);
    // A copy's transform depends only on the seed and its number, not on how many follow.
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(std::equal(first[p].begin(), first[p].end(), trs[p].begin())) << p;
}

TEST_F(Instances, FillPlacesAsManyAsFitWhereTheGeometryWouldPassTheLimit) {
    const std::string path = Write("grid.obj", GridModel(100)), out = dir + "out.glb";
    const std::vector<std::string> args = {
        path, "-o",       out,    "--select", "g:part", "--on", "g:ground", "--min-distance",
        "5",  "--copies", "fill", "--seed",   "3"};
    // Some 28,000 fit 5 units apart: as geometry, at most 9,998 copies of 10,000 vertices.
    const ToolResult refused = Run(args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.rfind("spindrove: --copies 'fill': more than 9998 copies fit", 0), 0u)
        << refused.err;
    std::vector<std::string> instanced = args;
    instanced.push_back("--instances");
    const ToolResult result = Run(instanced);
    ASSERT_EQ(result.status, 0) << result.err;
    const size_t at = result.out.find(" vertices, ");
    ASSERT_NE(at, std::string::npos) << result.out;
    const long copies = std::atol(result.out.c_str() + at + 11);
    EXPECT_GT(copies, 9998) << result.out;
    const Loaded file = Load(out);
    std::vector<float> trs[3];
    CheckExtension(file, NodeNamed(file.model, "part_copies"), copies, trs);
}

// What a command prints on standard output.
std::string CommandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

TEST_F(Instances, ThreeJsDrawsEachCopyWhereTransformsPutsIt) {
    const int count = 17;
    const ToolResult result =
        Run({Sample("rocket.obj"), "-o", dir + "r.glb", "--instances", "--select", "g:rocket",
             "--copies", std::to_string(count), "--rotate", "40,40,170", "--range", "14,14,6",
             "--reference", "0,0,6", "--seed", "12", "--transforms", dir + "t.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string printed = CommandOutput("node '" + std::string(SPINDROVE_SOURCE_DIR) +
                                              "/tests/cli/three_instances.mjs' '" + dir + "r.glb'");
    const Json meshes = Json::parse(printed, nullptr, false);
    ASSERT_TRUE(meshes.is_array() && !meshes.empty()) << printed;
    // Copy k's instance is its --transforms matrix times the translation by the anchor, the
    // selection's centre on the integer grid.
    const Json transforms = Json::parse(ReadText(dir + "t.json"));
    const double scale = transforms["unit_scale"];
    double anchor[3];
    for (int axis = 0; axis < 3; ++axis)
        anchor[axis] = std::round(transforms["centre"][axis].get<double>() * scale) / scale;
    const struct {
        const char* name;
        int copy;
    } ends[] = {{"first", 0}, {"last", count - 1}};
    for (const Json& mesh : meshes) {
        EXPECT_EQ(mesh["count"], count) << mesh["name"];
        for (const auto& end : ends) {
            const Json& m = transforms["copies"][end.copy]["matrix"];
            std::vector<double> expected = m.get<std::vector<double>>();
            for (int row = 0; row < 3; ++row)
                for (int axis = 0; axis < 3; ++axis)
                    expected[12 + row] += expected[4 * axis + row] * anchor[axis];
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(mesh[end.name][i].get<double>(), expected[i],
                            1e-5 * (1 + std::fabs(expected[i])))
                    << mesh["name"] << " " << end.name << " [" << i << "]";
        }
    }
}

} // namespace
