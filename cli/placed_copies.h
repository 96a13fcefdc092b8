// The copies of the placements beyond the plug-in's (placement.h), for the writers.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/plan.h"
#include "scene/copies.h"

// Sets copies->forEachBlock to make the copies that stand on plan's anchors, block by block,
// anew at each walk, and copies->forEachPose to hand over their poses alone: each copy's turns
// (--rotate, about the part's own axes, uniform within the limits) and scale drawn in copy order
// from streams of their own, the alignment of the part's up axis to the anchor's normal, and the
// pivot (the selection's centre, or its base: the centre moved down the up axis to the selection's
// lowest extent) put on the anchor. points: the selection's positions (internal units);
// copies->centre must be set. plan must outlive copies.
void MakeSurfaceCopies(const RunPlan& plan, std::vector<int32_t> points, Copies* copies);

// Wraps copies->forEachBlock and copies->forEachPose, when set (the box placement's), so that
// each copy is scaled about where its centre lands by a factor drawn in copy order from the
// scale stream; a factor of 1 leaves the copy's coordinates as they were.
void ScaleBoxCopies(const RunPlan& plan, Copies* copies);
