#include "cli/gltf_instances.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "engine/turn.h"
#include "gltf/gltf_write.h"
#include "host/large_array.h"
#include "outputs/transforms_write.h"
#include "scene/parallel.h"

// The quaternion (x, y, z, w) of the rotation matrix r (row-major), from its largest diagonal
// term so that no division comes near zero.
static void RotationQuaternion(const double r[3][3], double q[4]) {
    const double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        const double s = 2 * std::sqrt(trace + 1);
        q[0] = (r[2][1] - r[1][2]) / s;
        q[1] = (r[0][2] - r[2][0]) / s;
        q[2] = (r[1][0] - r[0][1]) / s;
        q[3] = s / 4;
    } else if (r[0][0] >= r[1][1] && r[0][0] >= r[2][2]) {
        const double s = 2 * std::sqrt(std::max(0.0, 1 + r[0][0] - r[1][1] - r[2][2]));
        q[0] = s / 4;
        q[1] = (r[0][1] + r[1][0]) / s;
        q[2] = (r[0][2] + r[2][0]) / s;
        q[3] = (r[2][1] - r[1][2]) / s;
    } else if (r[1][1] >= r[2][2]) {
        const double s = 2 * std::sqrt(std::max(0.0, 1 + r[1][1] - r[0][0] - r[2][2]));
        q[0] = (r[0][1] + r[1][0]) / s;
        q[1] = s / 4;
        q[2] = (r[1][2] + r[2][1]) / s;
        q[3] = (r[0][2] - r[2][0]) / s;
    } else {
        const double s = 2 * std::sqrt(std::max(0.0, 1 + r[2][2] - r[0][0] - r[1][1]));
        q[0] = (r[0][2] + r[2][0]) / s;
        q[1] = (r[1][2] + r[2][1]) / s;
        q[2] = s / 4;
        q[3] = (r[1][0] - r[0][1]) / s;
    }
}

// q as floats at unit length, w >= 0: normalised again after rounding, so that a reader that
// checks the length in float finds 1.
static void UnitFloatQuaternion(const double q[4], float out[4]) {
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    const double factor = (q[3] < 0 ? -1 : 1) / length;
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<float>(q[k] * factor);
    double rounded = 0;
    for (int k = 0; k < 4; ++k)
        rounded += double(out[k]) * out[k];
    const double again = 1 / std::sqrt(rounded);
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<float>(out[k] * again);
}

void SplitTransform(const double matrix[16], float trs[10]) {
    double scale[3], r[3][3];
    for (int c = 0; c < 3; ++c) { // placements' scales are far from overflowing a square
        const double* column = &matrix[4 * c];
        scale[c] = std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]);
    }
    const double* m = matrix;
    const double determinant = m[0] * (m[5] * m[10] - m[6] * m[9]) -
                               m[4] * (m[1] * m[10] - m[2] * m[9]) +
                               m[8] * (m[1] * m[6] - m[2] * m[5]);
    if (determinant < 0) scale[0] = -scale[0];
    double q[4] = {0, 0, 0, 1};
    if (scale[0] != 0 && scale[1] != 0 && scale[2] != 0) {
        const double inverse[3] = {1 / scale[0], 1 / scale[1], 1 / scale[2]};
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 3; ++c)
                r[row][c] = matrix[4 * c + row] * inverse[c];
        RotationQuaternion(r, q);
    }
    for (int axis = 0; axis < 3; ++axis) {
        trs[axis] = static_cast<float>(matrix[12 + axis]);
        trs[7 + axis] = static_cast<float>(scale[axis]);
    }
    UnitFloatQuaternion(q, trs + 3);
}

// The point of the source (internal units) that each instance's transform places: the
// selection's centre rounded to the integer grid, so that the part's positions are whole units.
static void InstanceAnchor(const Copies& copies, int64_t anchor[3]) {
    for (int axis = 0; axis < 3; ++axis)
        anchor[axis] = std::llround(copies.centre[axis]);
}

