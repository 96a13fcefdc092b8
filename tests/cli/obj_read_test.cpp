#include "cli/obj_read.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "cli/units.h"

// Writes text to a file in the test's temporary folder and returns its path.
static std::string ModelFile(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "obj_read_" + name + ".obj";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return path;
}

TEST(ObjRead, ReadsVerticesAndPolygonFacesInFileOrder) {
    const std::string path = ModelFile("good", "# a comment\n"
                                               "v 1 2 3\n"
                                               "v 4 5 6 # trailing comment\n"
                                               "vt 0 0\n"
                                               "vn 0 0 1\n"
                                               "o part\n"
                                               "v 7 8 9 1.0\r\n"
                                               "vp 0.5\r"
                                               "v -1.5 0.25 1e-3 0.5 0.5 0.5\n"
                                               "f 1 2 3\n"
                                               "g group\n"
                                               "s off\n"
                                               "f 1/1 2/1/1 3//1 4\n"
                                               "f -1 -2 -3\n");
    ObjModel model;
    std::string error;
    ASSERT_TRUE(ReadObjModel(path, &model, &error)) << error;
    const std::vector<double> coordinates = {1, 2, 3, 4, 5, 6, 7, 8, 9, -1.5, 0.25, 1e-3};
    EXPECT_EQ(model.coordinates, coordinates);
    EXPECT_EQ(model.vertexLines, (std::vector<int32_t>{2, 3, 7, 9}));
    const std::vector<std::vector<int32_t>> faces = {{0, 1, 2}, {0, 1, 2, 3}, {3, 2, 1}};
    EXPECT_EQ(model.faces, faces);
}

TEST(ObjRead, CoordinatesAreTheNearestDoublesToTheirTexts) {
    // The compiler reads the literals to the nearest double; a reading that is a unit in the last
    // place off (0.6 as 0.6000000000000001) or that makes 0 times 10^5000 NaN fails here.
    const std::string path = ModelFile("nearest", "v .6 4.5892272650244980 2356321.087\n"
                                                  "v 0E5000 279333679.7544e16 -0.0125\n");
    ObjModel model;
    std::string error;
    ASSERT_TRUE(ReadObjModel(path, &model, &error)) << error;
    const std::vector<double> coordinates = {0.6, 4.5892272650244980, 2356321.087,
                                             0.0, 279333679.7544e16,  -0.0125};
    EXPECT_EQ(model.coordinates, coordinates);
}

TEST(ObjRead, CoordinatesAreReadAsDoublesNotFloats) {
    // A float holds 1234567.891 as 1234567.875, which would give 1234567875 internal units.
    ASSERT_NE(static_cast<double>(static_cast<float>(1234567.891)), 1234567.891);
    const std::string path = ModelFile("double", "v 1234567.891 -0.000123456789 2147483.647\n");
    ObjModel model;
    std::string error;
    ASSERT_TRUE(ReadObjModel(path, &model, &error)) << error;
    const int32_t expected[3] = {1234567891, 0, INT32_MAX};
    const double scales[3] = {1000, 1000, 1000};
    for (int axis = 0; axis < 3; ++axis) {
        int32_t internal = 0;
        ASSERT_TRUE(ToInternal(model.coordinates[axis], scales[axis], &internal));
        EXPECT_EQ(internal, expected[axis]);
    }
    int32_t fine = 0;
    ASSERT_TRUE(ToInternal(model.coordinates[1], 1e9, &fine));
    EXPECT_EQ(fine, -123457);
}

TEST(ObjRead, MalformedLinesAreRejectedNamingFileAndLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"v 1 2\n", "line 1: a vertex takes 3"},
        {"v 1 x 3\n", "line 1: 'x' is not a number"},
        {"v 1 2 3 inf\n", "line 1: 'inf' is not a number"},
        {"v 1 2 3\nv 1 2 3\nf 1 2\n", "line 3: a face takes 3"},
        {"v 1 2 3\nv 1 2 3\nf 1 2 3\n", "line 3: '3' is not a reference"},
        {"v 1 2 3\nf 1 0 1\n", "line 2: '0' is not a reference"},
        {"v 1 2 3\nf 1 -2 1\n", "line 2: '-2' is not a reference"},
        {"v 1 2 3\nf 1 a 1\n", "line 2: 'a' is not a reference"},
        {"v 1 2 3\nf 1/x 1 1\n", "line 2: '1/x' is not a reference"},
        {"hello world\n", "line 1: unknown statement 'hello'"},
        {"# nothing\n", "no vertices"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = ModelFile("bad" + std::to_string(n++), c.text);
        ObjModel model;
        std::string error;
        EXPECT_FALSE(ReadObjModel(path, &model, &error)) << c.text;
        EXPECT_EQ(error.rfind(path + ": " + c.message, 0), 0u) << error;
    }
}

TEST(ObjRead, FacesOfMoreThan255VerticesAreRejected) {
    std::string text;
    for (int i = 0; i < 256; ++i)
        text += "v " + std::to_string(i) + " 0 0\n";
    text += "f";
    for (int i = 1; i <= 256; ++i)
        text += " " + std::to_string(i);
    ObjModel model;
    std::string error;
    EXPECT_FALSE(ReadObjModel(ModelFile("wide", text + "\n"), &model, &error));
    EXPECT_NE(error.find("line 257"), std::string::npos) << error;
}

TEST(ObjRead, UnreadableFilesAreNamed) {
    ObjModel model;
    std::string error;
    const std::string missing = testing::TempDir() + "no_such_model.obj";
    EXPECT_FALSE(ReadObjModel(missing, &model, &error));
    EXPECT_EQ(error, missing + ": cannot read: No such file or directory");
    EXPECT_FALSE(ReadObjModel(testing::TempDir(), &model, &error));
    EXPECT_EQ(error.find(testing::TempDir() + ": cannot read"), 0u) << error;
}
