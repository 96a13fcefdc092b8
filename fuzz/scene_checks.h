// What every model reader's fuzzer checks of a scene that was read: that the rest of the tool can
// use it as it stands.
#pragma once

#include "fuzz/fuzz_bytes.h"
#include "scene/scene.h"

// Every corner of the scene points at a vertex, texture coordinate and normal it has, and every
// element has the corners its kind needs; every run holds an element unless emptyRuns (a glTF
// primitive that draws none keeps its run).
inline void CheckElements(const Scene& scene, bool emptyRuns = false) {
    const size_t corners = scene.cornerVertex.size();
    FUZZ_REQUIRE(scene.start.front() == 0 && scene.start.back() == corners);
    FUZZ_REQUIRE(scene.cornerTexcoord.empty() || scene.cornerTexcoord.size() == corners);
    FUZZ_REQUIRE(scene.cornerNormal.empty() || scene.cornerNormal.size() == corners);
    for (size_t c = 0; c < corners; ++c) {
        FUZZ_REQUIRE(scene.cornerVertex[c] >= 0 && scene.cornerVertex[c] < scene.vertexCount);
        if (!scene.cornerTexcoord.empty())
            FUZZ_REQUIRE(scene.cornerTexcoord[c] < int64_t(scene.texcoords.size() / 2));
        if (!scene.cornerNormal.empty())
            FUZZ_REQUIRE(scene.cornerNormal[c] < int64_t(scene.normals.size() / 3));
    }
    FUZZ_REQUIRE(scene.ElementCount() == 0 || scene.runs.front().firstElement == 0);
    for (size_t r = 0; r < scene.runs.size(); ++r) {
        const ElementRun& run = scene.runs[r];
        const uint32_t end = r + 1 < scene.runs.size() ? scene.runs[r + 1].firstElement
                                                       : uint32_t(scene.ElementCount());
        FUZZ_REQUIRE(run.firstElement < end || (emptyRuns && run.firstElement == end));
        const uint32_t least = run.kind == ElementKind::kFace   ? 3
                               : run.kind == ElementKind::kLine ? 2
                                                                : 1;
        for (uint32_t e = run.firstElement; e < end; ++e)
            FUZZ_REQUIRE(scene.CornerCount(e) >= least);
        FUZZ_REQUIRE(run.material < int32_t(scene.materials.size()));
        FUZZ_REQUIRE(run.group < int32_t(scene.groups.size()));
    }
}
