// The Python module spindrove: the tool's placements run in process on NumPy arrays. The arguments
// are read by the tool's own option reading (ReadRequest) and the run planned and made by the
// tool's own code (PlanRun, MakeCopies) on a scene built from the arrays, so the module gives the
// tool's numbers and the tool's messages for the same model and seed.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/plan.h"
#include "cli/request.h"
#include "cli/run.h"
#include "cli/tool_run.h"
#include "outputs/output_file.h"
#include "scene/copies.h"

namespace py = pybind11;

namespace {

// What place() returns; the arrays are NumPy arrays in displayed units.
struct Placement {
    py::object positions, matrices, anchors, scales;
    uint32_t seed = 0;
    double unitScale = 0;
};

// The tool's message with each option named as the keyword argument: "--min-distance" becomes
// "min_distance". Quoted values are left alone (an option name follows a space or a bracket).
std::string AsArgumentNames(const std::string& message) {
    std::string out;
    size_t i = 0;
    while (i < message.size()) {
        const bool option = message.compare(i, 2, "--") == 0 && i + 2 < message.size() &&
                            std::isalpha(static_cast<unsigned char>(message[i + 2])) &&
                            (i == 0 || message[i - 1] == ' ' || message[i - 1] == '(');
        if (!option) {
            out += message[i++];
            continue;
        }
        for (i += 2; i < message.size() &&
                     (std::isalnum(static_cast<unsigned char>(message[i])) || message[i] == '-');
             ++i)
            out += message[i] == '-' ? '_' : message[i];
    }
    return out;
}

// The text the tool would be given for value: a str as it is, a number as Python writes it, a
// sequence as its items' texts joined by commas.
std::string OptionText(const py::handle& value) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    if (!py::hasattr(value, "__iter__")) return py::str(value);
    std::string text;
    for (const py::handle item : value)
        text += (text.empty() ? "" : ",") + std::string(py::str(item));
    return text;
}

py::module_ NumPy() {
    return py::module_::import("numpy");
}

// array as an ndarray of shape (rows, 3), else a TypeError naming argument.
py::array Triples(const char* argument, const py::object& array) {
    py::array a = NumPy().attr("asarray")(array);
    if (a.ndim() != 2 || a.shape(1) != 3)
        throw py::type_error(std::string(argument) + ": expected an array of shape (n, 3), got " +
                             std::string(py::str(py::tuple(a.attr("shape")))));
    return a;
}

// Copies rows x 3 values of a (any strides, any dtype safely cast to float64: a TypeError
// otherwise) to out, in one pass.
void CopyDoubles(const py::array& a, double* out) {
    py::capsule keep(out, [](void*) {});
    py::array_t<double> target({a.shape(0), py::ssize_t(3)}, out, keep);
    NumPy().attr("copyto")(target, a, py::arg("casting") = "safe");
}

// The kind letter of a's dtype: b, i, u, f...
char Kind(const py::array& a) {
    return a.dtype().attr("kind").cast<std::string>()[0];
}

// The vertices selected picks among count, ascending: a boolean mask of count, or indices, each
// at most once.
std::vector<uint32_t> Selection(const py::object& selected, int64_t count) {
    py::array a = NumPy().attr("asarray")(selected);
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
        auto mask = a.cast<py::array_t<bool>>().unchecked<1>();
        for (int64_t v = 0; v < count; ++v)
            if (mask(v)) picked.push_back(static_cast<uint32_t>(v));
        return picked;
    }
    auto indices = py::array_t<int64_t>::ensure(a).unchecked<1>();
    for (py::ssize_t k = 0; k < indices.shape(0); ++k) {
        if (indices(k) < 0 || indices(k) >= count)
            throw py::value_error("selected: index " + std::to_string(indices(k)) +
                                  " is not a vertex (0 to " + std::to_string(count - 1) + ")");
        picked.push_back(static_cast<uint32_t>(indices(k)));
    }
    std::sort(picked.begin(), picked.end());
    const auto twice = std::adjacent_find(picked.begin(), picked.end());
    if (twice != picked.end())
        throw py::value_error("selected: vertex " + std::to_string(*twice) +
                              " is listed more than once");
    return picked;
}

