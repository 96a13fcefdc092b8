// The command-line tool's glTF reading on any bytes: it either refuses them with one line naming
// the file, or gives a scene that the rest of the tool can use as it stands.
//
// Input: the whole of a model file, a GLB when it starts with "glTF" and a .gltf otherwise. The
// model's folder does not exist, so a reference to a file finds none.

#include <cstring>
#include <string>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/scene_checks.h"
#include "gltf/gltf_read.h"
#include "gltf/image_files.h"

// The parts cover the vertices in order, each naming a node and mesh of the scene.
static void CheckParts(const Scene& scene) {
    int64_t next = 0;
    for (const SourcePart& part : scene.parts) {
        FUZZ_REQUIRE(part.firstVertex == next && part.vertexCount >= 0);
        FUZZ_REQUIRE(part.node >= 0 && size_t(part.node) < scene.objects.size());
        FUZZ_REQUIRE(part.mesh >= 0 && size_t(part.mesh) < scene.groups.size());
        next += part.vertexCount;
    }
    FUZZ_REQUIRE(next == scene.vertexCount);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    Scene scene;
    scene.path =
        binary ? "/nonexistent/spindrove-fuzz/model.glb" : "/nonexistent/spindrove-fuzz/model.gltf";
    std::string error;
    if (!ReadGltf(reinterpret_cast<const char*>(data), size, binary, &scene, &error)) {
        FUZZ_REQUIRE(error.rfind(scene.path + ": ", 0) == 0);
        FUZZ_REQUIRE(error.find_first_of("\r\n") == std::string::npos);
        FUZZ_REQUIRE(error.size() < 400);
        FUZZ_REQUIRE(scene.vertexCount == 0 && !scene.gltf);
        return 0;
    }
    FUZZ_REQUIRE(error.empty() && scene.gltf);
    FUZZ_REQUIRE(scene.vertexCount > 0);
    size_t coordinates = 0;
    for (const auto& block : scene.readPositions)
        coordinates += block.size();
    FUZZ_REQUIRE(coordinates == 3 * size_t(scene.vertexCount));
    FUZZ_REQUIRE(scene.colours.empty() || scene.colours.size() == 4 * size_t(scene.vertexCount));
    CheckParts(scene);
    CheckElements(scene, true);
    // What an OBJ output reads of the model: the features it leaves out, the images it keeps.
    GltfFeaturesBeyondObj(scene);
    ImageFiles images;
    FindImageFiles(scene, {}, &images);
    FUZZ_REQUIRE(images.materialTextures.size() == scene.materials.size());
    return 0;
}
