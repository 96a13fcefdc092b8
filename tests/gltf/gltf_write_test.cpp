/*
 * Checks the glTF writer by writing scenes with copies to .glb or .gltf, passing each output
 * through ValidatorPasses, then reading it back with the reader or parsing its JSON. Scenes come
 * either from ObjScene, a hand-made model in internal units, or from glTF documents that are read
 * and then converted by ToInternal. Copies are built from a selection of vertices and a list of
 * poses by TurnedCopies and MakeCopies. WriteModel writes and validates, DocumentOf recovers the
 * JSON and binary chunk, and CornersOfNode lists a node's corners for comparison.
 */
#include "gltf/gltf_write.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "gltf/gltf_read.h"
#include "scene/source_file.h"
#include "tests/support/gltf_test_support.h"

using nlohmann::json;

// Internal units per model unit: an internal 1000 reads back as 1.
static const double kUnitScale = 1000;

// An OBJ model as its reader leaves it, in internal units, in a folder of its own with a PNG
// texture (tex/check.png), a texture that is no PNG (bad.tga) and none for "ghost":
//   a quad (material painted, texture coordinates, normals, one of them not unit length),
//   a triangle (glass, normals), a triangle (ghost, nothing), a line, a point and a vertex
//   that no element uses. Vertex 0 is red.
static Scene ObjScene(const std::string& folder) {
    // The model's folder gets a real PNG at tex/check.png, an 18-byte bad.tga and no missing.png,
    // so the writer drops two textures.
    std::filesystem::create_directories(folder + "tex");
    WriteBytes(folder + "tex/check.png", ReadBytes(SamplesFolder() + "plinth.png"));
    WriteBytes(folder + "bad.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0", 18));
    Scene scene;
    scene.path = folder + "model.obj";
    scene.format = ModelFormat::kObj;
    // Eleven vertices: a unit quad at z 0 (vertices 0 to 3), a triangle's corners at z 1 (4 to 6),
    // line ends (7, 8), a point (9), and vertex 10 at (4000, 0, 0), which no element uses.
    scene.vertexCount = 11;
    scene.positions = {0, 0, 0,    1000, 0,    0,    1000, 1000, 0,    0,    1000,
                       0, 0, 0,    1000, 1000, 0,    1000, 0,    1000, 1000, 2000,
                       0, 0, 2000, 1000, 0,    3000, 0,    0,    4000, 0,    0};
    // Colours are four per vertex, all white; only vertex 0 is marked as having one, and its green
    // and blue are 0.
    scene.colours.assign(4 * 11, 1.0);
    scene.colours[1] = scene.colours[2] = 0;
    scene.hasColour.assign(11, false);
    scene.hasColour[0] = true;
    scene.texcoords = {0.25, 0.2, 0.75, 0.2, 0.75, 0.6, 0.25, 0.6};
    // Two normals: (0, 0, 1), and (0, 0, 2), which is not unit length and is used by the quad's
    // third corner.
    scene.normals = {0, 0, 1, 0, 0, 2};
    // Five elements: the quad (corners 0 to 3), two triangles (4 to 6 and 7 to 9), the line (10,
    // 11) and the point (12). The second triangle uses vertices 4, 6, 5, the first's in another
    // order. A -1 in cornerTexcoord or cornerNormal means the corner has none.
    scene.start = {0, 4, 7, 10, 12, 13};
    scene.cornerVertex = {0, 1, 2, 3, 4, 5, 6, 4, 6, 5, 7, 8, 9};
    scene.cornerTexcoord = {0, 1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    scene.cornerNormal = {0, 0, 1, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1};
    const ElementKind face = ElementKind::kFace;
    // One run per element: the three faces with materials 0 to 2, then the line and the point.
    scene.runs = {{0, face, 0},
                  {1, face, 1},
                  {2, face, 2},
                  {3, ElementKind::kLine},
                  {4, ElementKind::kPoint}};
    scene.materials.resize(3);
    // painted has a readable PNG, glass has alpha 0.5 and the non-PNG, and ghost has no base
    // colour and a texture file that is absent.
    scene.materials[0] = {"painted", {0.8, 0.2, 0.2, 1}, true, "tex/check.png"};
    scene.materials[1] = {"glass", {1, 1, 1, 0.5}, true, "bad.tga"};
    scene.materials[2] = {"ghost", {1, 1, 1, 1}, false, "missing.png"};
    return scene;
}

