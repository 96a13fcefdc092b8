#include "cli/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static std::string Failure(const std::string& path, const char* what) {
    return path + ": cannot " + what + ": " + std::strerror(errno);
}

bool OpenOutput(const std::string& path, OutputFile* output, std::string* error) {
    output->path = path;
    std::string pattern = path + ".tmp-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        *error = Failure(path, "write");
        return false;
    }
    // mkstemp makes the file private; give it the usual permissions of a new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    output->tempPath = pattern;
    output->stream = fdopen(fd, "wb");
    if (!output->stream) {
        *error = Failure(path, "write");
        close(fd);
        unlink(output->tempPath.c_str());
        return false;
    }
    return true;
}

bool FinishOutput(OutputFile* output, std::string* error) {
    FILE* stream = output->stream;
    output->stream = nullptr;
    const bool failed = std::ferror(stream) != 0;
    const int writeError = errno;
    if (std::fclose(stream) != 0 || failed) {
        if (failed) errno = writeError;
        *error = Failure(output->path, "write");
        return false;
    }
    return true;
}

bool CommitOutput(OutputFile* output, std::string* error) {
    if (std::rename(output->tempPath.c_str(), output->path.c_str()) != 0) {
        *error = Failure(output->path, "write");
        return false;
    }
    output->tempPath.clear();
    return true;
}

void DiscardOutput(OutputFile* output) {
    if (output->stream) std::fclose(output->stream);
    output->stream = nullptr;
    if (!output->tempPath.empty()) unlink(output->tempPath.c_str());
    output->tempPath.clear();
}