// The selection as --select index ranges.
std::vector<SelectItem> IndexItems(const std::vector<uint32_t>& picked) {
    std::vector<SelectItem> items;
    for (uint32_t v : picked) {
        if (!items.empty() && items.back().last + 1 == v) {
            items.back().last = v;
            continue;
        }
        SelectItem item;
        item.kind = SelectItem::kIndices;
        item.first = item.last = v;
        items.push_back(item);
    }
    return items;
}

// The surface of on, a (vertices, faces) pair, added to scene after its first vertices; returns
// the --on text picking its faces.
std::string AddSurface(const py::object& on, Scene* scene, py::array* vertices) {
    const py::tuple pair = py::tuple(on);
    if (pair.size() != 2) throw py::type_error("on: expected a (vertices, faces) pair");
    *vertices = Triples("on vertices", pair[0]);
    const py::array faces = Triples("on faces", pair[1]);
    if (Kind(faces) != 'i' && Kind(faces) != 'u')
        throw py::type_error("on faces: expected integer vertex indices");
    const int64_t first = scene->vertexCount, count = vertices->shape(0);
    auto corners = py::array_t<int64_t>::ensure(faces).unchecked<2>();
    for (py::ssize_t f = 0; f < corners.shape(0); ++f) {
        for (int c = 0; c < 3; ++c) {
            if (corners(f, c) < 0 || corners(f, c) >= count)
                throw py::value_error("on: face " + std::to_string(f) + " names vertex " +
                                      std::to_string(corners(f, c)) + ", not one of the " +
                                      std::to_string(count) + " vertices");
            scene->cornerVertex.push_back(static_cast<int32_t>(first + corners(f, c)));
        }
        scene->start.push_back(static_cast<uint32_t>(scene->cornerVertex.size()));
    }
    if (corners.shape(0) > 0) scene->runs.push_back(ElementRun());
    scene->vertexCount += count;
    if (count == 0) return "none";
    return std::to_string(first) + "-" + std::to_string(first + count - 1);
}

// The request of the arguments, read as the tool reads its command line.
Request ReadArguments(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    Request request;
    std::string message;
    if (ReadRequest(static_cast<int>(argv.size()), argv.data(), &request, &message) >= 0)
        throw py::value_error(AsArgumentNames(message));
    return request;
}

// A coordinate in displayed units as the tool writes it, read back.
double Displayed(int32_t internal, const UnitScale& scale) {
    if (scale.powerOfTen)
        return scale.exponent <= 0 ? internal * std::pow(10.0, -scale.exponent)
                                   : internal / std::pow(10.0, scale.exponent);
    char text[kDisplayedTextSize + 1] = {};
    return WriteDisplayedText(internal, scale.value, text) ? std::strtod(text, nullptr) : NAN;
}

// Copy c's matrix (displayed units), anchor and scale from its pose.
void FillPose(const CopyPose& pose, const Copies& copies, const UnitScale& unit, double* matrix,
              double* anchor, double* scale) {
    double rotation[3][3], at[3], pivot[3], factor = 1;
    if (pose.placement) {
        std::copy(&pose.placement->rotation[0][0], &pose.placement->rotation[0][0] + 9,
                  &rotation[0][0]);
        std::copy(pose.placement->anchor, pose.placement->anchor + 3, at);
        std::copy(pose.placement->pivot, pose.placement->pivot + 3, pivot);
        factor = pose.placement->scale;
    } else {
        CopyRotation(pose, rotation);
        std::copy(pose.offset, pose.offset + 3, at);
        std::copy(copies.centre, copies.centre + 3, pivot);
    }
    for (int r = 0; r < 3; ++r) {
        double moved = at[r];
        for (int c = 0; c < 3; ++c) {
            matrix[4 * r + c] = factor * rotation[r][c];
            moved -= factor * rotation[r][c] * pivot[c];
        }
        matrix[4 * r + 3] = moved / unit.value;
        anchor[r] = at[r] / unit.value;
        matrix[12 + r] = 0;
    }
    matrix[15] = 1;
    *scale = factor;
}

