// The Python module spindrove: the tool's placements run in process on NumPy arrays, and the
// whole tool on model files. The bindings translate: place() reads its arrays into the tool's
// scene and its keyword arguments into the tool's request (arrays.h, arguments.h), and the
// tool's own code plans the run and makes the copies (PlanRun, MakeCopies), so the module gives
// the tool's numbers for the same model and seed; run() gives the tool its command line.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <string>
#include <vector>

#include "cli/plan.h"
#include "cli/request.h"
#include "cli/tool_run.h"
#include "outputs/output_file.h"
#include "python/arguments.h"
#include "python/arrays.h"
#include "python/placed.h"
#include "python/stoppable.h"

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

// Each notice of a run as a warning of category (SpindroveWarning), without the tool's
// "notice: ".
void Warn(const py::object& category, const std::vector<std::string>& notices) {
    for (std::string notice : notices) {
        if (notice.compare(0, 8, "notice: ") == 0) notice.erase(0, 8);
        if (PyErr_WarnEx(category.ptr(), notice.c_str(), 1) != 0) throw py::error_already_set();
    }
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

// Messages in the terms of place(): keyword arguments, and vertices by their index into the
// array they came in (positions, then on's vertices).
Wording PlaceWording(int64_t positions) {
    Wording wording;
    wording.keywords = true;
    wording.vertex = [positions](int64_t v) {
        return v < positions ? "vertex " + std::to_string(v) + " of positions"
                             : "vertex " + std::to_string(v - positions) + " of on";
    };
    return wording;
}

// on, a (vertices, faces) pair, added to scene after positions; the request's surface is its
// faces.
void AddSurface(const py::object& on, Scene* scene, Request* request) {
    if (!py::isinstance<py::sequence>(on) || py::isinstance<py::str>(on) || py::len(on) != 2)
        throw py::type_error("on: expected a (vertices, faces) pair");
    const py::sequence pair = py::reinterpret_borrow<py::sequence>(on);
    const py::array vertices = Triples("on vertices", pair[0]);
    const py::array faces = Triples("on faces", pair[1]);
    const int64_t first = scene->vertexCount, count = vertices.shape(0);
    AddPositions("on", vertices, scene);
    AddFaces(faces, first, count, scene);
    SelectItem item;
    item.kind = SelectItem::kIndices;
    item.first = first;
    item.last = first + count - 1;
    if (count > 0)
        request->placement.on.push_back(item);
    else
        request->placement.on.push_back(SelectItem()); // all: picks no face
}

// place(): the arrays as a model whose first vertices are positions (then on's vertices and
// faces), the arguments as the tool's request, the run planned and made by the tool's code.
Placement Place(const py::object& positions, const py::object& selected,
                const PlaceArguments& arguments, const py::object& on, const py::object& category) {
    const py::array points = Triples("positions", positions);
    if (points.shape(0) == 0)
        throw py::value_error("positions: the array is empty; give at least one vertex to copy");
    Scene scene;
    scene.path = on.is_none() ? "positions" : "positions and on";
    scene.format = ModelFormat::kObj;
    AddPositions("positions", points, &scene);
    Request request;
    request.wording = PlaceWording(points.shape(0));
    if (!on.is_none()) AddSurface(on, &scene, &request);
    ReadPlaceArguments(arguments, &request);
    request.select = IndexItems(ReadSelection(selected, points.shape(0)));
    request.selectText = "selected";

    RunPlan plan;
    std::string error;
    bool planned = false;
    PlacedCopies placed;
    RunStoppable([&](const std::atomic<bool>& stop) {
        planned = PlanRun(request, &scene, &plan, &error, &stop) &&
                  MakePlacedCopies(scene, plan, stop, &placed);
    });
    if (!planned) throw py::value_error(error);
    Warn(category, plan.notices);

    Placement result;
    const py::ssize_t copies = placed.copies;
    result.positions = HandOver(&placed.positions, {copies * placed.selected, 3});
    result.matrices = HandOver(&placed.matrices, {copies, 4, 4});
    result.anchors = HandOver(&placed.anchors, {copies, 3});
    result.scales = HandOver(&placed.scales, {copies});
    result.seed = plan.seed;
    result.unitScale = plan.scale.value;
    return result;
}

const char* const kPlaceDoc =
    R"(Scatters copies of the selected vertices, as the spindrove tool does.

positions: (n, 3) array of vertex positions in displayed units (any dtype that casts safely to
    float64; anything else is a TypeError), n at least 1, every coordinate finite.
selected: indices into positions (each at most once, any integer dtype) or a boolean mask of n
    values.
copies: the number of copies, 0 to 100,000,000, or "fill" (with on and min_distance).
rotate: rotation limits in whole degrees, 0 to 179: one for all axes or (x, y, z).
range, reference: the box placement's ranges (0 or more) and reference point, in displayed
    units; one range for all axes or (x, y, z); the tool's defaults (1 and the origin) when None;
    refused with on.
seed: 0 to 4,294,967,295; a random one when None (the result tells which).
unit_scale: internal units per displayed unit, or "auto" (as the tool chooses for the model).
scale: a factor for every copy, or (min, max) to draw each copy's from; 0 < min <= max <= 1000.
on: a (vertices, faces) pair, faces an (m, 3) integer index array into vertices: the copies
    stand on that surface.
min_distance (0 or more), align ("normal" or "none"), up ("x", "y", "z", "-x", "-y", "-z"; z
    when None), anchor ("centre" or "base"): the surface placement's options; with on, align and
    anchor default to "normal" and "base".

Returns a Placement. A value of the wrong type raises TypeError, one out of its bounds ValueError
naming the argument as given (rotate=(0, 0, 180): ...); notices (fewer copies fit than asked
for) are SpindroveWarning warnings. The same arguments and seed give the numbers the tool gives
for the same model. The work runs without the GIL, and Ctrl-C stops it with KeyboardInterrupt.)";

