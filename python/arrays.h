// place()'s arrays read into the tool's scene: positions, the selection and the surface, of any
// dtype that converts safely, any strides and either byte order. Each array is converted by
// NumPy once, into an array held while it is read.
#pragma once

#include <pybind11/numpy.h>

#include <cstdint>
#include <vector>

#include "scene/scene.h"

namespace py = pybind11;

// An (n, 3) array of reals, as NumPy converts array: TypeError naming argument otherwise.
py::array Triples(const char* argument, const py::object& array);

// Appends points's rows (displayed units, any real dtype that casts safely to float64) to
// scene's vertices. ValueError naming argument at the first coordinate that is not a finite
// number.
void AddPositions(const char* argument, const py::array& points, Scene* scene);

// The vertices that selected picks among count, ascending: a boolean mask of count values, or
// integer indices, each at most once. TypeError for another dtype or shape, ValueError for an
// index beyond the vertices (quoted as given, whatever its dtype) or listed twice.
std::vector<uint32_t> ReadSelection(const py::object& selected, int64_t count);

// Adds the faces of on's (m, 3) integer array faces, naming on's vertices, which follow the
// scene's first vertices from first on. ValueError for an index that names no vertex of on.
void AddFaces(const py::array& faces, int64_t first, int64_t count, Scene* scene);
