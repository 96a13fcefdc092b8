/*
 * Tests ReadMaterialLibraries, which opens each MTL library the OBJ scene lists, relative to the
 * OBJ's folder. It fills the scene's materials of the same name with a base colour from Kd, an
 * alpha from d or Tr, or a texture from map_Kd. A malformed statement or an over-long line fails
 * the read with one error line naming the library and line, and leaves the materials as they were;
 * a missing library only adds a note. Each file opened, library or texture, is added to
 * scene.readFiles, and RecordMaterialLibraries records the libraries without reading them.
 */
#include "obj/mtl_read.h"

#include <gtest/gtest.h>

#include "tests/support/gltf_test_support.h"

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

// One value after Kd gives a grey, and Tr t gives alpha 1 - t, so 0.25 gives 0.75. The option
// after d and the trailing comment are skipped, and the later Tr does not replace the d. Options
// before the map_Kd file name are skipped. A spectral Kd and a second newmtl of the same name
// change nothing.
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
        // hasBaseColour is expected exactly when no texture was set, even where only the alpha was
        // given. "other" is named by no library and stays unset.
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
    // Both libraries define a, and the first library's definition wins. b's texture is named from
    // the OBJ's folder, through the folder of the library that names it.
    EXPECT_EQ(scene.materials[0].baseColour[2], 0); // the first library's a
    EXPECT_EQ(scene.materials[1].baseColourTexture, "sub/tex/b.jpg");
}

TEST(MtlRead, AMissingLibraryIsANoteNotAnError) {
    Scene scene = SceneWithLibrary("newmtl a\nKd 0 0 0\n", {"a"});
    // The missing library comes first, so the note is made and reading goes on to lib.mtl.
    scene.materialLibraries.insert(scene.materialLibraries.begin(), "gone.mtl");
    std::string error;
    std::vector<std::string> notes;
    ASSERT_TRUE(ReadMaterialLibraries(&scene, &error, &notes)) << error;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("gone.mtl"), std::string::npos) << notes[0];
    EXPECT_EQ(scene.materials[0].baseColour[0], 0);
}

TEST(MtlRead, AMalformedStatementIsOneLineAndChangesNothing) {
    // Too few numbers, a word, no value, a decimal comma and a map_Kd without a file each fail the
    // read.
    for (const char* line : {"Kd 1 2", "Kd red", "d", "Tr 0,5", "map_Kd"}) {
        SCOPED_TRACE(line);
        Scene scene = SceneWithLibrary(std::string("newmtl a\nKd 0 0 0\n") + line + "\n", {"a"});
        std::string error;
        EXPECT_FALSE(ReadMaterialLibraries(&scene, &error));
        const std::string library = scene.path.substr(0, scene.path.rfind('/')) + "/lib.mtl";
        // The error starts with the library's full path and the number of the bad line, and stays
        // on one line.
        EXPECT_EQ(error.rfind(library + ": line 3: ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_FALSE(scene.materials[0].hasBaseColour);
    }
}

TEST(MtlRead, LinesEndAtLfCrLfOrALoneCr) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(end));
        const std::string e = end;
        // The last statement has no line end and is still read.
        Scene scene = SceneWithLibrary("newmtl a" + e + "Kd 1 0 0" + e + "newmtl b" + e +
                                           "Kd 0 1 0" + e + "Tr 0.5",
                                       {"a", "b"});
        std::string error;
        ASSERT_TRUE(ReadMaterialLibraries(&scene, &error)) << error;
        EXPECT_EQ(scene.materials[0].baseColour[0], 1);
        EXPECT_EQ(scene.materials[1].baseColour[1], 1);
        EXPECT_EQ(scene.materials[1].baseColour[3], 0.5);
    }
}

TEST(MtlRead, ALineLongerThanTheModelsLimitIsRefused) {
    Scene scene =
        SceneWithLibrary("newmtl a\n# " + std::string(size_t(1) << 20, 'x') + "\n", {"a"});
    std::string error;
    EXPECT_FALSE(ReadMaterialLibraries(&scene, &error));
    EXPECT_NE(error.find("lib.mtl: line 2: longer than 1 MiB"), std::string::npos) << error;
}

