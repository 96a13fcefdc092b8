#include "engine/duplicate.h"

#include <algorithm>
#include <cassert>
#include <memory>

void ClearSelectionMarks(HostRecord& host) {
    assert(host.vertexCount && host.vertices);
    for (int32_t i = 0; i < *host.vertexCount; ++i) {
        HostVertex& vertex = (*host.vertices)[i];
        if (vertex.mark == 1) vertex.mark = 0;
    }
}

// Transforms the gathered vertices and writes them back to the table; empties the batch.
static void TransformGathered(HostRecord& host, const CopyTransform& t, TruncationWay way,
                              VertexBatch& b) {
    TransformBatch(t, way, &b);
    for (int32_t k = 0; k < b.count; ++k) {
        HostVertex& vertex = (*host.vertices)[b.index[k]];
        vertex.x = b.xyz[k][0];
        vertex.y = b.xyz[k][1];
        vertex.z = b.xyz[k][2];
    }
    b.count = 0;
}

RunResult RunDuplication(HostRecord& host, const DuplicateParamSet& params, Generator& generator,
                         PoseSink* poses, TruncationWay way) {
    assert(host.vertexCount && host.selectedCount && host.vertices && host.copySelected);
    assert(host.refX && host.refY && host.refZ);
    // No more vertices can be marked than the table holds; a larger count (or a negative one)
    // must not size the array.
    const int32_t capacity = std::min(*host.selectedCount, *host.vertexCount);
    if (capacity <= 0) return {RunEnd::kNothingSelected, 0};
    std::unique_ptr<uint32_t[]> selectionIndices(new uint32_t[capacity]());
    std::unique_ptr<VertexBatch> batch(new VertexBatch);
    batch->count = 0;
    int32_t collectedCount = 0;
    for (int32_t i = 0; i < *host.vertexCount && collectedCount < capacity; ++i)
        if ((*host.vertices)[i].mark == 1) selectionIndices[collectedCount++] = i;
    if (collectedCount == 0) return {RunEnd::kNothingSelected, 0};
    if (params.copies <= 0) return {RunEnd::kNoCopies, 0};

    CopyTransform t;
    CentreOnSelection(*host.vertices, selectionIndices.get(), collectedCount, &t);
    DrawCopyOffsets(params, *host.refX, *host.refY, *host.refZ, generator, &t);
    ClearSelectionMarks(host);

    // Each pass of this loop makes one copy. Between two calls of the host nothing but this run
    // touches the table, and every vertex is transformed on its own, so the walks of one copy
    // (re-centre, turns, move) and the clearing of the marks before the next copy are one walk
    // over the table: every vertex marked 1 is gathered for the transform, then unmarked when
    // another copy follows. The count and the table are read through the host's record at every
    // step.
    for (int32_t j = 0;;) {
        for (int32_t k = 0; k < collectedCount; ++k)
            if (static_cast<int64_t>(selectionIndices[k]) < *host.vertexCount)
                (*host.vertices)[selectionIndices[k]].mark = 1;
        host.copySelected(1);

        DrawCopyTurns(params, generator, &t);
        if (poses) poses->TakePose(j, t);
        const bool another = ++j < params.copies;
        for (int32_t i = 0; i < *host.vertexCount; ++i) {
            HostVertex& vertex = (*host.vertices)[i];
            if (vertex.mark != 1) continue;
            const int32_t k = batch->count++;
            batch->index[k] = i;
            batch->xyz[k][0] = vertex.x;
            batch->xyz[k][1] = vertex.y;
            batch->xyz[k][2] = vertex.z;
            if (another) vertex.mark = 0;
            if (batch->count == kBatchSize) TransformGathered(host, t, way, *batch);
        }
        TransformGathered(host, t, way, *batch);
        if (!another) return {RunEnd::kCopied, params.copies};
        DrawCopyOffsets(params, *host.refX, *host.refY, *host.refZ, generator, &t);
    }
}
