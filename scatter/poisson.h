// Points scattered on a surface: uniform by area, or spaced apart by Poisson-disk sampling.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "scatter/surface.h"

// What to place: count points, or with fill as many as fit; no two closer than minDistance
// (straight-line distance in 3D, internal units: 0 for no spacing, else 1 or more).
struct SpacingRequest {
    double minDistance = 0;
    int64_t count = 0;
    bool fill = false; // needs minDistance > 0
    int64_t limit = 0; // the most points the caller can take
    // Set by another thread to stop early (read between runs of darts and of triangles); the
    // points are then cut short. Null: never.
    const std::atomic<bool>* stop = nullptr;
};

// Places points on surface (whose area is not 0), drawn from the anchor stream of seed, in the
// order they were placed. Without spacing: count points, each uniform by area. With spacing,
// Poisson-disk sampling in two steps:
//  - dart throwing: 4 darts per D^2 of area, each uniform by area and kept when no kept point
//    lies within D (minDistance); kept points live on a grid of cells of side just under
//    D / sqrt(3), which holds at most one each, so a search reads the 5 x 5 x 5 cells around.
//    The darts go a run of 4096 triangles at a time, in order (neighbours in most models), so
//    that the searches stay in the processor's caches; a count is shared out by area (by the end
//    of a run, its share and the earlier runs'), then darts over the whole surface for any
//    points the runs could not hold;
//  - gap filling, triangle by triangle: the triangle is halved across its longest edge until
//    each piece is within D of its centre; the points within D of a piece are gathered once,
//    and the piece is done when one of them lies within D of its three corners (a ball holds
//    the triangle of any three of its points), gets a new point at its centre when that is D
//    or more from every point, or is halved again (pieces 1/1024 of D across try their corners
//    instead).
// With fill the result is maximal: every point of the surface lies within D of a kept point, up
// to the smallest pieces. With a count, the first count points placed, or all of a maximal set
// when fewer fit. False, with points cut short, when more than request.limit points would be
// placed.
bool ScatterPoints(const Surface& surface, const SpacingRequest& request, uint64_t seed,
                   std::vector<SurfacePoint>* points);
