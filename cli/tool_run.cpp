// The tool's run of a checked request: the outputs planned, the model read, the copies made and
// written, the notices and the summary printed as the spindrove command prints them.
#include "cli/tool_run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/formats.h"
#include "cli/gltf_instances.h"
#include "cli/plan.h"
#include "cli/progress.h"
#include "cli/run.h"
#include "gltf/gltf_read.h"
#include "gltf/image_files.h"
#include "obj/obj_write.h"
#include "outputs/output_file.h"
#include "outputs/transforms_write.h"
#include "preview/preview.h"
#include "scene/model_io.h"
#include "scene/source_file.h"
#include "scene/text.h"

namespace {

const int kRunFailed = 1, kBadInput = 2, kStopped = 3;

// Whether the caller asked the run to stop.
bool Stopped(const RunControl& control) {
    return control.stop && control.stop->load(std::memory_order_relaxed);
}

// Prints message as the tool's one line (when the caller prints) and keeps it, with status, in
// result.
ToolRunResult Fail(const RunControl& control, ToolRunResult result, const std::string& message,
                   int status = kBadInput) {
    if (control.print) std::fprintf(stderr, "spindrove: %s\n", message.c_str());
    result.status = status;
    result.message = message;
    return result;
}

ToolRunResult StoppedRun(ToolRunResult result) {
    result.status = kStopped;
    return result;
}

// Where the outputs of the run go, by their index in the output set.
struct OutputPlan {
    OutputSet set;
    ModelFormat format = ModelFormat::kObj;
    size_t model = 0, materials = 0, preview = 0, transforms = 0;
    bool hasMaterials = false, hasPreview = false, hasTransforms = false;
    bool instances = false;      // glTF copies as instances of one part
    std::string materialLibrary; // the name the OBJ gives its material library
    ImageFiles images;           // written beside the OBJ when imageTargets has them
    std::vector<size_t> imageTargets;
    std::vector<std::string> replaced; // files beside the output that existed before the run
};

// Checks every output target before anything is read or made.
bool PlanOutputs(const Request& request, OutputPlan* out, std::string* error) {
    if (!out->set.SetInput(request.model.path, error) ||
        !out->set.Add(request.output.path, "--output", &out->model, error))
        return false;
    out->hasPreview = !request.preview.empty();
    if (out->hasPreview && !out->set.Add(request.preview, "--preview", &out->preview, error))
        return false;
    out->hasTransforms = !request.transforms.empty();
    out->instances = request.instances;
    return !out->hasTransforms ||
           out->set.Add(request.transforms, "--transforms", &out->transforms, error);
}

// Adds a file written beside the output, noting one that the run will replace.
bool AddBeside(const std::string& path, const std::string& what, OutputPlan* out, size_t* index,
               std::string* error) {
    if (!out->set.Add(path, what, index, error)) return false;
    if (out->set.Existed(*index)) out->replaced.push_back(BaseName(path));
    return true;
}

// Once the model is read: the material library, and the images stored inside the model, that
// an OBJ made from another format writes beside itself. Only beside a regular file: beside
// standard output or a device there is no place of its own, and notices says so.
bool PlanBesideOutputs(const Request& request, const Scene& scene, OutputPlan* out,
                       std::vector<std::string>* notices, std::string* error) {
    if (!FormatOf(out->format).writeMaterials || scene.format == out->format) return true;
    const std::string path = MaterialLibraryPath(request.output.path);
    FindImageFiles(scene, {BaseName(request.output.path), BaseName(path)}, &out->images);
    if (scene.materials.empty()) return true;
    if (!out->set.ReplacedWhole(out->model)) {
        out->images.leftOut += out->images.files.size();
        notices->push_back("notice: the output is not a regular file: no material library "
                           "and no image is written beside it");
        return true;
    }
    out->hasMaterials = true;
    out->materialLibrary = BaseName(path);
    if (!AddBeside(path, "the material library", out, &out->materials, error)) return false;
    const std::string folder = path.substr(0, path.size() - out->materialLibrary.size());
    for (const ImageFile& image : out->images.files) {
        out->imageTargets.emplace_back();
        if (!AddBeside(folder + image.name, "the image", out, &out->imageTargets.back(), error))
            return false;
    }
    return true;
}

// Every file the run reads besides the model: those its readers opened, and the material
// libraries and textures it names that exist (an OBJ written from an OBJ names them again).
std::vector<ReadFile> FilesRead(const Scene& scene) {
    std::vector<ReadFile> files = scene.readFiles;
    std::vector<std::string> named = scene.materialLibraries;
    for (const SceneMaterial& material : scene.materials)
        named.push_back(material.baseColourTexture);
    const std::string folder = ModelFolder(scene.path);
    for (const std::string& name : named) {
        if (name.empty()) continue;
        const std::string path = name[0] == '/' ? name : folder + "/" + name;
        struct stat status;
        if (stat(path.c_str(), &status) == 0)
            files.push_back({path, uint64_t(status.st_dev), uint64_t(status.st_ino)});
    }
    return files;
}

// Reads the model whose bytes are loaded in its format, for the output's format (notes gets a
// line for each thing read in part or not at all).
bool ReadModel(Scene* scene, ModelFormat output, Progress* progress,
               std::vector<std::string>* notes, std::string* error) {
    const SourceBytes& source = *scene->source;
    progress->Start("reading the model", static_cast<int64_t>(source.size()));
    ReadOptions options;
    options.output = output;
    options.notes = notes;
    options.progress = [&](size_t done) {
        source.Release(done); // the text read is not needed again until it is written
        progress->Update(static_cast<int64_t>(done));
    };
    return FormatOf(scene->format).read(scene, options, error);
}

// The name of the copies as a whole: the name a selection of one name picks, else its text.
std::string CopiesName(const Request& request) {
    if (request.select.size() == 1 && !request.select[0].name.empty())
        return request.select[0].name;
    return request.selectText;
}

// Writes the model in the output's format; dropped gets what that format cannot hold.
bool WriteModel(FILE* stream, const Scene& scene, const Copies& copies,
                const WriteSettings& settings, const OutputPlan& out,
                std::vector<std::string>* dropped, std::string* error) {
    if (out.instances) // InstancesFit keeps them to glTF outputs
        return WriteInstancedGltf(stream, scene, copies, settings, out.format == ModelFormat::kGlb,
                                  dropped, error);
    BesideFiles beside;
    beside.materialLibrary = out.materialLibrary;
    beside.imagesLeftOut = out.images.leftOut;
    return FormatOf(out.format).write(stream, scene, copies, settings, beside, dropped, error);
}

// The notice of what the output's format could not hold.
std::string Dropped(const std::vector<std::string>& dropped) {
    std::string list;
    for (const std::string& what : dropped)
        list += (list.empty() ? "" : "; ") + what;
    return "notice: the output's format cannot hold, and so leaves out: " + list;
}

// Whether path names the file that standard output writes to ("-", /dev/stdout, or standard
// output sent to that file), so that the summary must not go there too.
bool IsStandardOutput(const std::string& path) {
    struct stat target, out;
    return path == "-" || (stat(path.c_str(), &target) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
                           target.st_dev == out.st_dev && target.st_ino == out.st_ino);
}

// The summary's values, and the notices printed, kept in result.
void KeepSummary(const Scene& scene, const RunPlan& plan, const std::vector<std::string>& notices,
                 ToolRunResult* result) {
    const int64_t selected = static_cast<int64_t>(plan.selection.size());
    result->verticesBefore = scene.vertexCount;
    result->verticesAfter = scene.vertexCount + plan.copies * selected;
    result->copies = plan.copies;
    result->selected = selected;
    result->seed = plan.seed;
    result->unitScale = plan.scale.value;
    result->notices = notices;
}

std::string Summary(const Request& request, const Scene& scene, const RunPlan& plan) {
    const int64_t selected = static_cast<int64_t>(plan.selection.size());
    return Escaped(request.model.path) + ": " + std::to_string(scene.vertexCount) + " -> " +
           std::to_string(scene.vertexCount + plan.copies * selected) + " vertices, " +
           std::to_string(plan.copies) + (plan.copies == 1 ? " copy of " : " copies of ") +
           std::to_string(selected) + " selected, seed " + std::to_string(plan.seed) +
           ", unit scale " + PlainDoubleText(plan.scale.value) + plan.placement.summary;
}

std::string Triple(const int32_t v[3]) {
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
}

std::string DisplayedTriple(const int32_t v[3], const UnitScale& scale) {
    return CoordinateText(v[0], scale) + "," + CoordinateText(v[1], scale) + "," +
           CoordinateText(v[2], scale);
}

PreviewScene MakePreview(const Scene& scene, const Copies& copies, const RunPlan& plan,
                         const std::string& summary) {
    PreviewScene preview;
    preview.scene = &scene;
    preview.copies = &copies;
    const int32_t ranges[3] = {plan.params.rangeX, plan.params.rangeY, plan.params.rangeZ};
    const int32_t rotate[3] = {plan.params.rotateX, plan.params.rotateY, plan.params.rotateZ};
    for (int axis = 0; axis < 3; ++axis) {
        preview.reference[axis] = plan.reference[axis];
        preview.ranges[axis] = ranges[axis];
    }
    preview.scale = plan.scale;
    preview.title = "spindrove: " + summary;
    preview.notes = {
        "copies " + std::to_string(plan.params.copies) + ", rotation limits " + Triple(rotate) +
            " degrees",
        "ranges " + DisplayedTriple(ranges, plan.scale) + " (internal " + Triple(ranges) + ")",
        "reference point " + DisplayedTriple(plan.reference, plan.scale) + ", unit scale " +
            PlainDoubleText(plan.scale.value),
        "repeat with --seed " + std::to_string(plan.seed),
    };
    if (plan.placement.onSurface) { // no box and no reference point
        preview.markers = false;
        preview.notes = {plan.placement.summary.substr(2),
                         plan.placement.description + ", rotation limits " + Triple(rotate) +
                             " degrees",
                         "unit scale " + PlainDoubleText(plan.scale.value) +
                             ", repeat with --seed " + std::to_string(plan.seed)};
    }
    return preview;
}

// Makes every walk over the copies, or over their poses alone, tell progress how far it got,
// and end early when the caller asks the run to stop.
void ReportWalks(const RunControl& control, Copies* copies, Progress* progress) {
    for (auto* walk : {&copies->forEachBlock, &copies->forEachPose}) {
        if (!*walk) continue;
        *walk = [inner = *walk, progress, control](const CopyBlockVisitor& visit) {
            return inner([&](const CopyBlock& block) {
                progress->Update(block.firstCopy + block.count);
                return !Stopped(control) && visit(block);
            });
        };
    }
}

// False with a one-line error when the model file changed while it was read, so that what was
// read from it may be wrong.
bool SourceUnchanged(const Scene& scene, std::string* error) {
    if (!scene.source->Changed()) return true;
    *error = Quoted(scene.path) + ": the file changed while it was read";
    return false;
}

// Writes one output: opens it, lets write fill it, and finishes it. A write that the file
// refused (a full disk) is told by the file's name, whatever the writer made of it.
template <class Write>
bool WriteOutput(OutputSet* set, size_t index, std::string* error, Write write) {
    FILE* stream = set->Open(index, error);
    if (!stream) return false;
    if (write(stream)) return set->Finish(index, error);
    std::string failed;
    if (!set->Finish(index, &failed)) *error = failed;
    return false;
}

// Writes every output and puts them in place together.
bool WriteOutputs(const Request& request, const Scene& scene, const Copies& copies,
                  const RunPlan& plan, const std::string& summary, const RunControl& control,
                  OutputPlan* out, Progress* progress, const char** step,
                  std::vector<std::string>* dropped, std::string* error) {
    WriteSettings settings;
    settings.unitScale = plan.scale.value;
    settings.summary = summary;
    settings.copiesName = CopiesName(request);
    settings.outputPath = request.output.path;
    *step = "writing the model";
    progress->Start(*step, copies.count);
    bool ok = WriteOutput(&out->set, out->model, error, [&](FILE* stream) {
        settings.outputFd = out->set.Descriptor(out->model);
        return WriteModel(stream, scene, copies, settings, *out, dropped, error);
    });
    settings.outputFd = -1;
    if (ok && out->hasMaterials) {
        settings.materialTextures = out->images.materialTextures;
        ok = WriteOutput(&out->set, out->materials, error, [&](FILE* stream) {
            return FormatOf(out->format).writeMaterials(stream, scene, settings, error);
        });
    }
    for (size_t i = 0; ok && i < out->imageTargets.size(); ++i)
        ok = WriteOutput(&out->set, out->imageTargets[i], error, [&](FILE* stream) {
            const std::string& bytes = out->images.files[i].bytes;
            return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
        });
    *step = "writing the transforms";
    progress->Start(*step, copies.count);
    if (ok && out->hasTransforms)
        ok = WriteOutput(&out->set, out->transforms, error, [&](FILE* stream) {
            return WriteTransforms(stream, copies, settings, error);
        });
    *step = "drawing the preview";
    progress->Start(*step, copies.count);
    if (ok && out->hasPreview) {
        const PreviewScene preview = MakePreview(scene, copies, plan, summary);
        ok = WriteOutput(&out->set, out->preview, error,
                         [&](FILE* stream) { return WritePreviewPng(stream, preview, error); });
    }
    progress->End();
    *step = "putting the outputs in place";
    if (!ok || Stopped(control) || !SourceUnchanged(scene, error)) return false;
    BlockHandledSignals(); // from here on, the run is done as far as its files go
    return out->set.CommitAll(error);
}

// The end of the summary that names the files beside the output that the run replaced: the
// first three, and how many more.
std::string Replaced(const std::vector<std::string>& names) {
    std::string list;
    for (size_t i = 0; i < names.size() && i < 3; ++i)
        list += (i == 0 ? "; replaced the existing '" : ", '") + Quoted(names[i]) + "'";
    if (names.size() > 3) list += " and " + std::to_string(names.size() - 3) + " more";
    return list;
}

// Tests deliver a signal just after the commit through SPINDROVE_TEST_SIGNAL_AFTER_COMMIT (its
// number), as one from outside the process would come: the run must still end as done (the
// command with 0; the Python module finishes and then raises).
void SignalAfterCommitForTests() {
    if (const char* number = std::getenv("SPINDROVE_TEST_SIGNAL_AFTER_COMMIT"))
        kill(getpid(), std::atoi(number));
}

} // namespace

