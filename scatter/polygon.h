// How a polygon is split into triangles. The placements take their triangles from here, and so
// can the writers, so that a copy stands only where a written triangle lies.
#pragma once

#include <cstdint>
#include <vector>

// Appends the count - 2 triangles of a polygon of count corners (3 or more) to triangles, as
// three corner numbers (0 to count - 1) each in the polygon's winding: a fan from corner 0.
inline void SplitPolygon(uint32_t count, std::vector<uint32_t>* triangles) {
    for (uint32_t i = 1; i + 1 < count; ++i)
        triangles->insert(triangles->end(), {0, i, i + 1});
}
