// Anchors on a surface: uniform by area, or maximal Poisson-disk sampling that gives the same
// anchors, to the bit, whatever order the faces come in, however many threads run it and in every
// build, and keeps every anchor where an edit of the surface farther than kSamplerReach spacings
// away did not reach.
#pragma once

#include <cstdint>
#include <vector>

// What to place.
struct SamplerRequest {
    double spacing = 0; // D: no two anchors closer, straight-line distance in internal units
                        // (0: no spacing, else 1 or more)
    int64_t count = 0;  // without fill: how many anchors
    bool fill = false;  // as many as fit, every point of the surface then within D of an anchor
                        // (up to D / 1024); needs a spacing
    int64_t limit = 0;  // the most anchors the caller can take
    int threads = 1;    // changes the time taken, never the anchors
};

// An anchor: where it lies, the input triangle it lies on, and its identity: the tile holding it
// (side SamplerTileSide) and a key drawn with it, from which streams of what stands on it (its
// turns, its scale) can be keyed so that they too stay put where the surface stays put.
struct SurfaceAnchor {
    double at[3];
    uint64_t key;
    int32_t tile[3];
    uint32_t triangle;
};

// Places anchors on the triangles of positions (x, y, z per vertex, internal units; triangles
// holds three vertex numbers per triangle, triangleCount of them; those without area take
// none). With a spacing, maximal Poisson-disk sampling in rounds (see surface_sampler.cpp):
// with fill as many as fit; else count anchors, or all that fit when fewer do (the caller tells
// the user). Without one, count anchors uniform by area. Anchors come sorted by tile (z, then y,
// then x) and key, an order that no other part of the surface changes. False, with anchors
// cut short, when more than limit would be placed.
bool SampleSurface(const int32_t* positions, const uint32_t* triangles, uint32_t triangleCount,
                   const SamplerRequest& request, uint64_t seed,
                   std::vector<SurfaceAnchor>* anchors);

// The side of the tiles that anchors are sorted by: a few spacings.
double SamplerTileSide(double spacing);

// An edit of the surface moves no anchor farther than this many spacings from the edited
// triangles (the bound the rounds make; see surface_sampler.cpp).
extern const double kSamplerReach;
