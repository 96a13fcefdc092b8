// The duplication run made directly on a reference host that the caller owns, for the
// command-line tool: each copy is appended to the table and only its own vertices are
// transformed, so a run takes time in proportion to the vertices it makes, not to copies times
// the size of the table.
#pragma once

#include <cstdint>

#include "host/reference_host.h"
#include "params/duplicate_params.h"

// Makes the copies that RunDuplicationWithSeed(seed) makes with params on host (through its
// record and copy function), with the same vertex table, marks, faces and counts, bit for bit,
// and leaves the generator where that run leaves it. host must be a model nobody else touches
// during the run: its vertexCount is its table's size and it runs no hook after a copy (the run
// calls no copy function). The copies are transformed on up to threads threads (0: as many as
// the machine has), each under the caller's floating-point settings; the result does not
// depend on the number. Returns the number of copies made. May throw std::bad_alloc before the
// model changes, also when the table would hold more than INT32_MAX vertices.
int32_t RunDirectDuplication(ReferenceHost* host, const DuplicateParamSet& params, uint32_t seed,
                             int threads);
