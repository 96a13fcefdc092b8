// The built tool in hostile conditions, as a child process: signals in the middle of a run and
// address space limits at every step. Whatever happens, no temporary file may stay behind and
// an earlier output stays as it was.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif

#include "tests/support/files.h"

namespace {

bool HasTempFile(const std::string& folder) {
    for (const std::string& name : Names(folder))
        if (name.compare(0, 11, ".spindrove-") == 0) return true;
    return false;
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
    return remove(path);
}

class HostileRun : public testing::Test {
  protected:
    void SetUp() override {
        dir = NewTestFolder("spindrove_hostile");
        ASSERT_NE(dir, "");
        run = dir + "run/";
        ASSERT_EQ(mkdir(run.c_str(), 0755), 0);
    }
    void TearDown() override { nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

    // Starts the tool with args; its standard output goes to stdoutFd (-1: a file), its
    // standard error to a file. Signals are as a shell leaves them for a command; memoryLimit,
    // when not 0, limits the child's address space.
    pid_t Start(const std::vector<std::string>& args, rlim_t memoryLimit = 0, int stdoutFd = -1) {
        const std::string outPath = dir + "stdout", errPath = dir + "stderr";
        std::vector<char*> argv = {const_cast<char*>(SPINDROVE_TOOL)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid != 0) return pid;
        const int out =
            stdoutFd >= 0 ? stdoutFd : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        for (int number = 1; number <= SIGRTMAX; ++number)
            if (number != SIGKILL && number != SIGSTOP) signal(number, SIG_DFL);
        const rlimit noCore = {0, 0}; // SIGQUIT and SIGXCPU would dump one by default
        setrlimit(RLIMIT_CORE, &noCore);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit limit = {memoryLimit, memoryLimit};
        if (memoryLimit) setrlimit(RLIMIT_AS, &limit);
        execv(SPINDROVE_TOOL, argv.data());
        _exit(127);
    }

    // How the child ended: "exit N" or "signal N".
    static std::string Ending(int wait) {
        return WIFEXITED(wait) ? "exit " + std::to_string(WEXITSTATUS(wait))
                               : "signal " + std::to_string(WTERMSIG(wait));
    }

    std::string Stderr() { return ReadText(dir + "stderr"); }

    std::string dir, run;
};

TEST_F(HostileRun, SignalsRemoveTemporaryFilesAndEndTheRunWithTheSameSignal) {
    // The preview is a FIFO that nobody opens: the run writes the model under its temporary
    // name, then waits to open the FIFO, so the temporary file is there when the signal comes.
    // SIGPIPE comes from the system instead: the model goes to standard output, a pipe without
    // a reader.
    const struct {
        int number;
        bool fromClosedPipe;
    } cases[] = {{SIGINT, false},  {SIGTERM, false},  {SIGHUP, false},  {SIGQUIT, false},
                 {SIGALRM, false}, {SIGUSR1, false},  {SIGUSR2, false}, {SIGXCPU, false},
                 {SIGPROF, false}, {SIGRTMIN, false}, {SIGPIPE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.number));
        std::ofstream(run + "out.obj") << "earlier\n";
        const std::string preview = run + "preview.png";
        std::vector<std::string> expected = {"out.obj"};
        int pipeEnds[2] = {-1, -1};
        if (c.fromClosedPipe) {
            ASSERT_EQ(pipe(pipeEnds), 0);
            close(pipeEnds[0]);
        } else {
            ASSERT_EQ(mkfifo(preview.c_str(), 0644), 0);
            expected.push_back("preview.png");
        }
        const pid_t child = Start({SPINDROVE_SAMPLE, "-o", c.fromClosedPipe ? "-" : run + "out.obj",
                                   "--preview", preview, "--copies", "100", "--seed", "1"},
                                  0, pipeEnds[1]);
        if (c.fromClosedPipe) close(pipeEnds[1]);

        int wait = 0;
        if (!c.fromClosedPipe) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            bool ended = false;
            while (!HasTempFile(run) && std::chrono::steady_clock::now() < deadline &&
                   !(ended = waitpid(child, &wait, WNOHANG) == child))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Seen before the signal: once it is sent, the run may remove the file at any time.
            const bool seen = HasTempFile(run);
            if (!ended) kill(child, seen ? c.number : SIGKILL);
            ASSERT_FALSE(ended) << "the run ended (" << Ending(wait)
                                << ") before its temporary file was seen: " << Stderr();
            ASSERT_TRUE(seen) << "no temporary file within 60 s";
        }
        ASSERT_EQ(waitpid(child, &wait, 0), child);
        EXPECT_EQ(Ending(wait), "signal " + std::to_string(c.number)) << Stderr();
        EXPECT_EQ(Names(run), expected);
        EXPECT_EQ(ReadText(run + "out.obj"), "earlier\n");
        remove(preview.c_str());
    }
}

TEST_F(HostileRun, UnderAMemoryLimitARunEndsWholeOrOutOfMemory) {
#ifdef UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
    // Limits every 4 MB up from 4 MB, until the run succeeds: each step of the run (reading,
    // copying, writing, drawing) fails at some of them. Below the first limit at which the
    // tool starts at all, the dynamic loader cannot map the libraries (exit 127).
    const rlim_t kStep = rlim_t(4) << 20, kMost = rlim_t(4) << 30;
    const struct {
        const char* copies;
        bool preview;
    } cases[] = {{"5000", false}, {"200", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.copies) + (c.preview ? " copies with a preview" : " copies"));
        std::vector<std::string> args = {
            SPINDROVE_SAMPLE, "-o", run + "out.obj", "--copies", c.copies, "--seed", "1"};
        if (c.preview) {
            args.push_back("--preview");
            args.push_back(run + "preview.png");
        }
        int wait = 0;
        ASSERT_GT(waitpid(Start(args), &wait, 0), 0);
        ASSERT_EQ(Ending(wait), "exit 0") << "without a limit: " << Stderr();
        const std::string whole = ReadText(run + "out.obj");
        const std::string wholePreview = c.preview ? ReadText(run + "preview.png") : "";
        const std::vector<std::string> written = Names(run);
        for (const std::string& name : written)
            remove((run + name).c_str());

        bool started = false;
        for (rlim_t limit = kStep;; limit += kStep) {
            ASSERT_LE(limit, kMost) << "the run never succeeded";
            SCOPED_TRACE(std::to_string(limit >> 20) + " MB");
            ASSERT_GT(waitpid(Start(args, limit), &wait, 0), 0);
            const std::string ending = Ending(wait), err = Stderr();
            if (ending == "exit 127" && !started) continue;
            started = true;
            if (ending == "exit 0") {
                EXPECT_EQ(Names(run), written);
                EXPECT_TRUE(ReadText(run + "out.obj") == whole) << "the output is not whole";
                if (c.preview) {
                    EXPECT_TRUE(ReadText(run + "preview.png") == wholePreview);
                }
                break;
            }
            EXPECT_EQ(ending, "exit 1") << err;
            EXPECT_NE(err.find("out of memory"), std::string::npos) << err;
            EXPECT_EQ(Names(run), std::vector<std::string>()) << ending << " " << err;
        }
        for (const std::string& name : Names(run))
            remove((run + name).c_str());
    }
}

} // namespace
