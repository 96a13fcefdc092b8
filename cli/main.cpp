// spindrove: scatters copies of a model's selected vertices, as the plug-in does inside the host
// modeler, on a Wavefront OBJ file.
//
// Exit status: 0 done, 1 the run itself failed (out of memory), 2 bad input (options, model,
// output paths). Nothing is left half-written: outputs appear whole or not at all.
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

int Run(const Options& options) {
    if (options.output.empty()) return Fail("--output '': no file named");
    if (options.previewGiven && options.preview.empty()) return Fail("--preview '': no file named");
    if (options.previewGiven && options.preview == options.output)
        return Fail("--preview '" + options.preview + "': the same file as --output");
    std::string error;
    double unitScale = 0;
    if (!ReadUnitScale(options.unitScale, &unitScale))
        return Fail("--unit-scale '" + options.unitScale + "': not a positive finite number");

    // Parameters first: they are cheap to check and need no model.
    int32_t copies = 0, rotate[3], range[3], reference[3];
    const std::string rangeText = options.rangeGiven ? options.range : DefaultRangeText(unitScale);
    if (!ReadCopiesOption(options.copies, &copies, &error) ||
        !ReadRotateOption(options.rotate, rotate, &error) ||
        !ReadRangeOption(rangeText, unitScale, range, &error) ||
        !ReadReferenceOption(options.reference, unitScale, reference, &error))
        return Fail(error);
    uint32_t seed = static_cast<uint32_t>(std::time(nullptr));
    if (options.seedGiven && !ReadSeedOption(options.seed, &seed, &error)) return Fail(error);

    ObjModel model;
    if (!ReadObjModel(options.model, &model, &error)) return Fail(error);
    const int64_t modelVertices = static_cast<int64_t>(model.vertexLines.size());
    if (modelVertices > kMaxVertices)
        return Fail(options.model + ": more than " + std::to_string(kMaxVertices) + " vertices");
    const int32_t vertexCount = static_cast<int32_t>(modelVertices);

    std::vector<bool> selected;
    if (!ReadSelectOption(options.select, vertexCount, &selected, &error)) return Fail(error);
    int64_t selectedCount = 0;
    for (bool s : selected)
        selectedCount += s;
    const int64_t finalCount = vertexCount + (copies > 0 ? int64_t(copies) * selectedCount : 0);
    if (finalCount > kMaxVertices)
        return Fail("--copies '" + options.copies + "': the result would have " +
                    std::to_string(finalCount) + " vertices, more than the " +
                    std::to_string(kMaxVertices) + " this tool makes");

    ReferenceHost host;
    host.unitScale = unitScale;
    host.refX = reference[0];
    host.refY = reference[1];
    host.refZ = reference[2];
    for (int32_t i = 0; i < vertexCount; ++i) {
        int32_t p[3];
        for (int axis = 0; axis < 3; ++axis)
            if (!ToInternal(model.coordinates[3 * i + axis], unitScale, &p[axis]))
                return Fail(options.model + ": line " + std::to_string(model.vertexLines[i]) +
                            ": coordinate beyond the 32-bit internal range at unit scale " +
                            options.unitScale);
        host.AddVertex(p[0], p[1], p[2], selected[i] ? 1 : 0);
    }
    for (const std::vector<int32_t>& face : model.faces)
        host.AddFace(face);

    DuplicateParams.copies = copies;
    DuplicateParams.rotateX = rotate[0];
    DuplicateParams.rotateY = rotate[1];
    DuplicateParams.rotateZ = rotate[2];
    DuplicateParams.rangeX = range[0];
    DuplicateParams.rangeY = range[1];
    DuplicateParams.rangeZ = range[2];

    Progress progress;
    StartProgress(&progress, stderr, selectedCount > 0 ? copies : 0);
    host.afterCopy = [&progress](ReferenceHost&) { StepProgress(&progress); };
    CurrentRecord = host.Record();
    try {
        RunDuplicationWithSeed(seed);
    } catch (const std::bad_alloc&) {
        EndProgress(&progress);
        return Fail("out of memory after " + std::to_string(progress.done) + " copies", kRunFailed);
    }
    EndProgress(&progress);
    CurrentRecord = nullptr;

    const std::string summary =
        options.model + ": " + std::to_string(vertexCount) + " -> " +
        std::to_string(host.vertexCount) + " vertices, " + std::to_string(progress.done) +
        (progress.done == 1 ? " copy of " : " copies of ") + std::to_string(selectedCount) +
        " selected, seed " + std::to_string(seed);

    OutputFile obj, png;
    bool ok = OpenOutput(options.output, &obj, &error) &&
              WriteObjModel(obj.stream, host, unitScale, "spindrove " + summary, &error) &&
              FinishOutput(&obj, &error);
    if (ok && options.previewGiven) {
        PreviewScene scene;
        scene.host = &host;
        scene.originalCount = vertexCount;
        scene.selected = selected;
        for (int axis = 0; axis < 3; ++axis) {
            scene.reference[axis] = reference[axis];
            scene.ranges[axis] = range[axis];
        }
        scene.unitScale = unitScale;
        scene.title = "spindrove  " + summary;
        scene.notes = {
            "copies " + std::to_string(copies) + ", rotation limits " + Triple(rotate) + " degrees",
            "ranges " + DisplayedTriple(range, unitScale) + " (internal " + Triple(range) + ")",
            "reference point " + DisplayedTriple(reference, unitScale) + ", unit scale " +
                options.unitScale,
            "repeat with --seed " + std::to_string(seed),
        };
        ok = OpenOutput(options.preview, &png, &error) &&
             WritePreviewPng(png.stream, scene, &error) && FinishOutput(&png, &error);
    }
    ok = ok && CommitOutput(&obj, &error) && (!options.previewGiven || CommitOutput(&png, &error));
    if (!ok) {
        DiscardOutput(&obj);
        DiscardOutput(&png);
        return Fail(error);
    }
    std::printf("spindrove: %s\n", summary.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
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
