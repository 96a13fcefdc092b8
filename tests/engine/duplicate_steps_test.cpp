// The run, under each way of truncating, against the same run spelled out one step at a time with
// the named functions (ClearSelectionMarks, RotateAboutX/Y/Z, the generator) on random models,
// seeds, parameters and host behaviours: every byte of the table at every call of the host and at
// the end, the faces, the host's counts and the generator's next draw must come out the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <random>
#include <vector>

#include "contract/duplicate_params.h"
#include "contract/real_to_int.h"
#include "engine/copy_transform.h"
#include "engine/duplicate.h"
#include "engine/random.h"
#include "engine/rotate.h"
#include "host/reference_host.h"
#include "random_case.h"

// One step of a drawn turn, 2 degrees: pi / 90 * 100000 in units of 0.00001 radian.
static const double kTwoDegrees = 3490.658503988659;

static int32_t StepOffset(Generator& generator, int32_t range, int32_t reference) {
    const int32_t drawn = range != 0 ? DrawRandom(generator) % range : 0;
    return WrapAdd(WrapAdd(drawn, -(range / 2)), reference);
}

static int32_t StepAngle(Generator& generator, int32_t limit) {
    const int32_t bound = limit % 180;
    const int32_t steps = (bound != 0 ? DrawRandom(generator) % bound : 0) - bound / 2;
    return TruncateToInt32(steps * kTwoDegrees);
}

// The run written out plainly, one walk over the table for every step of every copy.
static void RunStepByStep(HostRecord* host, const DuplicateParamSet& params, Generator& generator) {
    const int32_t capacity = std::min(*host->selectedCount, *host->vertexCount);
    if (capacity <= 0) return;
    std::vector<uint32_t> selection;
    for (int32_t i = 0; i < *host->vertexCount && int32_t(selection.size()) < capacity; ++i)
        if ((*host->vertices)[i].mark == 1) selection.push_back(i);
    if (selection.empty()) return;

    double sumX = 0.0, sumY = 0.0, sumZ = 0.0;
    for (uint32_t index : selection) {
        const HostVertex& vertex = (*host->vertices)[index];
        sumX = RoundToDouble(static_cast<WideReal>(sumX) + vertex.x);
        sumY = RoundToDouble(static_cast<WideReal>(sumY) + vertex.y);
        sumZ = RoundToDouble(static_cast<WideReal>(sumZ) + vertex.z);
    }
    const int32_t count = static_cast<int32_t>(selection.size());
    const double centreX = RoundToDouble(static_cast<WideReal>(sumX) / count);
    const double centreY = RoundToDouble(static_cast<WideReal>(sumY) / count);
    const double centreZ = RoundToDouble(static_cast<WideReal>(sumZ) / count);

    for (int32_t j = 0; j < params.copies; ++j) {
        const int32_t offsetX = StepOffset(generator, params.rangeX, *host->refX);
        const int32_t offsetY = StepOffset(generator, params.rangeY, *host->refY);
        const int32_t offsetZ = StepOffset(generator, params.rangeZ, *host->refZ);
        ClearSelectionMarks(*host);
        for (uint32_t index : selection)
            if (static_cast<int64_t>(index) < *host->vertexCount) (*host->vertices)[index].mark = 1;
        host->copySelected(1);
        for (int32_t i = 0; i < *host->vertexCount; ++i) {
            HostVertex& vertex = (*host->vertices)[i];
            if (vertex.mark != 1) continue;
            vertex.x = TruncateToInt32(static_cast<WideReal>(vertex.x) - centreX);
            vertex.y = TruncateToInt32(static_cast<WideReal>(vertex.y) - centreY);
            vertex.z = TruncateToInt32(static_cast<WideReal>(vertex.z) - centreZ);
        }
        if (params.rotateX != 0) RotateAboutX(*host, StepAngle(generator, params.rotateX));
        if (params.rotateY != 0) RotateAboutY(*host, StepAngle(generator, params.rotateY));
        if (params.rotateZ != 0) RotateAboutZ(*host, StepAngle(generator, params.rotateZ));
        for (int32_t i = 0; i < *host->vertexCount; ++i) {
            HostVertex& vertex = (*host->vertices)[i];
            if (vertex.mark != 1) continue;
            vertex.x = WrapAdd(vertex.x, offsetX);
            vertex.y = WrapAdd(vertex.y, offsetY);
            vertex.z = WrapAdd(vertex.z, offsetZ);
        }
    }
}

