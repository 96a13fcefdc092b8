// Random models, selections, parameters, seeds and rounding modes for the tests that compare
// two ways of making the same run.
#pragma once

#include <cfenv>
#include <cstring>
#include <random>
#include <vector>

#include "contract/duplicate_params.h"
#include "engine/random.h"
#include "host/reference_host.h"

// The table's bytes as the host sees them.
inline std::vector<uint8_t> TableBytes(ReferenceHost& h) {
    std::vector<uint8_t> bytes(size_t(h.vertexCount) * sizeof(HostVertex));
    for (int32_t i = 0; i < h.vertexCount; ++i)
        std::memcpy(&bytes[size_t(i) * sizeof(HostVertex)], &h.Vertex(i), sizeof(HostVertex));
    return bytes;
}

struct Case {
    std::vector<HostVertex> vertices;
    std::vector<std::vector<int32_t>> faces;
    int32_t selectedCount; // as the host reports it
    int32_t refX, refY, refZ;
    DuplicateParamSet params;
    uint32_t seed;
    bool moveTable;
    int hostBehaviour; // what the host does after each copy (see Outcome)
    int roundingMode;
};

const int kRoundingModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

inline Case RandomCase(std::mt19937& random) {
    auto pick = [&](std::initializer_list<int32_t> values) {
        return values.begin()[random() % values.size()];
    };
    auto within = [&](int32_t low, int32_t high) {
        return low + static_cast<int32_t>(random() % uint32_t(int64_t(high) - low + 1));
    };
    auto coordinate = [&]() {
        switch (random() % 4) {
        case 0:
            return pick({INT32_MIN, INT32_MAX, -1518500250, 1518500249, 0});
        case 1:
            return static_cast<int32_t>(random());
        default:
            return within(-5000, 5000);
        }
    };
    auto limit = [&]() {
        return random() % 3 == 0 ? within(-1000, 1000)
                                 : pick({0, 1, -1, 2, 45, 90, 179, -179, 180, -180, 181, 360,
                                         INT32_MIN, INT32_MAX});
    };
    auto range = [&]() {
        return random() % 3 == 0
                   ? coordinate()
                   : pick({0, 1, -1, 2, 3, -3, -7, 1000, 100000, INT32_MIN, INT32_MAX});
    };

    Case c;
    // Mostly small models; some large enough for more than 512 marked vertices at once.
    const int32_t count = random() % 4 == 0 ? within(400, 1400) : within(0, 40);
    const int markedPercent = pick({0, 10, 50, 90});
    int32_t marked = 0;
    for (int32_t i = 0; i < count; ++i) {
        HostVertex vertex;
        std::memset(&vertex, 0, sizeof vertex);
        for (uint8_t& byte : vertex.hostBytes5)
            byte = static_cast<uint8_t>(random());
        vertex.x = coordinate();
        vertex.y = coordinate();
        vertex.z = coordinate();
        vertex.mark = int(random() % 100) < markedPercent
                          ? 1
                          : static_cast<int8_t>(pick({0, 0, 2, -1, 127, -128}));
        marked += vertex.mark == 1;
        c.vertices.push_back(vertex);
    }
    for (int f = within(0, 6); f > 0 && count > 0; --f) {
        std::vector<int32_t> face;
        for (int corner = within(1, 4); corner > 0; --corner)
            face.push_back(within(0, count - 1));
        c.faces.push_back(face);
    }
    c.selectedCount = random() % 5 == 0 ? pick({-1, 0, 1, 2, marked + 3, INT32_MAX}) : marked;
    c.refX = coordinate();
    c.refY = coordinate();
    c.refZ = coordinate();
    c.params = {within(-1, 5), limit(), limit(), limit(), range(), range(), range()};
    c.seed = static_cast<uint32_t>(random());
    c.moveTable = random() % 2 == 0;
    c.hostBehaviour = within(0, 4);
    c.roundingMode = kRoundingModes[random() % 4];
    return c;
}

// Fills a fresh host with the case's model, faces, selected count and reference point.
inline void LoadCase(const Case& c, ReferenceHost* h) {
    for (const HostVertex& v : c.vertices)
        h->Vertex(h->AddVertex(v.x, v.y, v.z, v.mark)) = v;
    for (const auto& face : c.faces)
        h->AddFace(face);
    h->selectedCount = c.selectedCount;
    h->refX = c.refX;
    h->refY = c.refY;
    h->refZ = c.refZ;
}

// What a run leaves behind on its host and in the generator.
struct Outcome {
    std::vector<std::vector<uint8_t>> tableAtCopies; // the bytes the host sees at each copy
    std::vector<uint8_t> table;
    FaceList faces;
    int32_t vertexCount, selectedCount, copyCalls; // copyCalls: copies made
    int32_t nextDraw;
};

// Reads the outcome of a run that made copies copies on h (takes generator's next draw).
inline void ReadOutcome(ReferenceHost& h, int32_t copies, Generator& generator, Outcome* out) {
    out->table = TableBytes(h);
    out->faces = h.faces;
    out->vertexCount = h.vertexCount;
    out->selectedCount = h.selectedCount;
    out->copyCalls = copies;
    out->nextDraw = DrawRandom(generator);
}
