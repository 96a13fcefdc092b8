#include "host/direct_run.h"

#include <algorithm>
#include <cfenv>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/copy_transform.h"
#include "engine/random.h"

// Copies whose values are drawn ahead of their transform, at most: bounds the memory of the
// values when a tiny selection is copied very many times.
static const int32_t kCopiesPerBlock = 1 << 16;

// One block of copies, drawn and ready to be written, and where they go.
struct CopyBlock {
    const HostVertex* table;    // the model's table, originals first
    const uint32_t* selection;  // the copied vertices, ascending
    int64_t selected;           // their number
    const CopyTransform* copy;  // the values of each copy of the block
    const int32_t* order;       // the block's copies by their angle about X
    const int32_t* groupStart;  // groups of the same angle: order[groupStart[g]] onwards
    int64_t groups;             // their number
    int64_t firstCopy, copies;  // the block: copy numbers firstCopy to firstCopy + copies - 1
    int64_t lastCopy;           // the run's last copy, whose vertices stay marked
    HostVertex* vertices;       // where copy 0 of the run goes
    const int32_t* faceCorners; // the corners of the copied faces, as ranks in the selection
    const size_t* faceStart;    // where each copied face starts among them
    int64_t faces;              // their number
    int64_t firstVertex;        // the index of copy 0's first vertex
    int32_t* corners;           // where copy 0's face corners go
    size_t* start;              // where copy 0's face starts go
    size_t firstCorner;         // the corner index of copy 0's first corner
    std::fenv_t environment;    // the caller's floating-point settings
};

// Writes the copies of the block's vertices: for every group of copies and every selected vertex,
// the units first to end - 1 counted over both (groups x selected vertices, in that order). Each
// vertex is re-centred and turned about X once for its group, then turned about Y and Z and moved
// for every copy of the group, and written as a copy of its original with the copy's mark.
static void WriteVertices(const CopyBlock& b, int64_t first, int64_t end) {
    VertexBatch shared, batch;
    HostVertex originals[kBatchSize];
    for (int64_t at = first; at < end;) {
        const int64_t group = at / b.selected, rank = at % b.selected;
        shared.count =
            static_cast<int32_t>(std::min<int64_t>({kBatchSize, b.selected - rank, end - at}));
        for (int32_t k = 0; k < shared.count; ++k) {
            originals[k] = b.table[b.selection[rank + k]];
            shared.xyz[k][0] = originals[k].x;
            shared.xyz[k][1] = originals[k].y;
            shared.xyz[k][2] = originals[k].z;
        }
        const CopyTransform& groupTurn = b.copy[b.order[b.groupStart[group]]];
        RecentreBatch(groupTurn, &shared);
        TurnBatchAboutX(groupTurn, &shared);
        for (int32_t i = b.groupStart[group]; i < b.groupStart[group + 1]; ++i) {
            batch.count = shared.count;
            std::copy(shared.xyz[0], shared.xyz[shared.count], batch.xyz[0]);
            TurnBatchAboutYZAndMove(b.copy[b.order[i]], &batch);
            const int64_t number = b.firstCopy + b.order[i];
            HostVertex* out = b.vertices + number * b.selected + rank;
            for (int32_t k = 0; k < batch.count; ++k) {
                out[k] = originals[k];
                out[k].mark = number == b.lastCopy ? 1 : 0;
                out[k].x = batch.xyz[k][0];
                out[k].y = batch.xyz[k][1];
                out[k].z = batch.xyz[k][2];
            }
        }
        at += shared.count;
    }
}

// Writes the faces of the block's copies first to end - 1 over the indices of their vertices.
static void WriteFaces(const CopyBlock& b, int64_t first, int64_t end) {
    const size_t cornersPerCopy = b.faceStart[b.faces];
    for (int64_t copy = b.firstCopy + first; copy < b.firstCopy + end; ++copy) {
        const int64_t firstVertex = b.firstVertex + copy * b.selected;
        int32_t* corners = b.corners + copy * cornersPerCopy;
        for (size_t c = 0; c < cornersPerCopy; ++c)
            corners[c] = static_cast<int32_t>(firstVertex + b.faceCorners[c]);
        size_t* start = b.start + copy * b.faces;
        const size_t firstCorner = b.firstCorner + copy * cornersPerCopy;
        for (int64_t f = 0; f < b.faces; ++f)
            start[f] = firstCorner + b.faceStart[f + 1];
    }
}

