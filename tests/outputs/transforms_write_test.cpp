#include "outputs/transforms_write.h"

#include <cmath>
#include <gtest/gtest.h>
#include <regex>

#include "tests/support/gltf_test_support.h"

// Four vertices in internal units; the copies take the first three.
static Scene FourVertices() {
    Scene scene;
    scene.vertexCount = 4;
    scene.positions = {1000, 2000, 3000, -1500, 250, 0, 0, 0, 4000, 7, 7, 7};
    return scene;
}

// The transforms of copies written with unitScale, as text.
static std::string Transforms(const Copies& copies, double unitScale) {
    WriteSettings settings;
    settings.unitScale = unitScale;
    settings.outputPath = TestFolder("transforms") + "copies.json";
    FILE* out = std::fopen(settings.outputPath.c_str(), "wb");
    std::string error;
    EXPECT_TRUE(WriteTransforms(out, copies, settings, &error)) << error;
    std::fclose(out);
    return ReadBytes(settings.outputPath);
}

static const std::vector<CopyPose> kPoses = {
    {{12345, 0, 0}, {100, 200, 300}},
    {{0, -31416, 5000}, {-5000, 0, 123}},
    {{157080, 2, -99999}, {1, 2, 3}},
};

TEST(TransformsWrite, TheMatrixTakesEachSourceVertexToItsCopy) {
    const Scene scene = FourVertices();
    const std::vector<uint32_t> selection = {0, 1, 2};
    const double centre[3] = {-500 / 3.0, 750, 7000 / 3.0};
    const std::vector<int32_t> xyz = TurnedCopies(scene, selection, centre, kPoses);
    const nlohmann::json written =
        nlohmann::json::parse(Transforms(MakeCopies(selection, centre, kPoses, xyz), 1000));

    EXPECT_EQ(written["unit_scale"], 1000.0);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(written["centre"][axis], centre[axis] / 1000);
    ASSERT_EQ(written["copies"].size(), kPoses.size());
    for (size_t k = 0; k < kPoses.size(); ++k) {
        const nlohmann::json& copy = written["copies"][k];
        const std::vector<double> m = copy["matrix"];
        ASSERT_EQ(m.size(), 16u);
        EXPECT_EQ(m[3], 0);
        EXPECT_EQ(m[15], 1);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(copy["offset"][axis], kPoses[k].offset[axis] / 1000.0);
        for (size_t i = 0; i < selection.size(); ++i)
            for (int row = 0; row < 3; ++row) {
                double mapped = m[12 + row];
                for (int column = 0; column < 3; ++column)
                    mapped += m[column * 4 + row] * scene.positions[3 * i + column] / 1000;
                const double copied = xyz[(k * selection.size() + i) * 3 + row] / 1000.0;
                EXPECT_NEAR(mapped, copied, 2 / 1000.0) << "copy " << k << " vertex " << i;
            }
    }
}

TEST(TransformsWrite, AnglesAreRightHandedTurnsAboutXThenYThenZ) {
    const std::vector<uint32_t> selection = {0};
    const double centre[3] = {0, 0, 0};
    const std::vector<int32_t> xyz(3 * kPoses.size(), 0);
    const nlohmann::json written =
        nlohmann::json::parse(Transforms(MakeCopies(selection, centre, kPoses, xyz), 1000));
    // The run turns about X by the right-handed -a: a positive X angle is written negative.
    EXPECT_LT(written["copies"][0]["angles"][0].get<double>(), 0);
    for (size_t k = 0; k < kPoses.size(); ++k) {
        const std::vector<double> a = written["copies"][k]["angles"];
        const std::vector<double> m = written["copies"][k]["matrix"];
        const double cx = std::cos(a[0]), sx = std::sin(a[0]), cy = std::cos(a[1]),
                     sy = std::sin(a[1]), cz = std::cos(a[2]), sz = std::sin(a[2]);
        // Rz Ry Rx of the textbook right-handed turns, row-major.
        const double expected[3][3] = {
            {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
            {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
            {-sy, cy * sx, cy * cx},
        };
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(m[column * 4 + row], expected[row][column], 1e-15);
    }
}

TEST(TransformsWrite, NumbersArePlainDecimalsThatReadBackExactly) {
    const std::vector<uint32_t> selection = {0};
    const double centre[3] = {1, -2, 1e-9};
    const std::vector<CopyPose> poses = {{{1, 0, 0}, {1, INT32_MAX, INT32_MIN}}};
    const std::string text =
        Transforms(MakeCopies(selection, centre, poses, std::vector<int32_t>(3, 0)), 3e-5);
    EXPECT_FALSE(std::regex_search(text, std::regex("[0-9.][eE]|[eE][-+]?[0-9]"))) << text;
    const nlohmann::json written = nlohmann::json::parse(text);
    EXPECT_EQ(written["centre"][2], 1e-9 / 3e-5);
    EXPECT_EQ(written["copies"][0]["offset"][1], INT32_MAX / 3e-5);
    EXPECT_EQ(written["copies"][0]["offset"][0], 1 / 3e-5);

    // No copies: an empty list.
    Copies none = MakeCopies(selection, centre, {}, {});
    EXPECT_EQ(nlohmann::json::parse(Transforms(none, 1000))["copies"], nlohmann::json::array());
}

TEST(TransformsWrite, AFailedWriteGivesOneLine) {
    FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    WriteSettings settings;
    settings.outputPath = "copies.json";
    const double centre[3] = {0, 0, 0};
    std::string error;
    EXPECT_FALSE(WriteTransforms(full, MakeCopies({0}, centre, kPoses, std::vector<int32_t>(9)),
                                 settings, &error));
    std::fclose(full);
    EXPECT_EQ(error.rfind("--transforms: ", 0), 0u) << error; // not the model's output
    EXPECT_EQ(error.find('\n'), std::string::npos);
}
