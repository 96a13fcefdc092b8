// Output files: what each kind of target becomes, the targets refused before a run, and that a
// failed or abandoned run leaves the earlier files as they were and no temporary file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "outputs/output_file.h"

#include "tests/support/files.h"

namespace {

// Temporary files are recognised by name: 17 characters starting with the 11-character
// ".spindrove-", which leaves 6 for the rest.
bool IsTempName(const std::string& name) {
    return name.size() == 17 && name.compare(0, 11, ".spindrove-") == 0;
}

// Counts such names in a single folder, so tests add the counts of each folder they write into.
int TempCount(const std::string& folder) {
    const std::vector<std::string> names = Names(folder);
    return int(std::count_if(names.begin(), names.end(), IsTempName));
}

// Replaces every "DIR/" in text with dir.
std::string InDir(std::string text, const std::string& dir) {
    for (size_t at = text.find("DIR/"); at != std::string::npos; at = text.find("DIR/", at))
        text.replace(at, 4, dir);
    return text;
}

// nftw callback. With FTW_DEPTH a folder's entries come before the folder, so remove empties it
// first. With FTW_PHYS symlinks are removed themselves, not followed.
int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
    return remove(path);
}

// Writes text to target index through Open and Finish.
bool WriteTarget(OutputSet* set, size_t index, const std::string& text, std::string* error) {
    FILE* stream = set->Open(index, error);
    if (!stream) return false;
    // The fwrite result is not checked; a failed write is expected to come back as Finish
    // returning false with the error set.
    std::fwrite(text.data(), 1, text.size(), stream);
    return set->Finish(index, error);
}

// Each test gets a fresh folder and umask 022, so files made without a mode come out 0644. dir
// ends in a separator, since names are appended to it directly.
class Outputs : public testing::Test {
  protected:
    void SetUp() override {
        dir = NewTestFolder("spindrove_outputs");
        ASSERT_NE(dir, "");
        oldMask = umask(022);
    }
    void TearDown() override {
        // MNT_DETACH unmounts lazily, so a file still open on the small disk cannot block the
        // unmount before the folder is removed.
        if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
        nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
        umask(oldMask);
    }

    std::string Write(const std::string& name, const std::string& text, mode_t mode = 0644) {
        // Creates or truncates the file, then sets the mode with chmod, which the umask does not
        // cut as it cuts the mode at creation. Returns the full path.
        std::ofstream(dir + name, std::ios::binary) << text;
        chmod((dir + name).c_str(), mode);
        return dir + name;
    }