// Runs one case on a fresh host, with the optimised run (truncating the given way) or step by
// step.
static Outcome RunCase(const Case& c, bool stepByStep, TruncationWay way) {
    ReferenceHost h;
    LoadCase(c, &h);
    h.moveTableOnCopy = c.moveTable;

    Outcome out;
    h.afterCopy = [&](ReferenceHost& self) {
        out.tableAtCopies.push_back(TableBytes(self));
        const int32_t call = self.copyCalls;
        switch (c.hostBehaviour) {
        case 1: // moves the reference point
            self.refX = WrapAdd(self.refX, call * 977);
            self.refZ = WrapAdd(self.refZ, -call * 31);
            break;
        case 2: // reports a shorter table than it has
            self.vertexCount = std::max(0, self.vertexCount - call % 4);
            break;
        case 3: // marks one more vertex than it copied
            if (self.vertexCount > 0) self.SetMark((call * 7919) % self.vertexCount, 1);
            break;
        case 4: // unmarks one of its copies
            if (self.vertexCount > 0) self.Vertex(self.vertexCount - 1).mark = 0;
            break;
        }
    };

    Generator generator;
    SeedRandom(generator, c.seed);
    const int savedMode = std::fegetround();
    std::fesetround(c.roundingMode);
    if (stepByStep)
        RunStepByStep(h.Record(), c.params, generator);
    else
        RunDuplication(*h.Record(), c.params, generator, nullptr, way);
    EXPECT_EQ(std::fegetround(), c.roundingMode) << "the rounding mode must be left as it was";
    std::fesetround(savedMode);

    ReadOutcome(h, h.copyCalls, generator, &out);
    return out;
}

// The run, truncating one way, against the step-by-step run (which truncates as TruncateToInt32).
class DuplicateSteps : public ::testing::TestWithParam<TruncationWay> {
  protected:
    void SetUp() override {
        if (GetParam() == kTruncateByStore && FastestTruncation() != kTruncateByStore)
            GTEST_SKIP() << "this processor has no truncating store (FISTTP, from SSE3 on)";
    }
};

TEST_P(DuplicateSteps, RunMatchesTheStepByStepCompositionBitForBit) {
    std::mt19937 random(20261211);
    int copiesMade = 0, largeCopies = 0;
    for (int n = 0; n < 600; ++n) {
        const Case c = RandomCase(random);
        const Outcome steps = RunCase(c, true, GetParam());
        const Outcome run = RunCase(c, false, GetParam());
        SCOPED_TRACE(testing::Message() << "case " << n << ", seed " << c.seed);
        ASSERT_EQ(run.copyCalls, steps.copyCalls);
        ASSERT_EQ(run.tableAtCopies.size(), steps.tableAtCopies.size());
        for (size_t k = 0; k < run.tableAtCopies.size(); ++k)
            ASSERT_TRUE(run.tableAtCopies[k] == steps.tableAtCopies[k]) << "at copy " << k;
        ASSERT_TRUE(run.table == steps.table);
        ASSERT_EQ(run.faces, steps.faces);
        ASSERT_EQ(run.vertexCount, steps.vertexCount);
        ASSERT_EQ(run.selectedCount, steps.selectedCount);
        ASSERT_EQ(run.nextDraw, steps.nextDraw);
        copiesMade += steps.copyCalls;
        largeCopies += steps.copyCalls > 0 && steps.selectedCount > 512;
    }
    // The cases must reach the interesting paths, or the comparison proves little.
    EXPECT_GT(copiesMade, 600);
    EXPECT_GT(largeCopies, 10) << copiesMade;
}

INSTANTIATE_TEST_SUITE_P(BothWays, DuplicateSteps,
                         ::testing::Values(kTruncateByStore, kTruncateByMode),
                         [](const ::testing::TestParamInfo<TruncationWay>& way) {
                             return way.param == kTruncateByStore ? "TruncatingByStore"
                                                                  : "TruncatingByMode";
                         });

TEST(DrawsPerCopy, CountsTheDrawsOfACopysOffsetsAndTurns) {
    const DuplicateParamSet cases[] = {
        {1, 0, 0, 0, 0, 0, 0},      {1, 10, 20, 30, 5, 6, 7}, {1, 180, 360, -180, 0, 0, 0},
        {1, 179, -1, 181, 0, 9, 0}, {1, 0, 0, 90, -4, 0, 1},
    };
    for (const DuplicateParamSet& params : cases) {
        Generator drawn, skipped;
        SeedRandom(drawn, 42);
        SeedRandom(skipped, 42);
        CopyTransform t = {};
        DrawCopyOffsets(params, 0, 0, 0, drawn, &t);
        DrawCopyAngles(params, drawn, &t);
        SkipRandom(skipped, static_cast<uint64_t>(DrawsPerCopy(params)));
        EXPECT_EQ(skipped.randomState, drawn.randomState) << "case " << (&params - cases);
    }
}
