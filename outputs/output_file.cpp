#include "outputs/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "gltf/image_files.h"
#include "scene/text.h"

// ---- The registry of temporary files, shared with the signal handlers ----

// ".spindrove-XXXXXX" and its terminating zero.
static const int kTempNameSize = 18;

// One temporary file: its folder as a descriptor and its name there, so that a signal handler
// removes it with unlinkat alone, whatever the length of the path.
struct TempSlot {
    bool used;
    int folder;
    char name[kTempNameSize];
};

static const int kMaxTemps = 256; // the model, its library, images beside it (at most
                                  // kMaxImageFiles), the preview, the transforms
static TempSlot tempSlots[kMaxTemps];
static_assert(kMaxTemps >= kMaxImageFiles + 4, "a slot for every output of a run");

// 0: free; 1: held by a thread changing the slots (and the disk to match); 2: taken for good by
// a handler that is ending the process. The slots are read and changed only by its holder.
static std::atomic<int> registryState(0);
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need a lock-free flag");

// The signals whose default action ends the process and that come from outside it (or from
// abort): their handler removes the temporary files first. Faults of the process itself
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) keep their own handling, and SIGXFSZ is
// ignored (see RemoveTemporaryFilesOnSignals). The real-time signals end the process too.
static const int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGABRT, SIGUSR1,
                                     SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT,
                                     SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

// Fills set with every signal that OnSignal handles.
static void HandledSignals(sigset_t* set) {
    sigemptyset(set);
    for (int number : kEndingSignals)
        sigaddset(set, number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        sigaddset(set, number);
}

// Takes the registry for holder (1: a thread changing it, 2: a signal handler), waiting while
// another thread holds it. Never returns once a handler has it: the process is ending.
static void TakeRegistry(int holder) {
    int expected = 0;
    while (!registryState.compare_exchange_weak(expected, holder)) {
        if (expected == 2)
            for (;;)
                pause();
        expected = 0;
    }
}

// Takes the registry: blocks the handled signals in this thread (so that no handler here waits
// for a registry this thread holds) and waits for other threads. old receives the signal mask
// to put back. Never returns once a handler has taken the registry: the process is ending.
static void HoldRegistry(sigset_t* old) {
    sigset_t block;
    HandledSignals(&block);
    pthread_sigmask(SIG_BLOCK, &block, old);
    TakeRegistry(1);
}

static void ReleaseRegistry(const sigset_t* old) {
    registryState.store(0);
    pthread_sigmask(SIG_SETMASK, old, nullptr);
}

// Removes every registered file. Async-signal-safe; the caller holds the registry.
static void RemoveRegisteredFiles() {
    for (TempSlot& slot : tempSlots)
        if (slot.used) {
            unlinkat(slot.folder, slot.name, 0);
            slot.used = false;
        }
}

// The handler: waits for a thread changing the registry to finish, removes every temporary
// file and ends the process with the same signal, as its default action would have (a core
// dump included), so that the parent sees what ended it. A second signal meanwhile, in another
// thread, waits here for the end.
static void OnSignal(int number) {
    TakeRegistry(2);
    RemoveRegisteredFiles();
    signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number); // not reached: the default action ends the process
}

static void RemoveRegisteredFilesAtExit() {
    sigset_t old;
    HoldRegistry(&old);
    RemoveRegisteredFiles();
    ReleaseRegistry(&old);
}

void BlockHandledSignals() {
    sigset_t block;
    HandledSignals(&block);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
}

// Whether number's action is to be left as it is: ignored, or handled when keepHandlers says so.
static bool Kept(int number, bool keepHandlers) {
    struct sigaction old;
    if (sigaction(number, nullptr, &old) != 0) return true;
    const bool handled = (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL;
    return old.sa_handler == SIG_IGN || (keepHandlers && handled);
}

void RemoveTemporaryFilesOnSignals(bool keepHandlers) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    HandledSignals(&action.sa_mask);
    for (int number = 1; number <= SIGRTMAX; ++number)
        if (sigismember(&action.sa_mask, number) && !Kept(number, keepHandlers))
            sigaction(number, &action, nullptr);
    if (!Kept(SIGXFSZ, keepHandlers)) signal(SIGXFSZ, SIG_IGN);
    static bool atExit = false;
    if (!atExit) atExit = std::atexit(RemoveRegisteredFilesAtExit) == 0;
}