// Whether value is the default given: left out of the tool's command line.
bool IsDefault(const py::object& value, const py::object& fallback) {
    return value.is_none() || value.equal(fallback);
}

// The copies plan makes on scene, in displayed units; the engine runs without the GIL.
Placement Result(const Scene& scene, const RunPlan& plan) {
    const py::ssize_t count = plan.copies, k = static_cast<py::ssize_t>(plan.selection.size());
    py::array_t<double> out({count * k, py::ssize_t(3)}),
        matrices({count, py::ssize_t(4), py::ssize_t(4)}), anchors({count, py::ssize_t(3)}),
        scales(count);
    double *xyz = out.mutable_data(), *m = matrices.mutable_data(), *a = anchors.mutable_data(),
           *s = scales.mutable_data();
    {
        py::gil_scoped_release release;
        Copies made;
        MakeCopies(scene, plan, &made);
        if (count > 0)
            made.forEachBlock([&](const CopyBlock& block) {
                for (int64_t j = 0; j < block.count; ++j) {
                    const int64_t c = block.firstCopy + j;
                    FillPose(block.poses[j], made, plan.scale, m + 16 * c, a + 3 * c, s + c);
                }
                const int64_t values = 3 * block.count * k;
                double* at = xyz + 3 * block.firstCopy * k;
                for (int64_t v = 0; v < values; ++v)
                    at[v] = Displayed(block.xyz[v], plan.scale);
                return true;
            });
    }
    Placement result;
    result.positions = out;
    result.matrices = matrices;
    result.anchors = anchors;
    result.scales = scales;
    result.seed = plan.seed;
    result.unitScale = plan.scale.value;
    return result;
}

// place(): the arguments read as the tool reads its options, the arrays as a model whose first
// vertices are positions (then on's vertices and faces), the run planned and made by the tool.
Placement Place(const py::object& positions, const py::object& selected, const py::object& copies,
                const py::object& rotate, const py::object& range, const py::object& reference,
                const py::object& seed, const py::object& unitScale, const py::object& scale,
                const py::object& on, const py::object& minDistance, const py::object& align,
                const py::object& up, const py::object& anchor) {
    const py::array points = Triples("positions", positions);
    Scene scene;
    scene.path = "positions";
    scene.format = ModelFormat::kObj;
    scene.vertexCount = points.shape(0);
    std::vector<std::string> args = {"spindrove",          "positions.obj",    "-o",
                                     "result.obj",         "--copies",         OptionText(copies),
                                     "--rotate",           OptionText(rotate), "--unit-scale",
                                     OptionText(unitScale)};
    const struct {
        const char* option;
        const py::object& value;
        bool given;
    } optional[] = {
        {"--range", range, !range.is_none()},
        {"--reference", reference, !reference.is_none()},
        {"--seed", seed, !seed.is_none()},
        {"--scale", scale, !IsDefault(scale, py::int_(1))},
        {"--min-distance", minDistance, !IsDefault(minDistance, py::int_(0))},
        {"--align", align, !align.is_none()},
        {"--up", up, !on.is_none() || !IsDefault(up, py::str("z"))},
        {"--anchor", anchor, !anchor.is_none()},
    };
    for (const auto& option : optional)
        if (option.given) args.insert(args.end(), {option.option, OptionText(option.value)});
    py::array surface;
    if (!on.is_none()) args.insert(args.end(), {"--on", AddSurface(on, &scene, &surface)});
    Request request = ReadArguments(args);
    const std::vector<uint32_t> picked = Selection(selected, points.shape(0));
    request.select = IndexItems(picked);
    request.selectText = "selected";

    scene.readPositions.emplace_back(3 * size_t(scene.vertexCount));
    CopyDoubles(points, scene.readPositions[0].data());
    if (!on.is_none()) CopyDoubles(surface, scene.readPositions[0].data() + 3 * points.shape(0));

    RunPlan plan;
    std::string error;
    bool planned;
    {
        py::gil_scoped_release release;
        planned = PlanRun(request, &scene, &plan, &error);
    }
    if (!planned) throw py::value_error(AsArgumentNames(error));
    for (const std::string& notice : plan.notices)
        PyErr_WarnEx(PyExc_UserWarning, AsArgumentNames(notice).c_str(), 1);

    return Result(scene, plan);
}