// The output path and the items the writer reports leaving out.
struct Written {
    std::string path;
    std::vector<std::string> dropped;
};

// Writes scene and copies to path (a GLB when it ends in .glb); the test fails when the writer
// or the validator does.
static Written WriteModel(const Scene& scene, const Copies& copies, const std::string& path,
                          const std::string& copiesName = "sel") {
    WriteSettings settings;
    settings.unitScale = kUnitScale;
    settings.copiesName = copiesName;
    settings.summary = "spindrove test";
    settings.outputPath = path;
    // The container is chosen by the .glb ending.
    const bool binary = path.compare(path.size() - 4, 4, ".glb") == 0;
    Written written{path, {}};
    FILE* out = std::fopen(path.c_str(), "wb");
    std::string error;
    // Writer and validator failures are EXPECTs, not ASSERTs, so the test goes on to report what
    // it can.
    EXPECT_TRUE(WriteGltf(out, scene, copies, settings, binary, &written.dropped, &error)) << error;
    std::fclose(out);
    std::string report;
    EXPECT_TRUE(ValidatorPasses(path, &report)) << report;
    return written;
}

// The JSON of a written .gltf or GLB, and its binary chunk.
static json DocumentOf(const std::string& path, std::string* binary = nullptr) {
    const std::string bytes = ReadBytes(path);
    // A GLB starts with the magic "glTF"; anything else is parsed as JSON text.
    if (bytes.compare(0, 4, "glTF") != 0) return json::parse(bytes);
    GlbChunks chunks;
    std::string reason;
    EXPECT_TRUE(SplitGlb(bytes.data(), bytes.size(), &chunks, &reason)) << reason;
    // binary is filled only when asked for and the GLB has a binary chunk, so for a .gltf it stays
    // empty.
    if (binary && chunks.binary) binary->assign(chunks.binary, chunks.binarySize);
    return json::parse(chunks.json);
}

// Copies of every vertex of scene: one copy where the model is, one turned and moved.
static Copies CopiesOfAll(const Scene& scene, std::vector<CopyPose> poses = {}) {
    std::vector<uint32_t> selection;
    for (int64_t v = 0; v < scene.vertexCount; ++v)
        selection.push_back(static_cast<uint32_t>(v));
    // Default poses: an unchanged copy, and one turned and moved 5000 internal units along x.
    if (poses.empty()) poses = {{{0, 0, 0}, {0, 0, 0}}, {{31416, 0, 15708}, {5000, 0, 0}}};
    const double centre[3] = {0, 0, 0};
    return MakeCopies(selection, centre, poses, TurnedCopies(scene, selection, centre, poses));
}

// The corners of the elements of a scene's parts of node, as position, uv and normal.
static std::vector<std::vector<double>> CornersOfNode(const Scene& scene, int node) {
    const std::vector<double> positions = ReadPositions(scene);
    std::vector<std::vector<double>> corners;
    // Each corner whose vertex lies in any part of node becomes eight numbers: position, u, v and
    // the normal, with -1 standing for a missing texture coordinate or normal.
    for (size_t c = 0; c < scene.cornerVertex.size(); ++c) {
        const int32_t v = scene.cornerVertex[c];
        bool inNode = false;
        for (const SourcePart& part : scene.parts)
            inNode = inNode || (part.node == node && v >= part.firstVertex &&
                                v < part.firstVertex + part.vertexCount);
        if (!inNode) continue;
        std::vector<double> corner(&positions[3 * v], &positions[3 * v] + 3);
        const int32_t t = scene.cornerTexcoord.empty() ? -1 : scene.cornerTexcoord[c];
        const int32_t n = scene.cornerNormal.empty() ? -1 : scene.cornerNormal[c];
        corner.insert(corner.end(), {t < 0 ? -1 : scene.texcoords[2 * t],
                                     t < 0 ? -1 : scene.texcoords[2 * t + 1]});
        for (int axis = 0; axis < 3; ++axis)
            corner.push_back(n < 0 ? -1 : scene.normals[3 * n + axis]);
        corners.push_back(corner);
    }
    return corners;
}

