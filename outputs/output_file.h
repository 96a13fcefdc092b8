// The tool's output files. Every target is checked before the run, written after it under a
// hidden temporary name beside the file it replaces, and all are put in place together at the
// end: a failed or interrupted run leaves the earlier files as they were and nothing beside them.
// Standard output and files that cannot be replaced (devices, FIFOs, terminals) are written in
// place instead.
//
// Temporary files are named .spindrove-XXXXXX (six random letters and digits) in the target's
// folder. Only SIGKILL or a crash of the machine leaves one behind; such names are safe to remove.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "scene/scene.h"

struct OutputTarget; // one target and its temporary file, in output_file.cpp

// What makes two names the same file: device and inode when the file exists, else its path with
// the links of its folder resolved. An empty FileId matches nothing.
struct FileId {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string resolved;
};

// Every output of one run: checked before the run, written after it, put in place together.
// Not for use by several threads at once. When memory runs out a call throws std::bad_alloc,
// after undoing what it did on disk.
class OutputSet {
  public:
    OutputSet();
    ~OutputSet(); // discards whatever was not committed
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Adds a target: path as given ("-": standard output; /dev/stdout, /dev/stderr and
    // /dev/fd/N name those descriptors too); what names it in messages ("--output",
    // "--preview", "the material library"). Refuses, with a one-line error naming what and the
    // path: an empty path, a directory, a folder that does not exist or cannot be written, a
    // file that may not be written, a target that is the same file as another target or as the
    // input. Returns the target's index.
    bool Add(const std::string& path, const std::string& what, size_t* index, std::string* error);

    // The input model's path ("-": standard input); no target may be that file. Either order
    // with Add refuses the clash: false with a one-line error naming the target that already is
    // the input. Only a regular file counts: a terminal or a pipe may be read and written.
    bool SetInput(const std::string& path, std::string* error);

    // Opens target index for writing: a hidden temporary file beside a regular (or new) target;
    // the target itself, written in place, when it is a descriptor or not a regular file (a
    // device, a FIFO, a terminal; opening a FIFO waits for its reader). A symlink is followed:
    // its final target is replaced, with the temporary file made beside that final target. A
    // replaced file's permission bits, owner and group are kept (owner and group where the
    // process may set them); a new file gets 0666 & ~umask. Null with a one-line error.
    FILE* Open(size_t index, std::string* error);

    // The file descriptor under the open stream of target index, or -1: for writing past the
    // stream (the kernel copying a file into it) once the stream is flushed.
    int Descriptor(size_t index) const;

    // Flushes and closes the stream of target index; a temporary file's data is also sent on
    // its way to the disk (not waited for). False with a one-line error naming the target (a
    // full disk...), its temporary file then removed.
    bool Finish(size_t index, std::string* error);

    // Puts every finished temporary file in place. Each file replaced is first kept under a
    // second name (a hard link; where the file system has none, the file itself moved aside);
    // if a rename fails, those are put back and the files made removed: all or nothing. False
    // with a one-line error. Signals wait until the commit or its undoing is over.
    bool CommitAll(std::string* error);

    // Removes every temporary file; targets stay as they were (in-place targets may be
    // partial). Data still buffered for an in-place target is dropped, not written.
    void DiscardAll();

    // Whether target index is a regular file, or a new one: replaced whole at the commit.
    // False for standard output, a device, a FIFO, a terminal.
    bool ReplacedWhole(size_t index) const;

    // Whether target index was a file before the run (one that the commit replaces).
    bool Existed(size_t index) const;

    // What names target index in messages: what it is and its path (at most about 60
    // characters of it).
    std::string Name(size_t index) const;

    // Refuses a target that is one of files (read for the model), by device and inode, or by
    // path for a target that does not exist yet: false with a one-line error naming both.
    bool CheckNotRead(const std::vector<ReadFile>& files, std::string* error) const;

  private:
    std::vector<std::unique_ptr<OutputTarget>> targets;
    std::string inputPath;
    FileId input; // empty unless the input is a regular file
};

// Installs a handler for every signal whose default action ends the process and that comes from
// outside it (SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
// SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR and the real-time signals): it removes
// every temporary file of every live OutputSet and then ends the process with the same signal,
// without a message (a reader that closed its end of the pipe wanted no more). A signal ignored
// when this is called (nohup, a background job) stays ignored. The faults of the process itself
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) keep their handling. SIGXFSZ is ignored,
// so that going past the file size limit is a write error like a full disk. Temporary files
// still registered at exit() are removed as well. With keepHandlers, only signals left at their
// default action get the handler (and SIGXFSZ is ignored only when at its default): a process
// that handles a signal itself, such as Python its SIGINT, keeps its handler.
void RemoveTemporaryFilesOnSignals(bool keepHandlers = false);

// Blocks in the calling thread, for good, every signal that RemoveTemporaryFilesOnSignals
// handles. Called just before CommitAll by a process with no other thread left, so that a run
// whose outputs are put in place ends as one that did: a signal that comes later waits, and
// goes with the process.
void BlockHandledSignals();
