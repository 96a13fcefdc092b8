// The placements beyond the plug-in's, planned: copies standing on the faces of a surface
// (--on), spaced (--min-distance, --copies fill), and copies scaled (--scale) in either
// placement. The copies themselves are made by placed_copies.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/request.h"
#include "scatter/surface.h"
#include "scene/scene.h"
#include "scene/units.h"

struct PlacementPlan {
    bool used = false;      // an option of these placements was given
    bool onSurface = false; // --on: the copies stand on anchors
    double scaleLow = 1, scaleHigh = 1;
    bool align = false, base = false;
    double up[3] = {0, 0, 1};          // the part's up axis, a unit vector
    std::vector<SurfacePoint> anchors; // internal units, in placing order
    std::vector<double> normals;       // x, y, z of the surface's unit normal at each anchor
    std::string summary;               // what the summary line gains
    std::string description;           // the placement in words, for the preview
    std::vector<std::string> notices;  // lines for standard error that are not errors
};

// How much farther than the selection's reach from its centre a copy's vertex may lie from
// where the copy stands: the largest scale, twice over when the base stands there (the base is
// within the reach of the centre).
double PartReachFactor(const PlacementRequest& request);

// Plans the placement request asks for on scene (positions in internal units at scale), for the
// selection (copies copies of it asked for, or with fill as many as fit) from seed. With --on:
// the faces it picks split as the writers split them (turned over in a glTF node that mirrors),
// the anchors placed on them, and their normals. False with a one-line error naming the option:
// --on picking no face, faces without area, a minimum distance under one internal unit, more
// copies than the result can hold. stop, set by another thread, ends the placing of anchors
// early, with false.
bool PlanPlacement(const Request& request, const Scene& scene, size_t selected,
                   const UnitScale& scale, uint32_t seed, const std::atomic<bool>* stop,
                   PlacementPlan* plan, std::string* error);
