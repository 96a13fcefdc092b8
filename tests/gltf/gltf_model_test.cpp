#include "gltf/gltf_model.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include "gltf/gltf_json_check.h"
#include "gltf/gltf_read.h"
#include "tests/support/gltf_test_support.h"

using Json = nlohmann::ordered_json;

// A triangle as a tree built in code, never written as text: every member that has a default
// is left out (byteOffset, byteStride, normalized, mode, material, indices, scene, texCoord,
// sampler, a node's mesh and skin) but the one node's mesh.
static Json SilentTriangle() {
    GltfDocument document = OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
    Json tree = Json::parse(document.Text());
    tree["bufferViews"][0].erase("byteOffset");
    tree["meshes"][0]["primitives"][0].erase("mode");
    tree["nodes"].push_back(Json::object());
    tree["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
    tree["textures"] = {{{"source", 0}}};
    tree["samplers"] = Json::array({Json::object()});
    tree["images"] = {{{"uri", DataUri("PNG", "image/png")}},
                      {{"uri", DataUri("WEBP", "image/webp")}},
                      {{"uri", "missing.png"}}};
    return tree;
}

TEST(GltfModel, DefaultsAreSuppliedWhereTheDocumentIsSilent) {
    const Json tree = SilentTriangle();
    ASSERT_EQ(CheckGltfJson(tree), "");
    GltfOutsideBytes outside;
    outside.imageFiles[2] = "never read"; // a file that ReadReferencedFiles would have read
    tinygltf::Model model;
    ASSERT_EQ(MakeGltfModel(tree, outside, &model), "");
    ASSERT_EQ(model.buffers.size(), 1u);
    EXPECT_EQ(model.buffers[0].data.size(), 36u);
    EXPECT_EQ(model.bufferViews[0].byteOffset, 0u);
    EXPECT_EQ(model.bufferViews[0].byteStride, 0u);
    EXPECT_EQ(model.accessors[0].byteOffset, 0u);
    EXPECT_FALSE(model.accessors[0].normalized);
    EXPECT_FALSE(model.accessors[0].sparse.isSparse);
    EXPECT_EQ(model.accessors[0].type, TINYGLTF_TYPE_VEC3);
    const tinygltf::Primitive& primitive = model.meshes[0].primitives[0];
    EXPECT_EQ(primitive.mode, TINYGLTF_MODE_TRIANGLES);
    EXPECT_EQ(primitive.material, -1);
    EXPECT_EQ(primitive.indices, -1);
    EXPECT_EQ(primitive.attributes.at("POSITION"), 0);
    EXPECT_EQ(model.nodes[1].mesh, -1);
    EXPECT_EQ(model.nodes[1].skin, -1);
    EXPECT_EQ(model.nodes[1].camera, -1);
    EXPECT_EQ(model.defaultScene, -1);
    const tinygltf::TextureInfo& texture = model.materials[0].pbrMetallicRoughness.baseColorTexture;
    EXPECT_EQ(texture.index, 0);
    EXPECT_EQ(texture.texCoord, 0);
    EXPECT_EQ(model.materials[0].values.count("baseColorFactor"), 0u);
    EXPECT_EQ(model.textures[0].sampler, -1);
    EXPECT_EQ(model.samplers.size(), 1u);
    // A data: URI of a known type is decoded; another is kept as a reference, as a file is.
    EXPECT_EQ(std::string(model.images[0].image.begin(), model.images[0].image.end()), "PNG");
    EXPECT_EQ(model.images[0].uri, "");
    EXPECT_TRUE(model.images[1].image.empty());
    EXPECT_EQ(model.images[1].uri.compare(0, 16, "data:image/webp;"), 0);
    EXPECT_EQ(std::string(model.images[2].image.begin(), model.images[2].image.end()),
              "never read");
    EXPECT_EQ(model.images[2].uri, "missing.png");
}

// The reading works on the tree: the reader is handed no text to parse again.
TEST(GltfModel, TheReaderReadsTheTreeItIsGiven) {
    Scene scene;
    scene.path = TestFolder("tree") + "tree.gltf";
    std::string error;
    ASSERT_TRUE(ReadGltfDocument(SilentTriangle(), ModelFormat::kGltf, nullptr, 0, &scene, &error))
        << error;
    EXPECT_EQ(ReadPositions(scene), (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    ASSERT_EQ(scene.runs.size(), 1u);
    EXPECT_EQ(scene.runs[0].kind, ElementKind::kFace); // mode 4 when none is given
    EXPECT_EQ(scene.ElementCount(), 1u);
    ASSERT_TRUE(scene.gltf);
    EXPECT_EQ(scene.gltf->document["images"][2]["uri"], "missing.png");
    EXPECT_EQ(scene.format, ModelFormat::kGltf);
}

TEST(GltfModel, Base64DataUrisEndAtTheirFirstNonDigit) {
    const struct {
        const char* data;
        const char* bytes;
    } cases[] = {{"QUJD", "ABC"},      {"QUI=", "AB"},     {"QUI", "AB"}, {"QQ==", "A"},
                 {"QUJDRA==", "ABCD"}, {"QUJD!RA", "ABC"}, {"Q", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const std::string bytes = c.bytes;
        Json tree = SilentTriangle();
        tree["images"] = {{{"uri", std::string("data:image/png;base64,") + c.data}}};
        tinygltf::Model model;
        const std::string reason = MakeGltfModel(tree, GltfOutsideBytes(), &model);
        if (bytes.empty()) {
            EXPECT_EQ(reason, "image 0: its data: URI holds no data");
            continue;
        }
        ASSERT_EQ(reason, "");
        EXPECT_EQ(std::string(model.images[0].image.begin(), model.images[0].image.end()), bytes);
    }
}