const char* const kPlaceDoc =
    R"(Scatters copies of the selected vertices, as the spindrove tool does.

positions: (n, 3) array of vertex positions in displayed units (any dtype that casts safely to
    float64; anything else is a TypeError).
selected: indices into positions (each at most once) or a boolean mask of n values.
copies: the number of copies, 0 to 100000000, or "fill" (with on and min_distance).
rotate: rotation limits in degrees, 0 to 179: one for all axes or (x, y, z).
range, reference: the box placement's ranges and reference point (displayed units); the tool's
    defaults when None; refused with on.
seed: 0 to 4294967295; a random one when None (the result tells which).
unit_scale: internal units per displayed unit, or "auto" (as the tool chooses for the model).
scale: a factor for every copy, or (min, max) to draw each copy's from.
on: a (vertices, faces) pair, faces an (m, 3) index array: the copies stand on that surface.
min_distance, align ("normal" or "none"), up ("x", "y", "z", "-x", "-y", "-z"),
anchor ("centre" or "base"): the surface placement's options.

Returns a Placement. Bad values raise ValueError with the tool's message, the argument named in
it. The same arguments and seed give the numbers the tool gives for the same model.)";

// The tool's command line for run(): the model, -o output, then each option as --name (dashes for
// underscores) and its text; True gives the bare flag, False and None leave the option out.
std::vector<std::string> CommandLine(const py::object& model, const py::object& output,
                                     const py::kwargs& options) {
    const py::object fspath = py::module_::import("os").attr("fspath");
    std::vector<std::string> args = {"spindrove", py::str(fspath(model)), "-o",
                                     py::str(fspath(output))};
    for (const auto& item : options) {
        std::string name = item.first.cast<std::string>();
        std::replace(name.begin(), name.end(), '_', '-');
        name = (name.size() == 1 ? "-" : "--") + name;
        const py::handle value = item.second;
        if (value.is_none() || (py::isinstance<py::bool_>(value) && !value.cast<bool>())) continue;
        args.push_back(name);
        if (!py::isinstance<py::bool_>(value)) args.push_back(OptionText(value));
    }
    return args;
}

// The signal mask of the calling thread and every signal's handler, saved when made and put back
// when destroyed: the tool's run installs its own handlers and blocks signals for good.
class SavedSignals {
  public:
    SavedSignals() {
        pthread_sigmask(SIG_SETMASK, nullptr, &mask_);
        for (int number = 1; number < NSIG; ++number)
            saved_[number] = sigaction(number, nullptr, &actions_[number]) == 0;
    }
    ~SavedSignals() {
        for (int number = 1; number < NSIG; ++number)
            if (saved_[number]) sigaction(number, &actions_[number], nullptr);
        pthread_sigmask(SIG_SETMASK, &mask_, nullptr); // a signal that waited goes to its handler
    }
    SavedSignals(const SavedSignals&) = delete;
    SavedSignals& operator=(const SavedSignals&) = delete;

  private:
    sigset_t mask_;
    struct sigaction actions_[NSIG];
    bool saved_[NSIG] = {};
};