// The signal handlers of the process, saved when made and put back when destroyed, and the
// calling thread's signal mask.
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

bool InMainThread() {
    const py::module_ threading = py::module_::import("threading");
    return threading.attr("main_thread")().is(threading.attr("current_thread")());
}

// Runs request as the tool does, without printing; Ctrl-C stops it before its outputs are put in
// place (RunStoppable). In the main thread, a signal left at its default action, which would end
// the process, removes the run's temporary files first; every handler is put back afterwards.
ToolRunResult RunStoppableTool(const Request& request) {
    ToolRunResult result;
    RunControl control;
    control.print = false;
    auto run = [&](const std::atomic<bool>& stop) {
        control.stop = &stop;
        result = RunTool(request, control);
    };
    if (!InMainThread()) {
        RunStoppable(run);
        return result;
    }
    SavedSignals saved;
    RemoveTemporaryFilesOnSignals(true);
    RunStoppable(run);
    return result;
}

// run(): the tool's run of model to output with options as its command line; the summary's values.
py::dict RunModel(const py::object& model, const py::object& output, const py::kwargs& options,
                  const py::object& category) {
    const std::vector<std::string> args = CommandLine(model, output, options);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    Request request;
    std::string message;
    if (ReadRequest(static_cast<int>(argv.size()), argv.data(), &request, &message) >= 0)
        throw py::value_error(AsArgumentNames(message));
    const ToolRunResult result = RunStoppableTool(request);
    if (result.status == 1) throw std::runtime_error(result.message);
    if (result.status != 0) throw py::value_error(AsArgumentNames(result.message));
    Warn(category, result.notices);
    const py::module_ sys = py::module_::import("sys");
    py::print("spindrove: " + result.summary,
              py::arg("file") = sys.attr(result.summaryToStandardError ? "stderr" : "stdout"));
    py::dict summary;
    summary["vertices_before"] = result.verticesBefore;
    summary["vertices_after"] = result.verticesAfter;
    summary["copies"] = result.copies;
    summary["selected"] = result.selected;
    summary["seed"] = result.seed;
    summary["unit_scale"] = result.unitScale;
    summary["summary"] = result.summary;
    py::list notices;
    for (const std::string& notice : result.notices)
        notices.append(notice);
    summary["notices"] = notices;
    return summary;
}

const char* const kRunDoc =
    R"(Runs the spindrove tool on a model file, in process: run(model, output, **options) does what
`spindrove MODEL -o OUTPUT --option value ...` does.

model, output: paths (str or os.PathLike); output's extension picks its format as for the tool.
options: the tool's options, underscores for dashes (min_distance=0.3 is --min-distance 0.3); a
    sequence is joined by commas (rotate=(30, 0, 0)); True gives a bare flag (instances=True);
    False or None leaves the option out. Numbers are checked as place() checks them; a str is
    the tool's own text (select="g:rocks", copies="fill"). An unknown keyword is a TypeError.

Prints the tool's summary line to sys.stdout (sys.stderr when the model goes to standard
output) and returns its values: a dict of vertices_before, vertices_after, copies, selected,
seed, unit_scale, summary (the line, without "spindrove: ") and notices (the tool's notice
lines), each notice also given as a SpindroveWarning. A bad option value or bad input raises
ValueError with the tool's line, the argument named in it; a run that could not be completed (a
full disk, out of memory) raises RuntimeError. Nothing is written then.

The run holds no GIL. Ctrl-C (KeyboardInterrupt, or any exception a signal handler raises)
stops it: before its outputs are put in place, nothing is written and no temporary file is
left; once they are, the run finishes putting them in place and then raises. In the main
thread a signal left at its default action, which ends the process, removes the run's temporary
files first; every handler is as it was when run() returns. In other threads run() installs no
handler.)";

} // namespace

PYBIND11_MODULE(_spindrove, m) {
    m.doc() = "Spindrove's scatter engine on NumPy arrays.";
    m.attr("__version__") = SPINDROVE_VERSION;
    // The category of the notices, which place() and run() give as warnings.
    const py::object notices = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "spindrove.SpindroveWarning",
        "A notice of a run that is not an error: fewer copies fit than asked for, a selection "
        "that cuts through faces.",
        PyExc_UserWarning, nullptr));
    m.attr("SpindroveWarning") = notices;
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
    m.def(
        "place",
        [notices](const py::object& positions, const py::object& selected, const py::object& copies,
                  const py::object& rotate, const py::object& range, const py::object& reference,
                  const py::object& seed, const py::object& unitScale, const py::object& scale,
                  const py::object& on, const py::object& minDistance, const py::object& align,
                  const py::object& up, const py::object& anchor) {
            PlaceArguments arguments = {copies, rotate,      range, reference, seed,  unitScale,
                                        scale,  minDistance, align, up,        anchor};
            arguments.on = !on.is_none();
            return Place(positions, selected, arguments, on, notices);
        },
        kPlaceDoc, py::arg("positions"), py::arg("selected"), py::kw_only(), py::arg("copies") = 10,
        py::arg("rotate") = 0, py::arg("range") = py::none(), py::arg("reference") = py::none(),
        py::arg("seed") = py::none(), py::arg("unit_scale") = "auto", py::arg("scale") = 1,
        py::arg("on") = py::none(), py::arg("min_distance") = 0, py::arg("align") = py::none(),
        py::arg("up") = py::none(), py::arg("anchor") = py::none());
    m.def(
        "run",
        [notices](const py::object& model, const py::object& output, const py::kwargs& options) {
            return RunModel(model, output, options, notices);
        },
        kRunDoc, py::arg("model"), py::arg("output"));
}
