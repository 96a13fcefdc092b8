// The copies a planned run makes, for the writers: through the engine's direct run, or through
// the reference host's copy function as the plug-in runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/plan.h"
#include "scene/copies.h"
#include "scene/scene.h"

// Sets up copies for plan on scene (in internal units). With the direct engine the copies are
// made anew, block by block, each time a writer walks them, always the same; with the host
// engine they are made once now, through the plug-in's run on a reference host holding the
// selection, and kept (progress, if set, is told each copy made). May throw std::bad_alloc.
void MakeCopies(const Scene& scene, const RunPlan& plan, Copies* copies,
                const std::function<void(int64_t)>& progress = nullptr);
