#include "host/reference_host.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/element_copy.h"

static ReferenceHost* ActiveHost = nullptr;

ReferenceHost::ReferenceHost() {
    std::memset(&record, 0, sizeof record);
    record.vertexCount = &vertexCount;
    record.selectedCount = &selectedCount;
    record.vertices = &tableAddress;
    record.unitScale = &unitScale;
    record.refX = &refX;
    record.refY = &refY;
    record.refZ = &refZ;
    record.copySelected = &ReferenceHost::CopySelected;
}

ReferenceHost::~ReferenceHost() {
    if (ActiveHost == this) ActiveHost = nullptr;
}

int32_t ReferenceHost::AddVertex(int32_t x, int32_t y, int32_t z, int8_t mark) {
    HostVertex vertex;
    std::memset(&vertex, 0, sizeof vertex);
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.mark = mark;
    table.push_back(vertex);
    SyncTable();
    if (mark == 1) ++selectedCount;
    return vertexCount++;
}

void ReferenceHost::AddFace(const std::vector<int32_t>& indices) {
    faces.push_back(indices);
    IndexNewFaces();
}

void ReferenceHost::SetMark(int32_t index, int8_t mark) {
    assert(index >= 0 && size_t(index) < table.size());
    int8_t& current = table[index].mark;
    if (current == 1 && mark != 1) --selectedCount;
    if (current != 1 && mark == 1) ++selectedCount;
    current = mark;
}

HostVertex* ReferenceHost::AppendVertices(int32_t count) {
    assert(count >= 0);
    const size_t first = table.size();
    table.reserve(first + count);
    table.resize(first + count);
    SyncTable();
    vertexCount = static_cast<int32_t>(table.size());
    return tableAddress + first;
}

HostRecord* ReferenceHost::Record() {
    Activate();
    return &record;
}

void ReferenceHost::Activate() {
    ActiveHost = this;
}

int32_t SPINDROVE_CDECL ReferenceHost::CopySelected(int32_t) {
    if (ActiveHost == nullptr) return 0;
    ActiveHost->CopyMarked();
    return 1;
}

// Appends a copy of every vertex marked 1, in ascending index order and marked 1, unmarks the
// originals, and copies every face all of whose vertices were copied.
void ReferenceHost::CopyMarked() {
    ++copyCalls;
    const int32_t oldCount = static_cast<int32_t>(table.size());
    copiedScratch.clear();
    for (int32_t i = 0; i < oldCount; ++i)
        if (table[i].mark == 1) copiedScratch.push_back(i);
    if (!copiedScratch.empty()) CopyFaces(oldCount);

    if (moveTableOnCopy) {
        LargeArray<HostVertex> moved;
        moved.reserve(table.size() + copiedScratch.size());
        moved.assign(table.begin(), table.end());
        std::memset(static_cast<void*>(table.data()), 0xCD, table.size() * sizeof(HostVertex));
        table.swap(moved);
    }
    for (int32_t original : copiedScratch) {
        table[original].mark = 0;
        HostVertex copy = table[original];
        copy.mark = 1;
        table.push_back(copy);
    }
    SyncTable();
    vertexCount = static_cast<int32_t>(table.size());
    selectedCount = static_cast<int32_t>(copiedScratch.size());
    if (afterCopy) afterCopy(*this);
}

// Lists the faces added since the last call under their first vertex (or among the faces beyond
// the table); starts again when the list of faces has shrunk.
void ReferenceHost::IndexNewFaces() {
    if (faces.size() < indexedFaces) {
        firstFaceAt.clear();
        nextFaceAt.clear();
        facesBeyondTable.clear();
        indexedFaces = 0;
    }
    nextFaceAt.resize(faces.size(), -1);
    for (; indexedFaces < faces.size(); ++indexedFaces) {
        const int32_t face = static_cast<int32_t>(indexedFaces);
        if (faces.CornerCount(face) == 0 || faces.Corners(face)[0] < 0) continue; // never copied
        if (faces.Corners(face)[0] < static_cast<int32_t>(table.size()))
            LinkFace(face);
        else
            facesBeyondTable.push_back(face);
    }
}

// Lists a face under its first vertex, which lies in the table.
void ReferenceHost::LinkFace(int32_t face) {
    const int32_t first = faces.Corners(face)[0];
    if (first >= static_cast<int32_t>(firstFaceAt.size())) firstFaceAt.resize(table.size(), -1);
    nextFaceAt[face] = firstFaceAt[first];
    firstFaceAt[first] = face;
}

// Appends, in the order of the faces, a copy of every face all of whose vertices are in
// copiedScratch (ascending), over the indices the copies will have from oldCount on.
void ReferenceHost::CopyFaces(int32_t oldCount) {
    IndexNewFaces();
    if (!facesBeyondTable.empty()) { // the table may have grown to reach them
        std::vector<int32_t> beyond;
        for (int32_t face : facesBeyondTable)
            if (faces.Corners(face)[0] < oldCount)
                LinkFace(face);
            else
                beyond.push_back(face);
        facesBeyondTable.swap(beyond);
    }

    faceScratch.clear();
    for (int32_t original : copiedScratch) {
        if (original >= static_cast<int32_t>(firstFaceAt.size())) break; // no face starts here
        for (int32_t face = firstFaceAt[original]; face >= 0; face = nextFaceAt[face])
            faceScratch.push_back(face);
    }
    std::sort(faceScratch.begin(), faceScratch.end());

    // copyAt[v]: the index the copy of vertex v will have, or -1 when v is not copied.
    if (static_cast<int32_t>(copyAt.size()) < oldCount) copyAt.resize(oldCount, -1);
    for (size_t k = 0; k < copiedScratch.size(); ++k)
        copyAt[copiedScratch[k]] = oldCount + static_cast<int32_t>(k);
    for (int32_t face : faceScratch) {
        const size_t cornerCount = faces.CornerCount(face);
        if (CopyOfElement(faces.Corners(face), cornerCount, copyAt.data(), oldCount) !=
            ElementCopy::kWhole)
            continue;
        for (size_t corner = 0; corner < cornerCount; ++corner) // the corners may move on growth
            faces.corners.push_back(copyAt[faces.Corners(face)[corner]]);
        faces.start.push_back(faces.corners.size());
    }
    for (int32_t original : copiedScratch)
        copyAt[original] = -1;
}