static void ExpectNear(const std::vector<std::vector<double>>& actual,
                       const std::vector<std::vector<double>>& expected, double tolerance) {
    // Sizes must match before indexing; each corner is compared over as many numbers as its
    // expected entry holds.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        for (size_t k = 0; k < expected[i].size(); ++k)
            EXPECT_NEAR(actual[i][k], expected[i][k], tolerance) << "corner " << i << " " << k;
}

TEST(GltfWrite, AnObjModelGoesToGlbAndBack) {
    const std::string folder = TestFolder("gltf_write_obj");
    const Scene scene = ObjScene(folder);
    const Written written = WriteModel(scene, CopiesOfAll(scene), folder + "out.glb");
    // bad.tga is dropped as neither PNG nor JPEG and missing.png as unreadable; painted's PNG is
    // kept.
    EXPECT_EQ(written.dropped,
              (std::vector<std::string>{"texture 'bad.tga' (not PNG or JPEG)",
                                        "texture 'missing.png' (cannot be read)"}));

    const Scene back = ReadGltfFile(written.path);
    // One object for the model's node and one for the copies' node, named from copiesName "sel".
    EXPECT_EQ(back.objects, (std::vector<std::string>{"model", "sel_copies"}));
    ASSERT_EQ(back.materials.size(), 3u);
    EXPECT_EQ(back.materials[0].name, "painted");
    EXPECT_EQ(back.materials[0].baseColour[0], 0.8);
    EXPECT_EQ(back.materials[1].baseColour[3], 0.5);
    // The quad fanned into two triangles, its corners' positions, texture coordinates and
    // normals (unit) kept; the others without texture coordinates; then the line, the point and
    // the vertex that no element used, as a point.
    const double p = 1, n = 1, u0 = 0.25, u1 = 0.75, v0 = 0.2, v1 = 0.6;
    const std::vector<std::vector<double>> expected = {
        {0, 0, 0, u0, v0, 0, 0, n},    {p, 0, 0, u1, v0, 0, 0, n},    {p, p, 0, u1, v1, 0, 0, n},
        {0, 0, 0, u0, v0, 0, 0, n},    {p, p, 0, u1, v1, 0, 0, n},    {0, p, 0, u0, v1, 0, 0, n},
        {0, 0, p, -1, -1, 0, 0, n},    {p, 0, p, -1, -1, 0, 0, n},    {0, p, p, -1, -1, 0, 0, n},
        {0, 0, p, -1, -1, -1, -1, -1}, {0, p, p, -1, -1, -1, -1, -1}, {p, 0, p, -1, -1, -1, -1, -1},
        {2, 0, 0, -1, -1, -1, -1, -1}, {2, p, 0, -1, -1, -1, -1, -1}, {3, 0, 0, -1, -1, -1, -1, -1},
        {4, 0, 0, -1, -1, -1, -1, -1}};
    // Only node 0, the model, is compared; the copies lie in another node.
    ExpectNear(CornersOfNode(back, 0), expected, 1e-7);
    std::vector<ElementKind> kinds;
    std::vector<int32_t> materials;
    // Runs of object 0 only: the quad and two triangles with materials 0, 1 and 2, then the line
    // and two points (the point and the unused vertex), none with a material.
    for (const ElementRun& run : back.runs)
        if (run.object == 0) {
            kinds.push_back(run.kind);
            materials.push_back(run.material);
        }
    EXPECT_EQ(kinds, (std::vector<ElementKind>{ElementKind::kFace, ElementKind::kFace,
                                               ElementKind::kFace, ElementKind::kLine,
                                               ElementKind::kPoint, ElementKind::kPoint}));
    EXPECT_EQ(materials, (std::vector<int32_t>{0, 1, 2, -1, -1, -1}));
    // Colours are written for every vertex: vertex 0's green is 0 and vertex 1's red is 1.
    ASSERT_EQ(back.colours.size(), 4u * back.vertexCount);
    EXPECT_EQ(back.colours[1], 0);
    EXPECT_EQ(back.colours[4], 1);

    // glTF's v runs down; the texture is embedded; the document is one file.
    const json document = DocumentOf(written.path);
    // Stored v is 1 - v, so the largest is 1 - 0.2 = 0.8, from v 0.2. It is compared as a float
    // because accessor bounds are stored in float precision.
    const int texcoords = document["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"];
    EXPECT_EQ(document["accessors"][texcoords]["max"][1], float(1 - 0.2));
    EXPECT_TRUE(document["images"][0].contains("bufferView"));
    EXPECT_EQ(document["images"][0]["mimeType"], "image/png");
    // glass, with alpha 0.5, is written with blending.
    EXPECT_EQ(document["materials"][1]["alphaMode"], "BLEND");
    EXPECT_EQ(document["buffers"].size(), 1u);
    // A GLB's single buffer has no uri: its data is the binary chunk.
    EXPECT_FALSE(document["buffers"][0].contains("uri"));
}

