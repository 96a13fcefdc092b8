// The processor time of each step of the tool's run of a command line, in process, for
// bench/python_place.py: reading the model (loading and parsing it), planning (the placement,
// the sampler), making the copies (one walk over them, as every writer makes them), and writing
// the model (the writer's walk less the copies it makes). Each step is timed on its own in
// processor time (all threads), so that the tool's whole process can be told apart into what
// place() also does and what only the tool does.
//
//     build/native/bench/tool_steps MODEL -o OUT [the tool's options]
//
// prints one line: read SECONDS plan SECONDS copies SECONDS write SECONDS
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/formats.h"
#include "cli/plan.h"
#include "cli/request.h"
#include "cli/run.h"
#include "scene/copies.h"
#include "scene/source_file.h"

namespace {

double ProcessorSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "tool_steps: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    Request request;
    std::string error;
    if (ReadRequest(argc, argv, &request, &error) >= 0) return Fail(error);
    Scene scene;
    const ModelFormat output =
        request.output.formatKnown ? request.output.format : ModelFormat::kObj;

    double start = ProcessorSeconds();
    ReadOptions options;
    options.output = output;
    if (!LoadSource(request.model, &scene, &error) ||
        !FormatOf(scene.format).read(&scene, options, &error))
        return Fail(error);
    const double read = ProcessorSeconds() - start;

    start = ProcessorSeconds();
    RunPlan plan;
    if (!PlanRun(request, &scene, &plan, &error)) return Fail(error);
    const double planned = ProcessorSeconds() - start;

    start = ProcessorSeconds();
    Copies copies;
    MakeCopies(scene, plan, &copies);
    copies.forEachBlock([](const CopyBlock&) { return true; });
    const double made = ProcessorSeconds() - start;

    FILE* out = std::fopen(request.output.path.c_str(), "wb");
    if (!out) return Fail("cannot write " + request.output.path);
    start = ProcessorSeconds();
    WriteSettings settings;
    settings.unitScale = plan.scale.value;
    settings.outputPath = request.output.path;
    settings.outputFd = fileno(out);
    std::vector<std::string> dropped;
    const bool written =
        FormatOf(output).write(out, scene, copies, settings, BesideFiles(), &dropped, &error);
    const bool closed = std::fclose(out) == 0;
    const double writing = ProcessorSeconds() - start - made;
    if (!written || !closed) return Fail(error.empty() ? "write failed" : error);
    std::printf("read %.4f plan %.4f copies %.4f write %.4f\n", read, planned, made, writing);
    return 0;
}
