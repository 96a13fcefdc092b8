// Points scattered on a surface: uniform by area, or spaced apart by Poisson-disk sampling.
#pragma once

#include <cstdint>
#include <vector>

#include "scatter/surface.h"

// What to place: count points, or with fill as many as fit; no two closer than minDistance
// (straight-line distance in 3D, internal units; 0: no spacing).
struct SpacingRequest {
    double minDistance = 0;
    int64_t count = 0;
    bool fill = false; // needs minDistance > 0
    int64_t limit = 0; // the most points the caller can take
};

// Places points on surface (whose area is not 0), drawn from the anchor stream of seed, in the
// order they were placed. Without spacing: count points, each uniform by area. With spacing:
// darts uniform by area, each kept when no kept point lies within minDistance (found on a grid
// of cells of side minDistance / sqrt(3), which holds at most one point each), then the gaps
// filled: each triangle is halved across its longest edge until every piece is either within
// minDistance of a kept point as a whole or gets a new point at its centre. With fill the
// result is maximal (every point of the surface within minDistance of one, up to pieces
// 1/1024 of minDistance across); with a count, the first count points placed, or all of a
// maximal set when fewer fit. False, with points cut short, when more than request.limit
// points would be placed.
bool ScatterPoints(const Surface& surface, const SpacingRequest& request, uint64_t seed,
                   std::vector<SurfacePoint>* points);