// The part: copies' selection at p - anchor, as one copy that is not turned (none when no copy
// is made). False when a position does not fit 32 bits.
static bool MakePart(const Scene& scene, const Copies& copies, const int64_t anchor[3],
                     Copies* part) {
    auto xyz = std::make_shared<std::vector<int32_t>>();
    xyz->reserve(3 * copies.selection.size());
    for (uint32_t v : copies.selection)
        for (int axis = 0; axis < 3; ++axis) {
            const int64_t relative = scene.positions[3 * size_t(v) + axis] - anchor[axis];
            if (relative < INT32_MIN || relative > INT32_MAX) return false;
            xyz->push_back(static_cast<int32_t>(relative));
        }
    part->count = copies.count > 0 ? 1 : 0;
    part->selection = copies.selection;
    std::copy(copies.centre, copies.centre + 3, part->centre);
    part->forEachBlock = [xyz](const CopyBlockVisitor& visit) {
        const CopyPose still = {{0, 0, 0}, {0, 0, 0}};
        CopyBlock block;
        block.count = 1;
        block.poses = &still;
        block.xyz = xyz->data();
        return visit(block);
    };
    return true;
}

void TurnQuaternionOfHalves(const double half[3][2], double q[4]) {
    // qz qy qx: X's turn first. Each factor is (sin h along its axis, cos h).
    const double sx = half[0][0], cx = half[0][1];
    const double sy = half[1][0], cy = half[1][1];
    const double sz = half[2][0], cz = half[2][1];
    const double yx[4] = {cy * sx, sy * cx, -sy * sx, cy * cx}; // qy qx
    q[0] = cz * yx[0] - sz * yx[1];
    q[1] = cz * yx[1] + sz * yx[0];
    q[2] = cz * yx[2] + sz * yx[3];
    q[3] = cz * yx[3] - sz * yx[2];
}

// The sine and cosine of half of each axis's turn, remembered by angle: a box run's angles are
// whole steps, so a few hundred values per axis serve a million copies. A slot holds the last
// angle that fell on it, all of it in one cache line.
struct HalfTurnSlot {
    double sineCosine[2];
    int32_t angle;
    bool filled;
};
struct HalfTurnMemo {
    static const int kSlots = 1024;
    HalfTurnSlot slots[3][kSlots] = {};
};

static const double* HalfTurn(HalfTurnMemo& memo, int axis, int32_t angle) {
    HalfTurnSlot& slot = memo.slots[axis][(static_cast<uint32_t>(angle) * 2654435761u) >> 22];
    if (!slot.filled || slot.angle != angle) {
        const double a = 0.5 * AngleInRadians(angle);
        slot.sineCosine[0] = axis == 0 ? -std::sin(a) : std::sin(a); // the run turns about X by -a
        slot.sineCosine[1] = std::cos(a);
        slot.angle = angle;
        slot.filled = true;
    }
    return slot.sineCosine;
}

// Copy k's transform, CopyMatrix(k) T(a), split, for a copy of the plug-in's placement (no
// scale): the quaternion comes from the angles' halves, and the translation is
// offset + R (a - centre), in displayed units. d is a - centre.
static void SplitBoxCopy(const CopyPose& pose, const double d[3], double unitScale,
                         HalfTurnMemo& memo, float trs[10]) {
    double half[3][2], q[4], r[3][3];
    for (int axis = 0; axis < 3; ++axis) {
        const double* sineCosine = HalfTurn(memo, axis, pose.angle[axis]);
        half[axis][0] = sineCosine[0];
        half[axis][1] = sineCosine[1];
    }
    TurnQuaternionOfHalves(half, q);
    QuaternionRotation(q, r);
    for (int row = 0; row < 3; ++row) {
        trs[row] = static_cast<float>(pose.offset[row] / unitScale + r[row][0] * d[0] +
                                      r[row][1] * d[1] + r[row][2] * d[2]);
        trs[7 + row] = 1;
    }
    // A product of unit quaternions is one within double rounding, and its rounding to floats is
    // as near unit length as a float quaternion gets: nothing to normalise.
    const double sign = q[3] < 0 ? -1 : 1;
    for (int k = 0; k < 4; ++k)
        trs[3 + k] = static_cast<float>(sign * q[k]);
}

