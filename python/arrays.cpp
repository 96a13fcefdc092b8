#include "python/arrays.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

namespace {

py::module_ NumPy() {
    return py::module_::import("numpy");
}

// The kind letter of a's dtype: b, i, u, f...
char Kind(const py::array& a) {
    return a.dtype().attr("kind").cast<std::string>()[0];
}

// Calls use(values, n) with a's n items converted by NumPy to one contiguous array, held while
// use runs: int64_t for a signed dtype, uint64_t for an unsigned one (so that no value changes).
template <class Use> void WithIntegers(const py::array& a, Use use) {
    const int flags = py::array::c_style | py::array::forcecast;
    if (Kind(a) == 'u') {
        const auto held = py::array_t<uint64_t, flags>::ensure(a);
        if (!held) throw py::type_error("expected an integer array");
        use(held.data(), static_cast<int64_t>(held.size()));
    } else {
        const auto held = py::array_t<int64_t, flags>::ensure(a);
        if (!held) throw py::type_error("expected an integer array");
        use(held.data(), static_cast<int64_t>(held.size()));
    }
}

// Whether value names one of count vertices.
template <class T> bool IsVertex(T value, int64_t count) {
    if constexpr (std::is_signed<T>::value)
        return value >= 0 && value < count;
    else
        return value < static_cast<uint64_t>(count);
}

// The text of a coordinate that is not a finite number.
const char* NotFinite(double value) {
    return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
}

} // namespace

py::array Triples(const char* argument, const py::object& array) {
    py::array a = NumPy().attr("asarray")(array);
    if (a.ndim() != 2 || a.shape(1) != 3)
        throw py::type_error(std::string(argument) + ": expected an array of shape (n, 3), got " +
                             std::string(py::str(py::tuple(a.attr("shape")))));
    return a;
}

void AddPositions(const char* argument, const py::array& points, Scene* scene) {
    const int64_t rows = points.shape(0);
    if (scene->readPositions.empty()) scene->readPositions.emplace_back();
    LargeArray<double>& all = scene->readPositions[0];
    const size_t first = all.size();
    all.resize(first + 3 * size_t(rows));
    if (rows == 0) return;
    // NumPy copies any strides, byte order and dtype that casts safely (a TypeError otherwise)
    // into the scene's own memory, in one pass.
    double* at = all.data() + first;
    const py::capsule borrowed(at, [](void*) {}); // the scene owns the memory
    py::array_t<double> target({rows, int64_t(3)}, at, borrowed);
    NumPy().attr("copyto")(target, points, py::arg("casting") = "safe");
    const double* bad = std::find_if(at, at + 3 * rows, [](double v) { return !std::isfinite(v); });
    if (bad != at + 3 * rows)
        throw py::value_error(std::string(argument) + ": vertex " + std::to_string((bad - at) / 3) +
                              " is not a finite number (" + NotFinite(*bad) + ")");
    scene->vertexCount += rows;
}

std::vector<uint32_t> ReadSelection(const py::object& selected, int64_t count) {
    const py::array a = NumPy().attr("asarray")(selected);
    if (a.ndim() != 1) throw py::type_error("selected: expected a 1-D index array or boolean mask");
    const char kind = Kind(a);
    if (a.size() == 0 && kind == 'f') return {}; // [] reads as float64
    if (kind != 'b' && kind != 'i' && kind != 'u')
        throw py::type_error("selected: expected integer indices or a boolean mask, got dtype " +
                             std::string(py::str(a.dtype())));
    std::vector<uint32_t> picked;
    if (kind == 'b') {
        if (a.shape(0) != count)
            throw py::type_error("selected: a mask of " + std::to_string(a.shape(0)) +
                                 " values for " + std::to_string(count) + " positions");
        const auto mask = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(a);
        for (int64_t v = 0; v < count; ++v)
            if (mask.data()[v]) picked.push_back(static_cast<uint32_t>(v));
        return picked;
    }
    WithIntegers(a, [&](const auto* values, int64_t n) {
        picked.reserve(size_t(n));
        for (int64_t k = 0; k < n; ++k) {
            if (!IsVertex(values[k], count))
                throw py::value_error("selected: index " + std::to_string(values[k]) +
                                      " is not a vertex of positions (0 to " +
                                      std::to_string(count - 1) + ")");
            picked.push_back(static_cast<uint32_t>(values[k]));
        }
    });
    std::sort(picked.begin(), picked.end());
    const auto twice = std::adjacent_find(picked.begin(), picked.end());
    if (twice != picked.end())
        throw py::value_error("selected: vertex " + std::to_string(*twice) +
                              " is listed more than once");
    return picked;
}

void AddFaces(const py::array& faces, int64_t first, int64_t count, Scene* scene) {
    if (Kind(faces) != 'i' && Kind(faces) != 'u')
        throw py::type_error("on: expected faces of integer vertex indices, got dtype " +
                             std::string(py::str(faces.dtype())));
    WithIntegers(faces, [&](const auto* corners, int64_t n) {
        scene->cornerVertex.reserve(scene->cornerVertex.size() + size_t(n));
        for (int64_t k = 0; k < n; ++k) {
            if (!IsVertex(corners[k], count))
                throw py::value_error("on: face " + std::to_string(k / 3) + " names vertex " +
                                      std::to_string(corners[k]) + ", not one of its " +
                                      std::to_string(count) + " vertices");
            scene->cornerVertex.push_back(static_cast<int32_t>(first + int64_t(corners[k])));
            if (k % 3 == 2)
                scene->start.push_back(static_cast<uint32_t>(scene->cornerVertex.size()));
        }
    });
    if (faces.shape(0) > 0) scene->runs.push_back(ElementRun());
}
