// Reading the model and the files it refers to: limits checked as bytes arrive, a mapping that
// its file cuts short, and references that are no regular file of the model's folder.
#include "scene/source_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/support/files.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class SourceFile : public testing::Test {
  protected:
    void SetUp() override {
        dir = NewTestFolder("spindrove_source");
        ASSERT_NE(dir, "");
        scene.path = dir + "model.gltf";
    }
    void TearDown() override {
        for (const std::string& name : Names(dir))
            if (unlink((dir + name).c_str()) != 0) rmdir((dir + name).c_str());
        rmdir(dir.c_str());
    }

    ReferenceRead Read(const std::string& reference, uint64_t size, bool exact,
                       std::string* reason) {
        bytes.clear();
        return ReadReference(scene, reference, size, exact, &bytes, &opened, reason);
    }

    std::string dir, bytes;
    Scene scene;
    ReadFile opened;
};

TEST_F(SourceFile, AReferenceIsARegularFileOfTheRightSizeInsideTheModelsFolder) {
    WriteFile(dir + "data.bin", "12345678");
    ASSERT_EQ(mkfifo((dir + "pipe").c_str(), 0644), 0); // opened blocking, this would hang
    ASSERT_EQ(mkdir((dir + "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("data.bin", (dir + "inside").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "zero").c_str()), 0);
    const struct {
        std::string reference;
        uint64_t size;
        bool exact, allowOutside;
        ReferenceRead read;
        std::string reason;
    } cases[] = {
        {"data.bin", 8, true, false, ReferenceRead::kRead, ""},
        {"inside", 100, false, false, ReferenceRead::kRead, ""},
        {"sub/../data.bin", 8, true, false, ReferenceRead::kRead, ""},
        {dir + "data.bin", 8, true, false, ReferenceRead::kRead, ""},
        {"data.bin", 9, true, false, ReferenceRead::kRefused, "has 8 bytes where the model says 9"},
        {"data.bin", 4, false, false, ReferenceRead::kRefused, "has more than 0 MiB"},
        {"gone.bin", 8, true, false, ReferenceRead::kMissing, "does not exist"},
        {"pipe", 8, false, false, ReferenceRead::kRefused, "is a FIFO, not a regular file"},
        {"sub", 8, false, false, ReferenceRead::kRefused, "is a folder, not a regular file"},
        {"zero", 8, false, false, ReferenceRead::kRefused, "lies outside the model's folder"},
        {"zero", 8, false, true, ReferenceRead::kRefused, "is a device, not a regular file"},
        {"../" + dir.substr(dir.rfind('/', dir.size() - 2) + 1) + "data.bin", 8, true, false,
         ReferenceRead::kRead, ""},
        {"/etc/passwd", 1 << 20, false, false, ReferenceRead::kRefused,
         "(--allow-outside-references reads it)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        scene.allowOutsideReferences = c.allowOutside;
        std::string reason;
        EXPECT_EQ(Read(c.reference, c.size, c.exact, &reason), c.read) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_EQ(bytes, c.read == ReferenceRead::kRead ? "12345678" : "");
    }
}

TEST_F(SourceFile, TheFileReadIsRecordedByItsResolvedPathDeviceAndInode) {
    WriteFile(dir + "data.bin", "1234");
    ASSERT_EQ(symlink("data.bin", (dir + "link").c_str()), 0);
    std::string reason;
    ASSERT_EQ(Read("link", 4, true, &reason), ReferenceRead::kRead) << reason;
    struct stat status;
    ASSERT_EQ(stat((dir + "data.bin").c_str(), &status), 0);
    EXPECT_EQ(opened.device, uint64_t(status.st_dev));
    EXPECT_EQ(opened.inode, uint64_t(status.st_ino));
    EXPECT_EQ(opened.path.substr(opened.path.size() - 9), "/data.bin");
}

TEST_F(SourceFile, AStreamIsRefusedAsSoonAsItPassesItsLimit) {
    // A writer that never stops: the read must end by the limit, not by the stream's end.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    std::thread writer([&] {
        const std::string comment = "# " + std::string(4094, 'x') + "\n";
        while (send(ends[1], comment.data(), comment.size(), MSG_NOSIGNAL) > 0) {
        }
        close(ends[1]);
    });
    FileRequest file;
    file.path = "-";
    std::string error;
    EXPECT_FALSE(LoadStream(file, ends[0], uint64_t(1) << 20, &scene, &error));
    close(ends[0]); // the writer's next send fails
    writer.join();
    EXPECT_EQ(error, "-: more than 1 MiB, the most this tool reads from a stream");
}

TEST_F(SourceFile, AMappedModelCutShortReadsAsZerosAndIsSeenAsChanged) {
    const std::string path = dir + "model.obj";
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    WriteFile(path, std::string(4 * page, 'v'));
    FileRequest file;
    file.path = path;
    std::string error;
    ASSERT_TRUE(LoadSource(file, &scene, &error)) << error;
    EXPECT_FALSE(scene.source->Changed());
    ASSERT_EQ(truncate(path.c_str(), page), 0);
    // Reading past the new end would raise SIGBUS in a plain mapping.
    const char* data = scene.source->data();
    EXPECT_EQ(data[0], 'v');
    EXPECT_EQ(data[2 * page], '\0');
    EXPECT_EQ(data[4 * page - 1], '\0');
    EXPECT_TRUE(scene.source->Changed());
}

} // namespace

TEST(SourceFileNames, BaseNameIsThePathWithoutItsFolder) {
    const struct {
        const char *path, *name;
    } cases[] = {{"a.obj", "a.obj"}, {"d/e/a.obj", "a.obj"}, {"/a", "a"}, {"d/", ""}, {"-", "-"}};
    for (const auto& c : cases)
        EXPECT_EQ(BaseName(c.path), c.name) << c.path;
}
