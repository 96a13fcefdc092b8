// The bytes of a model file, kept whole for the scene, and of the files that a model refers to.
#pragma once

#include <cstdint>
#include <string>

#include "scene/scene.h"

// A model file to read or write: its path as given ("-": standard input or output) and its
// format, when its name or --format tells it.
struct FileRequest {
    std::string path;
    bool given = false;
    bool formatKnown = false;
    ModelFormat format = ModelFormat::kObj;
};

// The most bytes the tool reads: a model from standard input or another stream (FIFO, device),
// which is held in memory; a model file; one glTF buffer in a file of its own; one image; one
// material library.
const uint64_t kMaxStreamBytes = uint64_t(4) << 30;
const uint64_t kMaxModelFileBytes = uint64_t(64) << 30;
const uint64_t kMaxBufferBytes = uint64_t(4) << 30;
const uint64_t kMaxImageBytes = uint64_t(256) << 20;
const uint64_t kMaxLibraryBytes = uint64_t(64) << 20;

// Loads the file that file names ("-": standard input) into scene->source and sets scene->path
// and scene->format (the request's, or found from the first bytes). A regular file is mapped
// (at most kMaxModelFileBytes); a page of it that the file no longer holds when read (the file
// shrank meanwhile) reads as zeros and SourceBytes::Changed tells it. Anything else (standard
// input, a FIFO, a device) is read to its end, at most kMaxStreamBytes. A text format is
// refused as soon as its first 64 KiB hold a NUL byte, so that /dev/zero or /dev/urandom fail
// at once. False with a one-line error naming the file; throws std::bad_alloc when memory runs
// out.
bool LoadSource(const FileRequest& file, Scene* scene, std::string* error);

// Reads fd to its end (a GLB: to the length its header gives) as LoadSource reads a stream,
// refusing more than limit bytes as soon as they arrive.
bool LoadStream(const FileRequest& file, int fd, uint64_t limit, Scene* scene, std::string* error);

// How reading a referenced file went.
enum class ReferenceRead { kRead, kMissing, kRefused };

// Reads the file that the model at scene.path refers to as reference: a path, percent escapes
// already decoded, relative to the model's folder (the working folder for standard input)
// unless absolute, and never looked up anywhere else. Once its links are followed the file
// must lie inside the model's folder (unless scene.allowOutsideReferences) and be a regular
// file; it is opened without blocking, so a FIFO or a device cannot hold the run. Its size is
// checked before it is read: exactly size bytes when exact (a buffer's byteLength), else at
// most size. kRead with its bytes (only checked and opened, not read, when bytes is null), and
// opened set to the file; kMissing when nothing has that name; kRefused otherwise. reason gets
// why, a phrase ("is not a regular file").
ReferenceRead ReadReference(const Scene& scene, const std::string& reference, uint64_t size,
                            bool exact, std::string* bytes, ReadFile* opened, std::string* reason);

// The folder that the model at path refers from: "." for "-" or a name without a folder.
std::string ModelFolder(const std::string& path);

// The name of path without its folder.
std::string BaseName(const std::string& path);
