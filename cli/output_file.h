// Every output of one run: checked before the run, written after it, put in place together.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class OutputSet {
  public:
    ~OutputSet();
    // Adds a target: path as given ("-": standard output); what names it in messages.
    bool Add(const std::string& path, const std::string& what, size_t* index, std::string* error);
    // The input model's path ("-": standard input): no target may be that file.
    void SetInput(const std::string& path);
    // Opens target index for writing.
    FILE* Open(size_t index, std::string* error);
    // Flushes and closes; false with a one-line error.
    bool Finish(size_t index, std::string* error);
    // Puts every finished temporary file in place: all or nothing.
    bool CommitAll(std::string* error);
    // Removes every temporary file.
    void DiscardAll();

  private:
    struct Target {
        std::string path, what, temp;
        FILE* stream = nullptr;
    };
    std::vector<Target> targets_;
    std::string input_;
};

// Removes every temporary file on SIGINT, SIGTERM and SIGHUP and exits with 128 + the signal.
void RemoveTemporaryFilesOnSignals();