// Share number part of parts of the block: its vertices and its copies' faces.
static void WriteShare(const CopyBlock& b, int part, int parts) {
    std::fesetenv(&b.environment);
    const int64_t units = b.groups * b.selected;
    WriteVertices(b, units * part / parts, units * (part + 1) / parts);
    WriteFaces(b, b.copies * part / parts, b.copies * (part + 1) / parts);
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

int32_t RunDirectDuplication(ReferenceHost* host, const DuplicateParamSet& params, uint32_t seed,
                             int threads) {
    // The selection and its centre, as the host's run takes them.
    const int32_t capacity = std::min(host->selectedCount, host->vertexCount);
    if (capacity <= 0) return 0;
    std::vector<uint32_t> selection;
    for (int32_t i = 0; i < host->vertexCount && int32_t(selection.size()) < capacity; ++i)
        if (host->Vertex(i).mark == 1) selection.push_back(i);
    if (selection.empty()) return 0;
    const int32_t selected = static_cast<int32_t>(selection.size());
    CopyTransform centred = {};
    CentreOnSelection(host->tableAddress, selection.data(), selected, &centred);
    SeedRandom(seed);
    if (params.copies <= 0) return 0;

    // The faces that every copy copies: those all of whose corners are selected, in order.
    const int32_t originals = host->vertexCount;
    std::vector<int32_t> rank(originals, -1);
    for (int32_t k = 0; k < selected; ++k)
        rank[selection[k]] = k;
    std::vector<int32_t> faceCorners;
    std::vector<size_t> faceStart(1, 0);
    const FaceList& faces = host->faces;
    for (size_t f = 0; f < faces.size(); ++f) {
        const int32_t* corners = faces.Corners(f);
        const size_t count = faces.CornerCount(f);
        auto copied = [&](int32_t v) { return v >= 0 && v < originals && rank[v] >= 0; };
        if (count == 0 || !std::all_of(corners, corners + count, copied)) continue;
        for (size_t c = 0; c < count; ++c)
            faceCorners.push_back(rank[corners[c]]);
        faceStart.push_back(faceCorners.size());
    }

    // Room for everything first, so that a failure leaves the model as it was. A table beyond
    // the host's 32-bit count cannot be made either.
    const int64_t copies = params.copies;
    if (originals + copies * selected > INT32_MAX) throw std::bad_alloc();
    std::vector<CopyTransform> drawn(std::min<int64_t>(copies, kCopiesPerBlock), centred);
    std::vector<int32_t> order(drawn.size()), groupStart;
    groupStart.reserve(drawn.size() + 1);
    const int64_t facesPerCopy = static_cast<int64_t>(faceStart.size()) - 1;
    FaceList& out = host->faces;
    const size_t firstCorner = out.corners.size(), firstFace = out.start.size();
    out.corners.reserve(firstCorner + copies * faceCorners.size());
    out.start.reserve(firstFace + copies * facesPerCopy);
    HostVertex* vertices = host->AppendVertices(static_cast<int32_t>(copies * selected));
    out.corners.resize(firstCorner + copies * faceCorners.size());
    out.start.resize(firstFace + copies * facesPerCopy);
    for (int32_t i = 0; i < originals; ++i) // the marks as the host's run leaves the originals
        if (host->Vertex(i).mark == 1) host->Vertex(i).mark = 0;
    host->selectedCount = selected;

    CopyBlock b;
    b.table = host->tableAddress;
    b.selection = selection.data();
    b.selected = selected;
    b.lastCopy = copies - 1;
    b.vertices = vertices;
    b.faceCorners = faceCorners.data();
    b.faceStart = faceStart.data();
    b.faces = facesPerCopy;
    b.firstVertex = originals;
    b.corners = out.corners.data() + firstCorner;
    b.start = out.start.data() + firstFace;
    b.firstCorner = firstCorner;
    std::fegetenv(&b.environment);
    if (threads <= 0) threads = std::max(1u, std::thread::hardware_concurrency());

    // Block by block: the values of its copies drawn in order, its copies grouped by their angle
    // about X, then written.
    for (b.firstCopy = 0; b.firstCopy < copies; b.firstCopy += b.copies) {
        b.copies = std::min<int64_t>(copies - b.firstCopy, kCopiesPerBlock);
        for (int64_t j = 0; j < b.copies; ++j) {
            DrawCopyOffsets(params, host->refX, host->refY, host->refZ, &drawn[j]);
            DrawCopyTurns(params, &drawn[j]);
        }
        order.resize(b.copies);
        for (int32_t j = 0; j < b.copies; ++j)
            order[j] = j;
        std::stable_sort(order.begin(), order.end(), [&drawn](int32_t p, int32_t q) {
            return drawn[p].angleX < drawn[q].angleX;
        });
        groupStart.clear();
        for (int32_t i = 0; i < b.copies; ++i)
            if (i == 0 || drawn[order[i]].angleX != drawn[order[i - 1]].angleX)
                groupStart.push_back(i);
        groupStart.push_back(static_cast<int32_t>(b.copies));
        b.copy = drawn.data();
        b.order = order.data();
        b.groupStart = groupStart.data();
        b.groups = static_cast<int64_t>(groupStart.size()) - 1;
        WriteBlock(b, threads);
    }
    return params.copies;
}
