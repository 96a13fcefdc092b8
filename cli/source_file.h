// The bytes of a model file, kept whole for the scene.
#pragma once

#include <string>

#include "cli/request.h"
#include "cli/scene.h"

// Loads the file that file names ("-": standard input) into scene->source and sets scene->path
// and scene->format (the request's, or found from the first bytes). A regular file is mapped;
// anything else (standard input, a FIFO, a device) is read to its end. A text format is
// refused as soon as its first 64 KiB hold a NUL byte, so that /dev/zero or /dev/urandom fail
// at once. False with a one-line error naming the file; throws std::bad_alloc when memory runs
// out.
bool LoadSource(const FileRequest& file, Scene* scene, std::string* error);
