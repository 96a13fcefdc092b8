// The tool end to end on glTF: formats paired any way, the copies where an OBJ run puts them,
// every file the validator's, and malformed models refused.
#include "tool_fixture.h"

#include <set>

#include "gltf/gltf_read.h"
#include "tests/support/gltf_test_support.h"

namespace {

typedef std::array<float, 3> FloatPoint;

// The points of a model file, as floats, without repeats.
std::set<FloatPoint> PointsOf(const std::string& path) {
    Scene scene;
    scene.path = path;
    const std::string bytes = ReadText(path);
    std::string error;
    const bool glb = path.compare(path.size() - 4, 4, ".glb") == 0;
    const bool read = path.compare(path.size() - 4, 4, ".obj") == 0
                          ? ReadObj(bytes.data(), bytes.size(), &scene, &error)
                          : ReadGltf(bytes.data(), bytes.size(), glb, &scene, &error);
    EXPECT_TRUE(read) << error;
    std::set<FloatPoint> points;
    for (const auto& block : scene.readPositions)
        for (size_t at = 0; at + 2 < block.size(); at += 3)
            points.insert({float(block[at]), float(block[at + 1]), float(block[at + 2])});
    return points;
}

class GltfRun : public Tool {
  protected:
    std::string Sample(const std::string& name) {
        return std::string(SPINDROVE_SOURCE_DIR) + "/samples/" + name;
    }
};

TEST_F(GltfRun, CopiesLandWhereTheObjRunPutsThem) {
    const std::string fixture = std::string(SPINDROVE_SOURCE_DIR) + "/tests/cli/fixtures/";
    const std::string model = Write("everything.obj", ReadText(fixture + "everything.obj"));
    const std::vector<std::string> run = {"--copies", "3",      "--rotate", "170,35,99", "--range",
                                          "3",        "--seed", "8",        "--select",  "o:tree"};
    for (const char* name : {"out.obj", "out.glb", "out.gltf"}) {
        std::vector<std::string> args = {model, "-o", dir + name};
        args.insert(args.end(), run.begin(), run.end());
        const ToolResult result = Run(args);
        ASSERT_EQ(result.status, 0) << result.err;
    }
    // The copies' positions are the same internal coordinates over the same scale: as floats,
    // the points of the three files are the same.
    const std::set<FloatPoint> obj = PointsOf(dir + "out.obj");
    EXPECT_EQ(obj.size(), 9u + 3 * 5);
    EXPECT_EQ(PointsOf(dir + "out.glb"), obj);
    EXPECT_EQ(PointsOf(dir + "out.gltf"), obj);
}

TEST_F(GltfRun, EveryGltfTheToolWritesPassesTheValidator) {
    const struct {
        std::string model, output;
        std::vector<std::string> options;
    } cases[] = {
        {Sample("plinth.glb"), "a.glb", {"--select", "mesh:crate", "--rotate", "90,90,90"}},
        {Sample("plinth.gltf"), "b.gltf", {"--select", "node:crate", "--range", "2"}},
        {Sample("plinth.gltf"), "c.glb", {}},
        {Sample("plinth.glb"), "d.gltf", {"--copies", "0"}},
        {Sample("rocket.obj"), "e.glb", {"--select", "g:rocket", "--rotate", "40,40,170"}},
        {std::string(SPINDROVE_SOURCE_DIR) + "/tests/cli/fixtures/everything.obj",
         "f.gltf",
         {"--select", "mtl:bark"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {c.model, "-o", dir + c.output, "--seed", "5"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolResult result = Run(args);
        ASSERT_EQ(result.status, 0) << c.output << ": " << result.err;
        std::string report;
        EXPECT_TRUE(ValidatorPasses(dir + c.output, &report)) << c.output << ": " << report;
    }
}

TEST_F(GltfRun, GltfToObjWritesItsMaterialsBesideItAndNamesWhatItLeavesOut) {
    const ToolResult result =
        Run({Sample("plinth.glb"), "-o", dir + "plinth.obj", "--copies", "1", "--seed", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"checker.png", "plinth.mtl", "plinth.obj"}));
    EXPECT_NE(ReadText(dir + "plinth.obj").find("\nmtllib plinth.mtl\n"), std::string::npos);
    EXPECT_NE(ReadText(dir + "plinth.mtl").find("newmtl crate\n"), std::string::npos);
    EXPECT_EQ(result.err, "") << "the image stored inside is written beside it";
    // What an OBJ cannot hold is named: the GLB's image with the output on standard output.
    const ToolResult piped = Run({Sample("plinth.glb"), "-o", "-", "--format", "obj"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.err.find("spindrove: notice: the output's format cannot hold, and so leaves "
                             "out: 1 images stored inside the file\n"),
              std::string::npos)
        << piped.err;
}

TEST_F(GltfRun, MalformedModelsAreRefusedWithOneLineAndNoFile) {
    const std::string glb = ReadText(Sample("plinth.glb"));
    const struct {
        std::string name, bytes, message;
    } cases[] = {
        {"cut.glb", glb.substr(0, glb.size() / 2), "cut.glb: "},
        {"magic.glb", "glTf" + glb.substr(4), "magic.glb: "},
        {"json.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [", "json.gltf: "},
    };
    for (const auto& c : cases) {
        const std::string model = Write(c.name, c.bytes);
        const ToolResult result = Run({model, "-o", dir + "out.glb"});
        EXPECT_EQ(result.status, 2) << c.name;
        EXPECT_EQ(result.err.rfind("spindrove: " + dir + c.message, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(Names(dir).size(), size_t(&c - cases + 1)) << "no file but the models";
    }
    // A stream that is no GLB is refused at its first bytes, not read to its end.
    const ToolResult random = Run({"/dev/urandom", "--format", "glb", "-o", dir + "out.glb"});
    EXPECT_EQ(random.status, 2);
    EXPECT_EQ(random.err,
              "spindrove: /dev/urandom: not a GLB file (it does not begin with glTF)\n");
}

} // namespace
