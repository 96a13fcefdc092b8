// spindrove: scatters copies of a model's selected vertices, as the plug-in does inside the host
// modeler, on a Wavefront OBJ or glTF 2.0 file.
//
// main reads the request and hands it to RunTool. Exit status: 0 done; 1 the run could not be
// completed (out of memory, an output that could not be written: a full disk); 2 bad input (an
// option, the model, an output path), found before anything is written; ended by signal n (128
// + n to a shell) on a signal that ends a process. Outputs to regular files appear whole or not
// at all.
#include <cstdio>
#include <string>

#include "cli/request.h"
#include "cli/tool_run.h"
#include "outputs/output_file.h"

int main(int argc, char** argv) {
    RemoveTemporaryFilesOnSignals();
    Request request;
    std::string message;
    const int status = ReadRequest(argc, argv, &request, &message);
    if (status == 0) {
        std::printf("%s\n", message.c_str());
        return 0;
    }
    if (status > 0) {
        std::fprintf(stderr, "spindrove: %s\n", message.c_str());
        return status;
    }
    return RunTool(request).status;
}
