/*
 * Checks the glTF reader against the sample plinth model and against hand-built documents.
 * OnePrimitive and AddAccessor from the test support build a document, ReadDocument saves its text
 * or GLB bytes under a test folder, and ReadGltf fills a Scene from those bytes. Each test then
 * inspects the Scene: its pools (positions through ReadPositions, normals, texture coordinates,
 * colours), its element layout (start, cornerVertex, runs) and its per-node parts. Failing inputs
 * must return false with one line that begins with the scene's path, and must leave the Scene as
 * it was.
 */
#include "gltf/gltf_read.h"

#include <cmath>
#include <gtest/gtest.h>

#include "scene/source_file.h"
#include "tests/support/gltf_test_support.h"

using nlohmann::json;

// A right triangle in the z = 0 plane at (0.1, 0.2, 0.3) + ..., its normals +z.
static GltfDocument Triangle() {
    // Positions are listed x, y, z per vertex: (0.1, 0.2, 0.3), (1.1, 0.2, 0.3) and (0.1, 1.2,
    // 0.3). The transform tests below trace the first of these.
    GltfDocument document = OnePrimitive({0.1, 0.2, 0.3, 1.1, 0.2, 0.3, 0.1, 1.2, 0.3});
    // Sets the normal attribute to a new accessor of three +z normals, one per vertex, so tests
    // can see how node transforms turn normals.
    document.json["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] =
        document.AddAccessor({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    return document;
}

// Reads document text (a GLB when binary) saved as a file of the test folder.
static bool ReadDocument(const std::string& bytes, bool binary, Scene* scene, std::string* error,
                         const std::string& name = "model") {
    // Error lines begin with scene->path, so it is set before reading. The bytes are also saved
    // there, so the path names a real file holding exactly what is read.
    scene->path = TestFolder("gltf_read_" + name) + name + (binary ? ".glb" : ".gltf");
    WriteBytes(scene->path, bytes);
    return ReadGltf(bytes.data(), bytes.size(), binary, scene, error);
}

TEST(GltfRead, ReadsTheSampleAsTextAndAsGlb) {
    // The same model in both containers must give the same Scene, so every check in the loop runs
    // on each.
    const Scene text = ReadGltfFile(SamplesFolder() + "plinth.gltf");
    const Scene glb = ReadGltfFile(SamplesFolder() + "plinth.glb");
    for (const Scene* scene : {&text, &glb}) {
        // 48 vertices in two parts of 24: the plinth's from vertex 0 and the crate's from vertex
        // 24, the crate being node 1 and mesh 1.
        ASSERT_EQ(scene->vertexCount, 48);
        ASSERT_EQ(scene->parts.size(), 2u);
        EXPECT_EQ(scene->parts[1].firstVertex, 24);
        EXPECT_EQ(scene->parts[1].node, 1);
        EXPECT_EQ(scene->parts[1].mesh, 1);
        EXPECT_EQ(scene->groups, (std::vector<std::string>{"plinth", "crate"}));
        EXPECT_EQ(scene->objects, (std::vector<std::string>{"plinth", "crate"}));
        ASSERT_EQ(scene->materials.size(), 2u);
        EXPECT_EQ(scene->materials[0].name, "stone");
        EXPECT_TRUE(scene->materials[0].hasBaseColour);
        EXPECT_EQ(scene->materials[0].baseColour[1], 0.58);
        EXPECT_FALSE(scene->materials[1].hasBaseColour);
        // 24 elements split into two runs of 12, the second starting at element 12 with material 1
        // and object 1.
        EXPECT_EQ(scene->ElementCount(), 24u);
        ASSERT_EQ(scene->runs.size(), 2u);
        EXPECT_EQ(scene->runs[1].firstElement, 12u);
        EXPECT_EQ(scene->runs[1].material, 1);
        EXPECT_EQ(scene->runs[1].object, 1);
        // Texture coordinates hold 24 pairs for 48 vertices, while normals hold one triple per
        // vertex.
        EXPECT_EQ(scene->texcoords.size(), 2u * 24);
        EXPECT_EQ(scene->normals.size(), 3u * 48);
    }
    // Only the text names its texture by a file; the GLB holds it.
    EXPECT_EQ(text.materials[1].baseColourTexture, "plinth.png");
    // An image held in the GLB leaves the base colour texture name empty.
    EXPECT_EQ(glb.materials[1].baseColourTexture, "");
    // EXPECT_EQ compares doubles exactly, so both containers must give identical positions, bit
    // for bit.
    EXPECT_EQ(ReadPositions(text), ReadPositions(glb));
    // The scene keeps the document's bytes as read: source holds exactly as many as the file.
    EXPECT_EQ(text.source->size(), ReadBytes(SamplesFolder() + "plinth.gltf").size());

    // The crate's first vertex, (-0.5, 0, -0.5) in its mesh, scaled by 0.8, turned 30 degrees
    // about Y and moved by (0.25, 0.5, 0); its normal -x turned alike; its texture coordinate
    // (0, 1) in glTF's downward v is (0, 0) upward.
    const std::vector<double> positions = ReadPositions(text);
    // Vertex 24's coordinates sit at 72, 73 and 74. Scaled, it is (-0.4, 0, -0.4). A turn about Y
    // maps (x, z) to (c x + s z, -s x + c z), giving (-0.4c - 0.4s, 0.4s - 0.4c). The translation
    // then adds 0.25 to x and 0.5 to y.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    EXPECT_NEAR(positions[72], 0.25 - 0.4 * c - 0.4 * s, 1e-12);
    EXPECT_NEAR(positions[73], 0.5, 1e-12);
    EXPECT_NEAR(positions[74], 0.4 * s - 0.4 * c, 1e-12);
    // The same turn takes (-1, 0, 0) to (-c, 0, s); the uniform scale changes no direction.
    EXPECT_NEAR(text.normals[72], -c, 1e-12);
    EXPECT_NEAR(text.normals[74], s, 1e-12);
    EXPECT_EQ(text.texcoords[0], 0);
    EXPECT_EQ(text.texcoords[1], 0);
}

TEST(GltfRead, NodeTransformsApplyToPositionsAndNormals) {
    // Read as x, y, z, w, (r, 0, 0, r) is a quaternion for a quarter turn about X.
    const double r = 1 / std::sqrt(2.0);
    // Each case replaces the nodes and the scene's roots. Expected values are written as 0.1f +
    // 1.0 and so on because coordinates are read as floats and then transformed in double. The
    // matrix case is column-major: element 0 is the x scale 2 and element 12 the x translation 5.
    // In the last case the turn takes (0.1, 0.2, 0.3) to (0.1, -0.3, 0.2) and the normal +z to -y,
    // and the parent then adds 1 to z.
    struct Case {
        const char* name;
        json nodes; // node 0 draws the triangle
        json roots; // the scene's nodes
        double first[3], normal[3];
        // Expected true only in the mirror case, whose scale (1, 1, -1) turns space inside out.
        bool mirrored;
    } cases[] = {
        {"translation",
         {{{"mesh", 0}, {"translation", {1, 2, 3}}}},
         {0},
         {0.1f + 1.0, 0.2f + 2.0, 0.3f + 3.0},
         {0, 0, 1},
         false},
        {"matrix (columns)",
         {{{"mesh", 0}, {"matrix", {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}}}},
         {0},
         {0.1f * 2.0 + 5, 0.2f, 0.3f},
         {0, 0, 1},
         false},
        {"mirror",
         {{{"mesh", 0}, {"scale", {1, 1, -1}}}},
         {0},
         {0.1f, 0.2f, -0.3f},
         {0, 0, -1},
         true},
        {"a quarter turn about X under a parent's translation",
         {{{"mesh", 0}, {"rotation", {r, 0, 0, r}}},
          {{"children", {0}}, {"translation", {0, 0, 1}}}},
         {1},
         {0.1f, -0.3f, 0.2f + 1.0},
         {0, -1, 0},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nodes are replaced wholesale, so each case's node 0 carries mesh 0 itself.
        GltfDocument document = Triangle();
        document.json["nodes"] = c.nodes;
        document.json["scenes"][0]["nodes"] = c.roots;
        Scene scene;
        std::string error;
        ASSERT_TRUE(ReadDocument(document.Text(), false, &scene, &error)) << error;
        const std::vector<double> positions = ReadPositions(scene);
        for (int axis = 0; axis < 3; ++axis) {
            // A tolerance of 1e-15 leaves room only for rounding in the transform arithmetic.
            EXPECT_NEAR(positions[axis], c.first[axis], 1e-15);
            EXPECT_NEAR(scene.normals[axis], c.normal[axis], 1e-15);
        }
        EXPECT_EQ(scene.parts[0].mirrored, c.mirrored);
    }
}

TEST(GltfRead, PositionsAreTheExactDoublesOfTheTransformedFloats) {
    // 16777217 is no float; a reading through floats would give 16777216 + 0.1f, off by one.
    GltfDocument document = Triangle();
    document.json["nodes"][0]["translation"] = {16777217, 0, 0};
    Scene scene;
    std::string error;
    ASSERT_TRUE(ReadDocument(document.Text(), false, &scene, &error)) << error;
    // The expected sum is formed in double from the exact translation and the widened float, as
    // the reader must form it.
    EXPECT_EQ(ReadPositions(scene)[0], 16777217.0 + static_cast<double>(0.1f));
}

TEST(GltfRead, NonUniformScaleTurnsNormalsByTheInverseTranspose) {
    GltfDocument document = Triangle();
    const double r = 1 / std::sqrt(2.0);
    // Normals (1, 1, 0) / sqrt(2), perpendicular to the plane x = y.
    document.json["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] =
        document.AddAccessor({r, r, 0, r, r, 0, r, r, 0}, "VEC3");
    document.json["nodes"][0]["scale"] = {2, 1, 1};
    Scene scene;
    std::string error;
    ASSERT_TRUE(ReadDocument(document.Text(), false, &scene, &error)) << error;
    // The surface x = y becomes x = 2 y: its normal (1, 2, 0) / sqrt(5), not (2, 1, 0).
    EXPECT_NEAR(scene.normals[0], 1 / std::sqrt(5.0), 1e-7);
    EXPECT_NEAR(scene.normals[1], 2 / std::sqrt(5.0), 1e-7);
}

TEST(GltfRead, ModesBecomeTrianglesLinesAndPoints) {
    // Five vertices are drawn without indices, so the elements follow from the mode alone. The
    // lists take vertices in pairs or singly and drop what is left over: vertex 4 for lines,
    // vertices 3 and 4 for triangles. The loop closes back to vertex 0 as one six-corner line. The
    // strip gives three triangles, the second with its last two corners swapped ({1, 3, 2}) to
    // keep the winding. The fan puts its shared vertex 0 last in each triangle.
    struct Case {
        int mode;
        ElementKind kind;
        std::vector<std::vector<int32_t>> elements;
    } cases[] = {
        {0, ElementKind::kPoint, {{0}, {1}, {2}, {3}, {4}}},
        {1, ElementKind::kLine, {{0, 1}, {2, 3}}},
        {2, ElementKind::kLine, {{0, 1, 2, 3, 4, 0}}},
        {3, ElementKind::kLine, {{0, 1, 2, 3, 4}}},
        {4, ElementKind::kFace, {{0, 1, 2}}},
        {5, ElementKind::kFace, {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}},
        {6, ElementKind::kFace, {{1, 2, 0}, {2, 3, 0}, {3, 4, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const GltfDocument document =
            OnePrimitive({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 2, 0}, c.mode);
        Scene scene;
        std::string error;
        ASSERT_TRUE(ReadDocument(document.Text(), false, &scene, &error)) << error;
        std::vector<std::vector<int32_t>> elements;
        // start holds ElementCount() + 1 offsets into cornerVertex; element e spans start[e] up to
        // start[e + 1].
        for (size_t e = 0; e < scene.ElementCount(); ++e)
            elements.emplace_back(scene.cornerVertex.begin() + scene.start[e],
                                  scene.cornerVertex.begin() + scene.start[e + 1]);
        EXPECT_EQ(elements, c.elements);
        // Every element of one primitive has the same kind, so one run covers them all.
        ASSERT_EQ(scene.runs.size(), 1u);
        EXPECT_EQ(scene.runs[0].kind, c.kind);
    }
}

TEST(GltfRead, IndicesPickTheDrawnVertices) {
    // Six indices into four vertices form two triangles sharing vertices 0 and 2.
    const GltfDocument document =
        OnePrimitive({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 4, {0, 1, 2, 2, 3, 0});
    Scene scene;
    std::string error;
    ASSERT_TRUE(ReadDocument(document.Glb(), true, &scene, &error)) << error;
    // Still 4 vertices: the indices are kept as corners, not expanded into one vertex per corner.
    EXPECT_EQ(scene.vertexCount, 4);
    EXPECT_EQ(scene.cornerVertex, (LargeArray<int32_t>{0, 1, 2, 2, 3, 0}));
    // Reading with binary set records the model as a GLB.
    EXPECT_EQ(scene.format, ModelFormat::kGlb);
}

TEST(GltfRead, DrawsTheChosenSceneDepthFirstInChildrenOrder) {
    // Node 0 lists children 2 then 1, and node 1 lists child 3. Node 4 is only in scene 0, while
    // "scene" selects scene 1.
    GltfDocument document = Triangle();
    document.json["nodes"] = {{{"mesh", 0}, {"children", {2, 1}}, {"name", "root"}},
                              {{"mesh", 0}, {"children", {3}}},
                              {{"mesh", 0}},
                              {{"mesh", 0}},
                              {{"mesh", 0}, {"name", "elsewhere"}}};
    document.json["scenes"] = {{{"nodes", {4}}}, {{"nodes", {0}}}};
    document.json["scene"] = 1;
    Scene scene;
    std::string error;
    ASSERT_TRUE(ReadDocument(document.Text(), false, &scene, &error)) << error;
    std::vector<int32_t> nodes;
    for (const SourcePart& part : scene.parts)
        nodes.push_back(part.node);
    // Depth-first in listed child order: 0, then its first child 2, then 1 and 1's child 3. Node 4
    // is not drawn.
    EXPECT_EQ(nodes, (std::vector<int32_t>{0, 2, 1, 3}));
    // Each part is one 3-vertex triangle, so the fourth starts at vertex 9.
    EXPECT_EQ(scene.parts[3].firstVertex, 9);
    // Objects list every node, drawn or not, by its name or else node_ and its index. Groups list
    // meshes the same way, here the single unnamed mesh_0.
    EXPECT_EQ(scene.objects,
              (std::vector<std::string>{"root", "node_1", "node_2", "node_3", "elsewhere"}));
    EXPECT_EQ(scene.groups, (std::vector<std::string>{"mesh_0"}));
}

TEST(GltfRead, SkinnedMeshesAreInTheirBindPose) {
    GltfDocument document = OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
    json& primitive = document.json["meshes"][0]["primitives"][0];
    // Four joints and four weights per vertex. Vertex 0 is all joint 0, vertex 1 is half joint 0
    // and half joint 1, and vertex 2 is all joint 1.
    primitive["attributes"]["JOINTS_0"] =
        document.AddAccessor({0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}, "VEC4", 5121);
    primitive["attributes"]["WEIGHTS_0"] =
        document.AddAccessor({1, 0, 0, 0, 0.5, 0.5, 0, 0, 1, 0, 0, 0}, "VEC4");
    // Joint 1's inverse bind matrix moves down by 1; its node is 2 up: 1 up in all.
    const int inverse = document.AddAccessor({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,
                                              1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1},
                                             "MAT4");
    // Skin joints 0 and 1 are nodes 1 and 2. The first inverse bind matrix is the identity; the
    // second, column-major, holds a y translation of -1 in its element 13.
    document.json["skins"] = {{{"joints", {1, 2}}, {"inverseBindMatrices", inverse}}};
    // The mesh node's own translation does not apply to a skinned mesh.
    document.json["nodes"] = {{{"mesh", 0}, {"skin", 0}, {"translation", {100, 0, 0}}},
                              {{"translation", {1, 0, 0}}},
                              {{"translation", {0, 2, 0}}}};
    // All three nodes are roots, so each joint's translation is its whole world transform.
    document.json["scenes"][0]["nodes"] = {0, 1, 2};
    Scene scene;
    std::string error;
    ASSERT_TRUE(ReadDocument(document.Text(), false, &scene, &error)) << error;
    // Trace: vertex 0 is moved by node 1 alone to (1, 0, 0). Vertex 1, (1, 0, 0), goes to (2, 0,
    // 0) by joint 0 and to (1, 1, 0) by joint 1, averaging (1.5, 0.5, 0). Vertex 2, (0, 1, 0),
    // goes up 1 to (0, 2, 0).
    EXPECT_EQ(ReadPositions(scene), (std::vector<double>{1, 0, 0, 1.5, 0.5, 0, 0, 2, 0}));
}

TEST(GltfRead, AccessorsAreReadAsStoredAndMorphTargetsAtTheirWeights) {
    // Quantized positions (normalized shorts), a sparse substitution, colours as normalized
    // bytes and a morph target at weight 0.5.
    GltfDocument document = Triangle();
    json& primitive = document.json["meshes"][0]["primitives"][0];
    // Normalized shorts divide by 32767, so 32767 reads as 1 and -32767 as -1.
    primitive["attributes"]["POSITION"] =
        document.AddAccessor({0, 0, 0, 32767, 0, 0, 0, -32767, 0}, "VEC3", 5122, true);
    // One sparse entry: index 1 and its replacement (0, 0, 16384). The sparse block below reuses
    // the buffer views these two accessors made.
    const int indices = document.AddAccessor({1}, "SCALAR", 5121);
    const int values = document.AddAccessor({0, 0, 16384}, "VEC3", 5122);
    const json view = {{"bufferView", document.json["accessors"][indices]["bufferView"]}};
    document.json["accessors"][primitive["attributes"]["POSITION"].get<int>()]["sparse"] = {
        {"count", 1},
        {"indices", {{"bufferView", view["bufferView"]}, {"componentType", 5121}}},
        {"values", {{"bufferView", document.json["accessors"][values]["bufferView"]}}}};
    // Normalized bytes divide by 255, so 51 reads as 0.2.
    primitive["attributes"]["COLOR_0"] =
        document.AddAccessor({255, 0, 51, 0, 255, 0, 0, 0, 255}, "VEC3", 5121, true);
    // One morph target, moving vertex 0 by (2, 0, 0); at mesh weight 0.5 it adds 1 to x.
    primitive["targets"] = {
        {{"POSITION", document.AddAccessor({2, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC3")}}};
    document.json["meshes"][0]["weights"] = {0.5};
    Scene scene;
    std::string error;
    ASSERT_TRUE(ReadDocument(document.Glb(), true, &scene, &error)) << error;
    // Vertex 0 becomes (0, 0, 0) plus half the target, (1, 0, 0). Vertex 1's (1, 0, 0) is replaced
    // by the sparse value, whose z reads as 16384 / 32767 because the accessor is normalized.
    // Vertex 2 reads as (0, -1, 0).
    EXPECT_EQ(ReadPositions(scene),
              (std::vector<double>{1, 0, 0, 0, 0, 16384 / 32767.0, 0, -1, 0}));
    // Colours are pooled four numbers per vertex; a three-component colour gets alpha 1, as
    // colours[3] shows for vertex 0.
    ASSERT_EQ(scene.colours.size(), 12u);
    EXPECT_EQ(scene.colours[2], 0.2);
    EXPECT_EQ(scene.colours[3], 1);
    EXPECT_EQ(scene.hasColour, (std::vector<bool>{true, true, true}));
}

TEST(GltfRead, MalformedModelsGetOneLineAndChangeNothing) {
    const std::string glb = ReadBytes(SamplesFolder() + "plinth.glb");
    // Builds a Triangle document, applies one edit to it and returns it as text.
    const auto edited = [](void (*edit)(GltfDocument*)) {
        GltfDocument document = Triangle();
        edit(&document);
        return document.Text();
    };
    // The GLB cases cut or alter the container. The magic is its first four bytes, and the version
    // starts at byte 4, so setting that byte to 1 makes version 1. Each text case breaks one
    // thing: 4 positions against a view holding 3, index 3 with only vertices 0 to 2, an
    // unreadable external buffer, a node cycle, a mesh index with no mesh, a required extension,
    // or a scene with no nodes.
    struct Case {
        const char* name;
        std::string bytes;
        bool binary;
    } cases[] = {
        {"truncated GLB", glb.substr(0, 1000), true},
        {"wrong magic", "glTX" + glb.substr(4), true},
        {"GLB version 1", glb.substr(0, 4) + '\1' + glb.substr(5), true},
        {"not JSON", "{\"asset\": ", false},
        {"accessor past its buffer view",
         edited([](GltfDocument* d) { d->json["accessors"][0]["count"] = 4; }), false},
        {"index out of range", edited([](GltfDocument* d) {
             d->json["meshes"][0]["primitives"][0]["indices"] =
                 d->AddAccessor({0, 1, 3}, "SCALAR", 5123);
         }),
         false},
        {"missing buffer", edited([](GltfDocument* d) {
             d->json["buffers"] = {{{"byteLength", 8}, {"uri", "gone.bin"}}};
         }),
         false},
        {"node loop", edited([](GltfDocument* d) {
             d->json["nodes"] = {{{"mesh", 0}, {"children", {1}}}, {{"children", {0}}}};
         }),
         false},
        {"missing mesh", edited([](GltfDocument* d) { d->json["nodes"][0]["mesh"] = 3; }), false},
        {"missing material",
         edited([](GltfDocument* d) { d->json["meshes"][0]["primitives"][0]["material"] = 0; }),
         false},
        {"compressed meshes", edited([](GltfDocument* d) {
             d->json["extensionsRequired"] = {"KHR_draco_mesh_compression"};
         }),
         false},
        {"nothing drawn",
         edited([](GltfDocument* d) { d->json["scenes"][0]["nodes"] = json::array(); }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        // Set to a value the reader would overwrite, then checked afterwards: a failed read must
        // leave the Scene untouched.
        scene.vertexCount = 7;
        std::string error;
        EXPECT_FALSE(ReadDocument(c.bytes, c.binary, &scene, &error, "bad"));
        // The message must start with the path and ": ", carry a reason after it and fit on one
        // line.
        EXPECT_EQ(error.rfind(scene.path + ": ", 0), 0u) << error;
        EXPECT_GT(error.size(), scene.path.size() + 2);
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(scene.vertexCount, 7);
    }
}

TEST(GltfRead, ReferencesNameFilesFromTheModelsFolder) {
    // ModelFolder keeps a path's folder part: "." when there is none and "/" for the root.
    const struct {
        const char* path;
        const char* folder;
    } folders[] = {{"-", "."}, {"a.gltf", "."}, {"/a.gltf", "/"}, {"d/e/a.glb", "d/e"}};
    for (const auto& c : folders)
        EXPECT_EQ(ModelFolder(c.path), c.folder) << c.path;
    const struct {
        const char* uri;
        const char* path;
        // Percent escapes decode, %2F included, to a slash. A % not followed by two hex digits
        // stays literal. A colon after a slash makes no scheme, while data: and http: do.
        bool scheme;
    } uris[] = {{"a%20b%2Fc.png", "a b/c.png", false},
                {"100%.png", "100%.png", false},
                {"dir/a:b.png", "dir/a:b.png", false},
                {"data:image/png;base64,AA", "", true},
                {"http://host/a.png", "", true}};
    for (const auto& c : uris) {
        EXPECT_EQ(GltfUriHasScheme(c.uri), c.scheme) << c.uri;
        // Only URIs without a scheme are turned into paths.
        if (!c.scheme) {
            EXPECT_EQ(GltfUriToPath(c.uri), c.path);
        }
    }
}

// What glTF requires of a document, and what its data must hold, is checked before the model is
// taken from it: each gap is refused with one line naming the element.
TEST(GltfRead, DocumentsLackingWhatGltfRequiresAreRefused) {
    using Edit = void (*)(GltfDocument*);
    // Each reason is the whole message after the path, so its wording is checked exactly. The
    // first data: URI case compares 36 bytes (three positions of three 4-byte floats) with a
    // claimed 40. The second gives a media type that is not a buffer's.
    const struct Case {
        const char* reason;
        Edit edit;
    } cases[] = {
        {"buffer 0: it has no byteLength",
         [](GltfDocument* d) { d->json["buffers"][0].erase("byteLength"); }},
        {"buffer view 0: it has no byteLength",
         [](GltfDocument* d) { d->json["bufferViews"][0].erase("byteLength"); }},
        {"buffer view 0: it has no buffer",
         [](GltfDocument* d) { d->json["bufferViews"][0].erase("buffer"); }},
        {"buffer view 0: byteStride 6 is not a multiple of 4",
         [](GltfDocument* d) { d->json["bufferViews"][0]["byteStride"] = 6; }},
        {"accessor 0: it has no type",
         [](GltfDocument* d) { d->json["accessors"][0].erase("type"); }},
        {"accessor 0: type \"VEC5\" is not one of its values",
         [](GltfDocument* d) { d->json["accessors"][0]["type"] = "VEC5"; }},
        {"accessor 0: it has no componentType",
         [](GltfDocument* d) { d->json["accessors"][0].erase("componentType"); }},
        {"accessor 0: it has no count",
         [](GltfDocument* d) { d->json["accessors"][0].erase("count"); }},
        {"accessor 0: sparse has no values",
         [](GltfDocument* d) {
             d->json["accessors"][0]["sparse"] = {
                 {"count", 1}, {"indices", {{"bufferView", 0}, {"componentType", 5121}}}};
         }},
        {"accessor 0: sparse indices has no componentType",
         [](GltfDocument* d) {
             d->json["accessors"][0]["sparse"] = {
                 {"count", 1}, {"indices", {{"bufferView", 0}}}, {"values", {{"bufferView", 0}}}};
         }},
        {"mesh 0: primitive 0: it has no attributes",
         [](GltfDocument* d) { d->json["meshes"][0]["primitives"][0].erase("attributes"); }},
        {"mesh 0 primitive 0: its indices accessor has no buffer view",
         [](GltfDocument* d) {
             d->json["meshes"][0]["primitives"][0]["indices"] =
                 d->AddAccessor({0, 1, 2}, "SCALAR", 5125);
             d->json["accessors"].back().erase("bufferView");
         }},
        {"skin 0: it has no joints",
         [](GltfDocument* d) { d->json["skins"] = json::array({json::object()}); }},
        {"animation 0: sampler has no output",
         [](GltfDocument* d) {
             d->json["animations"] = {{{"samplers", {{{"input", 0}}}}}};
         }},
        {"image 0: it has both a bufferView and a uri",
         [](GltfDocument* d) {
             d->json["images"] = {{{"bufferView", 0}, {"uri", "a.png"}}};
         }},
        {"image 0: it has neither a bufferView nor a uri",
         [](GltfDocument* d) { d->json["images"] = json::array({json::object()}); }},
        {"image 0: its data: URI holds no data",
         [](GltfDocument* d) {
             d->json["images"] = {{{"uri", "data:image/png;base64,"}}};
         }},
        {"material 0: baseColorFactor is not 4 numbers",
         [](GltfDocument* d) {
             d->json["materials"] = {{{"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1}}}}}};
         }},
        {"material 0: emissiveFactor is not 3 numbers",
         [](GltfDocument* d) {
             d->json["materials"] = {{{"emissiveFactor", {1, 1}}}};
         }},
        {"camera 0: type \"fisheye\" is not one of its values",
         [](GltfDocument* d) {
             d->json["cameras"] = {{{"type", "fisheye"}}};
         }},
        {"camera 0: yfov is not a number",
         [](GltfDocument* d) {
             d->json["cameras"] = {{{"type", "perspective"}, {"perspective", {{"znear", 1}}}}};
         }},
        {"light 0: it has no type",
         [](GltfDocument* d) {
             d->json["extensions"]["KHR_lights_punctual"]["lights"] = json::array({json::object()});
         }},
        {"buffer 0: its data: URI holds 36 bytes, not its byteLength 40",
         [](GltfDocument* d) { d->json["buffers"][0]["byteLength"] = 40; }},
        {"buffer 0: its data: URI is not base64 data of a buffer",
         [](GltfDocument* d) {
             d->json["buffers"][0]["uri"] = "data:application/json;base64,AAAA";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Every case starts from the valid three-vertex triangle and makes one edit.
        GltfDocument document = OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
        c.edit(&document);
        Scene scene;
        std::string error;
        EXPECT_FALSE(ReadDocument(document.Text(), false, &scene, &error, "lacking"));
        EXPECT_EQ(error, scene.path + ": " + c.reason);
    }
}

TEST(GltfRead, AGlbsBinaryChunkHoldsItsBuffer) {
    const GltfDocument triangle = OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
    GltfDocument longer = triangle;
    // Claims 4 bytes more than the 36 bytes of positions that the GLB's chunk carries.
    longer.json["buffers"][0]["byteLength"] = 40;
    const std::string glb = triangle.Glb();
    const size_t bin = glb.size() - 36; // the BIN chunk's data: the 36 bytes of the positions
    std::string other = glb, empty = glb.substr(0, bin);
    // The chunk's 8-byte header holds its length and then its type, so the type starts 4 bytes
    // before the data.
    other[bin - 4] = 'X'; // the BIN chunk's type
    // Truncates at the end of the BIN chunk's header. The total length at bytes 8 to 11 is
    // rewritten little-endian to the new size, and the chunk's own length, 8 bytes before its
    // data, is zeroed, so the only fault is the empty chunk.
    for (int k = 0; k < 4; ++k) {
        empty[8 + k] = static_cast<char>(empty.size() >> 8 * k); // the header's length
        empty[bin - 8 + k] = 0;                                  // the BIN chunk's length
    }
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"longer", longer.Glb(),
         "buffer 0: its byteLength 40 is more than the GLB's binary chunk holds (36 bytes)"},
        {"other", other, "the second GLB chunk is not BIN"},
        {"empty", empty, "the GLB's BIN chunk is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        std::string error;
        EXPECT_FALSE(ReadDocument(c.bytes, true, &scene, &error, c.name));
        EXPECT_EQ(error, scene.path + ": " + c.reason);
    }
    // The unedited GLB reads, so each failure above comes from its edit alone.
    Scene scene;
    std::string error;
    EXPECT_TRUE(ReadDocument(glb, true, &scene, &error)) << error;
}
