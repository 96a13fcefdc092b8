#include "python/placed.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cli/run.h"
#include "scene/copies.h"
#include "scene/units.h"

namespace {

// Internal coordinates in displayed units, as the tool writes them and a reader reads them back:
// for a power of ten the exact decimal, so the quotient (or product) rounded once; otherwise
// the tool's shortest text, read.
void Displayed(const int32_t* internal, int64_t count, const UnitScale& scale, double* out) {
    if (!scale.powerOfTen) {
        for (int64_t k = 0; k < count; ++k)
            if (!DisplayedValue(internal[k], scale.value, &out[k])) out[k] = NAN;
        return;
    }
    const double power = std::pow(10.0, std::abs(scale.exponent)); // exact: at most 10^9
    if (scale.exponent <= 0) {
        for (int64_t k = 0; k < count; ++k)
            out[k] = internal[k] * power;
    } else {
        for (int64_t k = 0; k < count; ++k)
            out[k] = internal[k] / power;
    }
}

// Copy c's matrix (displayed units), anchor and scale from its pose.
void FillPose(const CopyPose& pose, const Copies& copies, const UnitScale& unit, double* matrix,
              double* anchor, double* scale) {
    double rotation[3][3], at[3], pivot[3], factor = 1;
    if (pose.placement) {
        std::copy(&pose.placement->rotation[0][0], &pose.placement->rotation[0][0] + 9,
                  &rotation[0][0]);
        std::copy(pose.placement->anchor, pose.placement->anchor + 3, at);
        std::copy(pose.placement->pivot, pose.placement->pivot + 3, pivot);
        factor = pose.placement->scale;
    } else {
        CopyRotation(pose, rotation);
        for (int axis = 0; axis < 3; ++axis)
            at[axis] = pose.offset[axis];
        std::copy(copies.centre, copies.centre + 3, pivot);
    }
    for (int r = 0; r < 3; ++r) {
        double moved = at[r];
        for (int c = 0; c < 3; ++c) {
            matrix[4 * r + c] = factor * rotation[r][c];
            moved -= factor * rotation[r][c] * pivot[c];
        }
        matrix[4 * r + 3] = moved / unit.value;
        anchor[r] = at[r] / unit.value;
        matrix[12 + r] = 0;
    }
    matrix[15] = 1;
    *scale = factor;
}

} // namespace

bool MakePlacedCopies(const Scene& scene, const RunPlan& plan, const std::atomic<bool>& stop,
                      PlacedCopies* placed) {
    const int64_t count = plan.copies, k = static_cast<int64_t>(plan.selection.size());
    placed->copies = count;
    placed->selected = k;
    placed->positions.resize(3 * size_t(count * k));
    placed->matrices.resize(16 * size_t(count));
    placed->anchors.resize(3 * size_t(count));
    placed->scales.resize(size_t(count));
    if (count == 0) return !stop;
    Copies made;
    MakeCopies(scene, plan, &made);
    return made.forEachBlock([&](const CopyBlock& block) {
        for (int64_t j = 0; j < block.count; ++j) {
            const int64_t c = block.firstCopy + j;
            FillPose(block.poses[j], made, plan.scale, &placed->matrices[16 * size_t(c)],
                     &placed->anchors[3 * size_t(c)], &placed->scales[size_t(c)]);
        }
        Displayed(block.xyz, 3 * block.count * k, plan.scale,
                  &placed->positions[3 * size_t(block.firstCopy * k)]);
        return !stop.load(std::memory_order_relaxed);
    });
}

py::array_t<double> HandOver(LargeArray<double>* values, std::vector<py::ssize_t> shape) {
    if (values->empty()) return py::array_t<double>(shape);
    auto* owned = new LargeArray<double>(std::move(*values));
    const py::capsule owner(owned, [](void* p) { delete static_cast<LargeArray<double>*>(p); });
    return py::array_t<double>(shape, owned->data(), owner);
}
