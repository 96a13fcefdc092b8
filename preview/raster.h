// Coverage counts for previews too full to draw element by element: how many faces, lines and
// points lie over each pixel of a panel. Pixels are sampled at their centres, without
// anti-aliasing; a face within one pixel counts there, and a thin face (seen edge-on, say) also
// touches every pixel its outline passes, so that no face goes unseen.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/copies.h"
#include "scene/scene.h"

// Where a view puts a point in its panel's pixels: x = x0 + scale * p[right] and
// y = y0 - scale * p[up], p in internal units.
struct PanelProjection {
    int right, up; // 0 = X, 1 = Y, 2 = Z
    double x0, y0, scale;
};

// Elements to rasterise: element e has the corners start[e] up to start[e + 1], each an index
// into a list of points.
struct ElementList {
    std::vector<ElementKind> kinds;
    std::vector<uint32_t> start = std::vector<uint32_t>(1, 0);
    std::vector<int32_t> corners;
};

// Appends an element of kind with the given corners to list.
void AppendElement(ElementList* list, ElementKind kind, const int32_t* corners, uint32_t count);

// The coverage of one panel, kept as changes along each row so that a face costs the rows it
// spans, not its area.
struct Coverage {
    int width = 0, height = 0;
    std::vector<int32_t> steps;   // per row, width + 1 changes of the count from the left
    std::vector<uint8_t> touched; // per pixel: 1 where a thin face's outline passes
};

// Makes coverage an empty panel of width x height pixels. May throw std::bad_alloc.
void ResetCoverage(Coverage* coverage, int width, int height);

// The points p (x, y, z each, internal units) in panel pixels: x, y each in xy.
void ProjectPoints(const PanelProjection& view, const int32_t* p, int64_t count, float* xy);

// Adds one to the pixels whose centres a face covers (its winding number there, whichever way
// it turns), or to its one pixel when it lies within one; touches the pixels a thin face's
// outline passes.
void AddFace(Coverage* coverage, const float* xy, const int32_t* corners, uint32_t count);

// Adds one to each pixel that a line through the corners passes.
void AddLine(Coverage* coverage, const float* xy, const int32_t* corners, uint32_t count);

// Adds one to the 3 x 3 pixels around a point.
void AddDot(Coverage* coverage, const float* point);

// Adds every element of list, with corners indexing the points xy (x, y each).
void AddElements(Coverage* coverage, const ElementList& list, const float* xy);

// Adds what another panel of the same size holds.
void MergeCoverage(Coverage* into, const Coverage& from);

// The count of each pixel, row after row: the elements over it, at least 1 where an outline
// passes. Resizes counts to width x height. May throw std::bad_alloc.
void CountCoverage(const Coverage& coverage, std::vector<int32_t>* counts);

// Adds every copy to coverage[v] as views[v] sees it, for viewCount views, in one walk over the
// copies; list's corners are ranks in the selection. The copies of each block are shared among
// up to threads threads, each with panels of its own, merged at the end. May throw
// std::bad_alloc.
void AddCopies(const Copies& copies, const ElementList& list, const PanelProjection* views,
               int viewCount, int threads, Coverage* coverage);
