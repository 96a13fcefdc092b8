// The duplication run made directly, without the host's copy function, for the command-line
// tool: each copy's vertices are made on their own, so a run takes time in proportion to the
// vertices it makes, not to copies times the size of the table.
#pragma once

#include <cstdint>
#include <functional>

#include "contract/duplicate_params.h"
#include "engine/copy_transform.h"
#include "engine/random.h"
#include "host/reference_host.h"

// A block of whole copies made by RunDirectCopies.
struct DirectCopyBlock {
    int64_t firstCopy = 0, copies = 0;     // copy numbers firstCopy to firstCopy + copies - 1
    const CopyTransform* values = nullptr; // the drawn values of each copy, in copy order
    const int32_t* xyz = nullptr; // x, y, z of each copy's points, copy after copy, each copy's
                                  // points in the order they were given
};

// Makes the copies that RunDuplication would make with params and generator of a selection
// whose count points (x, y, z each, internal units) are given in table order, with the
// reference point reference: the same values and the same coordinates, bit for bit. Hands them
// to take a block at a time, in copy order, on the calling thread, until take returns false; a
// block holds at most blockPoints points, but always at least one copy, and its memory is reused
// for the next block. Without points or copies nothing is drawn; otherwise generator is left
// where that run leaves it. The points are transformed on up to threads threads (0: as many as
// the machine has), each under the caller's floating-point settings; the result does not depend
// on the number. Returns the number of copies handed over (0 when params.copies is not positive).
int64_t RunDirectCopies(const int32_t* points, int32_t count, const DuplicateParamSet& params,
                        const int32_t reference[3], Generator& generator, int threads,
                        int64_t blockPoints,
                        const std::function<bool(const DirectCopyBlock&)>& take);

// Makes on host the copies that RunDuplication makes with params and generator (through its
// record and copy function), with the same vertex table, marks, faces and counts, bit for bit,
// and leaves generator where that run leaves it. host must be a model nobody else touches
// during the run: its vertexCount is its table's size and it runs no hook after a copy (the run
// calls no copy function). Threads as for RunDirectCopies. Returns the number of copies made.
// May throw std::bad_alloc before the model changes, also when the table would hold more than
// INT32_MAX vertices.
int32_t RunDirectDuplication(ReferenceHost* host, const DuplicateParamSet& params,
                             Generator& generator, int threads);