// run(): the tool's run of model to output with options as its command line; the summary's values.
py::dict RunModel(const py::object& model, const py::object& output, const py::kwargs& options) {
    const std::vector<std::string> args = CommandLine(model, output, options);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    Request request;
    std::string message;
    const int read = ReadRequest(static_cast<int>(argv.size()), argv.data(), &request, &message);
    if (read == 0) throw py::value_error("help and version are not options of run()");
    if (read > 0) throw py::value_error(AsArgumentNames(message));
    ToolRunResult result;
    {
        py::gil_scoped_release release;
        SavedSignals saved;
        RemoveTemporaryFilesOnSignals();
        result = RunTool(request);
        std::fflush(stdout);
    }
    if (result.status == 1) throw std::runtime_error(result.message);
    if (result.status != 0) throw py::value_error(AsArgumentNames(result.message));
    py::dict summary;
    summary["vertices_before"] = result.verticesBefore;
    summary["vertices_after"] = result.verticesAfter;
    summary["copies"] = result.copies;
    summary["selected"] = result.selected;
    summary["seed"] = result.seed;
    summary["unit_scale"] = result.unitScale;
    py::list notices;
    for (const std::string& notice : result.notices)
        notices.append(notice);
    summary["notices"] = notices;
    return summary;
}

const char* const kRunDoc =
    R"(Runs the spindrove tool on a model file, in process: run(model, output, **options) does what
`spindrove MODEL -o OUTPUT --option value ...` does, and prints what it prints.

model, output: paths (str or os.PathLike); output's extension picks its format as for the tool.
options: the tool's options, underscores for dashes (min_distance=0.3 is --min-distance 0.3); a
    sequence is joined by commas (rotate=(30, 0, 0)); True gives a bare flag (instances=True);
    False or None leaves the option out.

Returns the summary's values: a dict of vertices_before, vertices_after, copies, selected, seed,
unit_scale and notices (the notice lines printed, without "spindrove: "). A bad option value or bad
input raises ValueError with the tool's line, the argument named in it; a run that could not be
completed (a full disk, out of memory) raises RuntimeError. Nothing is written then.

The run holds no GIL. It installs the tool's signal handlers (a signal that ends the process
removes the run's temporary files first) and blocks them once the outputs are written; the
calling thread's signal mask and every signal's handler are saved before and restored after,
so Python's SIGINT handling is back when run() returns, and a signal that came meanwhile is
handled then.)";

} // namespace

PYBIND11_MODULE(_spindrove, m) {
    m.doc() = "Spindrove's scatter engine on NumPy arrays.";
    m.attr("__version__") = SPINDROVE_VERSION;
    py::class_<Placement>(m, "Placement", "The copies place() made, in displayed units.")
        .def_readonly("positions", &Placement::positions,
                      "(copies * k, 3) float64: the new vertices, copy by copy, each copy's "
                      "vertices in ascending vertex index")
        .def_readonly("matrices", &Placement::matrices,
                      "(copies, 4, 4) float64: matrices[c] @ (x, y, z, 1) is copy c's vertex of "
                      "the source vertex (x, y, z)")
        .def_readonly("anchors", &Placement::anchors,
                      "(copies, 3) float64: where each copy stands (its centre in the box "
                      "placement, its pivot on the surface)")
        .def_readonly("scales", &Placement::scales, "(copies,) float64: each copy's scale")
        .def_readonly("seed", &Placement::seed, "the seed the run used")
        .def_readonly("unit_scale", &Placement::unitScale,
                      "internal units per displayed unit, as given or chosen")
        .def("__repr__", [](const Placement& p) {
            return "<spindrove.Placement of " + std::to_string(py::len(p.matrices)) +
                   " copies, seed " + std::to_string(p.seed) + ">";
        });
    m.def("place", &Place, kPlaceDoc, py::arg("positions"), py::arg("selected"), py::kw_only(),
          py::arg("copies") = 10, py::arg("rotate") = 0, py::arg("range") = py::none(),
          py::arg("reference") = py::none(), py::arg("seed") = py::none(),
          py::arg("unit_scale") = "auto", py::arg("scale") = 1, py::arg("on") = py::none(),
          py::arg("min_distance") = 0, py::arg("align") = py::none(), py::arg("up") = "z",
          py::arg("anchor") = py::none());
    m.def("run", &RunModel, kRunDoc, py::arg("model"), py::arg("output"));
}
