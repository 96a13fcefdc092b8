// A surface made of triangles, and points drawn on it uniformly by area.
//
// Arithmetic is carried in long double (x87 extended wherever GCC or clang target x86) and this
// library is built with -ffp-contract=off, so the native, 32-bit and sanitized builds compute the
// same bits; results are rounded to doubles once, by RoundToDouble.
#pragma once

#include <cstdint>
#include <vector>

#include "scatter/pcg32.h"

// A point of a surface: where it lies (internal units) and the triangle it lies on.
struct SurfacePoint {
    double at[3];
    uint32_t triangle;
};

class Surface {
  public:
    // The triangles of positions (x, y, z per vertex, internal units), three vertex numbers
    // each; those of no area are left out, so that no point falls on them. positions must
    // outlive the surface.
    Surface(const int32_t* positions, const std::vector<uint32_t>& triangles);

    // The whole area, in square internal units.
    long double Area() const { return cumulative_.empty() ? 0 : cumulative_.back(); }
    // The triangles kept, numbered from 0.
    uint32_t TriangleCount() const { return static_cast<uint32_t>(cumulative_.size()); }
    // The corners of triangle t, x, y, z each.
    void Corners(uint32_t t, long double corner[3][3]) const;
    // The unit normal of triangle t by its winding (right-handed: counter-clockwise seen from
    // the side it points to).
    void Normal(uint32_t t, double normal[3]) const;
    // A point drawn uniformly by area: a triangle by its area, then a point uniform on it.
    SurfacePoint Draw(ScatterRandom* random) const { return DrawAmong(random, 0, TriangleCount()); }
    // The same among triangles first to end - 1 (whose area is not 0).
    SurfacePoint DrawAmong(ScatterRandom* random, uint32_t first, uint32_t end) const;
    // The area of triangles first to end - 1.
    long double AreaOf(uint32_t first, uint32_t end) const {
        return end == 0 ? 0 : cumulative_[end - 1] - (first == 0 ? 0 : cumulative_[first - 1]);
    }

  private:
    const int32_t* positions_;
    std::vector<uint32_t> corners_;       // three vertex numbers per kept triangle
    std::vector<long double> cumulative_; // the area of triangles 0 to t
};
