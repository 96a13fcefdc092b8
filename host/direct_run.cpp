#include "host/direct_run.h"

#include <algorithm>
#include <cassert>
#include <cfenv>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/copy_transform.h"

// Copies whose values are drawn ahead of their transform, at most: bounds the memory of the
// values when a tiny selection is copied very many times.
static const int32_t kCopiesPerBlock = 1 << 16;

namespace {

// One block of copies, drawn and ready to be written, and where they go. (In this file alone:
// the tool has a CopyBlock of its own.)
struct CopyBlock {
    const int32_t* points;     // the selection's points, x, y, z each
    int64_t selected;          // their number
    const CopyTransform* copy; // the values of each copy of the block
    const int32_t* order;      // the block's copies by their angle about X
    const int32_t* groupStart; // groups of the same angle: order[groupStart[g]] onwards
    int64_t groups;            // their number
    int64_t firstCopy, copies; // the block: copy numbers firstCopy to firstCopy + copies - 1
    std::fenv_t environment;   // the caller's floating-point settings
    TruncationWay way;         // how the transform truncates
    int32_t* xyz;              // where the block's first copy's points go, packed
};

} // namespace

// Stores the count points of a batch as the copy number's points of ranks rank onwards.
static void StoreBatch(const CopyBlock& b, int64_t number, int64_t rank, const VertexBatch& batch) {
    int32_t* out = b.xyz + ((number - b.firstCopy) * b.selected + rank) * 3;
    for (int32_t k = 0; k < batch.count; ++k, out += 3) {
        out[0] = batch.xyz[k][0];
        out[1] = batch.xyz[k][1];
        out[2] = batch.xyz[k][2];
    }
}

// Writes the copies of the block's points: for every group of copies and every selected point,
// the units first to end - 1 counted over both (groups x selected points, in that order). Each
// point is re-centred and turned about X once for its group, then turned about Y and Z and moved
// for every copy of the group.
static void WriteVertices(const CopyBlock& b, int64_t first, int64_t end) {
    VertexBatch shared, batch;
    for (int64_t at = first; at < end;) {
        const int64_t group = at / b.selected, rank = at % b.selected;
        shared.count =
            static_cast<int32_t>(std::min<int64_t>({kBatchSize, b.selected - rank, end - at}));
        const int32_t* p = b.points + 3 * rank;
        for (int32_t k = 0; k < shared.count; ++k, p += 3) {
            shared.xyz[k][0] = p[0];
            shared.xyz[k][1] = p[1];
            shared.xyz[k][2] = p[2];
        }
        const CopyTransform& groupTurn = b.copy[b.order[b.groupStart[group]]];
        RecentreBatch(groupTurn, b.way, &shared);
        TurnBatchAboutX(groupTurn, b.way, &shared);
        for (int32_t i = b.groupStart[group]; i < b.groupStart[group + 1]; ++i) {
            batch.count = shared.count;
            std::copy(shared.xyz[0], shared.xyz[shared.count], batch.xyz[0]);
            TurnBatchAboutYZAndMove(b.copy[b.order[i]], b.way, &batch);
            StoreBatch(b, b.firstCopy + b.order[i], rank, batch);
        }
        at += shared.count;
    }
}

// Share number part of parts of the block's vertices.
static void WriteShare(const CopyBlock& b, int part, int parts) {
    std::fesetenv(&b.environment);
    const int64_t units = b.groups * b.selected;
    WriteVertices(b, units * part / parts, units * (part + 1) / parts);
}

// Writes the block on the calling thread and up to threads - 1 more.
static void WriteBlock(const CopyBlock& b, int threads) {
    std::vector<std::thread> helpers;
    int parts = static_cast<int>(std::min<int64_t>(threads, b.groups * b.selected));
    for (int part = 1; part < parts; ++part) {
        try {
            helpers.emplace_back(WriteShare, std::cref(b), part, parts);
        } catch (const std::system_error&) { // no more threads: the rest here
            for (std::thread& helper : helpers)
                helper.join();
            helpers.clear();
            parts = 1;
            break;
        }
    }
    WriteShare(b, 0, parts);
    for (std::thread& helper : helpers)
        helper.join();
}

