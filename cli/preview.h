// The preview picture of a run: top, front and side views of the final model.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/reference_host.h"

struct PreviewScene {
    const ReferenceHost* host = nullptr; // the model after the run
    int32_t originalCount = 0;           // vertices before the run; the rest are copies
    std::vector<bool> selected;          // per original vertex: part of the selection
    int32_t reference[3] = {0, 0, 0};    // internal units
    int32_t ranges[3] = {0, 0, 0};       // internal units
    double unitScale = 1000.0;
    std::string title;              // first line of the picture
    std::vector<std::string> notes; // lines under the legend
};

// Draws the scene with cairo and writes it to stream as a PNG. The three views share one scale
// and line up (X between top and front, Z between front and side); faces of the model, of the
// selection and of the copies have their own colours; the reference point is a cross and the
// placement box (where copy centres land) a dashed box. False with a one-line error when cairo
// fails.
bool WritePreviewPng(FILE* stream, const PreviewScene& scene, std::string* error);
