// spindrove: scatters copies of a model's selected vertices, as the plug-in does inside the host
// modeler, on a Wavefront OBJ file.
//
// Exit status: 0 done, 1 the run itself failed (out of memory), 2 bad input (options, model,
// output paths). Nothing is left half-written: outputs appear whole or not at all.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/arguments.h"
#include "cli/obj_read.h"
#include "cli/obj_write.h"
#include "cli/output_file.h"
#include "cli/preview.h"
#include "cli/progress.h"
#include "cli/units.h"
#include "engine/duplicate.h"
#include "host/direct_run.h"
#include "host/reference_host.h"
#include "params/duplicate_params.h"
#include "plugin/current_record.h"

namespace {

const int kBadInput = 2, kRunFailed = 1;

// The largest model the tool makes: beyond this the table and the output file grow to many
// gigabytes.
const int64_t kMaxVertices = 100000000;

// The option texts as given. A left-out range takes the dialog's text for the unit scale, so
// it is filled in only once the scale is known.
struct Options {
    std::string model, output, preview;
    std::string copies = DefaultCopiesText(), rotate = DefaultRotateText(), range;
    std::string unitScale = "1000", reference = "0,0,0", select = "all", seed;
    std::string engine = "direct";
    bool rangeGiven = false, seedGiven = false, previewGiven = false;
};

int Fail(const std::string& message, int status = kBadInput) {
    std::fprintf(stderr, "spindrove: %s\n", message.c_str());
    return status;
}

std::string Triple(const int32_t v[3]) {
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
}

// The texts of a triple of internal values in displayed units.
std::string DisplayedTriple(const int32_t v[3], double unitScale) {
    std::string text, part;
    for (int axis = 0; axis < 3; ++axis) {
        if (!DisplayedText(v[axis], unitScale, &part)) part = "?";
        text += (axis ? "," : "") + part;
    }
    return text;
}

// Sets error to message and returns false.
bool Refuse(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// The run's values read from the option texts.
struct RunValues {
    double unitScale = 0;
    int32_t copies = 0, rotate[3] = {}, range[3] = {}, reference[3] = {};
    uint32_t seed = 0;
};

// Reads every option text that needs no model; false with a one-line error.
bool ReadRunValues(const Options& options, RunValues* values, std::string* error) {
    if (options.engine != "direct" && options.engine != "host")
        return Refuse(error, "--engine '" + options.engine + "': expected direct or host");
    if (!ReadUnitScale(options.unitScale, &values->unitScale))
        return Refuse(error,
                      "--unit-scale '" + options.unitScale + "': not a positive finite number");
    const double scale = values->unitScale;
    const std::string rangeText = options.rangeGiven ? options.range : DefaultRangeText(scale);
    values->seed = static_cast<uint32_t>(std::time(nullptr));
    return ReadCopiesOption(options.copies, &values->copies, error) &&
           ReadRotateOption(options.rotate, values->rotate, error) &&
           ReadRangeOption(rangeText, scale, values->range, error) &&
           ReadReferenceOption(options.reference, scale, values->reference, error) &&
           (!options.seedGiven || ReadSeedOption(options.seed, &values->seed, error));
}

// Reads the model into host (internal units, the selection marked 1); false with a one-line
// error when the model, the selection or the size of the result is not acceptable.
bool LoadHost(const Options& options, const RunValues& values, ReferenceHost* host,
              std::vector<bool>* selected, std::string* error) {
    ObjModel model;
    if (!ReadObjModel(options.model, &model, error)) return false;
    const int64_t vertexCount = static_cast<int64_t>(model.vertexLines.size());
    if (vertexCount > kMaxVertices)
        return Refuse(error,
                      options.model + ": more than " + std::to_string(kMaxVertices) + " vertices");
    if (!ReadSelectOption(options.select, static_cast<int32_t>(vertexCount), selected, error))
        return false;
    const int64_t selectedCount = std::count(selected->begin(), selected->end(), true);
    const int64_t finalCount =
        vertexCount + (values.copies > 0 ? int64_t(values.copies) * selectedCount : 0);
    if (finalCount > kMaxVertices)
        return Refuse(error, "--copies '" + options.copies + "': the result would have " +
                                 std::to_string(finalCount) + " vertices, more than the " +
                                 std::to_string(kMaxVertices) + " this tool makes");

    host->unitScale = values.unitScale;
    host->refX = values.reference[0];
    host->refY = values.reference[1];
    host->refZ = values.reference[2];
    for (int64_t i = 0; i < vertexCount; ++i) {
        int32_t p[3];
        for (int axis = 0; axis < 3; ++axis)
            if (!ToInternal(model.coordinates[3 * i + axis], values.unitScale, &p[axis]))
                return Refuse(error,
                              options.model + ": line " + std::to_string(model.vertexLines[i]) +
                                  ": coordinate beyond the 32-bit internal range at unit scale " +
                                  options.unitScale);
        host->AddVertex(p[0], p[1], p[2], (*selected)[i] ? 1 : 0);
    }
    for (const std::vector<int32_t>& face : model.faces)
        host->AddFace(face);
    return true;
}

// Writes OUT.obj (output 0) and, if asked for, the preview (output 1); both appear only when
// both are written.
bool WriteOutputs(const Options& options, const RunValues& values, const PreviewScene& scene,
                  const std::string& summary, OutputSet* outputs, std::string* error) {
    FILE* obj = outputs->Open(0, error);
    bool ok = obj &&
              WriteObjModel(obj, *scene.host, values.unitScale, "spindrove " + summary, error) &&
              outputs->Finish(0, error);
    if (ok && options.previewGiven) {
        FILE* png = outputs->Open(1, error);
        ok = png && WritePreviewPng(png, scene, error) && outputs->Finish(1, error);
    }
    return ok && outputs->CommitAll(error);
}

// The run as the plug-in makes it, through the host's record and copy function, with a progress
// bar. False with a one-line error when it runs out of memory.
bool RunThroughHost(const RunValues& values, ReferenceHost* host, int64_t* copiesMade,
                    std::string* error) {
    Progress progress;
    StartProgress(&progress, stderr, values.copies);
    host->afterCopy = [&progress](ReferenceHost&) { StepProgress(&progress); };
    CurrentRecord = host->Record();
    bool ok = true;
    try {
        RunDuplicationWithSeed(values.seed);
    } catch (const std::bad_alloc&) {
        *error = "out of memory after " + std::to_string(progress.done) + " copies";
        ok = false;
    }
    EndProgress(&progress);
    CurrentRecord = nullptr;
    host->afterCopy = nullptr;
    *copiesMade = progress.done;
    return ok;
}

int Run(const Options& options) {
    std::string error;
    RunValues values;
    ReferenceHost host;
    std::vector<bool> selected;
    OutputSet outputs;
    size_t index = 0;
    if (!ReadRunValues(options, &values, &error) || !outputs.SetInput(options.model, &error) ||
        !outputs.Add(options.output, "--output", &index, &error) ||
        (options.previewGiven && !outputs.Add(options.preview, "--preview", &index, &error)) ||
        !LoadHost(options, values, &host, &selected, &error))
        return Fail(error);
    const int32_t vertexCount = host.vertexCount, selectedCount = host.selectedCount;

    DuplicateParams.copies = values.copies;
    DuplicateParams.rotateX = values.rotate[0];
    DuplicateParams.rotateY = values.rotate[1];
    DuplicateParams.rotateZ = values.rotate[2];
    DuplicateParams.rangeX = values.range[0];
    DuplicateParams.rangeY = values.range[1];
    DuplicateParams.rangeZ = values.range[2];

    int64_t copiesMade = 0;
    if (options.engine == "host") {
        if (!RunThroughHost(values, &host, &copiesMade, &error)) return Fail(error, kRunFailed);
    } else {
        try {
            copiesMade = RunDirectDuplication(&host, DuplicateParams, values.seed, 0);
        } catch (const std::bad_alloc&) {
            return Fail("out of memory", kRunFailed);
        }
    }

    const std::string summary =
        options.model + ": " + std::to_string(vertexCount) + " -> " +
        std::to_string(host.vertexCount) + " vertices, " + std::to_string(copiesMade) +
        (copiesMade == 1 ? " copy of " : " copies of ") + std::to_string(selectedCount) +
        " selected, seed " + std::to_string(values.seed);

    PreviewScene scene;
    scene.host = &host;
    scene.originalCount = vertexCount;
    scene.selected = selected;
    for (int axis = 0; axis < 3; ++axis) {
        scene.reference[axis] = values.reference[axis];
        scene.ranges[axis] = values.range[axis];
    }
    scene.unitScale = values.unitScale;
    scene.title = "spindrove: " + summary;
    scene.notes = {
        "copies " + std::to_string(values.copies) + ", rotation limits " + Triple(values.rotate) +
            " degrees",
        "ranges " + DisplayedTriple(values.range, values.unitScale) + " (internal " +
            Triple(values.range) + ")",
        "reference point " + DisplayedTriple(values.reference, values.unitScale) + ", unit scale " +
            options.unitScale,
        "repeat with --seed " + std::to_string(values.seed),
    };
    if (!WriteOutputs(options, values, scene, summary, &outputs, &error)) return Fail(error);
    std::printf("spindrove: %s\n", summary.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    RemoveTemporaryFilesOnSignals();
    CLI::App app("Scatters copies of the selected vertices of a Wavefront OBJ model: each copy "
                 "re-centred, turned by random angles within limits, and placed at a random "
                 "offset inside a box around a reference point.",
                 "spindrove");
    Options options;
    app.add_option("MODEL", options.model, "the model (.obj), coordinates in displayed units")
        ->required();
    app.add_option("-o,--output", options.output, "the result (.obj), written whole or not at all")
        ->required();
    app.add_option("--copies", options.copies, "number of copies, as the dialog reads it [10]");
    app.add_option("--rotate", options.rotate,
                   "rotation limits X,Y,Z in degrees, or one for all three [0,0,0]");
    app.add_option("--range", options.range,
                   "placement ranges X,Y,Z in displayed units, or one for all three [one unit]");
    app.add_option("--unit-scale", options.unitScale, "internal units per displayed unit [1000]");
    app.add_option("--reference", options.reference,
                   "reference point X,Y,Z in displayed units [0,0,0]");
    app.add_option("--select", options.select,
                   "'all' or 0-based vertex indices and ranges such as 0-9,12 [all]");
    app.add_option("--seed", options.seed, "seed, 0 to 4294967295 [the clock, printed]");
    app.add_option("--preview", options.preview, "write a PNG of the top, front and side views");
    app.add_option("--engine", options.engine,
                   "direct: copies appended and transformed on their own; host: through the "
                   "host's copy function, as the plug-in runs [direct]");
    // A later option overrides an earlier one, so that run scripts can pass overrides on.
    for (CLI::Option* option : app.get_options())
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    try {
        app.parse(argc, argv);
        options.rangeGiven = app.count("--range") > 0;
        options.seedGiven = app.count("--seed") > 0;
        options.previewGiven = app.count("--preview") > 0;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        return Fail(e.what());
    }
    try {
        return Run(options);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory", kRunFailed);
    }
}