// Fills name with ".spindrove-" and six random letters and digits. The caller holds the
// registry, which guards the generator's state.
static void MakeTempName(char* name) {
    static uint64_t state = 0;
    if (state == 0) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        state = (uint64_t(now.tv_sec) << 30) ^ uint64_t(now.tv_nsec) ^ (uint64_t(getpid()) << 40);
    }
    state += 0x9e3779b97f4a7c15u; // splitmix64
    uint64_t bits = state;
    bits = (bits ^ (bits >> 30)) * 0xbf58476d1ce4e5b9u;
    bits = (bits ^ (bits >> 27)) * 0x94d049bb133111ebu;
    bits ^= bits >> 31;
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::memcpy(name, ".spindrove-", 11);
    for (int i = 11; i < kTempNameSize - 1; ++i) {
        name[i] = kChars[bits % 62];
        bits /= 62;
    }
    name[kTempNameSize - 1] = 0;
}

// ---- Targets ----

enum TargetKind {
    kReplaced,   // a regular or new file, written under a temporary name and renamed over it
    kInPlace,    // a file that is not regular, opened and written as it is
    kDescriptor, // a descriptor the process was given (standard output), written as it is
};

// What CommitAll keeps of a file it replaces until every rename has been made.
enum BackupKind { kNoBackup, kLinked, kToMoveAside, kMovedAside };

struct OutputTarget {
    std::string path, what; // as given
    TargetKind kind = kReplaced;
    std::string final;        // the file written: path with its symlinks followed
    std::string folder, base; // kReplaced: final's folder and name
    int descriptor = -1;      // kDescriptor: the descriptor written
    FileId id;

    FILE* stream = nullptr;
    int fd = -1;        // the file written while open (kDescriptor: not ours to close)
    int folderFd = -1;  // kReplaced: final's folder, from Open until commit or discard
    int slot = -1;      // kReplaced: the registry slot naming the temporary file
    int writeError = 0; // errno of the first failed write
    bool finished = false;

    BackupKind backup = kNoBackup; // during CommitAll
    bool renamed = false;
    char backupName[kTempNameSize] = {};
};

static bool Refuse(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

static std::string Named(const OutputTarget& target) {
    return target.what + " " + Quoted(target.path);
}

static bool CannotWrite(std::string* error, const OutputTarget& target, int number) {
    return Refuse(error, Named(target) + ": cannot write: " + std::strerror(number));
}

// The descriptor that name stands for ("-", /dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N), or -1.
static int DescriptorNamed(const std::string& name) {
    if (name == "-" || name == "/dev/stdout") return STDOUT_FILENO;
    if (name == "/dev/stderr") return STDERR_FILENO;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t length = std::strlen(prefix);
        if (name.compare(0, length, prefix) != 0 || name.size() == length ||
            name.size() > length + 9)
            continue;
        int number = 0;
        for (size_t i = length; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return -1;
            number = number * 10 + (name[i] - '0');
        }
        return number;
    }
    return -1;
}

// Under /proc or /dev/fd the kernel makes the links (to pipes, to open files): they name
// things to write to as they are, not files to replace.
static bool IsKernelName(const std::string& name) {
    return name.compare(0, 6, "/proc/") == 0 || name.compare(0, 8, "/dev/fd/") == 0;
}

static void SplitPath(const std::string& path, std::string* folder, std::string* base) {
    const size_t slash = path.find_last_of('/');
    *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the symlinks from path to the name they end at, which need not exist. Stops at a
// descriptor's or the kernel's name. False with errno set (ELOOP...).
static bool FollowLinks(const std::string& path, std::string* final) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (DescriptorNamed(at) >= 0 || IsKernelName(at) || lstat(at.c_str(), &status) != 0 ||
            !S_ISLNK(status.st_mode)) {
            *final = at;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(at.c_str(), link, sizeof link);
        if (length < 0) return false;
        if (length == sizeof link) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string folder, base;
        SplitPath(at, &folder, &base);
        at = link[0] == '/' ? std::string(link, length) : folder + "/" + std::string(link, length);
    }
    errno = ELOOP;
    return false;
}

static void SetId(const struct stat& status, FileId* id) {
    id->exists = true;
    id->device = status.st_dev;
    id->inode = status.st_ino;
}

static bool SameFile(const FileId& a, const FileId& b) {
    if (a.exists || b.exists)
        return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
    return !a.resolved.empty() && a.resolved == b.resolved;
}

