#include "scene/source_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scene/model_io.h"
#include "scene/text.h"

// ---- A mapping that its file may cut short ----

// The one mapped model, for the SIGBUS handler. A page that its file no longer holds (the file
// shrank while mapped) raises SIGBUS when read; the handler maps zeros in its place and notes
// it, so that the run ends with one line (SourceBytes::Changed) instead of dying.
static std::atomic<const char*> mappedStart{nullptr};
static std::atomic<size_t> mappedSize{0};
static std::atomic<bool> mappingCut{false};
static size_t pageSize = 4096;
static struct sigaction previousBusAction;

static void OnBusError(int, siginfo_t* info, void*) {
    const char* at = static_cast<const char*>(info->si_addr);
    const char* start = mappedStart.load();
    if (start && at >= start && at < start + mappedSize.load()) {
        char* page = const_cast<char*>(start) + (at - start) / pageSize * pageSize;
        if (mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1, 0) !=
            MAP_FAILED) {
            mappingCut = true;
            return;
        }
    }
    // Not the model's mapping: the fault repeats under the handling there was before.
    sigaction(SIGBUS, &previousBusAction, nullptr);
}

static void WatchMapping(const char* data, size_t size) {
    static bool installed = false;
    if (!installed) {
        pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        installed = sigaction(SIGBUS, &action, &previousBusAction) == 0;
    }
    mappedStart = nullptr;
    mappedSize = size;
    mappingCut = false;
    mappedStart = data;
}

// The file's size and time of change, as SourceBytes::Changed compares them.
static void SizeAndChange(int fd, int64_t* size, int64_t* change) {
    struct stat status;
    if (fstat(fd, &status) != 0) return;
    *size = status.st_size;
    *change = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

SourceBytes::~SourceBytes() {
    if (fd_ < 0) return;
    if (mappedStart.load() == data_) mappedStart = nullptr;
    munmap(const_cast<char*>(data_), size_);
    close(fd_);
}

void SourceBytes::AdoptMapping(const char* data, size_t size, int fd) {
    data_ = data;
    size_ = size;
    fd_ = fd;
    SizeAndChange(fd, &mappedSize_, &mappedChange_);
    WatchMapping(data, size);
}

bool SourceBytes::Changed() const {
    if (fd_ < 0) return false;
    int64_t size = -1, change = -1;
    SizeAndChange(fd_, &size, &change);
    return (mappingCut && mappedStart.load() == data_) || size != mappedSize_ ||
           change != mappedChange_;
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

} // namespace

bool LoadStream(const FileRequest& file, int fd, uint64_t limit, Scene* scene, std::string* error) {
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
        if (text.size() > limit) {
            *error = Quoted(file.path) + ": more than " + std::to_string(limit >> 20) +
                     " MiB, the most this tool reads from a stream";
            return false;
        }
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

bool LoadSource(const FileRequest& file, Scene* scene, std::string* error) {
    scene->path = file.path;
    if (file.path == "-") return LoadStream(file, STDIN_FILENO, kMaxStreamBytes, scene, error);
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
        ok = LoadStream(file, fd, kMaxStreamBytes, scene, error);
    } else if (uint64_t(status.st_size) > kMaxModelFileBytes) {
        *error = Quoted(file.path) + ": more than " + std::to_string(kMaxModelFileBytes >> 30) +
                 " GiB, the most this tool reads from a model file";
        ok = false;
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

// ---- Files that a model refers to ----

std::string ModelFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (path == "-" || slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// The path with every link followed, or empty with errno set.
static std::string RealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return std::string();
    const std::string resolved = real;
    std::free(real);
    return resolved;
}

// Whether real (resolved) lies inside the folder real folder (resolved).
static bool Inside(const std::string& real, const std::string& folder) {
    return folder == "/" ||
           (real.size() > folder.size() && real.compare(0, folder.size(), folder) == 0 &&
            real[folder.size()] == '/');
}

// What a file that is not a regular one is, for a message.
static const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Reads exactly size bytes of fd; false when it ends sooner (the file shrank).
static bool ReadExactly(int fd, uint64_t size, std::string* bytes) {
    bytes->resize(size);
    for (uint64_t done = 0; done < size;) {
        const ssize_t got = read(fd, &(*bytes)[done], size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += got;
    }
    return true;
}

// Checks the open file against what the reference needs and reads it. Empty or the reason.
static std::string ReadOpened(int fd, uint64_t size, bool exact, std::string* bytes,
                              ReadFile* opened) {
    struct stat status;
    if (fstat(fd, &status) != 0) return "cannot be read";
    if (!S_ISREG(status.st_mode))
        return std::string("is ") + KindOf(status.st_mode) + ", not a regular file";
    const uint64_t has = status.st_size;
    if (exact && has != size)
        return "has " + std::to_string(has) + " bytes where the model says " + std::to_string(size);
    if (!exact && has > size)
        return "has more than " + std::to_string(size >> 20) + " MiB, the most this tool reads";
    if (bytes && !ReadExactly(fd, has, bytes)) return "changed while it was read";
    opened->device = status.st_dev;
    opened->inode = status.st_ino;
    return std::string();
}

ReferenceRead ReadReference(const Scene& scene, const std::string& reference, uint64_t size,
                            bool exact, std::string* bytes, ReadFile* opened, std::string* reason) {
    const std::string folder = ModelFolder(scene.path);
    const bool absolute = !reference.empty() && reference[0] == '/';
    const std::string path = absolute ? reference : folder + "/" + reference;
    if (reference.find('\0') != std::string::npos) {
        *reason = "holds a NUL character";
        return ReferenceRead::kRefused;
    }
    const std::string real = reference.empty() ? std::string() : RealPath(path);
    if (real.empty()) {
        const bool missing = reference.empty() || errno == ENOENT || errno == ENOTDIR;
        *reason = missing ? "does not exist" : "cannot be resolved";
        return missing ? ReferenceRead::kMissing : ReferenceRead::kRefused;
    }
    const std::string realFolder = RealPath(folder);
    if (!scene.allowOutsideReferences && (realFolder.empty() || !Inside(real, realFolder))) {
        *reason = "lies outside the model's folder (--allow-outside-references reads it)";
        return ReferenceRead::kRefused;
    }
    // Not blocking: opening a FIFO would wait for a writer. The links are resolved already, so
    // a link put in place meanwhile is not followed.
    const int fd = open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOMEM) throw std::bad_alloc();
        *reason = "cannot be opened";
        return ReferenceRead::kRefused;
    }
    *reason = ReadOpened(fd, size, exact, bytes, opened);
    close(fd);
    opened->path = real;
    return reason->empty() ? ReferenceRead::kRead : ReferenceRead::kRefused;
}
