#include "outputs/transforms_write.h"

#include <charconv>

#include "engine/turn.h"

// Appends v in the shortest plain decimal that reads back as v.
static void AppendNumber(std::string* text, double v) {
    char digits[400]; // the longest plain double, 5e-324, takes 326 characters
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed);
    text->append(digits, written.ptr);
}

static void AppendNumbers(std::string* text, const double* v, int count) {
    text->push_back('[');
    for (int i = 0; i < count; ++i) {
        if (i > 0) text->append(", ");
        AppendNumber(text, v[i]);
    }
    text->push_back(']');
}

// The matrix of a placed copy: p to anchor + scale R (p - pivot), in displayed units.
static void PlacedMatrix(const CopyPlacement& placed, double unitScale, double matrix[16]) {
    for (int row = 0; row < 3; ++row) {
        double turnedPivot = 0;
        for (int column = 0; column < 3; ++column) {
            matrix[column * 4 + row] = placed.scale * placed.rotation[row][column];
            turnedPivot += matrix[column * 4 + row] * placed.pivot[column];
        }
        matrix[12 + row] = (placed.anchor[row] - turnedPivot) / unitScale;
        matrix[3 + 4 * row] = 0;
    }
    matrix[15] = 1;
}

void CopyMatrix(const CopyPose& pose, const double centre[3], double unitScale, double matrix[16]) {
    if (pose.placement) return PlacedMatrix(*pose.placement, unitScale, matrix);
    double rotation[3][3], turnedCentre[3];
    CopyRotation(pose, rotation);
    Turned(rotation, centre, turnedCentre);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            matrix[column * 4 + row] = rotation[row][column];
        matrix[12 + row] = pose.offset[row] / unitScale - turnedCentre[row];
        matrix[3 + 4 * row] = 0;
    }
    matrix[15] = 1;
}

// A copy's entry: its offset, angles and matrix (see WriteTransforms), without a separator.
static void AppendCopy(std::string* text, const CopyPose& pose, const double centre[3],
                       double unitScale) {
    double angles[3], offset[3], matrix[16];
    for (int axis = 0; axis < 3; ++axis) {
        // The run turns about X by the right-handed -a and about Y and Z by +a.
        const double a = AngleInRadians(pose.angle[axis]);
        angles[axis] = axis == 0 ? -a : a;
        offset[axis] = pose.offset[axis] / unitScale;
    }
    CopyMatrix(pose, centre, unitScale, matrix);
    text->append("{\"offset\": ");
    AppendNumbers(text, offset, 3);
    text->append(", \"angles\": ");
    AppendNumbers(text, angles, 3);
    text->append(", \"matrix\": ");
    AppendNumbers(text, matrix, 16);
    text->push_back('}');
}

// A placed copy's entry (see WriteTransforms), without a separator.
// centre: the selection's, internal units.
static void AppendPlacedCopy(std::string* text, const CopyPlacement& placed, const double centre[3],
                             double unitScale) {
    double offset[3], anchor[3], matrix[16];
    PlacedMatrix(placed, unitScale, matrix);
    for (int row = 0; row < 3; ++row) {
        double turnedCentre = 0;
        for (int column = 0; column < 3; ++column)
            turnedCentre += matrix[column * 4 + row] * (centre[column] - placed.pivot[column]);
        anchor[row] = placed.anchor[row] / unitScale;
        offset[row] = (placed.anchor[row] + turnedCentre) / unitScale;
    }
    text->append("{\"offset\": ");
    AppendNumbers(text, offset, 3);
    text->append(", \"angles\": ");
    AppendNumbers(text, placed.angles, 3);
    text->append(", \"anchor\": ");
    AppendNumbers(text, anchor, 3);
    text->append(", \"normal\": ");
    AppendNumbers(text, placed.normal, 3);
    text->append(", \"scale\": ");
    AppendNumber(text, placed.scale);
    text->append(", \"matrix\": ");
    AppendNumbers(text, matrix, 16);
    text->push_back('}');
}

bool WriteTransforms(FILE* out, const Copies& copies, const WriteSettings& settings,
                     std::string* error) {
    double centre[3];
    for (int axis = 0; axis < 3; ++axis)
        centre[axis] = copies.centre[axis] / settings.unitScale;
    std::string text = "{\"unit_scale\": ";
    AppendNumber(&text, settings.unitScale);
    text.append(", \"centre\": ");
    AppendNumbers(&text, centre, 3);
    text.append(", \"copies\": [");
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Only the poses are needed: walked alone when the run can.
    const auto& walk = copies.forEachPose ? copies.forEachPose : copies.forEachBlock;
    if (copies.count > 0 && walk) {
        walk([&](const CopyBlock& block) {
            text.clear();
            for (int64_t k = 0; k < block.count; ++k) {
                text.append(block.firstCopy + k == 0 ? "\n" : ",\n");
                if (block.poses[k].placement)
                    AppendPlacedCopy(&text, *block.poses[k].placement, copies.centre,
                                     settings.unitScale);
                else
                    AppendCopy(&text, block.poses[k], centre, settings.unitScale);
            }
            written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
            return written;
        });
    }
    written = written && std::fputs("\n]}\n", out) >= 0 && std::fflush(out) == 0;
    if (!written) *error = "--transforms: cannot write the transforms";
    return written;
}
