// Output files that appear whole or not at all: written under a temporary name in the target's
// folder and renamed over the target only when everything has been written.
#pragma once

#include <cstdio>
#include <string>

struct OutputFile {
    std::string path;     // the target
    std::string tempPath; // where it is written until Commit
    FILE* stream = nullptr;
};

// Creates the temporary file next to path and opens it for writing. False with a one-line error
// naming path when it cannot be created.
bool OpenOutput(const std::string& path, OutputFile* output, std::string* error);

// Closes the stream (if still open) and checks that every write reached the file. False with a
// one-line error naming the target otherwise.
bool FinishOutput(OutputFile* output, std::string* error);

// Renames the finished temporary file over the target. False with a one-line error otherwise.
bool CommitOutput(OutputFile* output, std::string* error);

// Closes and removes the temporary file, leaving the target as it was.
void DiscardOutput(OutputFile* output);
