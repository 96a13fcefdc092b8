// The command-line tool's OBJ reading on any text: it either refuses the text with one line
// naming the file, or gives a scene that the rest of the tool can use as it stands.
//
// Input: the whole text of a model file, zero bytes included.

#include <cmath>
#include <string>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/scene_checks.h"
#include "obj/obj_read.h"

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
