// The command-line tool's OBJ reading on any text: it either refuses the text with one line
// naming the file, or gives a scene that the rest of the tool can use as it stands.
//
// Input: the whole text of a model file, zero bytes included.

#include <cmath>
#include <string>

#include "fuzz/fuzz_bytes.h"
#include "obj/obj_read.h"

// Every corner of the scene points at a vertex, texture coordinate and normal it has, and every
// element has the corners its kind needs.
static void CheckElements(const Scene& scene) {
    const size_t corners = scene.cornerVertex.size();
    FUZZ_REQUIRE(scene.start.front() == 0 && scene.start.back() == corners);
    FUZZ_REQUIRE(scene.cornerTexcoord.empty() || scene.cornerTexcoord.size() == corners);
    FUZZ_REQUIRE(scene.cornerNormal.empty() || scene.cornerNormal.size() == corners);
    for (size_t c = 0; c < corners; ++c) {
        FUZZ_REQUIRE(scene.cornerVertex[c] >= 0 && scene.cornerVertex[c] < scene.vertexCount);
        if (!scene.cornerTexcoord.empty())
            FUZZ_REQUIRE(scene.cornerTexcoord[c] < int64_t(scene.texcoords.size() / 2));
        if (!scene.cornerNormal.empty())
            FUZZ_REQUIRE(scene.cornerNormal[c] < int64_t(scene.normals.size() / 3));
    }
    FUZZ_REQUIRE(scene.ElementCount() == 0 || scene.runs.front().firstElement == 0);
    for (size_t r = 0; r < scene.runs.size(); ++r) {
        const ElementRun& run = scene.runs[r];
        const uint32_t end = r + 1 < scene.runs.size() ? scene.runs[r + 1].firstElement
                                                       : uint32_t(scene.ElementCount());
        FUZZ_REQUIRE(run.firstElement < end);
        const uint32_t least = run.kind == ElementKind::kFace   ? 3
                               : run.kind == ElementKind::kLine ? 2
                                                                : 1;
        for (uint32_t e = run.firstElement; e < end; ++e)
            FUZZ_REQUIRE(scene.CornerCount(e) >= least);
        FUZZ_REQUIRE(run.material < int32_t(scene.materials.size()));
        FUZZ_REQUIRE(run.group < int32_t(scene.groups.size()));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scene scene;
    scene.path = "model.obj";
    std::string error;
    if (!ReadObj(reinterpret_cast<const char*>(data), size, &scene, &error)) {
        FUZZ_REQUIRE(error.rfind("model.obj: ", 0) == 0);
        FUZZ_REQUIRE(error.find_first_of("\r\n") == std::string::npos);
        FUZZ_REQUIRE(error.size() < 400);
        return 0;
    }
    FUZZ_REQUIRE(error.empty());
    FUZZ_REQUIRE(scene.vertexCount > 0);
    size_t coordinates = 0;
    for (const auto& block : scene.readPositions)
        for (double coordinate : block) {
            FUZZ_REQUIRE(std::isfinite(coordinate));
            ++coordinates;
        }
    FUZZ_REQUIRE(coordinates == 3 * size_t(scene.vertexCount));
    FUZZ_REQUIRE(scene.colours.empty() || scene.colours.size() == 4 * size_t(scene.vertexCount));
    CheckElements(scene);
    return 0;
}
