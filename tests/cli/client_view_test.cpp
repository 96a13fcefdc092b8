// What other programs see in the tool's outputs: faces of the shape they have, colours in the
// colour space each format means, material names that match their libraries, usable normals,
// and a node's selection taking its descendants.
#include "tool_fixture.h"

#include <cmath>

#include "gltf/gltf_read.h"
#include "scene/srgb.h"
#include "scene/text.h"
#include "tests/support/gltf_test_support.h"

namespace {

class ClientView : public Tool {
  protected:
    // Runs the tool, which must succeed; returns what it printed on standard error.
    std::string RunOk(const std::vector<std::string>& args) {
        const ToolResult result = Run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.err;
    }
    // The file written by the tool, which must pass the validator, read back.
    Scene ValidGltf(const std::string& name) {
        std::string report;
        EXPECT_TRUE(ValidatorPasses(dir + name, &report)) << report;
        return ReadGltfFile(dir + name);
    }
};

// Twice the vector area of triangle a, b, c of points (x, y, z each).
std::array<double, 3> Area2(const std::vector<double>& p, int32_t a, int32_t b, int32_t c) {
    const double u[3] = {p[3 * b] - p[3 * a], p[3 * b + 1] - p[3 * a + 1],
                         p[3 * b + 2] - p[3 * a + 2]};
    const double v[3] = {p[3 * c] - p[3 * a], p[3 * c + 1] - p[3 * a + 1],
                         p[3 * c + 2] - p[3 * a + 2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// A comb lying in z = 0, turning anticlockwise seen from +z: three teeth down from a bar, 11
// units^2. A fan from its first corner crosses the gaps between the teeth.
const char kComb[] = "v 0 0 0\nv 1 0 0\nv 1 2 0\nv 2 2 0\nv 2 0 0\nv 3 0 0\nv 3 2 0\n"
                     "v 4 2 0\nv 4 0 0\nv 5 0 0\nv 5 3 0\nv 0 3 0\n"
                     "f 1 2 3 4 5 6 7 8 9 10 11 12\n";

TEST_F(ClientView, ConcaveFacesKeepTheirAreaAndWindingInGltf) {
    const std::string model = Write("comb.obj", kComb);
    RunOk({model, "-o", dir + "comb.glb", "--copies", "2", "--range", "0", "--seed", "1"});
    const Scene back = ValidGltf("comb.glb");
    const std::vector<double> points = ReadPositions(back);
    double area = 0;
    for (size_t e = 0; e < back.ElementCount(); ++e) {
        ASSERT_EQ(back.CornerCount(e), 3u);
        const int32_t* c = &back.cornerVertex[back.start[e]];
        const std::array<double, 3> a = Area2(points, c[0], c[1], c[2]);
        EXPECT_GE(a[2], 0) << "triangle " << e << " is turned over";
        area += std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) / 2;
    }
    EXPECT_NEAR(area, 3 * 11, 1e-5); // the model and its two copies, not turned
}

TEST_F(ClientView, VertexColoursAreSrgbInObjAndLinearInGltf) {
    const double srgb[] = {0, 0.02, 0.5, 0.8, 1};
    std::string text;
    for (double c : srgb)
        text += "v " + std::to_string(c) + " 0 0 " + std::to_string(c) + " 1 0\n";
    text += "f 1 2 3\nf 3 4 5\n";
    const std::string model = Write("coloured.obj", text);
    RunOk({model, "-o", dir + "linear.glb", "--copies", "0"});
    const Scene linear = ValidGltf("linear.glb");
    ASSERT_EQ(linear.colours.size(), 4u * 5);
    for (int v = 0; v < 5; ++v) {
        EXPECT_NEAR(linear.colours[4 * v], SrgbToLinear(srgb[v]), 1e-7) << srgb[v];
        EXPECT_NEAR(linear.colours[4 * v + 1], 1, 1e-7);
    }
    EXPECT_NEAR(linear.colours[4 * 2], 0.214041, 1e-6); // the sRGB 0.5 that a client shows

    // And back: the OBJ made from the glTF has the sRGB colours the first OBJ had.
    RunOk({dir + "linear.glb", "-o", dir + "again.obj", "--copies", "0"});
    Scene again;
    ReadScene(dir + "again.obj", &again);
    ASSERT_EQ(again.colours.size(), 4u * 5);
    for (int v = 0; v < 5; ++v)
        EXPECT_NEAR(again.colours[4 * v], srgb[v], 1e-6) << srgb[v];
}

TEST_F(ClientView, MaterialNamesWithBlanksAreWrittenAsTheLibraryDefinesThem) {
    Write("paint.mtl", "newmtl Offset U\nKd 1 0 0\nnewmtl plain\nKd 0 1 0\n");
    const std::string model = Write("painted.obj", "mtllib paint.mtl\nusemtl Offset U\n"
                                                   "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
                                                   "usemtl plain\nv 0 0 1\nf 1 2 4\n");
    // OBJ to OBJ: the copies name the material as the model's own statement does.
    RunOk({model, "-o", dir + "copied.obj", "--copies", "1", "--select", "0-2"});
    const std::string copied = ReadText(dir + "copied.obj");
    EXPECT_EQ(copied.find("usemtl Offset_U"), std::string::npos) << copied;
    const size_t copies = copied.find("g painted_copy1\n");
    EXPECT_NE(copied.find("\nusemtl Offset U\nf ", copies), std::string::npos) << copied;
    // glTF to OBJ: usemtl and newmtl agree.
    RunOk({model, "-o", dir + "painted.glb", "--copies", "0"});
    RunOk({dir + "painted.glb", "-o", dir + "back.obj", "--copies", "1"});
    EXPECT_NE(ReadText(dir + "back.obj").find("\nusemtl Offset U\n"), std::string::npos);
    EXPECT_NE(ReadText(dir + "back.mtl").find("\nnewmtl Offset U\n"), std::string::npos);
}

TEST_F(ClientView, NamesThatAreNotUtf8AreReadAsLatin1ForGltf) {
    Write("old.mtl", "newmtl Terraind\xE6k\nKd 0 0 1\n");
    const std::string model = Write("old.obj", "mtllib old.mtl\nusemtl Terraind\xE6k\n"
                                               "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::string err = RunOk({model, "-o", dir + "new.gltf", "--copies", "1"});
    EXPECT_EQ(err, "spindrove: " + model +
                       ": names that are not UTF-8 read as Latin-1 and written as UTF-8: "
                       "'Terraind\xC3\xA6k'\n");
    const Scene back = ValidGltf("new.gltf");
    ASSERT_EQ(back.materials.size(), 1u);
    EXPECT_EQ(back.materials[0].name, "Terraind\xC3\xA6k");
    EXPECT_EQ(back.materials[0].baseColour[2], 1) << "the library's material was found";
    // An OBJ output keeps the model's own bytes, which its library matches.
    RunOk({model, "-o", dir + "same.obj", "--copies", "1"});
    EXPECT_EQ(ReadText(dir + "same.obj").find("\xC3\xA6"), std::string::npos);
    // The name is found typed either way, whichever the output.
    for (const char* output : {"new.gltf", "same.obj"})
        for (const char* select : {"mtl:Terraind\xE6k", "mtl:Terraind\xC3\xA6k"}) {
            const ToolResult result = Run({model, "-o", dir + output, "--select", select});
            EXPECT_EQ(result.status, 0) << output << " " << Quoted(select) << ": " << result.err;
        }
}

TEST_F(ClientView, ZeroAndMissingNormalsBecomeTheirFacesNormals) {
    // One material: a face with good normals, a tilted face whose normal is zero, a triangle
    // without area whose normal is zero, and a face without normals.
    const std::string model = Write("normals.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                                                   "v 2 2 2\nv 3 3 3\n"
                                                   "vn 0 0 1\nvn 0 0 0\n"
                                                   "f 1//1 2//1 3//1\n"
                                                   "f 2//2 3//2 4//2\n"
                                                   "f 1//2 5//2 6//2\n"
                                                   "f 1 4 2\n");
    const std::string err = RunOk({model, "-o", dir + "normals.glb", "--copies", "0"});
    EXPECT_NE(err.find("the zero or non-finite normals vn 2 of faces without material (written "
                       "as their faces' normals)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("the missing normals of some corners of faces without material"),
              std::string::npos)
        << err;
    const Scene back = ValidGltf("normals.glb");
    ASSERT_EQ(back.cornerNormal.size(), 12u);
    const double third = 1 / std::sqrt(3.0);
    const std::vector<std::vector<double>> expected = {
        {0, 0, 1}, {third, third, third}, {0, 0, 1}, {0, 1, 0}};
    for (size_t e = 0; e < 4; ++e)
        for (size_t c = 0; c < 3; ++c) {
            const double* n = &back.normals[3 * back.cornerNormal[3 * e + c]];
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(n[axis], expected[e][axis], 1e-6) << "face " << e << " corner " << c;
        }
}

TEST_F(ClientView, ValuesBeyondFloatRangeAreRefusedForGltfNamingTheirLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 1e300 0\nf 1/1 2/1 3/1\n",
         "line 4: a texture coordinate beyond the range of a float, which glTF cannot hold"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\n# a comment\nvn 0 -1e39 0\nf 1//1 2//1 3//1\n",
         "line 5: a normal beyond the range of a float, which glTF cannot hold"},
    };
    for (const auto& c : cases) {
        const std::string model = Write("huge.obj", c.text);
        for (const char* output : {"huge.glb", "huge.gltf"}) {
            const ToolResult result = Run({model, "-o", dir + output});
            EXPECT_EQ(result.status, 2) << output;
            EXPECT_EQ(result.err, "spindrove: " + model + ": " + c.message + "\n");
            EXPECT_EQ(Files(), (std::vector<std::string>{"huge.obj"})) << "nothing written";
        }
        // OBJ holds them.
        EXPECT_EQ(Run({model, "-o", dir + "huge2.obj"}).status, 0);
        unlink((dir + "huge2.obj").c_str());
    }
}

TEST_F(ClientView, ObjTakesTheTextureCoordinatesThatTheBaseColourTextureUses) {
    // A textured triangle whose texture reads TEXCOORD_1; TEXCOORD_0 is some other mapping.
    GltfDocument document = OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
    nlohmann::json& attributes = document.json["meshes"][0]["primitives"][0]["attributes"];
    attributes["TEXCOORD_0"] = document.AddAccessor({0, 0, 1, 0, 0, 1}, "VEC2");
    attributes["TEXCOORD_1"] = document.AddAccessor({0.5, 0.5, 0.75, 0.5, 0.5, 0.25}, "VEC2");
    document.json["meshes"][0]["primitives"][0]["material"] = 0;
    document.json["materials"] = {
        {{"name", "bark"},
         {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}, {"texCoord", 1}}}}}}};
    document.json["textures"] = {{{"source", 0}}};
    document.json["images"] = {{{"uri", "bark.png"}}};
    Write("bark.png", ReadText(std::string(SPINDROVE_SOURCE_DIR) + "/samples/plinth.png"));
    const std::string model = Write("tree.gltf", document.Text());
    const std::string err = RunOk({model, "-o", dir + "tree.obj", "--copies", "0"});
    EXPECT_EQ(err, "spindrove: notice: the output's format cannot hold, and so leaves out: "
                   "texture coordinates TEXCOORD_0 (vt holds the set that each base colour "
                   "texture uses)\n");
    Scene back;
    ReadScene(dir + "tree.obj", &back);
    // OBJ's v runs up where glTF's runs down.
    EXPECT_EQ(std::vector<double>(back.texcoords.begin(), back.texcoords.end()),
              (std::vector<double>{0.5, 0.5, 0.75, 0.5, 0.5, 0.75}));
    EXPECT_NE(ReadText(dir + "tree.mtl").find("map_Kd bark.png"), std::string::npos);
}