TEST(GltfWrite, AGltfTextHoldsItsDataAndNamesTexturesFromItsFolder) {
    const std::string folder = TestFolder("gltf_write_text");
    const Scene scene = ObjScene(folder);
    std::filesystem::create_directories(folder + "out/deeper");
    // A file name with a space, two folders below the model's folder.
    const Written written = WriteModel(scene, CopiesOfAll(scene), folder + "out/deeper/a b.gltf");
    const json document = DocumentOf(written.path);
    ASSERT_EQ(document["buffers"].size(), 1u);
    // A .gltf carries its one buffer inline as a base64 data URI.
    EXPECT_EQ(document["buffers"][0]["uri"].get<std::string>().rfind(
                  "data:application/octet-stream;base64,", 0),
              0u);
    // The texture is referred to relatively, climbing from out/deeper back to tex.
    EXPECT_EQ(document["images"][0]["uri"], "../../tex/check.png");
    // The same model as the GLB writer makes, read back (the texture lies outside the .gltf's
    // folder).
    const Written glb = WriteModel(scene, CopiesOfAll(scene), folder + "same.glb");
    EXPECT_EQ(ReadPositions(ReadGltfFile(written.path, true)),
              ReadPositions(ReadGltfFile(glb.path)));
}

TEST(GltfWrite, CopiesAreTheEnginesPositionsWithTurnedNormals) {
    const std::string folder = TestFolder("gltf_write_copies");
    Scene scene = ObjScene(folder);
    scene.materials.clear(); // and so no material list in the output
    for (ElementRun& run : scene.runs)
        run.material = -1;
    // The quad's vertices only: its two triangles are the copies' only elements. Enough copies
    // for 32-bit indices.
    const std::vector<uint32_t> selection = {0, 1, 2, 3};
    const double centre[3] = {500, 500, 0};
    std::vector<CopyPose> poses;
    // 16400 poses of 4 vertices give 65600 copy vertices, more than 16-bit indices can number, so
    // the index accessor must be 32-bit. The poses vary with k, so the sampled copies differ.
    for (int k = 0; k < 16400; ++k)
        poses.push_back({{k * 7, -k * 13, k * 29}, {k * 3, -k, 1000 + k % 17}});
    const std::vector<int32_t> xyz = TurnedCopies(scene, selection, centre, poses);
    const Written written =
        WriteModel(scene, MakeCopies(selection, centre, poses, xyz, 1000), folder + "copies.glb");
    const json document = DocumentOf(written.path);
    const json& copies = document["meshes"][1];
    ASSERT_EQ(copies["primitives"].size(), 1u);
    const int indices = copies["primitives"][0]["indices"];
    // Each copy is two triangles, so 6 indices per pose.
    EXPECT_EQ(document["accessors"][indices]["componentType"], 5125);
    EXPECT_EQ(document["accessors"][indices]["count"], 6u * poses.size());

    const Scene back = ReadGltfFile(written.path);
    const SourcePart& part = back.parts.back();
    // The copies' part is the last one read back.
    ASSERT_EQ(part.vertexCount, static_cast<int64_t>(4 * poses.size()));
    const std::vector<double> positions = ReadPositions(back);
    // The copies' normals come last in the pool, one per vertex.
    const double* normals = &back.normals[back.normals.size() - 3 * part.vertexCount];
    // Checks every 1111th copy, not all 16400.
    for (size_t k = 0; k < poses.size(); k += 1111) {
        double rotation[3][3];
        CopyRotation(poses[k], rotation);
        for (size_t i = 0; i < 4; ++i) {
            const int64_t v = part.firstVertex + 4 * k + i, n = 4 * k + i;
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_EQ(positions[3 * v + axis],
                          static_cast<float>(xyz[(4 * k + i) * 3 + axis] / kUnitScale));
            // Every quad corner's normal points along +z, so each copy's normal must be +z turned
            // by that pose's rotation.
            const double up[3] = {0, 0, 1};
            double turned[3];
            Turned(rotation, up, turned);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(normals[3 * n + axis], turned[axis], 1e-7);
        }
    }
}

