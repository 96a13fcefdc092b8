// The preview picture of a run: top, front and side views of the model and its copies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scene/copies.h"
#include "scene/scene.h"
#include "scene/units.h"

struct PreviewScene {
    const Scene* scene = nullptr;     // the model, in internal units
    const Copies* copies = nullptr;   // the run's copies
    int32_t reference[3] = {0, 0, 0}; // internal units
    int32_t ranges[3] = {0, 0, 0};    // internal units
    bool markers = true;              // draw the reference point and the placement box (the
                                      // copies on a surface have neither)
    UnitScale scale;
    std::string title;              // first line of the picture
    std::vector<std::string> notes; // lines under the legend
};

// Draws the scene with cairo and writes it to stream as a PNG. The three views share one scale
// and line up (X between top and front, Z between front and side); faces of the model, of the
// selection and of the copies have their own colours; the reference point is a cross and the
// placement box (where copy centres land) a dashed box. False with a one-line error when cairo
// fails; throws std::bad_alloc when memory runs out.
bool WritePreviewPng(FILE* stream, const PreviewScene& preview, std::string* error);
