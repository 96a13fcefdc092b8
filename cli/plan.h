// A run planned for a model: the request checked against the scene, the unit scale chosen, the
// scene converted to internal units, and the engine's parameters.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/placement.h"
#include "cli/request.h"
#include "contract/duplicate_params.h"
#include "scene/scene.h"
#include "scene/units.h"

struct RunPlan {
    UnitScale scale;
    DuplicateParamSet params = {};
    int32_t reference[3] = {0, 0, 0}; // internal units
    std::vector<uint32_t> selection;  // the copied vertices, ascending
    uint32_t seed = 0;
    EngineChoice engine = EngineChoice::kDirect;
    int64_t copies = 0;               // the copies the run makes
    std::vector<std::string> notices; // lines for standard error that are not errors
    PlacementPlan placement;          // the placements beyond the plug-in's (placement.h)
};

// Plans the run request asks for on scene: selects the vertices; takes the unit scale given or
// chooses one for the model (ChooseUnitScale of the largest input coordinate, or of the
// farthest any copy can reach: the reference point, half the range and the selection's reach
// from its centre); converts scene->readPositions into scene->positions; reads the ranges and
// the reference point at that scale. Without request.asDialog, refuses ranges and placements
// that would wrap around the 32-bit range. Always refuses results beyond kMaxVertices,
// kMaxElements or kMaxCorners. With --on or --scale (PlanPlacement), the copies' reach is the
// model's and the scaled selection's instead, and with --on the copies are those placed. The seed
// is the request's or a random one. False with a one-line error naming the option or the model,
// worded as request.wording says. stop, set by another thread, ends the placing of anchors
// early, and the planning with false.
bool PlanRun(const Request& request, Scene* scene, RunPlan* plan, std::string* error,
             const std::atomic<bool>* stop = nullptr);
