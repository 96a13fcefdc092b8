#include "cli/placed_copies.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "contract/real_to_int.h"
#include "scatter/pcg32.h"
#include "scatter/pose.h"
#include "scene/parallel.h"

namespace {

// Copies whose vertices are made at once, at most (unless one copy has more), as run.cpp; and
// copies whose poses alone are handed over at once.
const int64_t kBlockVertices = int64_t(1) << 18;
const int64_t kBlockPoses = int64_t(1) << 16;

// The pivot: the centre, or the base below it along up.
void Pivot(const PlacementPlan& placement, const std::vector<int32_t>& points,
           const double centre[3], double pivot[3]) {
    long double lowest = 0;
    if (placement.base)
        for (size_t k = 0; k < points.size(); k += 3) {
            long double along = 0;
            for (int axis = 0; axis < 3; ++axis)
                along += placement.up[axis] *
                         (points[k + axis] - static_cast<long double>(centre[axis]));
            lowest = k == 0 ? along : std::min(lowest, along);
        }
    for (int axis = 0; axis < 3; ++axis)
        pivot[axis] = RoundToDouble(centre[axis] + lowest * placement.up[axis]);
}

// What a walk over the surface copies needs.
struct SurfaceState {
    const RunPlan* plan;
    std::vector<int32_t> points; // the selection's positions
    double centre[3], pivot[3];
    std::vector<ScatterPose> poses;
    std::vector<CopyPlacement> placed;
    std::vector<CopyPose> copyPoses;
    std::vector<int32_t> xyz;
};

// Draws the pose of copy k (its turns and scale from their streams) into s at j.
void DrawPose(SurfaceState* s, int64_t k, size_t j, ScatterRandom* turns, ScatterRandom* scales) {
    const PlacementPlan& p = s->plan->placement;
    const DuplicateParamSet& params = s->plan->params;
    const int32_t limits[3] = {params.rotateX, params.rotateY, params.rotateZ};
    long double angles[3], turn[3][3];
    DrawTurns(turns, limits, angles);
    TurnAboutAxes(angles, turn);
    ScatterPose& pose = s->poses[j];
    const double* normal = &p.normals[3 * size_t(k)];
    if (p.align) {
        AlignUp(p.up, normal, pose.rotation);
        Multiply(pose.rotation, turn, pose.rotation);
    } else {
        std::copy(&turn[0][0], &turn[0][0] + 9, &pose.rotation[0][0]);
    }
    pose.scale = RoundToDouble(DrawScale(scales, p.scaleLow, p.scaleHigh));
    std::copy(p.anchors[k].at, p.anchors[k].at + 3, pose.anchor);

    CopyPlacement& placed = s->placed[j];
    long double landing[3];
    for (int r = 0; r < 3; ++r) {
        landing[r] = pose.anchor[r];
        for (int c = 0; c < 3; ++c) {
            placed.rotation[r][c] = RoundToDouble(pose.rotation[r][c]);
            landing[r] += pose.scale * pose.rotation[r][c] *
                          (s->centre[c] - static_cast<long double>(s->pivot[c]));
        }
        placed.angles[r] = RoundToDouble(angles[r]);
        placed.anchor[r] = pose.anchor[r];
        placed.pivot[r] = s->pivot[r];
        placed.normal[r] = normal[r];
    }
    placed.scale = static_cast<double>(pose.scale);
    CopyPose& copyPose = s->copyPoses[j];
    for (int r = 0; r < 3; ++r) {
        copyPose.angle[r] = 0;
        copyPose.offset[r] = static_cast<int32_t>(std::llround(landing[r]));
    }
    copyPose.placement = &placed;
}

// Hands over the copies that stand on the anchors, block by block in copy order: with
// vertices, each copy's vertices placed; without, the poses alone (xyz null).
bool WalkSurface(SurfaceState* s, bool vertices, const CopyBlockVisitor& visit) {
    const RunPlan& plan = *s->plan;
    ScatterRandom turns(plan.seed, kTurnStream), scales(plan.seed, kScaleStream);
    const int64_t selected = static_cast<int64_t>(s->points.size() / 3);
    const int64_t perBlock =
        vertices ? std::max<int64_t>(1, kBlockVertices / std::max<int64_t>(1, selected))
                 : kBlockPoses;
    for (int64_t first = 0; first < plan.copies; first += perBlock) {
        const int64_t count = std::min(perBlock, plan.copies - first);
        s->poses.resize(count);
        s->placed.resize(count);
        s->copyPoses.resize(count);
        for (int64_t j = 0; j < count; ++j)
            DrawPose(s, first + j, size_t(j), &turns, &scales);
        if (vertices) {
            s->xyz.resize(3 * size_t(count * selected));
            const int parts = static_cast<int>(std::min<int64_t>(PartsFor(8), count));
            RunParts(parts, [&](int part) {
                for (int64_t j = count * part / parts; j < count * (part + 1) / parts; ++j)
                    PlacePoints(s->poses[j], s->pivot, s->points.data(), selected,
                                &s->xyz[3 * size_t(j * selected)]);
            });
        }
        CopyBlock block;
        block.firstCopy = first;
        block.count = count;
        block.poses = s->copyPoses.data();
        block.xyz = vertices ? s->xyz.data() : nullptr;
        if (!visit(block)) return false;
    }
    return true;
}

// walk (the box placement's blocks, or its poses alone) with each copy scaled about where its
// centre lands by a factor drawn in copy order from the scale stream, and its vertices, when
// the walk has them, scaled with it.
std::function<bool(const CopyBlockVisitor&)>
ScaledWalk(const RunPlan& plan, const Copies& copies,
           const std::function<bool(const CopyBlockVisitor&)>& walk) {
    const int64_t selected = static_cast<int64_t>(copies.selection.size());
    const double centre[3] = {copies.centre[0], copies.centre[1], copies.centre[2]};
    const double low = plan.placement.scaleLow, high = plan.placement.scaleHigh;
    const uint32_t seed = plan.seed;
    return [=](const CopyBlockVisitor& visit) {
        ScatterRandom scales(seed, kScaleStream);
        std::vector<int32_t> xyz;
        std::vector<CopyPose> poses;
        std::vector<CopyPlacement> placed;
        return walk([&](const CopyBlock& block) {
            if (block.xyz) xyz.assign(block.xyz, block.xyz + 3 * size_t(block.count * selected));
            poses.assign(block.poses, block.poses + block.count);
            placed.resize(block.count);
            for (int64_t j = 0; j < block.count; ++j) {
                CopyPlacement& p = placed[j];
                CopyRotation(poses[j], p.rotation);
                p.scale = RoundToDouble(DrawScale(&scales, low, high));
                for (int axis = 0; axis < 3; ++axis) {
                    const double a =
                        RoundToDouble(static_cast<WideReal>(poses[j].angle[axis]) * 0.00001);
                    p.angles[axis] = axis == 0 ? -a : a; // the run turns about X by -a
                    p.anchor[axis] = poses[j].offset[axis];
                    p.pivot[axis] = centre[axis];
                    p.normal[axis] = 0;
                }
                poses[j].placement = &p;
                if (p.scale == 1 || !block.xyz) continue;
                int32_t* v = &xyz[3 * size_t(j * selected)];
                for (int64_t k = 0; k < 3 * selected; ++k) {
                    const long double o = poses[j].offset[k % 3];
                    v[k] = static_cast<int32_t>(std::llround(o + p.scale * (v[k] - o)));
                }
            }
            CopyBlock scaled = block;
            scaled.xyz = block.xyz ? xyz.data() : nullptr;
            scaled.poses = poses.data();
            return visit(scaled);
        });
    };
}

} // namespace

void MakeSurfaceCopies(const RunPlan& plan, std::vector<int32_t> points, Copies* copies) {
    auto state = std::make_shared<SurfaceState>();
    state->plan = &plan;
    state->points = std::move(points);
    std::copy(copies->centre, copies->centre + 3, state->centre);
    Pivot(plan.placement, state->points, state->centre, state->pivot);
    copies->forEachBlock = [state](const CopyBlockVisitor& visit) {
        return WalkSurface(state.get(), true, visit);
    };
    copies->forEachPose = [state](const CopyBlockVisitor& visit) {
        return WalkSurface(state.get(), false, visit);
    };
}

void ScaleBoxCopies(const RunPlan& plan, Copies* copies) {
    copies->forEachBlock = ScaledWalk(plan, *copies, copies->forEachBlock);
    if (copies->forEachPose) copies->forEachPose = ScaledWalk(plan, *copies, copies->forEachPose);
}
