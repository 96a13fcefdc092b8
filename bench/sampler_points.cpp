// The anchors of one sampler on one test surface, for bench/sampler_stats.py:
//
//     sampler_points SAMPLER SURFACE SEED OUT
//
// SAMPLER: new (scatter/surface_sampler.h), old (scatter/poisson.h, what the tool used before)
// or reference (tests/support/reference_sampler.h). SURFACE, all at a spacing D of 1 (1000
// internal units):
//   plane     100 x 100 D, 200 x 200 quads (two triangles each), faces row by row
//   shuffled  the same faces in a random order
//   material  the same faces sorted by material: a 10 x 10 checkerboard, one colour first
//   split     every triangle of plane split into four at its edges' midpoints
//   wall      two planes of 50 x 50 D (100 x 100 quads) 0.3 D apart, facing away
// OUT gets x, y, z per anchor as little-endian doubles, in units of D.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scatter/pcg32.h"
#include "scatter/poisson.h"
#include "scatter/surface_sampler.h"
#include "tests/support/reference_sampler.h"

namespace {

const double kUnit = 1000; // internal units per D

struct Mesh {
    std::vector<int32_t> positions;
    std::vector<uint32_t> triangles;
};

// A square of quads x quads cells of side step internal units at height z, wound up or down.
void AddPlane(int quads, int32_t step, int32_t z, bool up, Mesh* m) {
    const uint32_t first = static_cast<uint32_t>(m->positions.size() / 3);
    for (int y = 0; y <= quads; ++y)
        for (int x = 0; x <= quads; ++x)
            m->positions.insert(m->positions.end(), {x * step, y * step, z});
    for (uint32_t y = 0; y < uint32_t(quads); ++y)
        for (uint32_t x = 0; x < uint32_t(quads); ++x) {
            const uint32_t a = first + y * (quads + 1) + x, b = a + 1, c = a + quads + 2,
                           d = a + quads + 1;
            if (up)
                m->triangles.insert(m->triangles.end(), {a, b, c, a, c, d});
            else
                m->triangles.insert(m->triangles.end(), {a, c, b, a, d, c});
        }
}

// The quads of m (two triangles each, in order) reordered by the order of their indices.
void ReorderQuads(const std::vector<uint32_t>& order, Mesh* m) {
    std::vector<uint32_t> triangles;
    for (uint32_t q : order)
        triangles.insert(triangles.end(), &m->triangles[6 * size_t(q)],
                         &m->triangles[6 * size_t(q)] + 6);
    m->triangles.swap(triangles);
}

void SplitInFour(Mesh* m) {
    std::vector<uint32_t> triangles;
    auto middle = [&](uint32_t a, uint32_t b) {
        for (int axis = 0; axis < 3; ++axis)
            m->positions.push_back((m->positions[3 * a + axis] + m->positions[3 * b + axis]) / 2);
        return static_cast<uint32_t>(m->positions.size() / 3 - 1);
    };
    for (size_t t = 0; t < m->triangles.size(); t += 3) {
        const uint32_t a = m->triangles[t], b = m->triangles[t + 1], c = m->triangles[t + 2];
        const uint32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
        triangles.insert(triangles.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    m->triangles.swap(triangles);
}

bool MakeSurface(const std::string& name, Mesh* m) {
    if (name == "wall") {
        AddPlane(100, 500, 0, false, m);
        AddPlane(100, 500, 300, true, m);
        return true;
    }
    AddPlane(200, 500, 0, true, m);
    std::vector<uint32_t> order(200 * 200);
    for (uint32_t q = 0; q < order.size(); ++q)
        order[q] = q;
    if (name == "shuffled") {
        ScatterRandom random(5, 6);
        for (size_t k = order.size() - 1; k > 0; --k)
            std::swap(order[k], order[random.Next() % (k + 1)]);
        ReorderQuads(order, m);
    } else if (name == "material") {
        std::stable_partition(order.begin(), order.end(), [](uint32_t q) {
            return ((q % 200) / 20 + (q / 200) / 20) % 2 == 0;
        });
        ReorderQuads(order, m);
    } else if (name == "split") {
        SplitInFour(m);
    } else if (name != "plane") {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Mesh m;
    if (argc != 5 || !MakeSurface(argv[2], &m)) {
        std::fprintf(stderr, "usage: sampler_points new|old|reference "
                             "plane|shuffled|material|split|wall SEED OUT\n");
        return 2;
    }
    const std::string sampler = argv[1];
    const uint64_t seed = std::strtoull(argv[3], nullptr, 10);
    std::vector<double> points;
    if (sampler == "new") {
        SamplerRequest request;
        request.spacing = kUnit;
        request.fill = true;
        request.limit = 10000000;
        request.threads = 2;
        std::vector<SurfaceAnchor> anchors;
        SampleSurface(m.positions.data(), m.triangles.data(),
                      static_cast<uint32_t>(m.triangles.size() / 3), request, seed, &anchors);
        for (const SurfaceAnchor& a : anchors)
            points.insert(points.end(), a.at, a.at + 3);
    } else if (sampler == "old") {
        const Surface surface(m.positions.data(), m.triangles);
        SpacingRequest request;
        request.minDistance = kUnit;
        request.fill = true;
        request.limit = 10000000;
        std::vector<SurfacePoint> anchors;
        ScatterPoints(surface, request, seed, &anchors);
        for (const SurfacePoint& a : anchors)
            points.insert(points.end(), a.at, a.at + 3);
    } else if (sampler == "reference") {
        points = ReferenceMaximalSample(m.positions, m.triangles, kUnit, seed);
    } else {
        std::fprintf(stderr, "sampler_points: no sampler '%s'\n", argv[1]);
        return 2;
    }
    for (double& v : points)
        v /= kUnit;
    FILE* out = std::fopen(argv[4], "wb");
    if (!out || std::fwrite(points.data(), sizeof(double), points.size(), out) != points.size() ||
        std::fclose(out) != 0) {
        std::fprintf(stderr, "sampler_points: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
