#include "scene/copied_elements.h"

#include <algorithm>

#include "host/element_copy.h"

// A normal that a copied corner uses, before the used ones are ranked.
static const int32_t kUsed = -2;

// How the copies carry element e, rank giving each selected vertex's rank.
static ElementCopy CopyOf(const Scene& scene, uint32_t e, const std::vector<int32_t>& rank) {
    return CopyOfElement(scene.cornerVertex.data() + scene.start[e], scene.CornerCount(e),
                         rank.data(), scene.vertexCount);
}

CopiedElements FindCopiedElements(const Scene& scene, const std::vector<uint32_t>& selection) {
    CopiedElements copied;
    std::vector<int32_t> rank(scene.vertexCount, -1);
    for (size_t k = 0; k < selection.size(); ++k)
        rank[selection[k]] = static_cast<int32_t>(k);
    // Count first, so that the lists are made at their size at once.
    size_t elements = 0, corners = 0;
    for (uint32_t e = 0; e < scene.ElementCount(); ++e) {
        const ElementCopy copy = CopyOf(scene, e, rank);
        if (copy == ElementCopy::kCut) ++copied.cut[static_cast<int>(RunOf(scene, e).kind)];
        if (copy != ElementCopy::kWhole) continue;
        ++elements;
        corners += scene.CornerCount(e);
    }
    copied.elements.reserve(elements);
    copied.cornerRank.reserve(corners);
    std::vector<int32_t> normalRank(scene.normals.size() / 3, -1);
    for (uint32_t e = 0; e < scene.ElementCount(); ++e) {
        if (CopyOf(scene, e, rank) != ElementCopy::kWhole) continue;
        copied.elements.push_back(e);
        for (uint32_t c = scene.start[e]; c < scene.start[e + 1]; ++c) {
            copied.cornerRank.push_back(rank[scene.cornerVertex[c]]);
            if (!scene.cornerNormal.empty() && scene.cornerNormal[c] >= 0)
                normalRank[scene.cornerNormal[c]] = kUsed;
        }
    }
    copied.corners = static_cast<int64_t>(copied.cornerRank.size());
    if (scene.cornerNormal.empty()) return copied;
    for (size_t n = 0; n < normalRank.size(); ++n)
        if (normalRank[n] == kUsed) {
            normalRank[n] = static_cast<int32_t>(copied.normals.size());
            copied.normals.push_back(static_cast<int32_t>(n));
        }
    copied.cornerNormalRank.reserve(corners);
    for (uint32_t e : copied.elements)
        for (uint32_t c = scene.start[e]; c < scene.start[e + 1]; ++c)
            copied.cornerNormalRank.push_back(
                scene.cornerNormal[c] >= 0 ? normalRank[scene.cornerNormal[c]] : -1);
    return copied;
}

const ElementRun& RunOf(const Scene& scene, uint32_t e) {
    auto after = std::upper_bound(
        scene.runs.begin(), scene.runs.end(), e,
        [](uint32_t element, const ElementRun& run) { return element < run.firstElement; });
    return *(after - 1);
}
