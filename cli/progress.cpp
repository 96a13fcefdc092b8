#include "cli/progress.h"

#include <unistd.h>

using Clock = std::chrono::steady_clock;

Progress::Progress(FILE* stream) : stream_(stream && isatty(fileno(stream)) ? stream : nullptr) {}

void Progress::Start(const std::string& step, int64_t total) {
    End();
    step_ = step;
    total_ = total;
    start_ = Clock::now();
}

void Progress::Update(int64_t done) {
    if (!stream_ || total_ <= 0) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::milliseconds(500)) return;
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    drawn_ = true;
    const int width = 30;
    const int64_t filled = done * width / total_;
    char bar[width + 1];
    for (int k = 0; k < width; ++k)
        bar[k] = k < filled ? '#' : '.';
    bar[width] = '\0';
    std::fprintf(stream_, "\r\033[Kspindrove: %s [%s] %3d%%", step_.c_str(), bar,
                 static_cast<int>(done * 100 / total_));
    std::fflush(stream_);
}

void Progress::End() {
    if (drawn_) std::fputs("\r\033[K", stream_);
    drawn_ = false;
}
