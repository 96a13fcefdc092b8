#include "cli/formats.h"

#include <gtest/gtest.h>
#include <string>

TEST(Formats, AFileNameExtensionNamesItsFormatInAnyCase) {
    const struct {
        const char* path;
        bool known, hasExtension;
        ModelFormat format;
    } cases[] = {
        {"a.obj", true, true, ModelFormat::kObj},
        {"dir.x/A.GLTF", true, true, ModelFormat::kGltf},
        {"model.GlB", true, true, ModelFormat::kGlb},
        {"model.ply", false, true, ModelFormat::kObj},
        {"model", false, false, ModelFormat::kObj},
        {".obj", false, false, ModelFormat::kObj},   // a hidden file's name, no extension
        {"model.", false, false, ModelFormat::kObj}, // nothing after the point
        {"dir.obj/model", false, false, ModelFormat::kObj},
    };
    for (const auto& c : cases) {
        ModelFormat format = ModelFormat::kObj;
        bool hasExtension = !c.hasExtension;
        EXPECT_EQ(FormatFromName(c.path, &format, &hasExtension), c.known) << c.path;
        EXPECT_EQ(hasExtension, c.hasExtension) << c.path;
        if (c.known) {
            EXPECT_EQ(format, c.format) << c.path;
        }
    }
}

TEST(Formats, EachFormatIsFoundByItsNameAndExtensionAndHasAReaderAndWriter) {
    for (ModelFormat format : {ModelFormat::kObj, ModelFormat::kGltf, ModelFormat::kGlb}) {
        const Format& row = FormatOf(format);
        EXPECT_EQ(row.format, format);
        ModelFormat named = ModelFormat::kObj, fromName = ModelFormat::kObj;
        bool hasExtension = false;
        EXPECT_TRUE(FormatNamed(row.name, &named) && named == format) << row.name;
        EXPECT_TRUE(FormatFromName(std::string("m") + row.extension, &fromName, &hasExtension) &&
                    fromName == format)
            << row.extension;
        EXPECT_TRUE(row.read && row.write) << row.name;
    }
    ModelFormat format;
    EXPECT_FALSE(FormatNamed("OBJ", &format)); // --format takes the lower-case name only
    EXPECT_FALSE(FormatNamed(".obj", &format));
}

TEST(Formats, OnlyOBJKeepsItsMaterialsBesideItself) {
    EXPECT_TRUE(FormatOf(ModelFormat::kObj).writeMaterials);
    EXPECT_FALSE(FormatOf(ModelFormat::kGltf).writeMaterials);
    EXPECT_FALSE(FormatOf(ModelFormat::kGlb).writeMaterials);
}

TEST(Formats, TheListNamesEveryFormatInTheTablesOrder) {
    EXPECT_EQ(FormatList(true), ".obj, .gltf or .glb");
    EXPECT_EQ(FormatList(false), "obj, gltf or glb");
}