TEST_F(ClientView, TheNoticeNamesTheMorphTargetsAppliedToAnObj) {
    GltfDocument document = OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
    nlohmann::json& mesh = document.json["meshes"][0];
    mesh["name"] = "face";
    mesh["primitives"][0]["targets"] = {
        {{"POSITION", document.AddAccessor({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3")}},
        {{"POSITION", document.AddAccessor({0, 0, 2, 0, 0, 2, 0, 0, 2}, "VEC3")}}};
    mesh["weights"] = {0.5, 0};
    mesh["extras"] = {{"targetNames", {"smile", "frown"}}};
    // A second node draws the face with weights of its own.
    document.json["nodes"].push_back({{"name", "head"}, {"mesh", 0}, {"weights", {0, 1}}});
    document.json["scenes"][0]["nodes"] = {0, 1};
    const std::string model = Write("face.glb", document.Glb());
    const std::string err = RunOk({model, "-o", dir + "face.obj", "--copies", "0"});
    EXPECT_EQ(err, "spindrove: notice: the output's format cannot hold, and so leaves out: "
                   "morph targets, applied at their weights: mesh 'face': 'smile' 0.5, "
                   "'frown' 0 (node 'head': 'smile' 0, 'frown' 1)\n");
    const std::vector<Point> vertices = Vertices(dir + "face.obj");
    ASSERT_EQ(vertices.size(), 6u);
    EXPECT_EQ(vertices[0], (Point{0, 0, 500})) << "smile at the mesh's weight";
    EXPECT_EQ(vertices[3], (Point{0, 0, 2000})) << "frown at the head's";

    // Target names of another kind are passed over; weights that are not numbers make the file
    // one that no client can draw, refused before anything is written.
    mesh["extras"] = {{"targetNames", {1, "frown"}}};
    const std::string odd = Write("odd.glb", document.Glb());
    EXPECT_NE(RunOk({odd, "-o", dir + "odd.obj", "--copies", "0"})
                  .find("mesh 'face': 'target_0' 0.5, 'frown' 0 (node 'head'"),
              std::string::npos);
    mesh["weights"] = {"x", 0.25};
    const ToolResult refused = Run({Write("bad.glb", document.Glb()), "-o", dir + "bad.obj"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(access((dir + "bad.obj").c_str(), F_OK), 0) << "nothing written";
}

TEST_F(ClientView, ANodeSelectsWhatItsDescendantsDraw) {
    // group (no mesh) > left (a triangle) > tip (a triangle); right (a triangle) on its own.
    GltfDocument document = OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
    nlohmann::json& nodes = document.json["nodes"];
    nodes[0]["name"] = "left";
    nodes[0]["children"] = {1};
    nodes.push_back({{"name", "tip"}, {"mesh", 0}, {"translation", {0, 0, 1}}});
    nodes.push_back({{"name", "right"}, {"mesh", 0}, {"translation", {5, 0, 0}}});
    nodes.push_back({{"name", "group"}, {"children", {0}}});
    document.json["scenes"] = {{{"nodes", {3, 2}}}};
    document.json["scene"] = 0;
    const std::string model = Write("nodes.glb", document.Glb());
    const struct {
        const char* select;
        const char* selected;
    } cases[] = {
        {"node:group", "6 selected"},
        {"node:left", "6 selected"},
        {"node:tip", "3 selected"},
        {"node:right", "3 selected"},
    };
    for (const auto& c : cases) {
        const ToolResult result =
            Run({model, "-o", dir + "out.glb", "--select", c.select, "--copies", "1"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(std::string("1 copy of ") + c.selected), std::string::npos)
            << c.select << ": " << result.out;
    }
}

} // namespace
