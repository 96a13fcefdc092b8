// Splitting a polygon into triangles, the one way the tool does it wherever a format needs
// triangles (glTF), so that every output shows a face the same shape.
#pragma once

#include <cstdint>
#include <vector>

// Newell's normal of the polygon of count corners at points (x, y, z per corner): the normal of
// its best-fit plane, pointing where the polygon turns anticlockwise, twice its area long (zero
// for a polygon without area).
void PolygonNormal(const double* points, uint32_t count, double normal[3]);

// Splits the polygon of count corners at points (x, y, z per corner, in order) into triangles,
// appended to triangles as corner numbers (0 to count - 1), three per triangle.
//
// Contract: ear clipping in the polygon's best-fit plane (its Newell normal), so that a concave
// polygon keeps its shape; every triangle turns the same way as the polygon (its corners in the
// polygon's order); a corner on a straight stretch of the outline, or repeating its neighbour,
// may be left out of every triangle, since it adds no area. Where ear clipping cannot go on (a
// polygon without area, or one that crosses itself), what is left is split as a fan from one of
// its corners; so is what is left once testing ears reaches a bound linear in count (a polygon
// whose thousands of reflex corners crowd where its ears are; ears are tested only against the
// reflex corners near them). At most count - 2 triangles; a triangle is itself.
void TriangulatePolygon(const double* points, uint32_t count, std::vector<uint32_t>* triangles);
