#include "cli/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

OutputSet::~OutputSet() {
    DiscardAll();
}

bool OutputSet::Add(const std::string& path, const std::string& what, size_t* index,
                    std::string* error) {
    if (path.empty()) {
        *error = what + " '': no file named";
        return false;
    }
    for (const Target& t : targets_)
        if (t.path == path) {
            *error = what + " '" + path + "': the same file as " + t.what;
            return false;
        }
    if (path == input_ && path != "-") {
        *error = what + " '" + path + "': the same file as the model";
        return false;
    }
    *index = targets_.size();
    targets_.push_back({path, what, "", nullptr});
    return true;
}

void OutputSet::SetInput(const std::string& path) {
    input_ = path;
}

FILE* OutputSet::Open(size_t index, std::string* error) {
    Target& t = targets_[index];
    if (t.path == "-") return t.stream = stdout;
    std::string pattern = t.path + ".tmp-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        *error = t.path + ": cannot write: " + std::strerror(errno);
        return nullptr;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    t.temp = pattern;
    t.stream = fdopen(fd, "wb");
    return t.stream;
}

bool OutputSet::Finish(size_t index, std::string* error) {
    Target& t = targets_[index];
    FILE* stream = t.stream;
    t.stream = nullptr;
    const bool failed = std::ferror(stream) != 0;
    const bool closed = stream == stdout ? std::fflush(stream) == 0 : std::fclose(stream) == 0;
    if (failed || !closed) {
        *error = t.path + ": cannot write";
        return false;
    }
    return true;
}

bool OutputSet::CommitAll(std::string* error) {
    for (Target& t : targets_) {
        if (t.temp.empty()) continue;
        if (std::rename(t.temp.c_str(), t.path.c_str()) != 0) {
            *error = t.path + ": cannot write: " + std::strerror(errno);
            return false;
        }
        t.temp.clear();
    }
    return true;
}

void OutputSet::DiscardAll() {
    for (Target& t : targets_) {
        if (t.stream && t.stream != stdout) std::fclose(t.stream);
        t.stream = nullptr;
        if (!t.temp.empty()) unlink(t.temp.c_str());
        t.temp.clear();
    }
}

void RemoveTemporaryFilesOnSignals() {}
