// The random duplication of the host's selection.
#pragma once

#include <cstdint>

#include "contract/duplicate_params.h"
#include "contract/host_record.h"
#include "engine/copy_transform.h"
#include "engine/random.h"

// Unmarks the host's selection: mark 0 on every vertex whose mark is exactly 1.
// - host's vertexCount and vertices slots point to the host's values
// - other values of mark stay; the count and the table address are read at every step
void ClearSelectionMarks(HostRecord& host);

// Why a run stopped where it did.
enum class RunEnd {
    kCopied,          // params.copies copies were made
    kNothingSelected, // a selected count of 0 or less, or no vertex marked 1: nothing changed
    kNoCopies,        // params.copies is 0 or less: nothing changed
};

struct RunResult {
    RunEnd end;
    int32_t copies; // copies made: params.copies when end is kCopied, 0 otherwise
};

// Receives the values a run drew for each copy, in copy order, before the copy is moved: its
// angles (angleX, angleY, angleZ) and offset (offsetX, offsetY, offsetZ).
class PoseSink {
  public:
    virtual void TakePose(int32_t copy, const CopyTransform& drawn) = 0;

  protected:
    ~PoseSink() = default;
};

// Makes params.copies copies of the vertices marked 1 in host's model, drawing from generator,
// and returns what it did.
// - host's slots that the run reads (vertexCount, selectedCount, vertices, refX, refY, refZ,
//   copySelected) point to the host's values and function
// - generator is seeded by the caller; the run leaves it after its last draw
// - each copy is made by host's copySelected from the vertices selected when the run started,
//   moved so that their centroid lies at the origin, turned about X, Y and Z by random angles
//   within the rotation limits, and moved to the reference point plus a random offset within
//   the ranges
// - poses, when given, takes each copy's drawn angles and offset, in copy order
// - way only chooses how truncations are made: the results are the same
// - with nothing selected or no copies asked for, the model is left exactly as it was and
//   nothing is drawn; marks beyond the selected count are not collected
// - may throw std::bad_alloc before anything in the model changes
RunResult RunDuplication(HostRecord& host, const DuplicateParamSet& params, Generator& generator,
                         PoseSink* poses = nullptr, TruncationWay way = FastestTruncation());
