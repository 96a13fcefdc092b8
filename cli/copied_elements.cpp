/*
 * Finds the elements whose every corner lies on a selected vertex, for copying, and renumbers what
 * they use. Each selected vertex is ranked by its place in the selection. Elements with only some
 * corners selected are counted per run kind in cut and left out. For each kept element, cornerRank
 * gives every corner its vertex's rank; when the scene has corner normals, the normals used are
 * renumbered in index order, and cornerNormalRank gives each corner its new normal number, or -1
 * for none.
 */
#include "cli/copied_elements.h"

#include <algorithm>

// A normal that a copied corner uses, before the used ones are ranked.
static const int32_t kUsed = -2;

// The number of element e's corners whose vertex has a rank.
static uint32_t RankedCorners(const Scene& scene, uint32_t e, const std::vector<int32_t>& rank) {
    uint32_t ranked = 0;
    for (uint32_t c = scene.start[e]; c < scene.start[e + 1]; ++c)
        ranked += rank[scene.cornerVertex[c]] >= 0;
    return ranked;
}

CopiedElements FindCopiedElements(const Scene& scene, const std::vector<uint32_t>& selection) {
    CopiedElements copied;
    std::vector<int32_t> rank(scene.vertexCount, -1);
    // A vertex listed twice keeps its later rank. For selection {7, 3}, vertex 7 ranks 0 and
    // vertex 3 ranks 1, so a kept element with corners 3, 7 gets cornerRank {1, 0}.
    for (size_t k = 0; k < selection.size(); ++k)
        rank[selection[k]] = static_cast<int32_t>(k);
    // Count first, so that the lists are made at their size at once.
    size_t elements = 0, corners = 0;
    for (uint32_t e = 0; e < scene.ElementCount(); ++e) {
        const uint32_t ranked = RankedCorners(scene, e, rank);
        if (ranked == 0) continue;
        if (ranked < scene.CornerCount(e)) {
            ++copied.cut[static_cast<int>(RunOf(scene, e).kind)];
            continue;
        }
        ++elements;
        corners += ranked;
    }
    copied.elements.reserve(elements);
    copied.cornerRank.reserve(corners);
    std::vector<int32_t> normalRank(scene.normals.size() / 3, -1);
    for (uint32_t e = 0; e < scene.ElementCount(); ++e) {
        if (RankedCorners(scene, e, rank) != scene.CornerCount(e)) continue;
        copied.elements.push_back(e);
        for (uint32_t c = scene.start[e]; c < scene.start[e + 1]; ++c) {
            copied.cornerRank.push_back(rank[scene.cornerVertex[c]]);
            if (!scene.cornerNormal.empty() && scene.cornerNormal[c] >= 0)
                normalRank[scene.cornerNormal[c]] = kUsed;
        }
    }
    copied.corners = static_cast<int64_t>(copied.cornerRank.size());
    if (scene.cornerNormal.empty()) return copied;
    // Used normals are numbered by index, not by first use: if normals 5 and 2 are used, normal 2
    // becomes 0 and normal 5 becomes 1.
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
    // Needs runs sorted by firstElement, with the first run starting at or before e. The result is
    // the last run that starts at or before e.
    auto after = std::upper_bound(
        scene.runs.begin(), scene.runs.end(), e,
        [](uint32_t element, const ElementRun& run) { return element < run.firstElement; });
    return *(after - 1);
}