// The values of a block of copies and their order, with room for copiesPerBlock copies.
namespace {
struct BlockValues {
    explicit BlockValues(int64_t copiesPerBlock, const CopyTransform& centred)
        : drawn(copiesPerBlock, centred), order(copiesPerBlock) {
        groupStart.reserve(copiesPerBlock + 1);
    }
    std::vector<CopyTransform> drawn;
    std::vector<int32_t> order, groupStart;
};
} // namespace

// Makes copies copies block by block: the values of each block's copies drawn in order, its
// copies grouped by their angle about X, written, then handed to done(b), until done returns
// false. Returns the number of copies handed over.
template <class Done>
static int64_t WriteBlocks(CopyBlock b, BlockValues* v, const DuplicateParamSet& params,
                           const int32_t reference[3], Generator& generator, int64_t copies,
                           int threads, Done done) {
    const int64_t copiesPerBlock = static_cast<int64_t>(v->drawn.size());
    std::fegetenv(&b.environment);
    b.way = FastestTruncation();
    if (threads <= 0) threads = std::max(1u, std::thread::hardware_concurrency());
    for (b.firstCopy = 0; b.firstCopy < copies; b.firstCopy += b.copies) {
        b.copies = std::min<int64_t>(copies - b.firstCopy, copiesPerBlock);
        std::vector<CopyTransform>& drawn = v->drawn;
        for (int64_t j = 0; j < b.copies; ++j) {
            DrawCopyOffsets(params, reference[0], reference[1], reference[2], generator, &drawn[j]);
            DrawCopyTurns(params, generator, &drawn[j]);
        }
        v->order.resize(b.copies);
        for (int32_t j = 0; j < b.copies; ++j)
            v->order[j] = j;
        std::stable_sort(v->order.begin(), v->order.end(), [&drawn](int32_t p, int32_t q) {
            return drawn[p].angleX < drawn[q].angleX;
        });
        std::vector<int32_t>& groupStart = v->groupStart;
        groupStart.clear();
        for (int32_t i = 0; i < b.copies; ++i)
            if (i == 0 || drawn[v->order[i]].angleX != drawn[v->order[i - 1]].angleX)
                groupStart.push_back(i);
        groupStart.push_back(static_cast<int32_t>(b.copies));
        b.copy = drawn.data();
        b.order = v->order.data();
        b.groupStart = groupStart.data();
        b.groups = static_cast<int64_t>(groupStart.size()) - 1;
        WriteBlock(b, threads);
        if (!done(b)) return b.firstCopy + b.copies;
    }
    return copies;
}

int64_t RunDirectCopies(const int32_t* points, int32_t count, const DuplicateParamSet& params,
                        const int32_t reference[3], Generator& generator, int threads,
                        int64_t blockPoints,
                        const std::function<bool(const DirectCopyBlock&)>& take) {
    assert((points || count <= 0) && reference && take);
    if (count <= 0 || params.copies <= 0) return 0;
    CopyTransform centred = {};
    CentreOnPoints(points, count, &centred);

    const int64_t copies = params.copies;
    const int64_t copiesPerBlock =
        std::max<int64_t>(1, std::min<int64_t>({copies, kCopiesPerBlock, blockPoints / count}));
    BlockValues values(copiesPerBlock, centred);
    std::vector<int32_t> xyz(size_t(copiesPerBlock) * count * 3);
    CopyBlock b = {};
    b.points = points;
    b.selected = count;
    b.xyz = xyz.data();
    return WriteBlocks(b, &values, params, reference, generator, copies, threads,
                       [&](const CopyBlock& done) {
                           DirectCopyBlock block;
                           block.firstCopy = done.firstCopy;
                           block.copies = done.copies;
                           block.values = done.copy;
                           block.xyz = done.xyz;
                           return take(block);
                       });
}
