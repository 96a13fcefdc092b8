// The tool's one in-memory model. Every reader fills a Scene and every writer reads one; the run
// sees only positions and the selection. Nothing here knows a file format's syntax.
//
// Vertices carry positions (internal units once converted, see units.h) and optional colours.
// Elements (faces, lines, points) carry corners: a vertex, and optionally a texture coordinate
// and a normal from the scene's pools. Elements come in runs that share a kind, a material, a
// group, an object and a smoothing group, as the statements of a file set them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/large_array.h"

enum class ModelFormat { kObj, kGltf, kGlb };

// The largest number of vertices a result may have, and of faces and face corners.
const int64_t kMaxVertices = 100000000;
const int64_t kMaxElements = 100000000;
const int64_t kMaxCorners = 400000000;

struct GltfSource; // gltf_read.h

enum class ElementKind : uint8_t { kFace, kLine, kPoint };

// Elements that share their attributes, from firstElement up to the next run's first element.
// The names are indices into the scene's name lists, -1 for none.
struct ElementRun {
    uint32_t firstElement = 0;
    ElementKind kind = ElementKind::kFace;
    int32_t material = -1, group = -1, object = -1, smoothing = -1;
};

// The bytes of the input file, kept whole so that a writer of the same format can carry them
// over unchanged. Either mapped from the file or owned (standard input).
class SourceBytes {
  public:
    SourceBytes() = default;
    ~SourceBytes();
    SourceBytes(const SourceBytes&) = delete;
    SourceBytes& operator=(const SourceBytes&) = delete;

    // Takes the mapping of size bytes at data of the open file fd (unmapped and closed on
    // release), or owned text.
    void AdoptMapping(const char* data, size_t size, int fd);
    void AdoptText(std::string text);

    const char* data() const { return data_; }
    size_t size() const { return size_; }
    // The open file of a mapping, or -1.
    int fd() const { return fd_; }
    // Whether the mapped file changed since it was mapped (it shrank, so that pages of the
    // mapping read as zeros, or its size or time of change moved): what was read from it may
    // be wrong. Always false for owned text.
    bool Changed() const;
    // Lets the memory of a mapping's first bytes go until they are read again: a reader that
    // is done with them keeps the process's memory to what it still needs.
    void Release(size_t bytes) const;

  private:
    const char* data_ = nullptr;
    size_t size_ = 0;
    int fd_ = -1;
    int64_t mappedSize_ = 0, mappedChange_ = 0; // the file's size and change time when mapped
    std::string owned_;
};

// A material as the formats share it: OBJ's Kd, map_Kd and d (or 1 - Tr); glTF's base colour
// factor and texture. The texture is the path as written in the source, relative to the source's
// folder unless absolute, or empty.
struct SceneMaterial {
    std::string name;
    double baseColour[4] = {1, 1, 1, 1}; // r, g, b, alpha
    bool hasBaseColour = false;          // given by the source, not the default
    std::string baseColourTexture;
};

// A part of the scene that came from one place of the source: for a glTF, the vertices of one
// primitive of one node as drawn; OBJ models have none.
struct SourcePart {
    int64_t firstVertex = 0, vertexCount = 0;
    int32_t node = -1, mesh = -1, primitive = -1;
    bool mirrored = false; // the node's transform turns the winding over
};

// A file that the run reads besides the model itself (a buffer, an image, a material
// library, a texture), as resolved and opened: outputs may never be one of these.
struct ReadFile {
    std::string path;
    uint64_t device = 0, inode = 0;
};

struct Scene {
    // Where the model came from: its path as given ("-" for standard input), its format, its
    // bytes, and for text formats the line ending of its first line and whether its last line
    // is ended.
    std::string path;
    ModelFormat format = ModelFormat::kObj;
    std::shared_ptr<SourceBytes> source = std::make_shared<SourceBytes>();
    // For glTF models, the document as read once (gltf_read.h), which the reader, the writers
    // and the notice of what OBJ cannot hold all use; null for OBJ models.
    std::shared_ptr<const GltfSource> gltf;
    std::string lineEnding = "\n";
    bool lastLineEnded = true;
    // Whether the files the model refers to may lie outside its folder
    // (--allow-outside-references); see ReadReference (source_file.h).
    bool allowOutsideReferences = false;

    // Vertex positions. A reader fills readPositions (displayed units, x, y, z per vertex, in
    // blocks of any size, so that converting can give memory back as it goes); PlanRun (plan.h)
    // turns them into positions (internal units) and empties readPositions. The large lists
    // take their memory in huge pages.
    int64_t vertexCount = 0;
    std::vector<LargeArray<double>> readPositions;
    LargeArray<int32_t> positions;
    // Per-vertex colours, r, g, b, a for every vertex, or empty when no vertex has one;
    // hasColour tells which vertices have one (the others hold 1, 1, 1, 1).
    LargeArray<double> colours;
    std::vector<bool> hasColour;

    // The pools that corners point into: u, v per texture coordinate and x, y, z per normal.
    LargeArray<double> texcoords, normals;

    // Elements: element e has the corners start[e] up to, not including, start[e + 1]. Each
    // corner has a vertex; cornerTexcoord and cornerNormal are empty when no corner has one,
    // else they hold an entry per corner, -1 where a corner has none.
    LargeArray<uint32_t> start = LargeArray<uint32_t>(1, 0);
    LargeArray<int32_t> cornerVertex, cornerTexcoord, cornerNormal;
    std::vector<ElementRun> runs;
    // The material and smoothing group in force at the end of the source, for a writer that
    // appends elements to it (OBJ sets them by statements that need not precede an element).
    int32_t finalMaterial = -1, finalSmoothing = -1;

    // What runs point to, and the material libraries the model names (OBJ mtllib). For glTF
    // models groups are mesh names and objects node names.
    std::vector<SceneMaterial> materials;
    std::vector<std::string> groups, objects, smoothings, materialLibraries;

    // For OBJ models, the first line whose texture coordinate or normal is beyond the range of
    // a float (0: none), which a glTF output cannot hold, and what that line holds.
    int64_t beyondFloatLine = 0;
    const char* beyondFloatWhat = "";

    // For glTF models, where the vertices came from, and each node's parent (an index into
    // objects, -1 for a root).
    std::vector<SourcePart> parts;
    std::vector<int32_t> objectParents;

    // Every file read for the model besides the model itself (see ReadFile).
    std::vector<ReadFile> readFiles;

    size_t ElementCount() const { return start.size() - 1; }
    size_t CornerCount(size_t e) const { return start[e + 1] - start[e]; }
};
