#include "cli/plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "cli/select.h"
#include "scene/copied_elements.h"
#include "scene/text.h"

namespace {

// The read positions of a scene by vertex, whatever the size of their blocks.
class ReadPositions {
  public:
    explicit ReadPositions(const Scene& scene) : scene_(scene) {
        int64_t first = 0;
        for (const LargeArray<double>& block : scene.readPositions) {
            firstVertex_.push_back(first);
            first += static_cast<int64_t>(block.size() / 3);
        }
    }
    // The position of vertex v, x, y, z.
    const double* At(int64_t v) const {
        const size_t b = std::upper_bound(firstVertex_.begin(), firstVertex_.end(), v) -
                         firstVertex_.begin() - 1;
        return &scene_.readPositions[b][3 * (v - firstVertex_[b])];
    }

  private:
    const Scene& scene_;
    std::vector<int64_t> firstVertex_;
};

// How far the model reaches: its largest coordinate, and the selection's centre and farthest
// vertex from it, all in displayed units.
struct Reach {
    double largest = 0, farthest = 0;
};

Reach MeasureReach(const Scene& scene, const std::vector<uint32_t>& selection) {
    Reach reach;
    for (const LargeArray<double>& block : scene.readPositions)
        for (double value : block)
            reach.largest = std::max(reach.largest, std::fabs(value));
    if (selection.empty()) return reach;
    const ReadPositions positions(scene);
    double centre[3] = {0, 0, 0};
    for (uint32_t v : selection)
        for (int axis = 0; axis < 3; ++axis)
            centre[axis] += positions.At(v)[axis];
    for (double& c : centre)
        c /= static_cast<double>(selection.size());
    // The farthest by its square, a few operations a vertex; its distance, by hypot, once.
    const double* farthest = positions.At(selection[0]);
    double most = -1;
    for (uint32_t v : selection) {
        const double* p = positions.At(v);
        const double dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
        if (dx * dx + dy * dy + dz * dz > most) {
            most = dx * dx + dy * dy + dz * dz;
            farthest = p;
        }
    }
    reach.farthest =
        std::hypot(farthest[0] - centre[0], farthest[1] - centre[1], farthest[2] - centre[2]);
    return reach;
}

// A number for a message, at most about a dozen characters whatever its size.
std::string ShortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// The unit scale for a message: the text given with --unit-scale, quoted, or the power of ten
// chosen for the model.
std::string ScaleText(const Request& request, const UnitScale& scale) {
    if (request.unitScale > 0) return request.wording.Value(request.unitScaleText);
    return PlainDoubleText(scale.value);
}

// The unit scale as the subject of a message: --unit-scale and its text, or the power of ten
// chosen for the model.
std::string ScaleSubject(const Request& request, const UnitScale& scale) {
    const Wording& w = request.wording;
    if (request.unitScale > 0) return w.Given("--unit-scale", request.unitScaleText);
    return w.Option("--unit-scale") + " " + PlainDoubleText(scale.value);
}

bool Refuse(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// Converts the read positions to internal units, giving each block's memory back as it goes.
bool ConvertPositions(const Request& request, Scene* scene, const UnitScale& scale,
                      std::string* error) {
    scene->positions.resize(3 * size_t(scene->vertexCount));
    size_t at = 0;
    for (LargeArray<double>& block : scene->readPositions) {
        for (double value : block) {
            if (!ToInternal(value, scale.value, &scene->positions[at]))
                return Refuse(error, ScaleSubject(request, scale) + ": " +
                                         request.wording.Vertex(int64_t(at / 3), scene->path) +
                                         " lies beyond the 32-bit internal range at this "
                                         "scale; choose a smaller one, or leave it out");
            ++at;
        }
        LargeArray<double>().swap(block);
    }
    scene->readPositions.clear();
    return true;
}

// The range of an axis in displayed units: the text's, or the dialog's one unit.
double DisplayedRange(const Request& request, int axis) {
    return request.rangeGiven ? request.range[axis].displayed : 1.0;
}

// The placement's reach on an axis in displayed units: the reference's distance from the
// origin and half the range.
double PlacementReach(const Request& request, int axis) {
    return std::fabs(request.reference[axis]) + DisplayedRange(request, axis) / 2;
}

// The ranges as a message's subject: the text of axis on the command line, all of them in
// keyword arguments (which name the argument as given).
std::string RangeSubject(const Request& request, int axis) {
    const Wording& w = request.wording;
    return w.Given("--range", w.keywords ? request.rangeText : request.range[axis].text);
}

// The option and its text, quoted, that places the copies farthest: --reference or --range.
std::string PlacementOption(const Request& request) {
    int far = 0;
    for (int axis = 1; axis < 3; ++axis)
        if (PlacementReach(request, axis) > PlacementReach(request, far)) far = axis;
    if (std::fabs(request.reference[far]) >= DisplayedRange(request, far) / 2)
        return request.wording.Given("--reference", request.referenceText);
    return RangeSubject(request, far);
}

bool ChooseScale(const Request& request, const Scene& scene, const Reach& reach, UnitScale* scale,
                 std::string* error) {
    if (request.unitScale > 0) {
        *scale = MakeUnitScale(request.unitScale);
        return true;
    }
    double placement = 0;
    for (int axis = 0; axis < 3; ++axis)
        placement = std::max(placement, PlacementReach(request, axis));
    if (!request.placement.on.empty()) placement = reach.largest; // anchors lie on the model
    const double extent =
        std::max(reach.largest, placement + reach.farthest * PartReachFactor(request.placement));
    if (ChooseUnitScale(extent, scale)) return true;
    const std::string tooFar = " displayed units from the origin, too far for any unit scale "
                               "from 0.000000001 to 1000000000";
    if (extent == reach.largest)
        return Refuse(error,
                      Quoted(scene.path) + ": the model reaches " + ShortNumber(extent) + tooFar);
    return Refuse(error, PlacementOption(request) + ": the copies would reach " +
                             ShortNumber(extent) + tooFar);
}

bool ReadPlacement(const Request& request, const UnitScale& scale, RunPlan* plan,
                   std::string* error) {
    const char* const axes = "XYZ";
    for (int axis = 0; axis < 3; ++axis) {
        const Wording& w = request.wording;
        if (!ToInternal(request.reference[axis], scale.value, &plan->reference[axis]))
            return Refuse(error, w.Given("--reference", request.referenceText) + ": " + axes[axis] +
                                     " lies beyond the 32-bit internal range at unit scale " +
                                     ScaleText(request, scale));
        if (!request.asDialog &&
            std::round(DisplayedRange(request, axis) * scale.value) > INT32_MAX)
            return Refuse(error, RangeSubject(request, axis) +
                                     ": beyond the 32-bit internal range at unit scale " +
                                     ScaleText(request, scale) + " (at most " +
                                     ShortNumber(INT32_MAX / scale.value) + ")");
    }
    DuplicateParamSet& p = plan->params;
    p.copies = request.copies;
    p.rotateX = request.rotate[0];
    p.rotateY = request.rotate[1];
    p.rotateZ = request.rotate[2];
    p.rangeX = RangeAt(request, 0, scale.value);
    p.rangeY = RangeAt(request, 1, scale.value);
    p.rangeZ = RangeAt(request, 2, scale.value);
    return true;
}

// The result's size against the tool's limits. Instances hold the part once, whatever their
// number: only copies written as geometry count here (the writer checks its format's size).
bool CheckLimits(const Request& request, const Scene& scene, const RunPlan& plan,
                 const CopiedElements& copied, std::string* error) {
    if (request.instances) return true;
    const int64_t copies = plan.copies;
    const struct {
        int64_t count, limit;
        const char* what;
    } sizes[] = {
        {scene.vertexCount + copies * int64_t(plan.selection.size()), kMaxVertices, "vertices"},
        {int64_t(scene.ElementCount()) + copies * int64_t(copied.elements.size()), kMaxElements,
         "faces, lines and points"},
        {int64_t(scene.cornerVertex.size()) + copies * copied.corners, kMaxCorners,
         "element corners"},
    };
    for (const auto& size : sizes)
        if (size.count > size.limit)
            return Refuse(error, request.wording.Given("--copies", std::to_string(request.copies)) +
                                     ": the result would have " + std::to_string(size.count) + " " +
                                     size.what + ", more than the " + std::to_string(size.limit) +
                                     " this tool makes");
    return true;
}

// Refuses placements whose copies could leave the 32-bit range: a copy's coordinate is at most
// the reference's, plus half the range, plus the selection's reach from its centre (a turn
// keeps that distance), plus a few units of rounding.
bool CheckNoWrap(const Request& request, const RunPlan& plan, const Reach& reach,
                 std::string* error) {
    const int32_t ranges[3] = {plan.params.rangeX, plan.params.rangeY, plan.params.rangeZ};
    double placement = 0;
    for (int axis = 0; axis < 3; ++axis)
        placement = std::max(placement, std::fabs(double(plan.reference[axis])) +
                                            std::fabs(double(ranges[axis])) / 2 + 1);
    if (plan.placement.onSurface) placement = reach.largest * plan.scale.value + 1;
    const double farthest =
        placement + reach.farthest * PartReachFactor(request.placement) * plan.scale.value + 4;
    if (farthest <= INT32_MAX) return true;
    return Refuse(error, ScaleSubject(request, plan.scale) + ": the copies could reach " +
                             ShortNumber(std::ceil(farthest)) +
                             " internal units from the origin and wrap around the 32-bit "
                             "range; choose a smaller one or leave it out" +
                             request.wording.AsDialogAdvice());
}

// A notice of the elements that the selection cuts through.
void NoteCutElements(const CopiedElements& copied, RunPlan* plan) {
    const char* const names[3][2] = {{"face", "faces"}, {"line", "lines"}, {"point", "points"}};
    std::string list;
    for (int kind = 0; kind < 3; ++kind) {
        const int64_t n = copied.cut[kind];
        if (n == 0) continue;
        list += (list.empty() ? "" : " and ") + std::to_string(n) + " " + names[kind][n != 1];
    }
    if (!list.empty())
        plan->notices.push_back("notice: the selection cuts through " + list +
                                " (some but not all of their vertices selected); the copies do "
                                "not carry them");
}

} // namespace

bool PlanRun(const Request& request, Scene* scene, RunPlan* plan, std::string* error,
             const std::atomic<bool>* stop) {
    if (!SelectVertices(request.select, request.selectText, *scene, &plan->selection, error))
        return false;
    const Reach reach = MeasureReach(*scene, plan->selection);
    if (!ChooseScale(request, *scene, reach, &plan->scale, error) ||
        !ConvertPositions(request, scene, plan->scale, error) ||
        !ReadPlacement(request, plan->scale, plan, error))
        return false;
    plan->engine = request.engine;
    plan->seed = request.seedGiven ? request.seed : std::random_device()();
    plan->copies = plan->selection.empty() ? 0 : std::max(0, plan->params.copies);
    if (!PlanPlacement(request, *scene, plan->selection.size(), plan->scale, plan->seed, stop,
                       &plan->placement, error))
        return false;
    if (plan->placement.onSurface && plan->copies > 0 && !plan->placement.anchors.empty())
        plan->copies = static_cast<int64_t>(plan->placement.anchors.size());
    if (plan->copies > 0) {
        const CopiedElements copied = FindCopiedElements(*scene, plan->selection);
        if (!CheckLimits(request, *scene, *plan, copied, error)) return false;
        if (!request.asDialog && !CheckNoWrap(request, *plan, reach, error)) return false;
        NoteCutElements(copied, plan);
    }
    if (plan->selection.empty())
        plan->notices.push_back("notice: nothing is selected; no copies are made");
    plan->notices.insert(plan->notices.end(), plan->placement.notices.begin(),
                         plan->placement.notices.end());
    return true;
}