TEST(GltfWrite, TrianglesOfMirroringNodesAreTurnedBackOver) {
    GltfDocument source = OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
    // Scale -1 on x mirrors the node, so the reader marks its part mirrored.
    source.json["nodes"][0]["scale"] = {-1, 1, 1};
    const std::string folder = TestFolder("gltf_write_mirror");
    WriteBytes(folder + "mirror.glb", source.Glb());
    Scene scene = ReadGltfFile(folder + "mirror.glb");
    // The writer takes scenes in internal units, as ObjScene builds them.
    ToInternal(&scene, kUnitScale);
    ASSERT_TRUE(scene.parts[0].mirrored);
    const Written written =
        WriteModel(scene, CopiesOfAll(scene, {{{0, 0, 0}, {0, 0, 0}}}), folder + "out.glb");
    const Scene back = ReadGltfFile(written.path);
    // Part 0 is the original, mirrored node; part 1 is the copy, whose positions are already
    // transformed and so not mirrored.
    ASSERT_EQ(back.parts.size(), 2u);
    EXPECT_FALSE(back.parts[1].mirrored);
    // The same points in the other order: the face still faces the way it did.
    EXPECT_EQ(back.cornerVertex, (LargeArray<int32_t>{0, 1, 2, 3, 5, 4}));
    // The mirrored triangle (0, 0, 0), (-1, 0, 0), (0, 1, 0), then the copy's identical positions.
    EXPECT_EQ(ReadPositions(back),
              (std::vector<double>{0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 1, 0}));
}

