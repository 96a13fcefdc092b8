#include "host/reference_host.h"

#include <algorithm>
#include <cstring>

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
}

void ReferenceHost::SetMark(int32_t index, int8_t mark) {
    int8_t& current = table[index].mark;
    if (current == 1 && mark != 1) --selectedCount;
    if (current != 1 && mark == 1) ++selectedCount;
    current = mark;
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

    // New index of a copied vertex, or -1 when the vertex was not copied.
    auto copyOf = [&](int32_t original) -> int32_t {
        auto found = std::lower_bound(copiedScratch.begin(), copiedScratch.end(), original);
        if (found == copiedScratch.end() || *found != original) return -1;
        return oldCount + static_cast<int32_t>(found - copiedScratch.begin());
    };
    if (!copiedScratch.empty()) {
        const size_t faceCount = faces.size();
        for (size_t f = 0; f < faceCount; ++f) {
            std::vector<int32_t> copiedFace;
            copiedFace.reserve(faces[f].size());
            for (int32_t index : faces[f]) {
                const int32_t copy = copyOf(index);
                if (copy < 0) break;
                copiedFace.push_back(copy);
            }
            if (!faces[f].empty() && copiedFace.size() == faces[f].size())
                faces.push_back(std::move(copiedFace));
        }
    }

    if (moveTableOnCopy) {
        std::vector<HostVertex> moved;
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
