// A reference host model: a growable vertex table with faces, a reference point, a unit scale
// and a HostRecord wired to itself, honouring the host's copy contract.
//
// The host's copy function receives only an integer, so it cannot tell which model it was called
// for: it works on the one active reference host. Activate() (or Record()) makes a host the
// active one; only one is active at a time, and a destroyed host stops being active.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "contract/host_record.h"
#include "host/large_array.h"

// Faces over vertex indices, stored flat: face f has the corners corners[start[f]] up to, not
// including, corners[start[f + 1]]. start always holds size() + 1 entries, the first 0.
struct FaceList {
    LargeArray<int32_t> corners;
    LargeArray<size_t> start = LargeArray<size_t>(1, 0);

    size_t size() const { return start.size() - 1; }
    bool empty() const { return size() == 0; }
    void clear() {
        corners.clear();
        start.assign(1, 0);
    }
    // The corners of face f, and their number.
    // - f < size()
    const int32_t* Corners(size_t f) const {
        assert(f < size());
        return corners.data() + start[f];
    }
    size_t CornerCount(size_t f) const {
        assert(f < size());
        return start[f + 1] - start[f];
    }
    // Face f as a vector (tests and small jobs).
    std::vector<int32_t> operator[](size_t f) const {
        return std::vector<int32_t>(Corners(f), Corners(f) + CornerCount(f));
    }
    void push_back(const std::vector<int32_t>& face) {
        corners.insert(corners.end(), face.begin(), face.end());
        start.push_back(corners.size());
    }
    bool operator==(const FaceList& o) const { return corners == o.corners && start == o.start; }
    bool operator!=(const FaceList& o) const { return !(*this == o); }
};

struct ReferenceHost {
    ReferenceHost();
    ~ReferenceHost();
    ReferenceHost(const ReferenceHost&) = delete;
    ReferenceHost& operator=(const ReferenceHost&) = delete;

    // Appends a vertex (internal units) and returns its index; the selected count follows mark.
    int32_t AddVertex(int32_t x, int32_t y, int32_t z, int8_t mark = 0);
    // Appends a face over existing vertex indices.
    void AddFace(const std::vector<int32_t>& indices);
    // Sets a vertex's mark, keeping the selected count true.
    void SetMark(int32_t index, int8_t mark);
    // Appends count vertices for the caller to fill in and returns the first; the table moves
    // only here, and the selected count is left to the caller.
    HostVertex* AppendVertices(int32_t count);

    // Vertex index of the table, whatever count the host reports.
    // - index from 0 to the table's size - 1
    HostVertex& Vertex(int32_t index) {
        assert(index >= 0 && size_t(index) < table.size());
        return table[index];
    }
    const HostVertex& Vertex(int32_t index) const {
        assert(index >= 0 && size_t(index) < table.size());
        return table[index];
    }

    // Makes this host the active one and returns its record.
    HostRecord* Record();
    void Activate();

    // The values the record points to. Tests may set them to anything, as a faulty host would.
    int32_t vertexCount = 0;
    int32_t selectedCount = 0;
    HostVertex* tableAddress = nullptr; // the host's pointer to its first vertex
    double unitScale = 1000.0;
    int32_t refX = 0, refY = 0, refZ = 0;

    // Faces over vertex indices. Add faces with AddFace or by appending here; a face already
    // added is not edited in place (the copy function keeps an index of the faces it has seen,
    // rebuilt only when this list shrinks).
    FaceList faces;

    // Options for tests: move the table to a fresh allocation on every copy (the old one is
    // overwritten before it is freed), and a hook run inside every copy after it is made.
    bool moveTableOnCopy = false;
    std::function<void(ReferenceHost&)> afterCopy;
    int32_t copyCalls = 0;

  private:
    static int32_t SPINDROVE_CDECL CopySelected(int32_t);
    void CopyMarked();
    void IndexNewFaces();
    void LinkFace(int32_t face);
    void CopyFaces(int32_t oldCount);
    void SyncTable() { tableAddress = table.data(); }

    LargeArray<HostVertex> table;
    std::vector<int32_t> copiedScratch;

    // Faces listed by their first vertex, so that a copy looks only at the faces that start at a
    // copied vertex: firstFaceAt[v] is the last face indexed that starts at v (or -1), and
    // nextFaceAt[f] the face before f that starts at the same vertex (or -1).
    LargeArray<int32_t> firstFaceAt;
    LargeArray<int32_t> nextFaceAt;
    std::vector<int32_t> facesBeyondTable; // faces starting at a vertex the table has not reached
    size_t indexedFaces = 0;
    std::vector<int32_t> faceScratch;
    LargeArray<int32_t> copyAt; // -1 except during a copy
    HostRecord record;
};