TEST(GltfWrite, SeveralBuffersAndImagesInDataUrisBecomeOneGlbBuffer) {
    // A triangle whose normals are in a second buffer, with a texture in a data URI.
    GltfDocument source = OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
    json& attributes = source.json["meshes"][0]["primitives"][0]["attributes"];
    attributes["TEXCOORD_0"] = source.AddAccessor({0, 0, 1, 0, 0, 1}, "VEC2");
    // split is where the normals' bytes begin, after the positions and texture coordinates.
    const size_t split = source.data.size();
    attributes["NORMAL"] = source.AddAccessor({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    // The third view, the normals', now points into buffer 1 from its start.
    source.json["bufferViews"][2] = {{"buffer", 1}, {"byteLength", source.data.size() - split}};
    source.json["buffers"] = {
        {{"byteLength", split}, {"uri", DataUri(source.data.substr(0, split))}},
        {{"byteLength", source.data.size() - split}, {"uri", DataUri(source.data.substr(split))}}};
    source.json["images"] = {
        {{"uri", DataUri(ReadBytes(SamplesFolder() + "plinth.png"), "image/png")}}};
    source.json["textures"] = {{{"source", 0}}};
    source.json["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
    source.json["meshes"][0]["primitives"][0]["material"] = 0;
    const std::string folder = TestFolder("gltf_write_buffers");
    // Only the JSON is written: both buffers and the image travel inside it as data URIs.
    WriteBytes(folder + "two.gltf", source.json.dump());
    Scene scene = ReadGltfFile(folder + "two.gltf");
    ToInternal(&scene, kUnitScale);

    const Written written = WriteModel(scene, CopiesOfAll(scene), folder + "one.glb");
    const json document = DocumentOf(written.path);
    EXPECT_EQ(document["buffers"].size(), 1u);
    EXPECT_EQ(document["images"][0]["mimeType"], "image/png");
    EXPECT_FALSE(document["images"][0].contains("uri"));
    const Scene back = ReadGltfFile(written.path);
    // The first nine read-back normals, the model's triangle, equal the source's normals.
    EXPECT_EQ(std::vector<double>(back.normals.begin(), back.normals.begin() + 9),
              std::vector<double>(scene.normals.begin(), scene.normals.end()));
}

TEST(GltfWrite, TheModelIsReadOnceAndItsFilesAreNotOpenedAgain) {
    // The buffer and the image in files of their own, gone once the model is read: the writer
    // works from what the reader read.
    GltfDocument source = OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
    source.json["buffers"][0]["uri"] = "data.bin";
    source.json["images"] = {{{"uri", "picture.png"}}};
    const std::string folder = TestFolder("gltf_write_once");
    WriteBytes(folder + "data.bin", source.data);
    WriteBytes(folder + "picture.png", ReadBytes(SamplesFolder() + "plinth.png"));
    WriteBytes(folder + "model.gltf", source.json.dump());
    Scene scene = ReadGltfFile(folder + "model.gltf");
    // The buffer file and the image file were both read.
    ASSERT_EQ(scene.readFiles.size(), 2u);
    std::filesystem::remove(folder + "data.bin");
    std::filesystem::remove(folder + "picture.png");
    ToInternal(&scene, kUnitScale);

    const Copies copies = CopiesOfAll(scene);
    const Written written = WriteModel(scene, copies, folder + "out.glb");
    const json document = DocumentOf(written.path);
    EXPECT_EQ(document["images"][0]["mimeType"], "image/png");
    // 3 positions per triangle, for the model and for each copy.
    EXPECT_EQ(ReadPositions(ReadGltfFile(written.path)).size(), 9u * (1 + copies.count));
}

TEST(GltfWrite, AGltfModelKeepsEveryElementOfItsDocument) {
    const std::string folder = TestFolder("gltf_write_keep");
    const struct Case {
        const char* input;
        const char* output;
    } cases[] = {{"plinth.glb", "out.glb"},
                 {"plinth.glb", "out.gltf"},
                 {"plinth.gltf", "out.glb"},
                 {"plinth.gltf", "elsewhere/out.gltf"}};
    std::filesystem::create_directories(folder + "elsewhere");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " to " + c.output);
        Scene scene = ReadGltfFile(SamplesFolder() + c.input);
        ToInternal(&scene, kUnitScale);
        // The crate's vertices, three times.
        std::vector<uint32_t> selection;
        // Vertices 24 to 47 are the crate's.
        for (uint32_t v = 24; v < 48; ++v)
            selection.push_back(v);
        const std::vector<CopyPose> poses = {{{0, 0, 0}, {3000, 0, 0}},
                                             {{10000, 20000, 30000}, {-3000, 0, 0}},
                                             {{-50000, 0, 0}, {0, 0, 3000}}};
        const double centre[3] = {250, 900, 0};
        const Written written = WriteModel(
            scene,
            MakeCopies(selection, centre, poses, TurnedCopies(scene, selection, centre, poses)),
            folder + c.output, "crate");
        EXPECT_TRUE(written.dropped.empty());

        std::string inputData, outputData;
        // A .glb input gives its binary chunk; plinth.gltf's buffer lives in plinth.bin, which is
        // read instead.
        const json input = DocumentOf(SamplesFolder() + c.input, &inputData);
        const json output = DocumentOf(written.path, &outputData);
        if (inputData.empty()) inputData = ReadBytes(SamplesFolder() + "plinth.bin");
        // A .gltf output carries its buffer as a base64 data URI, decoded for the comparison.
        if (outputData.empty()) {
            const std::string uri = output["buffers"][0]["uri"];
            const std::string prefix = "data:application/octet-stream;base64,";
            ASSERT_EQ(uri.rfind(prefix, 0), 0u);
            outputData = Base64Decoded(uri.substr(prefix.size()));
        }
        // Every other top-level entry is kept: non-arrays whole, and arrays element by element up
        // to the input's length, which leaves the writer free to append.
        for (const auto& [key, value] : input.items()) {
            if (key == "buffers" || key == "bufferViews" || key == "images" || key == "scenes")
                continue;
            if (!value.is_array()) {
                EXPECT_EQ(output[key], value) << key;
                continue;
            }
            for (size_t i = 0; i < value.size(); ++i)
                EXPECT_EQ(output[key][i], value[i]) << key << " " << i;
        }
        // Buffer views keep their data and everything but where it is.
        for (size_t i = 0; i < input["bufferViews"].size(); ++i) {
            // Each view's bytes, read at its own offset, must match, and so must all its members
            // apart from byteOffset.
            json view = input["bufferViews"][i], moved = output["bufferViews"][i];
            EXPECT_EQ(outputData.substr(moved.value("byteOffset", 0), moved["byteLength"]),
                      inputData.substr(view.value("byteOffset", 0), view["byteLength"]));
            view.erase("byteOffset");
            moved.erase("byteOffset");
            EXPECT_EQ(moved, view);
        }
        // The image keeps its name; a GLB holds it, a .gltf refers to it from its folder.
        const json& image = output["images"][0];
        EXPECT_EQ(image["name"], "checker");
        if (std::string(c.output).find(".glb") != std::string::npos) {
            EXPECT_EQ(image["mimeType"], "image/png");
        }
        // A uri, resolved from the written model's folder, must name the sample PNG itself.
        if (image.contains("uri")) {
            EXPECT_TRUE(std::filesystem::equivalent(ModelFolder(written.path) + "/" +
                                                        GltfUriToPath(image["uri"]),
                                                    SamplesFolder() + "plinth.png"));
        }
        // One new node, drawn, with one primitive of the crate's material.
        const size_t nodes = input["nodes"].size();
        ASSERT_EQ(output["nodes"].size(), nodes + 1);
        EXPECT_EQ(output["nodes"][nodes]["name"], "crate_copies");
        EXPECT_FALSE(output["nodes"][nodes].contains("matrix"));
        json scenes = input["scenes"];
        scenes[0]["nodes"].push_back(nodes);
        EXPECT_EQ(output["scenes"], scenes);
        const json& primitive =
            output["meshes"][output["nodes"][nodes]["mesh"].get<int>()]["primitives"];
        ASSERT_EQ(primitive.size(), 1u);
        // Material 1 is the crate's, as the sample's second run shows.
        EXPECT_EQ(primitive[0]["material"], 1);
        EXPECT_EQ(primitive[0]["attributes"].size(), 3u);
        EXPECT_EQ(output["buffers"].size(), 1u);
    }
}

TEST(GltfWrite, AFailedWriteGivesOneLine) {
    // /dev/full opens but fails writes for lack of space, so WriteGltf must report failure.
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    const Scene scene = ObjScene(TestFolder("gltf_write_full"));
    WriteSettings settings;
    settings.outputPath = "out.glb";
    std::string error;
    // nullptr is passed where the dropped-item list would go.
    EXPECT_FALSE(WriteGltf(full, scene, CopiesOfAll(scene), settings, true, nullptr, &error));
    std::fclose(full);
    // The one-line error starts with settings.outputPath, not with the scene's path.
    EXPECT_EQ(error.rfind("out.glb: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}
