/*
 * Checks that MaterialLibraryPath replaces a final extension of any case with .mtl, appends .mtl
 * when there is none, and ignores dots in folder names.
 */
#include "obj/obj_write.h"

#include <gtest/gtest.h>

TEST(ObjWrite, TheMaterialLibraryIsTheOutputsNameWithMtl) {
    const struct {
        const char *output, *library;
    } cases[] = {{"out.obj", "out.mtl"},
                 {"d/e/out.OBJ", "d/e/out.mtl"},
                 {"out", "out.mtl"},
                 {"v1.2/out", "v1.2/out.mtl"},
                 {"a.b.obj", "a.b.mtl"}};
    for (const auto& c : cases)
        EXPECT_EQ(MaterialLibraryPath(c.output), c.library) << c.output;
}
