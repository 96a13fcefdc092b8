// A progress bar on standard error for runs that take more than a moment.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

struct Progress {
    FILE* stream = nullptr; // null: never drawn
    int64_t total = 0;
    int64_t done = 0;
    bool drawn = false;
    std::chrono::steady_clock::time_point start, lastDraw;
};

// Starts counting towards total steps. The bar is drawn on stream only when stream is a
// terminal, and only once half a second has gone by.
void StartProgress(Progress* progress, FILE* stream, int64_t total);

// Counts one step; redraws the bar at most ten times a second.
void StepProgress(Progress* progress);

// Erases the bar, if it was drawn.
void EndProgress(Progress* progress);
