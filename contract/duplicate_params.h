// The parameter set of one run, edited by the dialog and read by the run.
#pragma once

#include <cstdint>

struct DuplicateParamSet {
    int32_t copies;                    // number of copies
    int32_t rotateX, rotateY, rotateZ; // rotation limits, degrees
    int32_t rangeX, rangeY, rangeZ;    // placement ranges, internal units
};

// The module-wide instance: written by EditParameters, read by RunDuplication.
extern DuplicateParamSet DuplicateParams;