static bool CanWrite(const std::string& path, int mode) {
    return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

// Checks that the descriptor target names is open for writing; sets id. False with errno set.
static bool LocateDescriptor(OutputTarget* target) {
    target->kind = kDescriptor;
    const int flags = fcntl(target->descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return false;
    }
    struct stat status;
    if (fstat(target->descriptor, &status) != 0) return false;
    SetId(status, &target->id);
    return true;
}

// Checks that the regular (or new) file target names may be replaced: a name in a folder that
// may be written, not a read-only file. Sets folder, base and, for a new file, id. False with
// errno set.
static bool LocateReplaced(OutputTarget* target, bool exists) {
    target->kind = kReplaced;
    SplitPath(target->final, &target->folder, &target->base);
    const std::string& base = target->base;
    if (base.empty() || base == "." || base == "..") {
        errno = EISDIR;
        return false;
    }
    struct stat folder;
    if (stat(target->folder.c_str(), &folder) != 0) return false;
    if (!S_ISDIR(folder.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    if (!CanWrite(target->folder, W_OK | X_OK) || (exists && !CanWrite(target->final, W_OK)))
        return false;
    if (exists) return true;
    char resolved[PATH_MAX];
    if (!realpath(target->folder.c_str(), resolved)) {
        if (errno == ENOMEM) throw std::bad_alloc();
        return false;
    }
    target->id.resolved = std::string(resolved) + "/" + base;
    return true;
}

// Finds what target->path names and whether it may be written: sets kind, final, descriptor,
// id and, for a file to replace, folder and base. False with errno set.
static bool Locate(OutputTarget* target) {
    if (!FollowLinks(target->path, &target->final)) return false;
    const std::string& final = target->final;
    target->descriptor = DescriptorNamed(final);
    if (target->descriptor >= 0) return LocateDescriptor(target);
    struct stat status;
    const bool exists = stat(final.c_str(), &status) == 0;
    if (!exists && (errno != ENOENT || IsKernelName(final))) return false;
    if (exists && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (exists) SetId(status, &target->id);
    if (exists && (!S_ISREG(status.st_mode) || IsKernelName(final))) {
        target->kind = kInPlace;
        return CanWrite(final, W_OK);
    }
    return LocateReplaced(target, exists);
}

OutputSet::OutputSet() {}

OutputSet::~OutputSet() {
    DiscardAll();
}

bool OutputSet::Add(const std::string& path, const std::string& what, size_t* index,
                    std::string* error) {
    std::unique_ptr<OutputTarget> target(new OutputTarget);
    target->path = path;
    target->what = what;
    if (path.empty()) return Refuse(error, what + " '': no file named");
    if (!Locate(target.get())) return CannotWrite(error, *target, errno);
    for (const std::unique_ptr<OutputTarget>& other : targets)
        if (SameFile(other->id, target->id))
            return Refuse(error, Named(*target) + ": the same file as " + Named(*other));
    if (SameFile(input, target->id))
        return Refuse(error, Named(*target) + ": the same file as the input " + Quoted(inputPath));
    *index = targets.size();
    targets.push_back(std::move(target));
    return true;
}

bool OutputSet::SetInput(const std::string& path, std::string* error) {
    inputPath = path;
    input = FileId();
    struct stat status;
    const int found = path == "-" ? fstat(STDIN_FILENO, &status) : stat(path.c_str(), &status);
    if (found != 0 || !S_ISREG(status.st_mode)) return true;
    SetId(status, &input);
    for (const std::unique_ptr<OutputTarget>& target : targets)
        if (SameFile(input, target->id))
            return Refuse(error, Named(*target) + ": the same file as the input " + Quoted(path));
    return true;
}

// Gives a new temporary file the mode, owner and group of the file it replaces. The setuid and
// setgid bits go when the owner cannot be kept.
static void KeepOwnerAndMode(int fd, const struct stat& old) {
    mode_t mode = old.st_mode & 07777;
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        mode &= ~mode_t(S_ISUID | S_ISGID);
        const int groupOnly = fchown(fd, uid_t(-1), old.st_gid); // may fail too: then ours
        (void)groupOnly;
    }
    fchmod(fd, mode);
}

// Creates and registers the temporary file of target beside its final name. False with
// errno set, nothing created.
static bool CreateTemp(OutputTarget* target) {
    const int folderFd = open(target->folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    struct stat old;
    const bool replacing =
        fstatat(folderFd, target->base.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
    sigset_t mask;
    HoldRegistry(&mask);
    int slot = 0, fd = -1;
    while (slot < kMaxTemps && tempSlots[slot].used)
        ++slot;
    errno = EMFILE;
    for (int tries = 0; slot < kMaxTemps && tries < 100; ++tries) {
        // Private until it has the replaced file's owner and mode.
        MakeTempName(tempSlots[slot].name);
        fd = openat(folderFd, tempSlots[slot].name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    replacing ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd >= 0) {
        tempSlots[slot].folder = folderFd;
        tempSlots[slot].used = true;
    }
    const int number = errno;
    ReleaseRegistry(&mask);
    if (fd < 0) {
        close(folderFd);
        errno = number;
        return false;
    }
    if (replacing) KeepOwnerAndMode(fd, old);
    target->fd = fd;
    target->folderFd = folderFd;
    target->slot = slot;
    return true;
}

// Removes target's temporary file, if any, and closes what it has open. Buffered data is
// dropped.
static void Discard(OutputTarget* target) {
    if (target->stream) {
        __fpurge(target->stream);
        std::fclose(target->stream);
        target->stream = nullptr;
    }
    if (target->fd >= 0 && target->kind != kDescriptor) close(target->fd);
    target->fd = -1;
    if (target->slot >= 0) {
        sigset_t mask;
        HoldRegistry(&mask);
        TempSlot& slot = tempSlots[target->slot];
        if (slot.used) unlinkat(slot.folder, slot.name, 0);
        slot.used = false;
        ReleaseRegistry(&mask);
        target->slot = -1;
    }
    if (target->folderFd >= 0) close(target->folderFd);
    target->folderFd = -1;
    target->finished = false;
}

// The stream's writes: every byte, or the first error kept for Finish's message and the count
// of bytes written before it (never negative: the C library takes it as a count).
static ssize_t WriteTarget(void* cookie, const char* data, size_t size) {
    OutputTarget* target = static_cast<OutputTarget*>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(target->fd, data + done, size - done);
        if (written > 0) {
            done += size_t(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            if (target->writeError == 0) target->writeError = written < 0 ? errno : EIO;
            return ssize_t(done);
        }
    }
    return ssize_t(size);
}

FILE* OutputSet::Open(size_t index, std::string* error) {
    if (index >= targets.size()) {
        *error = "no output " + std::to_string(index);
        return nullptr;
    }
    OutputTarget* target = targets[index].get();
    if (target->stream || target->finished) {
        *error = Named(*target) + ": opened twice";
        return nullptr;
    }
    bool opened = true;
    if (target->kind == kDescriptor) {
        target->fd = target->descriptor;
    } else if (target->kind == kInPlace) {
        target->fd = open(target->final.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        opened = target->fd >= 0;
    } else {
        opened = CreateTemp(target);
    }
    if (opened) {
        target->writeError = 0;
        cookie_io_functions_t functions = {nullptr, WriteTarget, nullptr, nullptr};
        target->stream = fopencookie(target, "w", functions);
        if (target->stream) return target->stream;
    }
    const int number = errno;
    Discard(target);
    if (number == ENOMEM) throw std::bad_alloc();
    CannotWrite(error, *target, number);
    return nullptr;
}

int OutputSet::Descriptor(size_t index) const {
    return index < targets.size() && targets[index]->stream ? targets[index]->fd : -1;
}

bool OutputSet::Finish(size_t index, std::string* error) {
    if (index >= targets.size() || !targets[index]->stream)
        return Refuse(error, "output " + std::to_string(index) + " is not open");
    OutputTarget* target = targets[index].get();
    int number = 0;
    if (std::fflush(target->stream) != 0 || std::ferror(target->stream))
        number = target->writeError ? target->writeError : EIO;
    // The file's data is left to the kernel's writeback, not synced: a run is not slowed to the
    // disk's pace (as cp is not). A crash of the system may then lose it, as it may lose any file
    // that was not synced; a failed run never loses or half-replaces a target.
    __fpurge(target->stream); // written or failed already: nothing is tried twice
    std::fclose(target->stream);
    target->stream = nullptr;
    if (target->kind != kDescriptor) {
        if (close(target->fd) != 0 && number == 0) number = errno;
        target->fd = -1;
    }
    if (number != 0) {
        Discard(target);
        return CannotWrite(error, *target, number);
    }
    target->finished = true;
    return true;
}

// Keeps the file that target is about to replace under a second name: a hard link or, where
// links cannot be made, the file itself moved aside when its turn comes. The caller holds the
// registry.
static void KeepReplacedFile(OutputTarget* target) {
    target->backup = kNoBackup;
    target->renamed = false;
    struct stat status;
    if (fstatat(target->folderFd, target->base.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(status.st_mode))
        return;
    target->backup = kToMoveAside;
    for (int tries = 0; tries < 100; ++tries) {
        MakeTempName(target->backupName);
        if (linkat(target->folderFd, target->base.c_str(), target->folderFd, target->backupName,
                   0) == 0) {
            target->backup = kLinked;
            return;
        }
        if (errno != EEXIST) return;
    }
}

// Renames target's temporary file over its final name, first moving the old file aside when
// it could not be linked. False with errno set. The caller holds the registry.
static bool PutInPlace(OutputTarget* target) {
    const int folder = target->folderFd;
    if (target->backup == kToMoveAside) {
        if (renameat(folder, target->base.c_str(), folder, target->backupName) != 0) return false;
        target->backup = kMovedAside;
    }
    if (renameat(folder, tempSlots[target->slot].name, folder, target->base.c_str()) != 0)
        return false;
    target->renamed = true;
    return true;
}

// Takes back what CommitAll did to target: the old file back in place, the new one or the
// temporary file removed. False when the old file could not be put back (it stays under its
// second name). The caller holds the registry.
static bool Undo(OutputTarget* target) {
    const int folder = target->folderFd;
    const char* base = target->base.c_str();
    bool restored = true;
    if (target->backup == kMovedAside || (target->renamed && target->backup == kLinked))
        restored = renameat(folder, target->backupName, folder, base) == 0;
    else if (target->renamed)
        unlinkat(folder, base, 0);
    else if (target->backup == kLinked)
        unlinkat(folder, target->backupName, 0);
    if (!target->renamed) unlinkat(folder, tempSlots[target->slot].name, 0);
    return restored;
}

bool OutputSet::CommitAll(std::string* error) {
    for (const std::unique_ptr<OutputTarget>& target : targets)
        if (target->stream) return Refuse(error, Named(*target) + ": not finished");
    const size_t count = targets.size();
    size_t failed = count, lost = count;
    int number = 0;
    sigset_t mask;
    HoldRegistry(&mask);
    for (size_t i = 0; i < count; ++i)
        if (targets[i]->slot >= 0) KeepReplacedFile(targets[i].get());
    for (size_t i = 0; i < count && failed == count; ++i)
        if (targets[i]->slot >= 0 && !PutInPlace(targets[i].get())) {
            failed = i;
            number = errno;
        }
    for (size_t i = 0; i < count; ++i) {
        OutputTarget* target = targets[i].get();
        if (target->slot < 0) continue;
        if (failed == count) {
            if (target->backup == kLinked || target->backup == kMovedAside)
                unlinkat(target->folderFd, target->backupName, 0);
        } else if (!Undo(target) && lost == count) {
            lost = i;
        }
        tempSlots[target->slot].used = false;
        target->slot = -1;
    }
    ReleaseRegistry(&mask);
    for (const std::unique_ptr<OutputTarget>& target : targets)
        Discard(target.get());
    if (failed == count) return true;
    *error = Named(*targets[failed]) + ": cannot write: " + std::strerror(number);
    if (lost != count)
        *error += "; " + Named(*targets[lost]) +
                  " was replaced and could not be put back: " + "the earlier file is " +
                  Escaped(targets[lost]->folder + "/" + targets[lost]->backupName); // whole: needed
    return false;
}

bool OutputSet::ReplacedWhole(size_t index) const {
    return index < targets.size() && targets[index]->kind == kReplaced;
}

bool OutputSet::Existed(size_t index) const {
    return index < targets.size() && targets[index]->id.exists;
}

std::string OutputSet::Name(size_t index) const {
    return index < targets.size() ? Named(*targets[index]) : std::string();
}

// The file id of a file that was read: its device and inode, and its path with every link
// resolved.
static FileId ReadFileId(const ReadFile& file) {
    FileId id;
    id.exists = true;
    id.device = dev_t(file.device);
    id.inode = ino_t(file.inode);
    char resolved[PATH_MAX];
    if (realpath(file.path.c_str(), resolved)) id.resolved = resolved;
    return id;
}

bool OutputSet::CheckNotRead(const std::vector<ReadFile>& files, std::string* error) const {
    for (const ReadFile& file : files) {
        const FileId read = ReadFileId(file);
        for (const std::unique_ptr<OutputTarget>& target : targets) {
            const FileId& id = target->id;
            const bool same = id.exists ? SameFile(id, read)
                                        : !id.resolved.empty() && id.resolved == read.resolved;
            if (same)
                return Refuse(error, Named(*target) + ": the same file as " + Quoted(file.path) +
                                         ", which the model reads");
        }
    }
    return true;
}

void OutputSet::DiscardAll() {
    for (const std::unique_ptr<OutputTarget>& target : targets)
        Discard(target.get());
}
