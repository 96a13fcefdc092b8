// The parameter set of one run: edited by the dialog (or given by the tool), read by the run.
#pragma once

#include <cstdint>

struct DuplicateParamSet {
    int32_t copies;                    // number of copies
    int32_t rotateX, rotateY, rotateZ; // rotation limits, degrees
    int32_t rangeX, rangeY, rangeZ;    // placement ranges, internal units
};