ToolRunResult RunTool(const Request& request, const RunControl& control) {
    ToolRunResult result;
    std::string error;
    const char* step = "checking the outputs";
    try {
        OutputPlan out;
        Scene scene;
        RunPlan plan;
        Copies copies;
        Progress progress(stderr);
        if (!PlanOutputs(request, &out, &error)) return Fail(control, result, error);
        step = "reading the model";
        std::vector<std::string> notices;
        scene.allowOutsideReferences = request.allowOutsideReferences;
        if (!LoadSource(request.model, &scene, &error)) return Fail(control, result, error);
        out.format = request.output.formatKnown ? request.output.format : scene.format;
        if (!InstancesFit(request, out.format, &error)) return Fail(control, result, error);
        if (Stopped(control)) return StoppedRun(result);
        const bool read = ReadModel(&scene, out.format, &progress, &notices, &error) &&
                          PlanBesideOutputs(request, scene, &out, &notices, &error);
        // A file cut short while read may have failed the reading: that is what to report.
        if (!SourceUnchanged(scene, &error)) return Fail(control, result, error, kRunFailed);
        if (!read || !out.set.CheckNotRead(FilesRead(scene), &error))
            return Fail(control, result, error);
        progress.End();
        step = "planning the run";
        if (Stopped(control)) return StoppedRun(result);
        const bool planned = PlanRun(request, &scene, &plan, &error, control.stop);
        if (Stopped(control)) return StoppedRun(result);
        if (!planned) return Fail(control, result, error);
        notices.insert(notices.end(), plan.notices.begin(), plan.notices.end());
        if (control.print)
            for (const std::string& notice : notices)
                std::fprintf(stderr, "spindrove: %s\n", notice.c_str());
        step = "making the copies";
        progress.Start(step, plan.copies);
        MakeCopies(scene, plan, &copies, [&](int64_t made) { progress.Update(made); });
        progress.End();
        ReportWalks(control, &copies, &progress);
        const std::string summary = Summary(request, scene, plan);
        std::vector<std::string> dropped;
        if (!WriteOutputs(request, scene, copies, plan, summary, control, &out, &progress, &step,
                          &dropped, &error)) {
            out.set.DiscardAll();
            if (Stopped(control)) return StoppedRun(result);
            return Fail(control, result, error, kRunFailed);
        }
        SignalAfterCommitForTests();
        KeepSummary(scene, plan, notices, &result);
        if (!dropped.empty()) {
            result.notices.push_back(Dropped(dropped));
            if (control.print)
                std::fprintf(stderr, "spindrove: %s\n", result.notices.back().c_str());
        }
        result.summary = summary + Replaced(out.replaced);
        result.summaryToStandardError = IsStandardOutput(request.output.path);
        if (control.print)
            std::fprintf(result.summaryToStandardError ? stderr : stdout, "spindrove: %s\n",
                         result.summary.c_str());
        return result;
    } catch (const std::bad_alloc&) {
        return Fail(control, result, std::string("out of memory while ") + step, kRunFailed);
    }
}
