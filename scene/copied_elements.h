// The elements that every copy of a selection carries: those all of whose vertices are
// selected, as the host copies a face only when it copies all of its vertices.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/scene.h"

struct CopiedElements {
    std::vector<uint32_t> elements;        // the scene's elements whose vertices are all selected
    std::vector<int32_t> cornerRank;       // per corner of those elements, in order: its vertex's
                                           // rank in the selection
    std::vector<int32_t> normals;          // the normals their corners use, ascending
    std::vector<int32_t> cornerNormalRank; // per corner: its normal's rank among normals, or
                                           // -1 (empty when the scene has no normals)
    int64_t corners = 0;                   // the corners of those elements
    int64_t cut[3] = {0, 0, 0};            // faces, lines and points with some but not all vertices
                                           // selected, which no copy carries
};

// The copied elements of scene for the selection (vertex indices, ascending).
CopiedElements FindCopiedElements(const Scene& scene, const std::vector<uint32_t>& selection);

// The run that element e belongs to (runs are ordered by their first element).
const ElementRun& RunOf(const Scene& scene, uint32_t e);