TEST(MtlRead, OneMtllibLineMayNameSeveralLibrariesAndEachOpenedFileIsRecorded) {
    Scene scene = SceneWithLibrary("newmtl a\nKd 1 0 0\n", {"a", "b"}, "newmtl b\nKd 0 0 1\n");
    // A single entry naming two libraries, separated by a blank, reads both.
    scene.materialLibraries = {"lib.mtl sub/more.mtl"};
    std::string error;
    ASSERT_TRUE(ReadMaterialLibraries(&scene, &error)) << error;
    EXPECT_EQ(scene.materials[0].baseColour[1], 0);
    EXPECT_EQ(scene.materials[1].baseColour[2], 1);
    ASSERT_EQ(scene.readFiles.size(), 2u);
    EXPECT_EQ(scene.readFiles[1].path.substr(scene.readFiles[1].path.size() - 13), "/sub/more.mtl");
    // A library whose own name holds a blank is read as that one file.
    const std::string folder = scene.path.substr(0, scene.path.rfind('/') + 1);
    WriteBytes(folder + "my lib.mtl", "newmtl a\nKd 0 1 0\n");
    scene.materialLibraries = {"my lib.mtl"};
    // readFiles is cleared here because each read adds the files it opens.
    scene.readFiles.clear();
    ASSERT_TRUE(ReadMaterialLibraries(&scene, &error)) << error;
    EXPECT_EQ(scene.materials[0].baseColour[1], 1);
    EXPECT_EQ(scene.readFiles.size(), 1u);
}

// When no file has the name as written, backslashes are read as separators. A file with the
// literal name wins. When neither form exists, the name is kept as written and, not being opened,
// is not recorded.
TEST(MtlRead, BackslashesInTexturePathsAreSeparatorsWhenNoFileHasTheLiteralName) {
    const struct {
        const char* texture;
        const char* found;
        bool literalExists;
        size_t filesRead; // the library, and the texture when it exists
    } cases[] = {
        {".\\Tex.jpg", "./Tex.jpg", false, 2},
        {"textures\\Tex.jpg", "textures/Tex.jpg", false, 2},
        {"textures\\Tex.jpg", "textures\\Tex.jpg", true, 2},
        {"gone\\Tex.jpg", "gone\\Tex.jpg", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texture);
        Scene scene = SceneWithLibrary(std::string("newmtl a\nmap_Kd ") + c.texture + "\n", {"a"});
        const std::string folder = scene.path.substr(0, scene.path.rfind('/') + 1);
        std::filesystem::create_directories(folder + "textures");
        WriteBytes(folder + "Tex.jpg", "jpeg");
        WriteBytes(folder + "textures/Tex.jpg", "jpeg");
        // Where backslash is no separator, this makes one file whose name contains a backslash.
        if (c.literalExists) WriteBytes(folder + "textures\\Tex.jpg", "jpeg");
        std::string error;
        ASSERT_TRUE(ReadMaterialLibraries(&scene, &error)) << error;
        EXPECT_EQ(scene.materials[0].baseColourTexture, c.found);
        EXPECT_EQ(scene.readFiles.size(), c.filesRead);
    }
}

TEST(MtlRead, LibrariesCarriedOverUnreadAreStillRecorded) {
    Scene scene = SceneWithLibrary("newmtl a\nKd 1 0 0\n", {"a"}, "newmtl b\n");
    const std::string folder = scene.path.substr(0, scene.path.rfind('/') + 1);
    // link.mtl is a symbolic link, recorded under the path of lib.mtl that it resolves to.
    ASSERT_EQ(symlink("lib.mtl", (folder + "link.mtl").c_str()), 0);
    scene.materialLibraries = {"link.mtl sub/more.mtl", "gone.mtl"};
    RecordMaterialLibraries(&scene);
    // gone.mtl does not exist and is not recorded, so two entries remain.
    ASSERT_EQ(scene.readFiles.size(), 2u);
    EXPECT_EQ(scene.readFiles[0].path.substr(scene.readFiles[0].path.size() - 8), "/lib.mtl");
    EXPECT_EQ(scene.readFiles[1].path.substr(scene.readFiles[1].path.size() - 9), "/more.mtl");
    EXPECT_FALSE(scene.materials[0].hasBaseColour) << "nothing read";
}
