// The direct run written into a reference host, for tests and benchmarks: the host's run made
// without the host's copy function, to compare the two table for table.
#pragma once

#include <cstdint>

#include "contract/duplicate_params.h"
#include "engine/random.h"
#include "host/reference_host.h"

// Makes on host the copies that RunDuplication makes with params and generator (through its
// record and copy function), with the same vertex table, marks, faces and counts, bit for bit,
// and leaves generator where that run leaves it. Returns the number of copies made.
// - host is a model nobody else touches during the run: its vertexCount is its table's size and
//   it runs no hook after a copy (the run calls no copy function)
// - threads as for RunDirectCopies
// - may throw std::bad_alloc before the model changes, also when the table would hold more than
//   INT32_MAX vertices
int32_t RunDirectDuplication(ReferenceHost* host, const DuplicateParamSet& params,
                             Generator& generator, int threads);
