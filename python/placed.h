// What place() gives back: the copies a planned run makes, in displayed units, made and
// converted without Python (so without the GIL), then handed to NumPy without a copy.
#pragma once

#include <pybind11/numpy.h>

#include <atomic>

#include "cli/plan.h"
#include "host/large_array.h"
#include "scene/scene.h"

namespace py = pybind11;

// The copies' values, in memory of their own.
struct PlacedCopies {
    int64_t copies = 0, selected = 0;
    LargeArray<double> positions; // copies * selected rows of x, y, z
    LargeArray<double> matrices;  // 16 a copy, row-major
    LargeArray<double> anchors;   // 3 a copy
    LargeArray<double> scales;    // 1 a copy
};

// Makes the copies plan says on scene (internal units) and writes them into placed as the tool
// writes them, read back: the same doubles that reading the tool's output gives. False when stop
// was set before the end (placed is then incomplete). May throw std::bad_alloc.
bool MakePlacedCopies(const Scene& scene, const RunPlan& plan, const std::atomic<bool>& stop,
                      PlacedCopies* placed);

// An array of shape over values, which it takes over (NumPy reads them in place).
py::array_t<double> HandOver(LargeArray<double>* values, std::vector<py::ssize_t> shape);
