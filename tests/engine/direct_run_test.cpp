// The direct run against the host's run on random models, selections, seeds, parameters and
// rounding modes: the vertex table (every byte, marks included), the faces, the counts and the
// generator's next draw must come out the same, whatever the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "contract/duplicate_params.h"
#include "engine/copy_transform.h"
#include "engine/duplicate.h"
#include "engine/random.h"
#include "host/direct_run.h"
#include "host/reference_host.h"
#include "random_case.h"
#include "tests/support/direct_duplication.h"

// Runs one case on a fresh host with the host's run (threads 0) or the direct run.
static Outcome RunCase(const Case& c, int threads) {
    ReferenceHost h;
    LoadCase(c, &h);
    Generator generator;
    SeedRandom(generator, c.seed);
    const int savedMode = std::fegetround();
    std::fesetround(c.roundingMode);
    int32_t copies = 0;
    if (threads == 0) { // truncating a step at a time, where the direct run truncates by store
        copies = RunDuplication(*h.Record(), c.params, generator, nullptr, kTruncateByMode).copies;
        EXPECT_EQ(copies, h.copyCalls);
    } else {
        copies = RunDirectDuplication(&h, c.params, generator, threads);
    }
    EXPECT_EQ(std::fegetround(), c.roundingMode) << "the rounding mode must be left as it was";
    std::fesetround(savedMode);
    Outcome out;
    ReadOutcome(h, copies, generator, &out);
    return out;
}

TEST(DirectRun, MakesTheHostRunsTablesBitForBitOnAnyNumberOfThreads) {
    std::mt19937 random(20261212);
    int copiesMade = 0, largeCopies = 0, copiedFaces = 0;
    for (int n = 0; n < 400; ++n) {
        Case c = RandomCase(random);
        if (random() % 3 == 0) c.params.copies = static_cast<int32_t>(random() % 40);
        const Outcome host = RunCase(c, 0);
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message()
                         << "case " << n << ", seed " << c.seed << ", threads " << threads);
            const Outcome direct = RunCase(c, threads);
            ASSERT_EQ(direct.copyCalls, host.copyCalls);
            ASSERT_EQ(direct.vertexCount, host.vertexCount);
            ASSERT_TRUE(direct.table == host.table);
            ASSERT_TRUE(direct.faces == host.faces);
            ASSERT_EQ(direct.selectedCount, host.selectedCount);
            ASSERT_EQ(direct.nextDraw, host.nextDraw);
        }
        copiesMade += host.copyCalls;
        largeCopies += host.copyCalls > 0 && host.selectedCount > 512;
        copiedFaces += host.faces.size() > c.faces.size();
    }
    // The cases must reach the interesting paths, or the comparison proves little.
    EXPECT_GT(copiesMade, 1000);
    EXPECT_GT(largeCopies, 10);
    EXPECT_GT(copiedFaces, 20);
}

TEST(DirectRun, RefusesATableBeyondThirtyTwoBitsBeforeChangingTheModel) {
    ReferenceHost h;
    h.AddVertex(1, 2, 3, 1);
    h.AddVertex(4, 5, 6, 1);
    h.AddFace({0, 1});
    const DuplicateParamSet params = {INT32_MAX / 2, 90, 90, 90, 1000, 1000, 1000};
    Generator generator;
    EXPECT_THROW(RunDirectDuplication(&h, params, generator, 2), std::bad_alloc);
    EXPECT_EQ(h.vertexCount, 2);
    EXPECT_EQ(h.selectedCount, 2);
    EXPECT_EQ(h.Vertex(0).mark, 1);
    EXPECT_EQ(h.faces.size(), 1u);
}

// The copies of a case's selection made block by block without a host, as the tool makes them:
// the copies' coordinates in table order, with the drawn offsets checked against each block.
static std::vector<int32_t> CopiesInBlocks(const Case& c, int threads, int64_t blockPoints,
                                           int32_t* nextDraw) {
    const int32_t capacity = std::min<int32_t>(c.selectedCount, int32_t(c.vertices.size()));
    std::vector<int32_t> points;
    for (const HostVertex& v : c.vertices)
        if (v.mark == 1 && int32_t(points.size() / 3) < capacity)
            points.insert(points.end(), {v.x, v.y, v.z});
    const int32_t count = int32_t(points.size() / 3);
    const int32_t reference[3] = {c.refX, c.refY, c.refZ};
    std::vector<int32_t> made;
    int64_t expectedFirst = 0;
    Generator generator;
    SeedRandom(generator, c.seed);
    const int savedMode = std::fegetround();
    std::fesetround(c.roundingMode);
    const int64_t copies = RunDirectCopies(
        points.data(), count, c.params, reference, generator, threads, blockPoints,
        [&](const DirectCopyBlock& block) {
            EXPECT_EQ(block.firstCopy, expectedFirst);
            EXPECT_GE(block.copies, 1);
            EXPECT_TRUE(block.copies == 1 || block.copies * count <= blockPoints);
            expectedFirst += block.copies;
            made.insert(made.end(), block.xyz, block.xyz + block.copies * count * 3);
            return true;
        });
    std::fesetround(savedMode);
    EXPECT_EQ(copies, expectedFirst);
    *nextDraw = DrawRandom(generator);
    return made;
}

TEST(DirectRun, CopiesInBlocksAreTheHostRunsCopiesBitForBit) {
    std::mt19937 random(20261213);
    int blocksOfMany = 0;
    for (int n = 0; n < 300; ++n) {
        Case c = RandomCase(random);
        if (random() % 3 == 0) c.params.copies = static_cast<int32_t>(random() % 40);
        const Outcome host = RunCase(c, 0);
        std::vector<int32_t> expected; // the host's copies, after its originals
        for (size_t at = c.vertices.size() * sizeof(HostVertex); at < host.table.size();
             at += sizeof(HostVertex)) {
            HostVertex v;
            std::memcpy(&v, &host.table[at], sizeof v);
            expected.insert(expected.end(), {v.x, v.y, v.z});
        }
        for (int64_t blockPoints : {int64_t(1), int64_t(37), int64_t(1) << 20}) {
            SCOPED_TRACE(testing::Message()
                         << "case " << n << ", seed " << c.seed << ", block " << blockPoints);
            int32_t nextDraw = 0;
            const int threads = 1 + int(random() % 3);
            ASSERT_EQ(CopiesInBlocks(c, threads, blockPoints, &nextDraw), expected);
            ASSERT_EQ(nextDraw, host.nextDraw);
        }
        blocksOfMany += host.copyCalls > 1 && host.selectedCount > 1;
    }
    EXPECT_GT(blocksOfMany, 50);
}
