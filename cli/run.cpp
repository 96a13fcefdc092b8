#include "cli/run.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "cli/placed_copies.h"
#include "contract/duplicate_params.h"
#include "engine/copy_transform.h"
#include "engine/duplicate.h"
#include "engine/random.h"
#include "host/direct_run.h"
#include "host/reference_host.h"
#include "scene/parallel.h"

namespace {

// Copies whose vertices are made at once, at most (unless one copy has more).
const int64_t kBlockVertices = int64_t(1) << 18;

CopyPose PoseOf(const CopyTransform& t) {
    return {{t.angleX, t.angleY, t.angleZ}, {t.offsetX, t.offsetY, t.offsetZ}};
}

// What the direct engine needs to make the copies again.
struct DirectState {
    std::vector<int32_t> points; // the selection's positions
    DuplicateParamSet params;
    int32_t reference[3];
    uint32_t seed;
    std::vector<CopyPose> poses; // of the block being handed over
};

bool WalkDirect(DirectState* s, const CopyBlockVisitor& visit) {
    const int32_t count = static_cast<int32_t>(s->points.size() / 3);
    bool going = true;
    Generator generator;
    SeedRandom(generator, s->seed);
    RunDirectCopies(s->points.data(), count, s->params, s->reference, generator, 0, kBlockVertices,
                    [&](const DirectCopyBlock& made) {
                        s->poses.resize(made.copies);
                        for (int64_t j = 0; j < made.copies; ++j)
                            s->poses[j] = PoseOf(made.values[j]);
                        CopyBlock block;
                        block.firstCopy = made.firstCopy;
                        block.count = made.copies;
                        block.poses = s->poses.data();
                        block.xyz = made.xyz;
                        going = visit(block);
                        return going;
                    });
    return going;
}

// The poses of the direct run alone (xyz null): its draws in its order, as RunDirectCopies
// makes them, without the turns' sines and cosines or any vertex.
// Each copy takes the same number of draws, so each part of a block starts its own generator
// where the copies before it leave the run's, and the parts draw at once.
bool WalkPoses(DirectState* s, const CopyBlockVisitor& visit) {
    const int64_t copies = s->points.empty() ? 0 : std::max(s->params.copies, 0);
    const int64_t perBlock = int64_t(1) << 16;
    const uint64_t drawsPerCopy = static_cast<uint64_t>(DrawsPerCopy(s->params));
    const int threads = PartsFor(2);
    for (int64_t first = 0; first < copies; first += perBlock) {
        s->poses.resize(std::min(perBlock, copies - first));
        const int64_t count = static_cast<int64_t>(s->poses.size());
        RunParts(threads, [&](int part) {
            const int64_t from = count * part / threads, to = count * (part + 1) / threads;
            Generator generator;
            SeedRandom(generator, s->seed);
            SkipRandom(generator, static_cast<uint64_t>(first + from) * drawsPerCopy);
            for (int64_t k = from; k < to; ++k) {
                CopyTransform t = {};
                DrawCopyOffsets(s->params, s->reference[0], s->reference[1], s->reference[2],
                                generator, &t);
                DrawCopyAngles(s->params, generator, &t);
                s->poses[k] = PoseOf(t);
            }
        });
        CopyBlock block;
        block.firstCopy = first;
        block.count = static_cast<int64_t>(s->poses.size());
        block.poses = s->poses.data();
        if (!visit(block)) return false;
    }
    return true;
}

// The copies made by the host's run, kept whole.
struct HostState {
    std::vector<int32_t> xyz;
    std::vector<CopyPose> poses;
};

// Keeps the pose of each copy that the host's run reports.
struct PoseList : PoseSink {
    explicit PoseList(std::vector<CopyPose>* list) : poses(list) {}
    void TakePose(int32_t, const CopyTransform& drawn) override { poses->push_back(PoseOf(drawn)); }
    std::vector<CopyPose>* poses;
};

void RunThroughHost(const RunPlan& plan, const std::vector<int32_t>& points, HostState* state,
                    const std::function<void(int64_t)>& progress) {
    ReferenceHost host;
    const int32_t count = static_cast<int32_t>(points.size() / 3);
    for (int32_t k = 0; k < count; ++k)
        host.AddVertex(points[3 * k], points[3 * k + 1], points[3 * k + 2], 1);
    host.refX = plan.reference[0];
    host.refY = plan.reference[1];
    host.refZ = plan.reference[2];
    host.unitScale = plan.scale.value;
    int64_t made = 0;
    if (progress) host.afterCopy = [&](ReferenceHost&) { progress(++made); };
    Generator generator;
    SeedRandom(generator, plan.seed);
    state->poses.reserve(plan.copies);
    PoseList poses(&state->poses);
    RunDuplication(*host.Record(), plan.params, generator, &poses);
    state->xyz.resize(3 * size_t(host.vertexCount - count));
    for (int32_t v = count; v < host.vertexCount; ++v) {
        const HostVertex& vertex = host.Vertex(v);
        int32_t* out = &state->xyz[3 * size_t(v - count)];
        out[0] = vertex.x;
        out[1] = vertex.y;
        out[2] = vertex.z;
    }
}

} // namespace

void MakeCopies(const Scene& scene, const RunPlan& plan, Copies* copies,
                const std::function<void(int64_t)>& progress) {
    copies->count = plan.copies;
    copies->selection = plan.selection;
    std::vector<int32_t> points(3 * plan.selection.size());
    for (size_t k = 0; k < plan.selection.size(); ++k)
        for (int axis = 0; axis < 3; ++axis)
            points[3 * k + axis] = scene.positions[3 * size_t(plan.selection[k]) + axis];
    CopyTransform centred = {};
    if (!plan.selection.empty())
        CentreOnPoints(points.data(), static_cast<int32_t>(plan.selection.size()), &centred);
    copies->centre[0] = centred.centreX;
    copies->centre[1] = centred.centreY;
    copies->centre[2] = centred.centreZ;

    if (plan.placement.onSurface) return MakeSurfaceCopies(plan, std::move(points), copies);
    if (plan.engine == EngineChoice::kDirect) {
        auto direct = std::make_shared<DirectState>();
        direct->points = std::move(points);
        direct->params = plan.params;
        std::copy(plan.reference, plan.reference + 3, direct->reference);
        direct->seed = plan.seed;
        copies->forEachBlock = [direct](const CopyBlockVisitor& visit) {
            return WalkDirect(direct.get(), visit);
        };
        copies->forEachPose = [direct](const CopyBlockVisitor& visit) {
            return WalkPoses(direct.get(), visit);
        };
        if (plan.placement.used) ScaleBoxCopies(plan, copies);
        return;
    }
    auto host = std::make_shared<HostState>();
    if (plan.copies > 0) RunThroughHost(plan, points, host.get(), progress);
    const int64_t selected = static_cast<int64_t>(plan.selection.size());
    const int64_t made = static_cast<int64_t>(host->poses.size());
    copies->forEachBlock = [host, selected, made](const CopyBlockVisitor& visit) {
        const int64_t perBlock =
            std::max<int64_t>(1, kBlockVertices / std::max<int64_t>(1, selected));
        for (int64_t first = 0; first < made; first += perBlock) {
            CopyBlock block;
            block.firstCopy = first;
            block.count = std::min(perBlock, made - first);
            block.poses = &host->poses[first];
            block.xyz = &host->xyz[3 * size_t(first * selected)];
            if (!visit(block)) return false;
        }
        return true;
    };
}
