#include "cli/mtl_read.h"

#include <gtest/gtest.h>

#include "gltf_test_support.h"

// An OBJ scene in a fresh folder whose materials are named names and whose library lib.mtl
// (and sub/more.mtl when more is given) holds text.
static Scene SceneWithLibrary(const std::string& text, const std::vector<std::string>& names,
                              const std::string& more = "") {
    const std::string folder = TestFolder("mtl_read");
    Scene scene;
    scene.path = folder + "model.obj";
    for (const std::string& name : names) {
        scene.materials.emplace_back();
        scene.materials.back().name = name;
    }
    WriteBytes(folder + "lib.mtl", text);
    scene.materialLibraries = {"lib.mtl"};
    if (!more.empty()) {
        std::filesystem::create_directories(folder + "sub");
        WriteBytes(folder + "sub/more.mtl", more);
        scene.materialLibraries.push_back("sub/more.mtl");
    }
    return scene;
}

TEST(MtlRead, FillsTheMaterialsOfTheSameName) {
    struct Case {
        const char* text;
        double colour[4];
        std::string texture;
    } cases[] = {
        {"newmtl paint\nKd 1 0 0.5\n", {1, 0, 0.5, 1}, ""},
        {"newmtl paint\nKd 0.25\n", {0.25, 0.25, 0.25, 1}, ""},
        {"newmtl paint\r\nd 0.25\r\n", {1, 1, 1, 0.25}, ""},
        {"newmtl paint\nTr 0.25\n", {1, 1, 1, 0.75}, ""},
        {"newmtl paint\nd -halo 0.5 # halo\nTr 0.9\n", {1, 1, 1, 0.5}, ""},
        {"newmtl paint\nKa 1 1 1\nmap_Kd -s 2 2 1 -o 0 0 0 wood.png\n", {1, 1, 1, 1}, "wood.png"},
        {"newmtl paint\t \nKd spectral red.spd\nKd 0 1 0\nnewmtl paint\nKd 0 0 1\n",
         {0, 1, 0, 1},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Scene scene = SceneWithLibrary(c.text, {"paint", "other"});
        std::string error;
        ASSERT_TRUE(ReadMaterialLibraries(&scene, &error)) << error;
        const SceneMaterial& paint = scene.materials[0];
        EXPECT_EQ(std::vector<double>(paint.baseColour, paint.baseColour + 4),
                  std::vector<double>(c.colour, c.colour + 4));
        EXPECT_EQ(paint.hasBaseColour, c.texture.empty());
        EXPECT_EQ(paint.baseColourTexture, c.texture);
        EXPECT_FALSE(scene.materials[1].hasBaseColour);
    }
}

TEST(MtlRead, LibrariesInOtherFoldersNameTexturesFromThere) {
    Scene scene = SceneWithLibrary("newmtl a\nKd 1 1 0\n", {"a", "b"},
                                   "newmtl a\nKd 0 0 0\nnewmtl b\nmap_Kd tex/b.jpg\n");
    std::string error;
    ASSERT_TRUE(ReadMaterialLibraries(&scene, &error)) << error;
    EXPECT_EQ(scene.materials[0].baseColour[2], 0); // the first library's a
    EXPECT_EQ(scene.materials[1].baseColourTexture, "sub/tex/b.jpg");
}

TEST(MtlRead, AMissingLibraryIsANoteNotAnError) {
    Scene scene = SceneWithLibrary("newmtl a\nKd 0 0 0\n", {"a"});
    scene.materialLibraries.insert(scene.materialLibraries.begin(), "gone.mtl");
    std::string error;
    std::vector<std::string> notes;
    ASSERT_TRUE(ReadMaterialLibraries(&scene, &error, &notes)) << error;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("gone.mtl"), std::string::npos) << notes[0];
    EXPECT_EQ(scene.materials[0].baseColour[0], 0);
}

TEST(MtlRead, AMalformedStatementIsOneLineAndChangesNothing) {
    for (const char* line : {"Kd 1 2", "Kd red", "d", "Tr 0,5", "map_Kd"}) {
        SCOPED_TRACE(line);
        Scene scene = SceneWithLibrary(std::string("newmtl a\nKd 0 0 0\n") + line + "\n", {"a"});
        std::string error;
        EXPECT_FALSE(ReadMaterialLibraries(&scene, &error));
        const std::string library = scene.path.substr(0, scene.path.rfind('/')) + "/lib.mtl";
        EXPECT_EQ(error.rfind(library + ": line 3: ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_FALSE(scene.materials[0].hasBaseColour);
    }
}
