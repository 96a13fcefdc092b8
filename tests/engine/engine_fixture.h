// A reference host for the engine, with a fresh parameter set and generator.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "contract/duplicate_params.h"
#include "engine/random.h"
#include "host/reference_host.h"

struct Xyz {
    int32_t x, y, z;
    bool operator==(const Xyz& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Xyz& o) const { return !(*this == o); }
};

inline std::ostream& operator<<(std::ostream& out, const Xyz& p) {
    return out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

// Gives each test a fresh reference host, a zeroed parameter set and an unseeded generator. SetUp
// fetches the host's record before the test body, so tests can pass *record to engine calls. The
// helpers read positions and marks straight from the host's table.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { record = host.Record(); }

    // Reads index i without checking it against vertexCount, so tests can inspect entries past the
    // count.
    Xyz At(int32_t i) const { return {host.Vertex(i).x, host.Vertex(i).y, host.Vertex(i).z}; }
    std::vector<Xyz> AllPositions() const {
        std::vector<Xyz> all;
        for (int32_t i = 0; i < host.vertexCount; ++i)
            all.push_back(At(i));
        return all;
    }
    std::vector<int> AllMarks() const {
        std::vector<int> marks;
        // Marks are widened to int so the result compares with plain int lists.
        for (int32_t i = 0; i < host.vertexCount; ++i)
            marks.push_back(host.Vertex(i).mark);
        return marks;
    }

    ReferenceHost host;
    HostRecord* record = nullptr; // host's, made active
    DuplicateParamSet params = {};
    Generator generator;
};
