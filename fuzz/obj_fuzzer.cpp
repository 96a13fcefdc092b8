// The command-line tool's model reading on any text: it either refuses the text with one line
// naming the file, or gives a model that the rest of the tool can use as it stands.
//
// Input: the whole text of a model file, zero bytes included.

#include <cmath>
#include <string>

#include "cli/obj_read.h"
#include "fuzz/fuzz_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ObjModel model;
    std::string error;
    if (!ReadObjText(text, "model.obj", &model, &error)) {
        FUZZ_REQUIRE(error.rfind("model.obj: ", 0) == 0);
        FUZZ_REQUIRE(error.find_first_of("\r\n") == std::string::npos);
        return 0;
    }
    FUZZ_REQUIRE(error.empty());
    const size_t vertexCount = model.vertexLines.size();
    FUZZ_REQUIRE(vertexCount > 0);
    FUZZ_REQUIRE(model.coordinates.size() == 3 * vertexCount);
    for (double coordinate : model.coordinates)
        FUZZ_REQUIRE(std::isfinite(coordinate));
    // Vertex lines are numbered in file order.
    for (size_t i = 1; i < vertexCount; ++i)
        FUZZ_REQUIRE(model.vertexLines[i - 1] < model.vertexLines[i]);
    for (const std::vector<int32_t>& face : model.faces) {
        FUZZ_REQUIRE(face.size() >= 3 && face.size() <= 255);
        for (int32_t index : face)
            FUZZ_REQUIRE(index >= 0 && static_cast<size_t>(index) < vertexCount);
    }
    return 0;
}
