// An unbiased maximal Poisson-disk sampler for tests and benchmarks: plain sequential dart
// throwing into the pieces of the surface not yet covered, the pieces halved level by level
// (as Ebeida et al. 2012 do with grid cells). Each dart is uniform on what is left uncovered,
// kept when it is D or more from every anchor: what dart throwing until nothing fits gives, only
// faster. Slow and serial next to scatter/surface_sampler.h, whose statistics it checks.
#pragma once

#include <cstdint>
#include <vector>

// Anchors on the triangles of positions (x, y, z per vertex; three vertex numbers per triangle)
// no two closer than spacing, every point of the surface within spacing (up to spacing / 1024)
// of one; x, y, z each.
std::vector<double> ReferenceMaximalSample(const std::vector<int32_t>& positions,
                                           const std::vector<uint32_t>& triangles, double spacing,
                                           uint64_t seed);
