// The values of one copy and the transform of its vertices, shared by every way of making
// copies: the host's run (RunDuplication) and the direct run of the command-line tool.
#pragma once

#include <cstdint>

#include "contract/duplicate_params.h"
#include "contract/host_record.h"
#include "contract/real_to_int.h"
#include "engine/random.h"
#include "engine/turn.h"

// Everything that happens to one vertex of a copy: re-centred on the origin, turned about X, Y
// and Z (each only when its limit is not 0), and moved by the offset.
struct CopyTransform {
    double centreX, centreY, centreZ;
    bool turnX, turnY, turnZ;
    int32_t angleX, angleY, angleZ; // the angles of the turns (0 where a turn is off)
    Turn aboutX, aboutY, aboutZ;
    int32_t offsetX, offsetY, offsetZ;
};

// Sets the centre of t to the mean position of the vertices of table listed in indices.
// - count > 0; indices holds count entries, each naming a vertex of table
// - per axis a double sum in list order, then divided by count
void CentreOnSelection(const HostVertex* table, const uint32_t* indices, int32_t count,
                       CopyTransform* t);

// Sets the centre of t to the mean position of count points, as CentreOnSelection does.
// - count > 0; xyz holds x, y, z of each point, in the order of the selection
void CentreOnPoints(const int32_t* xyz, int32_t count, CopyTransform* t);

// Draws the offsets of one copy from generator into t, X then Y then Z.
// - per axis a bounded draw (none for a zero range) less half the range, plus the reference
//   coordinate, in 32-bit two's complement
void DrawCopyOffsets(const DuplicateParamSet& params, int32_t refX, int32_t refY, int32_t refZ,
                     Generator& generator, CopyTransform* t);

// Draws the turns of one copy from generator into t, X then Y then Z.
// - a turn is on when its limit is not 0; it draws when the limit rem 180 is not 0
// - a drawn turn is a whole number of steps of 2 degrees
void DrawCopyTurns(const DuplicateParamSet& params, Generator& generator, CopyTransform* t);

// The angles alone, from the same draws as DrawCopyTurns, without making the turns: for a caller
// that needs where copies go, not their vertices.
void DrawCopyAngles(const DuplicateParamSet& params, Generator& generator, CopyTransform* t);

// The number of draws that DrawCopyOffsets and DrawCopyAngles take for one copy together: one for
// each range that is not 0 and each limit whose rem 180 is not 0.
int DrawsPerCopy(const DuplicateParamSet& params);

// Vertices of one copy on their way through the transform, a batch at a time.
enum { kBatchSize = 512 };
struct VertexBatch {
    int32_t count;
    int32_t index[kBatchSize]; // free for the caller: where each vertex came from or goes
    int32_t xyz[kBatchSize][3];
    WideReal exact[kBatchSize][3]; // the results of a step before their truncation
};

// The two ways the transform can truncate, with the same results: by the x87's truncating store
// (FISTTP, on processors with SSE3), each value as soon as it is computed; or a step at a time
// under a rounding mode switched to truncation once per step of a batch (any processor).
enum TruncationWay { kTruncateByStore, kTruncateByMode };

// The fastest way this processor offers.
TruncationWay FastestTruncation();

// Transforms xyz of every vertex of the batch by t, truncating the way given.
// - b->count from 0 to kBatchSize
// - each coordinate minus its centre, truncated; the turns about X (y, z), Y (x, z) and Z (y, x)
//   that are on, each pair truncated; the offset added with wraparound
// - the arithmetic runs under the thread's floating-point settings; every truncation is toward
//   zero whatever the rounding mode, which is left as it was
// - the same as RecentreBatch, TurnBatchAboutX and TurnBatchAboutYZAndMove in turn
void TransformBatch(const CopyTransform& t, TruncationWay way, VertexBatch* b);

// The steps of TransformBatch, with its preconditions.
// - the first two depend on the copy only through its turn about X, so copies with the same
//   angle about X can share them
void RecentreBatch(const CopyTransform& t, TruncationWay way, VertexBatch* b);
void TurnBatchAboutX(const CopyTransform& t, TruncationWay way, VertexBatch* b);
void TurnBatchAboutYZAndMove(const CopyTransform& t, TruncationWay way, VertexBatch* b);
