// The random duplication of the host's selection.
#pragma once

#include <cstdint>

// Sets mark to 0 on every vertex of the current host's table whose mark is exactly 1; other
// values stay. Reads the count and the table address through CurrentRecord at every step.
void ClearSelectionMarks();

// Makes DuplicateParams.copies copies of the vertices marked 1 in the current host's model,
// seeding the generator from the calendar clock. Returns true.
bool RunDuplication();

// The same run with a seed chosen by the caller (tests, the command-line tool).
//
// Each copy is made by the host's copySelected from the vertices selected when the run
// started, moved so that their centroid lies at the origin, turned about X, Y and Z by random
// angles within the rotation limits, and moved to the reference point plus a random offset
// within the ranges. With no usable selection (a selected count of 0 or less, or no vertex
// marked) the model is left exactly as it was. Marks beyond the selected count are not
// collected. May throw std::bad_alloc before anything in the model changes.
bool RunDuplicationWithSeed(uint32_t seed);