// Copy k's transform, CopyMatrix(k) T(a), split by SplitTransform: any placement.
static void SplitAnyCopy(const CopyPose& pose, const double centre[3], const double a[3],
                         double unitScale, float trs[10]) {
    double m[16];
    CopyMatrix(pose, centre, unitScale, m);
    for (int row = 0; row < 3; ++row) // m T(a): a's image becomes the translation
        m[12 + row] += m[row] * a[0] + m[4 + row] * a[1] + m[8 + row] * a[2];
    SplitTransform(m, trs);
}

// Each copy's transform, CopyMatrix(k) T(anchor), split into translation, rotation and scale,
// in copy order. Only the poses are walked when the run can hand them over alone; each block is
// split on both cores.
static void SplitCopies(const Copies& copies, const int64_t anchor[3], double unitScale,
                        LargeArray<float> parts[3]) {
    double centre[3], a[3], d[3];
    for (int axis = 0; axis < 3; ++axis) {
        centre[axis] = copies.centre[axis] / unitScale;
        a[axis] = anchor[axis] / unitScale;
        d[axis] = (anchor[axis] - copies.centre[axis]) / unitScale;
    }
    const int sizes[3] = {3, 4, 3};
    for (int p = 0; p < 3; ++p) // left unset: every value is written, on both cores
        parts[p].resize(sizes[p] * size_t(copies.count));
    const int threads = PartsFor(2);
    std::vector<HalfTurnMemo> memos(threads);
    const auto& walk = copies.forEachPose ? copies.forEachPose : copies.forEachBlock;
    walk([&](const CopyBlock& block) {
        RunParts(threads, [&](int part) {
            const int64_t end = block.count * (part + 1) / threads;
            for (int64_t k = block.count * part / threads; k < end; ++k) {
                const CopyPose& pose = block.poses[k];
                float trs[10];
                if (pose.placement)
                    SplitAnyCopy(pose, centre, a, unitScale, trs);
                else
                    SplitBoxCopy(pose, d, unitScale, memos[part], trs);
                // Element by element: a copy of a few floats would be a call to memcpy.
                const size_t copy = static_cast<size_t>(block.firstCopy + k);
                float* translation = &parts[0][3 * copy];
                float* rotation = &parts[1][4 * copy];
                float* scale = &parts[2][3 * copy];
                translation[0] = trs[0], translation[1] = trs[1], translation[2] = trs[2];
                rotation[0] = trs[3], rotation[1] = trs[4], rotation[2] = trs[5];
                rotation[3] = trs[6];
                scale[0] = trs[7], scale[1] = trs[8], scale[2] = trs[9];
            }
        });
        return true;
    });
}

bool WriteInstancedGltf(FILE* out, const Scene& scene, const Copies& copies,
                        const WriteSettings& settings, bool binary,
                        std::vector<std::string>* dropped, std::string* error) {
    int64_t anchor[3];
    InstanceAnchor(copies, anchor);
    Copies part;
    if (!MakePart(scene, copies, anchor, &part)) {
        *error = settings.outputPath +
                 ": the part's positions about its centre are beyond the 32-bit range";
        return false;
    }
    // Held whole: 40 bytes a copy, what they take in the file.
    LargeArray<float> parts[3];
    SplitCopies(copies, anchor, settings.unitScale, parts);
    GltfInstances instances;
    instances.count = copies.count;
    instances.translations = parts[0].data();
    instances.rotations = parts[1].data();
    instances.scales = parts[2].data();
    return WriteGltf(out, scene, part, settings, binary, dropped, error, &instances);
}
