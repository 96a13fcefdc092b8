#include "cli/placement.h"

#include <algorithm>

#include "cli/select.h"
#include "scatter/poisson.h"
#include "scatter/polygon.h"
#include "scene/text.h"

namespace {

bool Refuse(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// Whether vertex v came from a glTF node that mirrors, whose winding is turned over.
bool Mirrored(const Scene& scene, int64_t v) {
    auto after = std::upper_bound(
        scene.parts.begin(), scene.parts.end(), v,
        [](int64_t vertex, const SourcePart& part) { return vertex < part.firstVertex; });
    if (after == scene.parts.begin()) return false;
    const SourcePart& part = *(after - 1);
    return part.mirrored && v < part.firstVertex + part.vertexCount;
}

// The triangles of faces, three vertices each, split as the writers split them.
std::vector<uint32_t> Triangles(const Scene& scene, const std::vector<uint32_t>& faces) {
    std::vector<uint32_t> triangles, split;
    for (uint32_t e : faces) {
        const uint32_t count = static_cast<uint32_t>(scene.CornerCount(e));
        if (count < 3) continue;
        const int32_t* corner = &scene.cornerVertex[scene.start[e]];
        const bool mirrored = Mirrored(scene, corner[0]);
        split.clear();
        SplitPolygon(count, &split);
        for (size_t t = 0; t < split.size(); t += 3) {
            triangles.push_back(static_cast<uint32_t>(corner[split[t]]));
            triangles.push_back(static_cast<uint32_t>(corner[split[t + (mirrored ? 2 : 1)]]));
            triangles.push_back(static_cast<uint32_t>(corner[split[t + (mirrored ? 1 : 2)]]));
        }
    }
    return triangles;
}

// The up axis: as given, else the format's convention (glTF is Y-up; OBJ models are mostly
// Z-up).
void UpAxis(const PlacementRequest& request, const Scene& scene, double up[3]) {
    const int axis = request.up >= 0 ? request.up : scene.format == ModelFormat::kObj ? 2 : 1;
    for (int k = 0; k < 3; ++k)
        up[k] = k == axis % 3 ? (axis < 3 ? 1 : -1) : 0;
}

std::string SpacingText(const PlacementRequest& request) {
    if (request.minDistance <= 0) return "";
    return std::string(" (") + (request.fill ? "fill, " : "") + "min distance " +
           PlainDoubleText(request.minDistance) + ")";
}

// Places the anchors on the faces --on picks.
bool PlaceAnchors(const Request& request, const Scene& scene, size_t selected,
                  const UnitScale& scale, uint32_t seed, const std::atomic<bool>* stop,
                  PlacementPlan* plan, std::string* error) {
    const PlacementRequest& p = request.placement;
    const Wording& w = request.wording;
    const std::string on = w.Given("--on", p.onText) + ": ";
    std::vector<uint32_t> faces;
    if (!SelectFaces(p.on, p.onText, scene, &faces, error)) return false;
    if (faces.empty())
        return Refuse(error, on + "picks no face (lines and points are not surfaces)");
    const Surface surface(scene.positions.data(), Triangles(scene, faces));
    if (surface.Area() <= 0) return Refuse(error, on + "its faces have no area");
    SpacingRequest spacing;
    spacing.minDistance = p.minDistance * scale.value;
    if (spacing.minDistance > 0 && spacing.minDistance < 1)
        return Refuse(error, w.Given("--min-distance", p.minDistanceText) +
                                 ": under one internal unit at unit scale " +
                                 PlainDoubleText(scale.value));
    spacing.fill = p.fill;
    spacing.count = request.copies;
    // Instances hold the part once: only their number is bounded, not the vertices they draw.
    spacing.limit = request.instances ? kMaxCopies
                                      : std::min(kMaxCopies, (kMaxVertices - scene.vertexCount) /
                                                                 static_cast<int64_t>(selected));
    spacing.stop = stop;
    if (!p.fill && spacing.count > spacing.limit) return true; // refused by the limits
    const bool fits = ScatterPoints(surface, spacing, seed, &plan->anchors);
    if (stop && stop->load()) return Refuse(error, "stopped");
    if (!fits)
        return Refuse(error, w.GivenWord("--copies", "fill") + ": more than " +
                                 std::to_string(spacing.limit) + " copies fit at " +
                                 w.Option("--min-distance") + " " + PlainDoubleText(p.minDistance) +
                                 (request.instances
                                      ? " (at most " + std::to_string(kMaxCopies) + " instances)"
                                      : " (the result holds at most " +
                                            std::to_string(kMaxVertices) + " vertices)") +
                                 "; give a larger distance");
    plan->normals.resize(3 * plan->anchors.size());
    for (size_t k = 0; k < plan->anchors.size(); ++k)
        surface.Normal(plan->anchors[k].triangle, &plan->normals[3 * k]);
    const int64_t placed = static_cast<int64_t>(plan->anchors.size());
    if (!p.fill && placed < request.copies)
        plan->notices.push_back("notice: only " + std::to_string(placed) + " copies fit on " +
                                w.Surface(p.onText) + " at " + w.Option("--min-distance") + " " +
                                PlainDoubleText(p.minDistance) + "; placing " +
                                std::to_string(placed) + " of the " +
                                std::to_string(request.copies) + " asked for");
    // The count is the summary's own "N copies of S selected": said once.
    plan->summary = ", placement surface " + Escaped(p.onText) + SpacingText(p);
    const char* const axes[] = {"x", "y", "z", "-x", "-y", "-z"};
    int up = 0;
    while (plan->up[up % 3] != (up < 3 ? 1 : -1))
        ++up;
    plan->description = "scale " + PlainDoubleText(p.scaleLow) + " to " +
                        PlainDoubleText(p.scaleHigh) + ", up axis " + axes[up] +
                        (p.alignNormal ? " turned onto the normal" : "") + ", anchor " +
                        (p.anchorBase ? "base" : "centre");
    return true;
}

} // namespace

double PartReachFactor(const PlacementRequest& request) {
    return request.scaleHigh * (request.anchorBase ? 2 : 1);
}

bool PlanPlacement(const Request& request, const Scene& scene, size_t selected,
                   const UnitScale& scale, uint32_t seed, const std::atomic<bool>* stop,
                   PlacementPlan* plan, std::string* error) {
    const PlacementRequest& p = request.placement;
    plan->used = p.used;
    if (!p.used) return true;
    plan->onSurface = !p.on.empty();
    plan->scaleLow = p.scaleLow;
    plan->scaleHigh = p.scaleHigh;
    plan->align = p.alignNormal;
    plan->base = p.anchorBase;
    UpAxis(p, scene, plan->up);
    if (!plan->onSurface || selected == 0) return true;
    return PlaceAnchors(request, scene, selected, scale, seed, stop, plan, error);
}
