// What the glTF, material library and transforms tests share: files in a test folder, small
// glTF documents built in code, scenes read from files, hand-made copies, and the Khronos glTF
// Validator run on a written file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "scene/copies.h"
#include "scene/scene.h"

// A fresh folder of the running test's own (emptied if it exists), ending in '/'; every folder of
// the process goes when it ends.
std::string TestFolder(const std::string& name);

void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// The folder of the project's sample models, ending in '/'.
std::string SamplesFolder();

// bytes as a base64 data URI of the given media type.
std::string DataUri(const std::string& bytes, const std::string& type = "application/octet-stream");

// The bytes of base64 text.
std::string Base64Decoded(const std::string& text);

// A glTF document built in code: its JSON and one buffer of binary data.
struct GltfDocument {
    nlohmann::json json = {{"asset", {{"version", "2.0"}}}};
    std::string data;

    // Appends values (as float, or as the given component type) to the data in a new buffer
    // view and adds an accessor of the type ("VEC3", ...) over them; returns its index.
    int AddAccessor(const std::vector<double>& values, const std::string& type,
                    int componentType = 5126, bool normalized = false);
    // The document as .gltf text (the buffer as a data URI) or as a GLB.
    std::string Text() const;
    std::string Glb() const;
};

// One node drawing one primitive of POSITION (and the given attributes); returns the document.
GltfDocument OnePrimitive(const std::vector<double>& positions, int mode = 4,
                          const std::vector<uint32_t>& indices = {});

// A GLB of one triangle whose materials use images stored in its buffer: images gives each
// image's name and bytes, uses the image of each material (-1: none).
std::string GlbWithImages(const std::vector<std::pair<std::string, std::string>>& images,
                          const std::vector<int>& uses);

// Reads a glTF or GLB file (its references outside its folder too when allowOutsideReferences);
// the test fails when it cannot be read.
Scene ReadGltfFile(const std::string& path, bool allowOutsideReferences = false);

// x, y, z of every vertex of a scene read from a file, from its readPositions.
std::vector<double> ReadPositions(const Scene& scene);

// Turns readPositions into positions of unitScale internal units per displayed unit, rounded.
void ToInternal(Scene* scene, double unitScale);

// Copies of selection made by hand: one pose and its vertices' xyz (internal units, selection
// order) per copy, handed over in blocks of blockSize copies.
Copies MakeCopies(const std::vector<uint32_t>& selection, const double centre[3],
                  const std::vector<CopyPose>& poses, const std::vector<int32_t>& xyz,
                  int64_t blockSize = 2);

// The engine's copies as the tests compute them: R (p - centre) + offset of each selected
// vertex of scene, truncated toward zero, for each pose.
std::vector<int32_t> TurnedCopies(const Scene& scene, const std::vector<uint32_t>& selection,
                                  const double centre[3], const std::vector<CopyPose>& poses);

// Runs the Khronos glTF Validator on a file; true when it reports no error. report gets its
// output.
bool ValidatorPasses(const std::string& path, std::string* report);
