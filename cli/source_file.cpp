#include "cli/source_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/model_io.h"
#include "cli/text.h"

SourceBytes::~SourceBytes() {
    if (fd_ < 0) return;
    munmap(const_cast<char*>(data_), size_);
    close(fd_);
}

void SourceBytes::AdoptMapping(const char* data, size_t size, int fd) {
    data_ = data;
    size_ = size;
    fd_ = fd;
}

void SourceBytes::AdoptText(std::string text) {
    owned_ = std::move(text);
    data_ = owned_.data();
    size_ = owned_.size();
}

void SourceBytes::Release(size_t bytes) const {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (fd_ >= 0 && bytes >= page)
        madvise(const_cast<char*>(data_), bytes / page * page, MADV_DONTNEED);
}

namespace {

const size_t kTextCheck = size_t(64) << 10;

bool CannotRead(const std::string& path, int error, std::string* message) {
    if (error == ENOMEM) throw std::bad_alloc();
    *message = Quoted(path) + ": cannot read: " + std::strerror(error);
    return false;
}

// Sets the scene's format from its first bytes unless the request named one, and refuses a
// text format whose first bytes hold a NUL.
bool CheckStart(const FileRequest& file, const char* data, size_t size, Scene* scene,
                std::string* error) {
    scene->format = file.formatKnown ? file.format : FormatFromBytes(data, size);
    const size_t checked = size < kTextCheck ? size : kTextCheck;
    if (scene->format == ModelFormat::kGlb && (size < 4 || std::memcmp(data, "glTF", 4) != 0)) {
        *error = Quoted(file.path) + ": not a GLB file (it does not begin with glTF)";
        return false;
    }
    if (scene->format != ModelFormat::kGlb && std::memchr(data, 0, checked)) {
        *error = Quoted(file.path) + ": not a text file (a NUL byte in its first 64 KiB)";
        return false;
    }
    return true;
}

// The length a GLB's header gives, or 0 when its first 12 bytes are not in yet.
size_t GlbLength(const std::string& text) {
    if (text.size() < 12) return 0;
    uint32_t length = 0;
    for (int k = 0; k < 4; ++k)
        length |= uint32_t(uint8_t(text[8 + k])) << (8 * k);
    return length;
}

// Reads fd to its end (a GLB: to the length its header gives), checking its start as soon as
// 64 KiB (or all of it) are in.
bool ReadToEnd(const FileRequest& file, int fd, Scene* scene, std::string* error) {
    std::string text;
    bool checked = false;
    for (;;) {
        if (text.size() == text.capacity()) text.reserve(text.size() * 2 + kTextCheck);
        const size_t room = text.capacity() - text.size();
        const size_t before = text.size();
        text.resize(text.capacity());
        const ssize_t got = read(fd, &text[before], room);
        text.resize(before + (got > 0 ? got : 0));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return CannotRead(file.path, errno, error);
        if (!checked && (got == 0 || text.size() >= kTextCheck)) {
            if (!CheckStart(file, text.data(), text.size(), scene, error)) return false;
            checked = true;
        }
        if (got == 0) break;
        const size_t glb = checked && scene->format == ModelFormat::kGlb ? GlbLength(text) : 0;
        if (glb && text.size() >= glb) break; // a stream need not end after its model
    }
    scene->source->AdoptText(std::move(text));
    return true;
}

} // namespace

bool LoadSource(const FileRequest& file, Scene* scene, std::string* error) {
    scene->path = file.path;
    if (file.path == "-") return ReadToEnd(file, STDIN_FILENO, scene, error);
    const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return CannotRead(file.path, errno, error);
    struct stat status;
    bool ok = true;
    if (fstat(fd, &status) != 0) {
        ok = CannotRead(file.path, errno, error);
    } else if (S_ISDIR(status.st_mode)) {
        *error = Quoted(file.path) + ": a folder, not a model";
        ok = false;
    } else if (!S_ISREG(status.st_mode)) {
        ok = ReadToEnd(file, fd, scene, error);
    } else if (status.st_size > 0) {
        void* data = mmap(nullptr, status.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            const int mapError = errno;
            close(fd);
            return CannotRead(file.path, mapError, error);
        }
        madvise(data, status.st_size, MADV_SEQUENTIAL);
        scene->source->AdoptMapping(static_cast<const char*>(data), status.st_size, fd);
        return CheckStart(file, scene->source->data(), scene->source->size(), scene, error);
    } else {
        ok = CheckStart(file, "", 0, scene, error);
    }
    close(fd);
    return ok;
}
