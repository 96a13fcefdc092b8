// Surfaces the placement tests share, with the cases of spacing they run on them, and the
// digest that pins a run's bits.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "scatter/polygon.h"

// A model: positions (internal units) and triangles.
struct Mesh {
    std::vector<int32_t> positions;
    std::vector<uint32_t> triangles;
    uint32_t Count() const { return static_cast<uint32_t>(triangles.size() / 3); }
};

// A grid of n x n quads, step units apart, heights from height(x, y), each quad two triangles.
template <class Height> Mesh Grid(int n, int32_t step, Height height) {
    Mesh m;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            m.positions.insert(m.positions.end(), {step * x, step * y, height(x, y)});
    for (uint32_t y = 0; y < uint32_t(n); ++y)
        for (uint32_t x = 0; x < uint32_t(n); ++x) {
            const uint32_t a = y * (n + 1) + x;
            m.triangles.insert(m.triangles.end(), {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1});
        }
    return m;
}

// A closed cube of side 1000 whose faces wind outwards, each quad split as the writers split it.
inline Mesh Cube() {
    Mesh m;
    for (int k = 0; k < 8; ++k)
        m.positions.insert(m.positions.end(),
                           {k & 1 ? 1000 : 0, k & 2 ? 1000 : 0, k & 4 ? 1000 : 0});
    const uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& quad : quads) {
        std::vector<uint32_t> split;
        SplitPolygon(4, &split);
        for (uint32_t corner : split)
            m.triangles.push_back(quad[corner]);
    }
    return m;
}

// A bumpy terrain of 12 x 12 quads, 100 units apart, with a steep ridge across it.
inline Mesh Terrain() {
    return Grid(12, 100, [](int x, int y) { return (x * 37 + y * 61) % 50 + (x == 6 ? 400 : 0); });
}

// A thin wall: two squares of 1000 x 1000, 30 units apart, facing away from each other.
inline Mesh ThinWall() {
    Mesh m;
    m.positions = {0, 0, 0,  1000, 0, 0,  1000, 1000, 0,  0, 1000, 0,
                   0, 0, 30, 1000, 0, 30, 1000, 1000, 30, 0, 1000, 30};
    m.triangles = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7};
    return m;
}

inline double Distance(const double p[3], const double q[3]) {
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
}

// Spacing and coverage on surfaces with edges, a ridge and opposite faces.
struct SpacingCase {
    const char* name;
    Mesh (*mesh)();
    double distance;
};

inline void PrintTo(const SpacingCase& c, std::ostream* out) {
    *out << c.name;
}

inline auto SpacingCases() {
    return ::testing::Values(SpacingCase{"cube", Cube, 90}, SpacingCase{"thin_wall", ThinWall, 80},
                             SpacingCase{"terrain", Terrain, 75},
                             SpacingCase{"terrain_coarse", Terrain, 400});
}

inline std::string SpacingCaseName(const ::testing::TestParamInfo<SpacingCase>& c) {
    return c.param.name;
}

// FNV-1a 64 of the bytes given, in order.
struct Digest {
    uint64_t hash = 14695981039346656037ull;
    void Mix(const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(data)[i];
            hash *= 1099511628211ull;
        }
    }
};