    // A node of the device that /dev/name is (major, minor) in the test's folder, so that a
    // fault cannot replace the system's node; /dev/name itself for a process that could not
    // replace it anyway; "" for root unable to make a node that works (nodev mounts).
    std::string Device(const char* name, int major, int minor) {
        const std::string node = dir + name;
        // The node is opened for writing to prove the mount allows device nodes. If it does not,
        // the node is removed and the fallback below is used.
        if (mknod(node.c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0) {
            const int fd = open(node.c_str(), O_WRONLY);
            if (fd >= 0) {
                close(fd);
                return node;
            }
            unlink(node.c_str());
        }
        return geteuid() != 0 ? std::string("/dev/") + name : "";
    }

    // Mounts a small tmpfs at DIR/disk and returns its path, or "" when this process may not.
    std::string MountSmallDisk(const char* options) {
        const std::string disk = dir + "disk";
        mkdir(disk.c_str(), 0755);
        // Mounting needs privilege; without it the caller gets "" and skips its test.
        if (mount("tmpfs", disk.c_str(), "tmpfs", 0, options) != 0) return "";
        // Recorded so that TearDown unmounts it before removing the folder.
        mounted = disk;
        return disk + "/";
    }

    std::string dir, mounted;
    mode_t oldMask = 0;
};

TEST_F(Outputs, ReplacedTargetsKeepModeOwnerAndLinks) {
    // 255 characters is the usual maximum for one name on Linux file systems. The fixed
    // 17-character temporary name must still be made beside such a target.
    const std::string longName(255, 'n');
    const struct {
        const char* name;
        const char* target;  // what Add is given
        const char* written; // the file that gets the text
        const char* link;    // a symlink that must stay one, or null
        mode_t mode;         // of the old file (0: none) and the new one (0: 0666 & ~umask)
        bool chown;          // the old file given another owner and group (as root only)
    } cases[] = {
        {"new file", "out.obj", "out.obj", nullptr, 0, false},
        {"0600 file", "out.obj", "out.obj", nullptr, 0600, false},
        {"0640 file of another owner", "out.obj", "out.obj", nullptr, 0640, true},
        {"symlink", "link.obj", "sub/real.obj", "link.obj", 0600, false},
        {"dangling symlink", "link.obj", "sub/real.obj", "link.obj", 0, false},
        {"255-character name", longName.c_str(), longName.c_str(), nullptr, 0600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.chown && geteuid() != 0) continue; // giving files away needs root
        const std::string written = dir + c.written;
        // sub is made again on every pass, because each case ends by removing the whole folder.
        mkdir((dir + "sub").c_str(), 0755);
        if (c.mode) Write(c.written, "old", c.mode);
        if (c.chown) {
            ASSERT_EQ(chown(written.c_str(), 1234, 5678), 0);
        }
        if (c.link) {
            ASSERT_EQ(symlink("sub/real.obj", (dir + c.link).c_str()), 0);
        }

        OutputSet set;
        // index starts at 9, so seeing 0 afterwards proves Add set it.
        size_t index = 9;
        std::string error;
        ASSERT_TRUE(set.Add(dir + c.target, "--output", &index, &error)) << error;
        EXPECT_EQ(index, 0u);
        FILE* stream = set.Open(0, &error);
        ASSERT_NE(stream, nullptr) << error;
        std::fputs("new", stream);
        const std::string writtenFolder = written.substr(0, written.rfind('/'));
        EXPECT_EQ(TempCount(writtenFolder), 1) << "the temporary file is beside the file written";
        EXPECT_EQ(TempCount(dir) + TempCount(dir + "sub"), 1);
        ASSERT_TRUE(set.Finish(0, &error)) << error;
        // Until CommitAll the target keeps its earlier text. A target that did not exist reads as
        // empty.
        EXPECT_EQ(ReadText(written), c.mode ? "old" : "");
        ASSERT_TRUE(set.CommitAll(&error)) << error;

        struct stat status;
        ASSERT_EQ(lstat(written.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // A new file takes 0666 less the 022 umask, which is 0644. A replaced file keeps its
        // earlier mode.
        EXPECT_EQ(status.st_mode & 07777, c.mode ? c.mode : 0644u);
        EXPECT_EQ(status.st_uid, c.chown ? 1234u : geteuid());
        EXPECT_EQ(status.st_gid, c.chown ? 5678u : getegid());
        EXPECT_EQ(ReadText(written), "new");
        // For the symlink cases the text lands in sub/real.obj while link.obj stays a link, so
        // committing writes through the link instead of replacing it.
        if (c.link) {
            ASSERT_EQ(lstat((dir + c.link).c_str(), &status), 0);
            EXPECT_TRUE(S_ISLNK(status.st_mode));
        }
        EXPECT_EQ(TempCount(dir) + TempCount(dir + "sub"), 0);
        // Clears and remakes the folder so the next case starts empty.
        nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
        mkdir(dir.c_str(), 0700);
    }
}

TEST_F(Outputs, OtherTargetsAreWrittenInPlace) {
    const std::string null = Device("null", 1, 3);
    if (null.empty()) GTEST_SKIP() << "root without the right to make device nodes";
    // "-" and "/dev/stdout" both name standard output, which these cases redirect to stdout.txt.
    const std::string fifo = dir + "fifo", redirected = dir + "stdout.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        const char* target;
        const char* file;      // what the target is: the file whose kind must not change
        bool stdoutRedirected; // standard output is the file, opened to append to "earlier"
    } cases[] = {
        {null.c_str(), null.c_str(), false},
        {fifo.c_str(), fifo.c_str(), false},
        {"-", redirected.c_str(), true},
        {"/dev/stdout", redirected.c_str(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        if (c.stdoutRedirected) Write("stdout.txt", "earlier\n");
        struct stat before, after;
        ASSERT_EQ(stat(c.file, &before), 0);
        int savedStdout = -1;
        if (c.stdoutRedirected) { // put back before any assertion can end the test
            const int fd = open(redirected.c_str(), O_WRONLY | O_APPEND);
            // Flushing before dup2 keeps output already buffered from landing in the file.
            std::fflush(stdout);
            savedStdout = dup(STDOUT_FILENO);
            dup2(fd, STDOUT_FILENO);
            close(fd);
        }
        // The FIFO held open for reading (and writing, so that opening it never waits); the
        // few bytes written stay in its buffer.
        const int fifoEnd = S_ISFIFO(before.st_mode) ? open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;

        OutputSet set;
        size_t index = 0;
        std::string error;
        const bool added = set.Add(c.target, "--output", &index, &error);
        // Results are held, not asserted, so that standard output and the FIFO are dealt with
        // before any assertion can end the test.
        const bool written = added && WriteTarget(&set, 0, "new", &error);
        const bool committed = written && set.CommitAll(&error);
        if (savedStdout >= 0) {
            dup2(savedStdout, STDOUT_FILENO);
            close(savedStdout);
        }
        std::string text = c.stdoutRedirected ? ReadText(redirected) : "";
        if (fifoEnd >= 0) {
            char buffer[16];
            // The FIFO end is non-blocking, so read returns whatever the set wrote into its
            // buffer, or nothing, without waiting.
            const ssize_t received = read(fifoEnd, buffer, sizeof buffer);
            text.assign(buffer, received > 0 ? size_t(received) : 0);
            close(fifoEnd);
        }
        ASSERT_TRUE(committed) << error;

        ASSERT_EQ(lstat(c.file, &after), 0);
        // The same mode, inode and device number show the target was written in place, not
        // replaced by a renamed file.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        if (fifoEnd >= 0 || c.stdoutRedirected) {
            // Standard output was opened to append, so "new" follows "earlier\n" instead of
            // overwriting it.
            EXPECT_EQ(text, c.stdoutRedirected ? "earlier\nnew" : "new");
        }
        // No temporary file may be left beside the target, whether in the test folder or in /dev.
        EXPECT_EQ(TempCount(dir) + TempCount("/dev"), 0);
    }
}

TEST_F(Outputs, ClashesAndUnwritableTargetsAreRefusedBeforeTheRun) {
    Write("model.obj", "v 0 0 0\n");
    Write("existing.obj", "old");
    ASSERT_EQ(link((dir + "existing.obj").c_str(), (dir + "hard.obj").c_str()), 0);
    ASSERT_EQ(symlink("existing.obj", (dir + "soft.obj").c_str()), 0);
    ASSERT_EQ(symlink("model.obj", (dir + "model_link.obj").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "sub").c_str(), 0755), 0);
    // The listing is taken once and compared after every case, so a refused target must leave
    // nothing behind in the folder.
    const std::vector<std::string> before = Names(dir);
    // The i-th target is added under the i-th option name, which is the name its error message
    // quotes.
    const char* const whats[] = {"--output", "--preview", "--transforms"};
    const struct {
        std::vector<std::string> targets; // the last one is refused
        const char* input;                // set before the targets, or after them when
        bool inputLast;                   // inputLast (and then refused by SetInput)
        const char* message;              // the error, or its start up to the C library's words
    } cases[] = {
        {{""}, nullptr, false, "--output '': no file named"},
        {{"DIR/sub"}, nullptr, false, "--output DIR/sub: cannot write: "},
        {{"DIR/sub/"}, nullptr, false, "--output DIR/sub/: cannot write: "},
        {{"DIR/none/out.obj"}, nullptr, false, "--output DIR/none/out.obj: cannot write: "},
        {{"DIR/existing.obj/x"}, nullptr, false, "--output DIR/existing.obj/x: cannot write: "},
        {{"DIR/out.obj", "DIR/./out.obj"},
         nullptr,
         false,
         "--preview DIR/./out.obj: the same file as --output DIR/out.obj"},
        {{"DIR/out.obj", "DIR/a.png", "DIR/sub/../out.obj"},
         nullptr,
         false,
         "--transforms DIR/sub/../out.obj: the same file as --output DIR/out.obj"},
        {{"DIR/existing.obj", "DIR/hard.obj"},
         nullptr,
         false,
         "--preview DIR/hard.obj: the same file as --output DIR/existing.obj"},
        {{"DIR/soft.obj", "DIR/existing.obj"},
         nullptr,
         false,
         "--preview DIR/existing.obj: the same file as --output DIR/soft.obj"},
        {{"-", "-"}, nullptr, false, "--preview -: the same file as --output -"},
        {{"-", "/dev/stdout"},
         nullptr,
         false,
         "--preview /dev/stdout: the same file as --output -"},
        {{"DIR/out.obj", "DIR/model.obj"},
         "DIR/model.obj",
         false,
         "--preview DIR/model.obj: the same file as the input DIR/model.obj"},
        {{"DIR/./model_link.obj"},
         "DIR/model.obj",
         false,
         "--output DIR/./model_link.obj: the same file as the input DIR/model.obj"},
        {{"DIR/out.obj", "DIR/model.obj"},
         "DIR/model_link.obj",
         true,
         "--preview DIR/model.obj: the same file as the input DIR/model_link.obj"},
    };
    for (const auto& c : cases) {
        // Clashes are caught through ".", "..", a hard link, a symlink and both names for standard
        // output, so the check compares the files named, not the texts.
        const std::string expected = InDir(c.message, dir);
        SCOPED_TRACE(expected);
        OutputSet set;
        std::string error;
        if (c.input && !c.inputLast) {
            ASSERT_TRUE(set.SetInput(InDir(c.input, dir), &error)) << error;
        }
        size_t index = 0;
        for (size_t i = 0; i < c.targets.size(); ++i) {
            // Every target but the last must be accepted, and the last refused. When the input
            // comes last, all targets are accepted and SetInput refuses instead.
            const bool last = i + 1 == c.targets.size() && !c.inputLast;
            EXPECT_EQ(set.Add(InDir(c.targets[i], dir), whats[i], &index, &error), !last) << error;
        }
        if (c.inputLast) {
            EXPECT_FALSE(set.SetInput(InDir(c.input, dir), &error));
        }
        // Only the start is compared, since the C library's wording for the failure follows it.
        EXPECT_EQ(error.compare(0, expected.size(), expected), 0) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(Names(dir), before);
    }
}

TEST_F(Outputs, AFailedRenameInTheCommitPutsEveryTargetBack) {
    // a: an earlier 0600 file; b: new; c: an earlier file. Each in turn becomes a folder with a
    // file in it once written, so that renaming over it fails.
    const char* const names[] = {"a", "b", "c"};
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(names[failing]);
        Write("a", "old a", 0600);
        Write("c", "old c");
        struct stat a, c;
        ASSERT_EQ(stat((dir + "a").c_str(), &a), 0);
        ASSERT_EQ(stat((dir + "c").c_str(), &c), 0);
        OutputSet set;
        size_t index = 0;
        std::string error;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(set.Add(dir + names[i], "--output", &index, &error)) << error;
            ASSERT_TRUE(WriteTarget(&set, i, std::string("new ") + names[i], &error)) << error;
        }
        const std::string folder = dir + names[failing];
        // The target just written is removed and a folder of the same name is made there.
        remove(folder.c_str());
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        Write(std::string(names[failing]) + "/in", "");

        EXPECT_FALSE(set.CommitAll(&error));
        EXPECT_EQ(error.find("--output " + folder + ": cannot write: "), 0u) << error;
        struct stat after;
        // The same inode and mode show that a and c were restored as the very files they were, not
        // as copies.
        if (failing != 0) {
            ASSERT_EQ(stat((dir + "a").c_str(), &after), 0);
            EXPECT_EQ(ReadText(dir + "a"), "old a");
            EXPECT_EQ(after.st_ino, a.st_ino);
            EXPECT_EQ(after.st_mode & 07777, 0600u);
        }
        if (failing != 1) {
            // b did not exist before the set, so restoring it means it is absent again.
            EXPECT_NE(stat((dir + "b").c_str(), &after), 0);
        }
        if (failing != 2) {
            ASSERT_EQ(stat((dir + "c").c_str(), &after), 0);
            EXPECT_EQ(ReadText(dir + "c"), "old c");
            EXPECT_EQ(after.st_ino, c.st_ino);
        }
        EXPECT_EQ(Names(folder), std::vector<std::string>{"in"});
        // Two entries remain, a and c with one of them the folder, or three when b is the folder.
        EXPECT_EQ(Names(dir).size(), failing == 1 ? 3u : 2u) << "no temporary file or backup";
        // Removes the folder so the next round starts from plain files.
        nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

TEST_F(Outputs, AbandonedTargetsLeaveNoTemporaryFile) {
    const struct {
        const char* name;
        bool finishFirst; // the first target finished, the second left open
        bool byDestructor;
    } cases[] = {
        {"DiscardAll, both open", false, false},
        {"DiscardAll, one finished", true, false},
        {"destructor, one finished", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write("out.obj", "old");
        {
            OutputSet set;
            size_t index = 0;
            std::string error;
            ASSERT_TRUE(set.Add(dir + "out.obj", "--output", &index, &error)) << error;
            ASSERT_TRUE(set.Add(dir + "new.png", "--preview", &index, &error)) << error;
            for (size_t i = 0; i < 2; ++i) {
                FILE* stream = set.Open(i, &error);
                ASSERT_NE(stream, nullptr) << error;
                std::fputs("new", stream);
            }
            if (c.finishFirst) {
                ASSERT_TRUE(set.Finish(0, &error)) << error;
            }
            // Both temporaries exist whether finished or not: Finish alone does not put a file in
            // place.
            EXPECT_EQ(TempCount(dir), 2);
            // In the destructor case the set goes out of scope at the closing brace, and its
            // destructor does the discarding.
            if (!c.byDestructor) set.DiscardAll();
        }
        // Only the earlier out.obj remains, with its old text; new.png was never made.
        EXPECT_EQ(Names(dir), std::vector<std::string>{"out.obj"});
        EXPECT_EQ(ReadText(dir + "out.obj"), "old");
    }
}

TEST_F(Outputs, AFailedWriteNamesTheTargetAndLeavesNoFile) {
    // The full device is written in place; the small disk, which the data overflows, through a
    // temporary file beside an earlier file.
    const std::string full = Device("full", 1, 7);
    if (full.empty()) GTEST_SKIP() << "root without the right to make device nodes";
    for (int onSmallDisk = 0; onSmallDisk < 2; ++onSmallDisk) {
        std::string target = full;
        if (onSmallDisk) {
            const std::string disk = MountSmallDisk("size=64k");
            if (disk.empty()) GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
            // The small disk holds an earlier file, so the text goes through a temporary file
            // beside it.
            std::ofstream(disk + "out.obj") << "old";
            target = disk + "out.obj";
        }
        SCOPED_TRACE(target);
        OutputSet set;
        size_t index = 0;
        std::string error;
        ASSERT_TRUE(set.Add(target, "--output", &index, &error)) << error;
        // 1 MiB of 'x' overflows the 64 KiB tmpfs, and the full device refuses writes, so
        // WriteTarget must fail in both rounds.
        EXPECT_FALSE(WriteTarget(&set, 0, std::string(1 << 20, 'x'), &error));
        EXPECT_EQ(error.find("--output " + target + ": cannot write: "), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        if (onSmallDisk) {
            // Only out.obj is left, still with its old text, so the temporary file was removed
            // after the failure.
            EXPECT_EQ(Names(mounted), std::vector<std::string>{"out.obj"});
            EXPECT_EQ(ReadText(target), "old");
        }
    }
}

TEST_F(Outputs, AFolderOnAReadOnlyFileSystemIsRefused) {
    const std::string disk = MountSmallDisk("size=64k");
    if (disk.empty()) GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
    // The disk is mounted writable first and then remounted read-only. Add must refuse the target
    // at once, before any run.
    ASSERT_EQ(mount("tmpfs", mounted.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    OutputSet set;
    size_t index = 0;
    std::string error;
    EXPECT_FALSE(set.Add(disk + "out.obj", "--preview", &index, &error));
    EXPECT_EQ(error.find("--preview " + disk + "out.obj: cannot write: "), 0u) << error;
}

} // namespace
