// What the formats' readers and writers share: the settings every writer is told, and a model's
// format found from its first bytes. Readers fill a Scene in displayed units; writers take the
// scene (in internal units) and the copies of a run. Which reader and writer a format has is
// the tool's table of formats (cli/formats.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "scene/copies.h"
#include "scene/scene.h"

// What every writer is told besides the scene and the copies.
struct WriteSettings {
    double unitScale = 1000; // internal units in one displayed unit
    std::string summary;     // the tool's summary line, written as a comment where the format
                             // has comments
    std::string copiesName;  // a name for the copies as a whole (the selection's text)
    std::string outputPath;  // where the model goes ("-": standard output), for paths
                             // written relative to it
    int outputFd = -1;       // the file under the output stream, when a writer may write to it
                             // directly once the stream is flushed (-1: only through it)
    // For each material of the scene, an image file written beside the output that the OBJ
    // material library names as it is, instead of the material's own texture (empty: none).
    std::vector<std::string> materialTextures;
};

// The format of a model's first bytes: GLB by its magic, glTF when it starts with '{' (after
// white space and a byte-order mark), OBJ otherwise.
ModelFormat FormatFromBytes(const char* data, size_t size);
