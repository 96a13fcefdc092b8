// What a run made, as the writers and the preview see it: the copies of the selection, handed
// over a block of whole copies at a time, in copy order. Nothing here knows how they were made.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Where a copy of the placements beyond the plug-in's (--on, --scale and the rest) stands: a
// source point p goes to anchor + scale * rotation * (p - pivot).
struct CopyPlacement {
    double rotation[3][3];      // row-major: the turns, then the alignment to the surface
    double angles[3];           // the turns about X, Y and Z: right-handed radians, in that order
    double scale;               // about the pivot
    double anchor[3], pivot[3]; // internal units
    double normal[3];           // the surface's unit normal at the anchor; 0 in the box placement
};

// How one copy was placed: turned about X, then Y, then Z about the selection's centre, and
// moved so that the centre lands at offset.
struct CopyPose {
    // The run's angles in units of 0.00001 radian (0 where an axis does not turn). The run turns
    // a point about X by the right-handed angle -a, and about Y and Z by +a.
    int32_t angle[3];
    int32_t offset[3]; // internal units
    // Set by the placements beyond the plug-in's; the angles and offset above are then where
    // the copy's centre goes, rounded, for readers that know only them.
    const CopyPlacement* placement = nullptr;
};

struct CopyBlock {
    int64_t firstCopy = 0, count = 0; // copy numbers firstCopy to firstCopy + count - 1
    const CopyPose* poses = nullptr;  // of each copy of the block
    const int32_t* xyz = nullptr;     // internal units: x, y, z of each copy's vertices, copy
                                      // after copy, each in the order of Copies::selection
};

// Called with each block in copy order; returns false to stop early.
typedef std::function<bool(const CopyBlock&)> CopyBlockVisitor;

struct Copies {
    int64_t count = 0;               // copies made
    std::vector<uint32_t> selection; // the scene's copied vertices, ascending
    double centre[3] = {0, 0, 0};    // the selection's centre, internal units
    // Hands the copies over, block by block, as often as it is called; false when a visitor
    // stopped it. Copies made on the fly are made anew at each call, the same every time.
    std::function<bool(const CopyBlockVisitor&)> forEachBlock;
    // The copies' poses alone, block by block in copy order (xyz null), drawn without making the
    // vertices, for a writer that needs only where the copies go; empty when the run cannot
    // (then forEachBlock gives them).
    std::function<bool(const CopyBlockVisitor&)> forEachPose;
};

// The rotation the run applies to a copy, as a matrix of doubles (row-major, applied to a
// column vector): the turns about X, Y and Z in that order, each by the run's angle rounded to a
// double radian and its double sine and cosine; a placed copy's own rotation when it has one.
void CopyRotation(const CopyPose& pose, double matrix[3][3]);

// The rotation of the unit quaternion q (x, y, z, w) as a matrix of doubles (row-major, applied
// to a column vector).
void QuaternionRotation(const double q[4], double matrix[3][3]);

// v turned by matrix.
inline void Turned(const double matrix[3][3], const double v[3], double out[3]) {
    for (int row = 0; row < 3; ++row)
        out[row] = matrix[row][0] * v[0] + matrix[row][1] * v[1] + matrix[row][2] * v[2];
}
