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

// Makes the copies that RunDuplication would make with params and generator of a selection of
// count points, and hands them to take a block at a time. Returns the number of copies handed
// over.
// - points holds x, y, z of each selected vertex (internal units), in table order; reference is
//   the reference point; take is callable
// - the same values and the same coordinates as RunDuplication, bit for bit
// - blocks come in copy order, on the calling thread, until take returns false; a block holds at
//   most blockPoints points, but always at least one copy, and its memory is reused for the next
// - without points or copies (params.copies not positive) nothing is drawn and 0 is returned;
//   otherwise generator is left where RunDuplication leaves it
// - the points are transformed on up to threads threads (0: as many as the machine has), each
//   under the caller's floating-point settings; the result does not depend on the number
int64_t RunDirectCopies(const int32_t* points, int32_t count, const DuplicateParamSet& params,
                        const int32_t reference[3], Generator& generator, int threads,
                        int64_t blockPoints,
                        const std::function<bool(const DirectCopyBlock&)>& take);
