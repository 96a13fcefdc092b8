// The spindrove tool's run of a checked request, for the command and for the Python module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/request.h"

// What a run ended with, and the values of its summary line when it was done.
struct ToolRunResult {
    int status = 0;      // 0 done; 1 the run could not be completed; 2 bad input
    std::string message; // the one-line error when status is not 0, without "spindrove: "
    int64_t verticesBefore = 0, verticesAfter = 0, copies = 0, selected = 0;
    uint32_t seed = 0;
    double unitScale = 0;
    std::vector<std::string> notices; // the notices printed, each without "spindrove: "
};

// Runs request (read by ReadRequest) as the spindrove command does, printing what it prints: the
// notices and any error on standard error, the summary on standard output (on standard error
// when the model goes to standard output). Blocks the signals that RemoveTemporaryFilesOnSignals
// handles in the calling thread, for good, once the outputs are written: a caller that goes on
// running restores its signal mask itself.
ToolRunResult RunTool(const Request& request);
