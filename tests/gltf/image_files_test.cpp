// The images a glTF model stores inside itself, taken out as files for an OBJ's materials: one
// file per image, under a name that cannot leave the output's folder.
#include "gltf/image_files.h"

#include <gtest/gtest.h>

#include "tests/support/gltf_test_support.h"

namespace {

// Each case names an image and the extension its bytes call for. An expected "" means the name is
// refused and the caller numbers the file instead. A name keeps its own ending when that ending
// already fits, whether in another letter case ("tex.PNG") or as another spelling ("photo.jpeg"
// for ".jpg"). Blanks become underscores. Any separator, dot pair, leading dot, line break, empty
// name or 65-character name is refused.
TEST(ImageFiles, NamesTakenFromTheModelNeverNameAnotherFolder) {
    const struct {
        const char* name;
        const char* extension;
        const char* expected; // "": numbered instead
    } cases[] = {
        {"checker", ".png", "checker.png"},
        {"tex.PNG", ".png", "tex.PNG"},
        {"photo.jpeg", ".jpg", "photo.jpeg"},
        {"photo", ".jpg", "photo.jpg"},
        {"my tex", ".png", "my_tex.png"},
        {"a/b", ".png", ""},
        {"/etc/passwd", ".png", ""},
        {"../x", ".png", ""},
        {"x..y", ".png", ""},
        {"..", ".png", ""},
        {".hidden", ".png", ""},
        {"a\\b", ".png", ""},
        {"line\nbreak", ".png", ""},
        {"", ".png", ""},
        {"0123456789012345678901234567890123456789012345678901234567890123x", ".png", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeImageName(c.name, c.extension), c.expected) << c.name;
}

// The PNG bytes open with the eight-byte PNG signature, so the kind of image, and with it the
// extension, is taken from the bytes and not from the name. This is why the image named
// "../../etc/evil" below still comes out as a .png.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png bytes";
const std::string kJpeg = "\xff\xd8\xff jpeg bytes";

TEST(ImageFiles, EachBaseColourImageStoredInsideBecomesOneFileUnderASafeName) {
    const std::string path = TestFolder("image_files") + "model.glb";
    // The second list gives each of seven materials the image its base colour uses, with -1 for
    // none. Image 4 is a GIF, and image 5 is used by no material.
    WriteBytes(path, GlbWithImages({{"../../etc/evil", kPng},
                                    {"shared.png", kPng + "1"},
                                    {"SHARED.PNG", kPng + "2"},
                                    {"photo", kJpeg},
                                    {"anim", "GIF89a"},
                                    {"unused", kPng + "5"}},
                                   {0, 1, 1, 2, 3, 4, -1}));
    const Scene scene = ReadGltfFile(path);
    const struct {
        std::vector<std::string> taken;
        std::vector<std::string> names; // the files'
    } cases[] = {
        {{"out.obj", "out.mtl"}, {"image_0.png", "shared.png", "image_2.png", "photo.jpg"}},
        {{"PHOTO.JPG", "image_0.png"},
         {"image_0_2.png", "shared.png", "image_2.png", "image_3.jpg"}},
    };
    for (const auto& c : cases) {
        ImageFiles found;
        FindImageFiles(scene, c.taken, &found);
        std::vector<std::string> names;
        for (const ImageFile& file : found.files)
            names.push_back(file.name);
        EXPECT_EQ(names, c.names);
        ASSERT_EQ(found.files.size(), 4u);
        EXPECT_EQ(found.files[0].bytes, kPng);
        // The renamed image keeps its own bytes rather than sharing the bytes of the file it
        // clashed with.
        EXPECT_EQ(found.files[2].bytes, kPng + "2");
        EXPECT_EQ(found.files[3].bytes, kJpeg);
        // Materials 1 and 2 use one image and so name one file. Material 5's GIF and material 6's
        // missing texture both give an empty name.
        const std::vector<std::string> expected = {names[0], names[1], names[1], names[2],
                                                   names[3], "",       ""};
        EXPECT_EQ(found.materialTextures, expected);
        EXPECT_EQ(found.leftOut, 2u) << "the GIF and the image no material uses";
    }
}

TEST(ImageFiles, AnImageInADataUriIsStoredInsideAndAFileBesideIsNot) {
    GltfDocument document = OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
    document.json["images"] = {{{"name", "inline"}, {"uri", DataUri(kPng, "image/png")}},
                               {{"name", "outside"}, {"uri", "outside.png"}}};
    document.json["textures"] = {{{"source", 0}}, {{"source", 1}}};
    for (int texture : {0, 1})
        document.json["materials"].push_back(
            {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", texture}}}}}});
    const std::string folder = TestFolder("image_files_uri");
    // The outside file does exist, so it is left out for lying beside the model rather than for
    // being missing, and it does not count in leftOut.
    WriteBytes(folder + "outside.png", kPng);
    WriteBytes(folder + "model.gltf", document.Text());
    ImageFiles found;
    FindImageFiles(ReadGltfFile(folder + "model.gltf"), {}, &found);
    ASSERT_EQ(found.files.size(), 1u);
    EXPECT_EQ(found.files[0].name, "inline.png");
    EXPECT_EQ(found.files[0].bytes, kPng);
    EXPECT_EQ(found.materialTextures, (std::vector<std::string>{"inline.png", ""}));
    EXPECT_EQ(found.leftOut, 0u);
}

TEST(ImageFiles, ARunWritesAtMostItsLimitOfImages) {
    std::vector<std::pair<std::string, std::string>> images;
    std::vector<int> uses;
    // Two more images than the limit, each used by its own material.
    for (int i = 0; i < kMaxImageFiles + 2; ++i) {
        images.push_back({"tex" + std::to_string(i), kPng + std::to_string(i)});
        uses.push_back(i);
    }
    const std::string path = TestFolder("image_files_limit") + "model.glb";
    WriteBytes(path, GlbWithImages(images, uses));
    ImageFiles found;
    FindImageFiles(ReadGltfFile(path), {}, &found);
    EXPECT_EQ(found.files.size(), size_t(kMaxImageFiles));
    // The first kMaxImageFiles images are kept in order. The two past the limit leave their
    // materials without a texture and are counted as left out.
    EXPECT_EQ(found.files.back().name, "tex" + std::to_string(kMaxImageFiles - 1) + ".png");
    EXPECT_EQ(found.materialTextures.back(), "");
    EXPECT_EQ(found.leftOut, 2u);
}

} // namespace
