// The duplication run made directly, without a host, for the command-line tool: each copy's
// vertices are made on their own, so a run takes time in proportion to the vertices it makes, not
// to copies times the size of the table.
#pragma once

#include <cstdint>
#include <functional>

#include "contract/duplicate_params.h"
#include "engine/copy_transform.h"
#include "engine/random.h"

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
