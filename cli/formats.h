// The model formats the tool reads and writes, one row each: a new format is one row of
// kFormats (formats.cpp) and one value of ModelFormat.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "scene/copies.h"
#include "scene/model_io.h"
#include "scene/scene.h"

// What a reader is told besides the scene whose bytes are loaded.
struct ReadOptions {
    ModelFormat output = ModelFormat::kObj;    // the format the model will be written in
    std::function<void(size_t)> progress;      // told the bytes read so far (may be empty)
    std::vector<std::string>* notes = nullptr; // a line for each thing read in part or not at all
};

// What a writer is told about the files written beside its output.
struct BesideFiles {
    std::string materialLibrary; // the name of the material library beside it (empty: none)
    size_t imagesLeftOut = 0;    // images stored inside the model that no file beside it holds
};

struct Format {
    ModelFormat format;
    const char* name;      // as --format takes it
    const char* extension; // of a file name, with its point, lower case
    // Reads the model loaded into scene->source; false with a one-line error.
    bool (*read)(Scene* scene, const ReadOptions& options, std::string* error);
    // Whether a model read from another format fits this one; false with a one-line error.
    // Null: every model fits.
    bool (*fits)(const Scene& scene, std::string* error);
    // Writes the scene and its copies; dropped gets what this format cannot hold of the scene.
    bool (*write)(FILE* out, const Scene& scene, const Copies& copies,
                  const WriteSettings& settings, const BesideFiles& beside,
                  std::vector<std::string>* dropped, std::string* error);
    // Writes the materials of a model of another format as a library beside the output, with
    // the images stored inside the model as files beside it. Null: the format keeps its
    // materials inside itself.
    bool (*writeMaterials)(FILE* out, const Scene& scene, const WriteSettings& settings,
                           std::string* error);
};

// The row of format.
const Format& FormatOf(ModelFormat format);

// The format that a file name's extension (any case) names. False when the name has no
// extension (hasExtension false) or one the tool does not take.
bool FormatFromName(const std::string& path, ModelFormat* format, bool* hasExtension);

// The format that --format names; false for a name the tool does not take.
bool FormatNamed(const std::string& name, ModelFormat* format);

// Every format's extension (".obj, .gltf or .glb"), or name ("obj, gltf or glb").
std::string FormatList(bool extensions);
