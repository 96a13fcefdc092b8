// A progress line on standard error for the steps of a run that can take more than a moment.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class Progress {
  public:
    // Draws on stream only when it is a terminal (null: never).
    explicit Progress(FILE* stream);
    ~Progress() { End(); }

    // Starts a step ("reading the model") of total units; nothing shows until it has lasted
    // half a second.
    void Start(const std::string& step, int64_t total);
    // Tells how many units are done; the line is redrawn at most ten times a second.
    void Update(int64_t done);
    // Erases the line, if it was drawn.
    void End();

  private:
    FILE* stream_;
    std::string step_;
    int64_t total_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_, lastDraw_;
};
