#include "cli/progress.h"

#include <unistd.h>

using Clock = std::chrono::steady_clock;

void StartProgress(Progress* progress, FILE* stream, int64_t total) {
    progress->stream = stream && isatty(fileno(stream)) ? stream : nullptr;
    progress->total = total;
    progress->done = 0;
    progress->drawn = false;
    progress->start = progress->lastDraw = Clock::now();
}

void StepProgress(Progress* progress) {
    ++progress->done;
    if (!progress->stream || progress->total <= 0) return;
    const Clock::time_point now = Clock::now();
    if (now - progress->start < std::chrono::milliseconds(500)) return;
    if (progress->drawn && now - progress->lastDraw < std::chrono::milliseconds(100)) return;
    progress->lastDraw = now;
    progress->drawn = true;

    const int width = 40;
    const int64_t filled = progress->done * width / progress->total;
    char bar[width + 1];
    for (int k = 0; k < width; ++k)
        bar[k] = k < filled ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(progress->stream, "\r[%s] %3d%%  %lld/%lld copies", bar,
                 static_cast<int>(progress->done * 100 / progress->total),
                 static_cast<long long>(progress->done), static_cast<long long>(progress->total));
    std::fflush(progress->stream);
}

void EndProgress(Progress* progress) {
    if (progress->drawn) std::fputs("\r\033[K", progress->stream);
    progress->drawn = false;
}
