#include "tests/support/direct_duplication.h"

#include <algorithm>
#include <new>
#include <vector>

#include "host/direct_run.h"
#include "host/element_copy.h"

// Points handed over in one block of copies, at most (unless one copy has more).
static const int64_t kBlockPoints = int64_t(1) << 18;

// The faces that every copy carries, over ranks in the selection.
struct CopiedFaces {
    std::vector<int32_t> corners; // each corner's vertex as its rank in the selection
    std::vector<size_t> start;    // where each face starts among corners, and the end
};

static CopiedFaces FindCopiedFaces(const FaceList& faces, const std::vector<int32_t>& rank) {
    CopiedFaces copied;
    copied.start.push_back(0);
    const int64_t vertices = static_cast<int64_t>(rank.size());
    for (size_t f = 0; f < faces.size(); ++f) {
        const int32_t* corners = faces.Corners(f);
        const size_t count = faces.CornerCount(f);
        if (CopyOfElement(corners, count, rank.data(), vertices) != ElementCopy::kWhole) continue;
        for (size_t c = 0; c < count; ++c)
            copied.corners.push_back(rank[corners[c]]);
        copied.start.push_back(copied.corners.size());
    }
    return copied;
}

int32_t RunDirectDuplication(ReferenceHost* host, const DuplicateParamSet& params,
                             Generator& generator, int threads) {
    // The selection, as the host's run takes it.
    const int32_t capacity = std::min(host->selectedCount, host->vertexCount);
    if (capacity <= 0) return 0;
    std::vector<uint32_t> selection;
    for (int32_t i = 0; i < host->vertexCount && int32_t(selection.size()) < capacity; ++i)
        if (host->Vertex(i).mark == 1) selection.push_back(i);
    if (selection.empty() || params.copies <= 0) return 0;
    const int32_t selected = static_cast<int32_t>(selection.size());
    std::vector<int32_t> points;
    for (uint32_t v : selection)
        points.insert(points.end(), {host->Vertex(v).x, host->Vertex(v).y, host->Vertex(v).z});

    const int32_t originals = host->vertexCount;
    std::vector<int32_t> rank(originals, -1);
    for (int32_t k = 0; k < selected; ++k)
        rank[selection[k]] = k;
    const CopiedFaces copied = FindCopiedFaces(host->faces, rank);
    const int64_t copies = params.copies;
    if (originals + copies * selected > INT32_MAX) throw std::bad_alloc();

    // Room for everything at the first block, once the run has what it needs, so that a failure
    // leaves the model as it was.
    const int64_t facesPerCopy = static_cast<int64_t>(copied.start.size()) - 1;
    FaceList& out = host->faces;
    HostVertex* vertices = nullptr;
    const int32_t reference[3] = {host->refX, host->refY, host->refZ};
    RunDirectCopies(
        points.data(), selected, params, reference, generator, threads, kBlockPoints,
        [&](const DirectCopyBlock& block) {
            if (!vertices) {
                out.corners.reserve(out.corners.size() + copies * copied.corners.size());
                out.start.reserve(out.start.size() + copies * facesPerCopy);
                vertices = host->AppendVertices(static_cast<int32_t>(copies * selected));
                for (int32_t i = 0; i < originals;
                     ++i) // the originals as the host's run leaves them
                    if (host->Vertex(i).mark == 1) host->Vertex(i).mark = 0;
                host->selectedCount = selected;
            }
            const int32_t* xyz = block.xyz;
            for (int64_t copy = block.firstCopy; copy < block.firstCopy + block.copies; ++copy) {
                HostVertex* made = vertices + copy * selected;
                for (int32_t k = 0; k < selected; ++k, xyz += 3) {
                    made[k] = host->Vertex(selection[k]);
                    made[k].mark = copy == copies - 1 ? 1 : 0;
                    made[k].x = xyz[0];
                    made[k].y = xyz[1];
                    made[k].z = xyz[2];
                }
                const int32_t first = static_cast<int32_t>(originals + copy * selected);
                for (size_t f = 0; f + 1 < copied.start.size(); ++f) {
                    for (size_t c = copied.start[f]; c < copied.start[f + 1]; ++c)
                        out.corners.push_back(first + copied.corners[c]);
                    out.start.push_back(out.corners.size());
                }
            }
            return true;
        });
    return params.copies;
}
