#include "engine/duplicate.h"

#include <algorithm>
#include <ctime>
#include <memory>

#include "engine/random.h"
#include "engine/real_to_int.h"
#include "engine/rotate.h"
#include "params/duplicate_params.h"
#include "plugin/current_record.h"

// One step of B turns the copy by 2 degrees: pi / 90 * 100000 in units of 0.00001 radian.
static const double kTwoDegrees = 3490.658503988659;

void ClearSelectionMarks() {
    for (int32_t i = 0; i < *CurrentRecord->vertexCount; ++i) {
        HostVertex& vertex = (*CurrentRecord->vertices)[i];
        if (vertex.mark == 1) vertex.mark = 0;
    }
}

// Offset of one axis: a bounded draw (none for a zero range) less half the range, plus the
// reference coordinate, all in 32-bit two's complement.
static int32_t DrawOffset(int32_t range, int32_t reference) {
    const int32_t drawn = range != 0 ? DrawRandom() % range : 0;
    return WrapAdd(WrapAdd(drawn, -(range / 2)), reference);
}

// Angle for one rotation limit (degrees): B in steps of 2 degrees, in 0.00001 radian.
static int32_t DrawAngle(int32_t limit) {
    const int32_t bound = limit % 180;
    const int32_t steps = (bound != 0 ? DrawRandom() % bound : 0) - bound / 2;
    return TruncateToInt32(steps * kTwoDegrees);
}

bool RunDuplication() {
    return RunDuplicationWithSeed(static_cast<uint32_t>(std::time(nullptr)));
}

bool RunDuplicationWithSeed(uint32_t seed) {
    HostRecord* host = CurrentRecord;

    // No more vertices can be marked than the table holds; a larger count (or a negative one)
    // must not size the array.
    const int32_t capacity = std::min(*host->selectedCount, *host->vertexCount);
    if (capacity <= 0) return true;
    std::unique_ptr<uint32_t[]> selectionIndices(new uint32_t[capacity]());
    int32_t collectedCount = 0;
    for (int32_t i = 0; i < *host->vertexCount && collectedCount < capacity; ++i)
        if ((*host->vertices)[i].mark == 1) selectionIndices[collectedCount++] = i;
    if (collectedCount == 0) return true;

    double sumX = 0.0, sumY = 0.0, sumZ = 0.0;
    for (int32_t k = 0; k < collectedCount; ++k) {
        const HostVertex& vertex = (*host->vertices)[selectionIndices[k]];
        sumX = RoundToDouble(static_cast<WideReal>(sumX) + vertex.x);
        sumY = RoundToDouble(static_cast<WideReal>(sumY) + vertex.y);
        sumZ = RoundToDouble(static_cast<WideReal>(sumZ) + vertex.z);
    }
    const double centreX = RoundToDouble(static_cast<WideReal>(sumX) / collectedCount);
    const double centreY = RoundToDouble(static_cast<WideReal>(sumY) / collectedCount);
    const double centreZ = RoundToDouble(static_cast<WideReal>(sumZ) / collectedCount);

    SeedRandom(seed);
    const DuplicateParamSet& params = DuplicateParams;
    for (int32_t j = 0; j < params.copies; ++j) {
        const int32_t offsetX = DrawOffset(params.rangeX, *host->refX);
        const int32_t offsetY = DrawOffset(params.rangeY, *host->refY);
        const int32_t offsetZ = DrawOffset(params.rangeZ, *host->refZ);

        ClearSelectionMarks();
        for (int32_t k = 0; k < collectedCount; ++k)
            if (static_cast<int64_t>(selectionIndices[k]) < *host->vertexCount)
                (*host->vertices)[selectionIndices[k]].mark = 1;
        host->copySelected(1);

        for (int32_t i = 0; i < *host->vertexCount; ++i) {
            HostVertex& vertex = (*host->vertices)[i];
            if (vertex.mark != 1) continue;
            vertex.x = TruncateToInt32(static_cast<WideReal>(vertex.x) - centreX);
            vertex.y = TruncateToInt32(static_cast<WideReal>(vertex.y) - centreY);
            vertex.z = TruncateToInt32(static_cast<WideReal>(vertex.z) - centreZ);
        }

        if (params.rotateX != 0) RotateAboutX(DrawAngle(params.rotateX));
        if (params.rotateY != 0) RotateAboutY(DrawAngle(params.rotateY));
        if (params.rotateZ != 0) RotateAboutZ(DrawAngle(params.rotateZ));

        for (int32_t i = 0; i < *host->vertexCount; ++i) {
            HostVertex& vertex = (*host->vertices)[i];
            if (vertex.mark != 1) continue;
            vertex.x = WrapAdd(vertex.x, offsetX);
            vertex.y = WrapAdd(vertex.y, offsetY);
            vertex.z = WrapAdd(vertex.z, offsetZ);
        }
    }
    return true;
}
