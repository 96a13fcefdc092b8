// The spindrove tool's run of a checked request, for the command and for the Python module.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/request.h"

// What a run ended with, and the values of its summary line when it was done.
struct ToolRunResult {
    int status = 0;      // 0 done; 1 the run could not be completed; 2 bad input; 3 stopped
    std::string message; // the one-line error when status is 1 or 2, without "spindrove: "
    int64_t verticesBefore = 0, verticesAfter = 0, copies = 0, selected = 0;
    uint32_t seed = 0;
    double unitScale = 0;
    std::vector<std::string> notices;    // each without "spindrove: "
    std::string summary;                 // the summary line, without "spindrove: "
    bool summaryToStandardError = false; // the model went to standard output
};

// How a caller other than the command runs the tool.
struct RunControl {
    // Print the notices, an error and the summary as the command does; else they are only kept
    // in the result.
    bool print = true;
    // Set by another thread to stop the run (status 3): looked at between the steps and blocks
    // of its work until the outputs are put in place; a stopped run leaves no output and no
    // temporary file. Null: never.
    const std::atomic<bool>* stop = nullptr;
};

// Runs request (read by ReadRequest) as the spindrove command does, printing what it prints
// unless control says otherwise: the notices and any error on standard error, the summary on
// standard output (on standard error when the model goes to standard output). Blocks the
// signals that RemoveTemporaryFilesOnSignals handles in the calling thread, for good, once the
// outputs are written: a caller that goes on running restores its signal mask itself.
ToolRunResult RunTool(const Request& request, const RunControl& control = RunControl());
