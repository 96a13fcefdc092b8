// The tool's outputs end to end: what goes beside the model's output and where it may not, the
// files a run reads that no output may replace, failed writes named by their file, and a signal
// that lands after the outputs are in place.
#include "tool_fixture.h"

#include "gltf/image_files.h"
#include "tests/support/gltf_test_support.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

class OutputRun : public Tool {
  protected:
    std::string Sample(const std::string& name) {
        return std::string(SPINDROVE_SOURCE_DIR) + "/samples/" + name;
    }

    // A node of the device /dev/name is (major, minor) in the test's folder, so that a fault
    // writes beside it there and not in /dev; "" when it cannot be made.
    std::string Device(const char* name, int major, int minor) {
        const std::string node = dir + name;
        if (mknod(node.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0) return "";
        const int fd = open(node.c_str(), O_WRONLY);
        if (fd < 0) {
            unlink(node.c_str());
            return "";
        }
        close(fd);
        return node;
    }
};

TEST_F(OutputRun, GltfToObjWritesItsLibraryAndStoredImagesBesideIt) {
    Write("plinth.mtl", "earlier\n");
    const ToolResult result =
        Run({Sample("plinth.glb"), "-o", dir + "plinth.obj", "--copies", "1", "--seed", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Files(), (std::vector<std::string>{"checker.png", "plinth.mtl", "plinth.obj"}));
    EXPECT_NE(ReadText(dir + "plinth.mtl").find("map_Kd checker.png\n"), std::string::npos);
    const std::string png = ReadText(dir + "checker.png");
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    EXPECT_NE(ReadText(Sample("plinth.glb")).find(png), std::string::npos) << "its bytes whole";
    EXPECT_EQ(result.err, "") << "nothing left out";
    // The library that was there is replaced, and the summary says so.
    EXPECT_NE(
        result.out.find(", seed 2, unit scale 100000000; replaced the existing 'plinth.mtl'\n"),
        std::string::npos)
        << result.out;
    unlink((dir + "checker.png").c_str());
    const ToolResult again = Run({Sample("plinth.glb"), "-o", dir + "again.obj", "--seed", "2"});
    EXPECT_EQ(again.out.find("replaced"), std::string::npos) << again.out;
}

TEST_F(OutputRun, AsManyImagesAsARunWritesGoInPlaceTogether) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
    std::vector<std::pair<std::string, std::string>> images;
    std::vector<int> uses;
    for (int i = 0; i <= kMaxImageFiles; ++i) {
        images.push_back({"t" + std::to_string(i), png + std::to_string(i)});
        uses.push_back(i);
    }
    const std::string model = Write("many.glb", GlbWithImages(images, uses));
    const ToolResult result = Run({model, "-o", dir + "out.obj", "--seed", "1"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Files().size(), size_t(kMaxImageFiles) + 3) << "the images, library, OBJ, model";
    EXPECT_EQ(ReadText(dir + "t7.png"), png + "7");
    EXPECT_NE(ReadText(dir + "out.mtl").find("map_Kd t199.png\n"), std::string::npos);
    EXPECT_NE(result.err.find("leaves out: 1 images stored inside the file\n"), std::string::npos)
        << result.err;
    // Run again, every file beside the output is replaced; the summary names a few.
    const ToolResult again = Run({model, "-o", dir + "out.obj", "--seed", "1"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("; replaced the existing 'out.mtl', 't0.png', 't1.png' and " +
                             std::to_string(kMaxImageFiles - 2) + " more\n"),
              std::string::npos)
        << again.out;
}

TEST_F(OutputRun, NothingIsWrittenBesideAnOutputThatIsNotARegularFile) {
    const std::string null = Device("null", 1, 3);
    if (null.empty()) GTEST_SKIP() << "cannot make a device node here";
    for (const std::string& output : {null, std::string("-"), std::string("/dev/stdout")}) {
        SCOPED_TRACE(output);
        struct stat before;
        const bool devExisted = stat("/dev/stdout.mtl", &before) == 0;
        const ToolResult result = Run({Sample("plinth.glb"), "-o", output, "--format", "obj"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Files(), std::vector<std::string>{"null"});
        struct stat after;
        EXPECT_EQ(stat("/dev/stdout.mtl", &after) == 0, devExisted);
        EXPECT_NE(result.err.find("spindrove: notice: the output is not a regular file: no "
                                  "material library and no image is written beside it\n"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("1 images stored inside the file"), std::string::npos)
            << result.err;
        if (output != null) {
            EXPECT_EQ(result.out.find("mtllib"), std::string::npos);
        }
    }
}

TEST_F(OutputRun, NoOutputMayBeAFileTheModelReads) {
    for (const char* name : {"plinth.gltf", "plinth.bin", "plinth.png"})
        Write(name, ReadText(Sample(name)));
    Write("rocket.obj", ReadText(Sample("rocket.obj")));
    Write("rocket.mtl", ReadText(Sample("rocket.mtl")));
    ASSERT_EQ(symlink("plinth.png", (dir + "link.png").c_str()), 0);
    // A glTF whose buffer is named as the library of its OBJ output would be.
    std::string buffered = ReadText(dir + "plinth.gltf");
    buffered.replace(buffered.find("\"plinth.bin\""), 12, "\"out.mtl\"");
    Write("buffered.gltf", buffered);
    Write("out.mtl", ReadText(dir + "plinth.bin"));
    const std::vector<std::string> before = Files();
    const std::string gltf = dir + "plinth.gltf";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{gltf, "-o", dir + "a.glb", "--transforms", dir + "plinth.bin"},
         "--transforms " + dir + "plinth.bin: the same file as " + dir + "plinth.bin"},
        {{gltf, "-o", dir + "a.glb", "--preview", dir + "plinth.png"}, "--preview " + dir},
        {{gltf, "-o", dir + "a.glb", "--preview", dir + "link.png"}, "--preview " + dir},
        {{dir + "rocket.obj", "-o", dir + "a.obj", "--transforms", dir + "rocket.mtl"},
         "--transforms " + dir + "rocket.mtl: the same file as " + dir + "rocket.mtl"},
        {{dir + "rocket.obj", "-o", dir + "a.glb", "--transforms", dir + "./rocket.mtl"},
         "--transforms " + dir + "./rocket.mtl: the same file as "},
        {{dir + "buffered.gltf", "-o", dir + "out.obj"},
         "the material library " + dir + "out.mtl: the same file as " + dir + "out.mtl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const ToolResult result = Run(c.args);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.err.rfind("spindrove: " + c.message, 0), 0u) << result.err;
        EXPECT_NE(result.err.find(", which the model reads\n"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(Files(), before);
        EXPECT_EQ(ReadText(dir + "plinth.bin"), ReadText(Sample("plinth.bin")));
        EXPECT_EQ(ReadText(dir + "plinth.png"), ReadText(Sample("plinth.png")));
        EXPECT_EQ(ReadText(dir + "rocket.mtl"), ReadText(Sample("rocket.mtl")));
    }
}

TEST_F(OutputRun, AFullDiskIsNamedByTheFileThatFailed) {
    const std::string full = Device("full", 1, 7);
    if (full.empty()) GTEST_SKIP() << "cannot make a device node here";
    const std::string model = Write("triangle.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    for (const char* option : {"--transforms", "--preview"}) {
        SCOPED_TRACE(option);
        const std::string target = std::string(option) == "--preview" ? full + ".png" : full;
        if (target != full) {
            ASSERT_EQ(symlink(full.c_str(), target.c_str()), 0);
        }
        const ToolResult result = Run({model, "-o", dir + "out.obj", option, target});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.rfind(
                      "spindrove: " + std::string(option) + " " + target + ": cannot write: ", 0),
                  0u)
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(ReadText(dir + "out.obj"), "") << "no model output either";
        if (target != full) unlink(target.c_str());
    }
}

TEST_F(OutputRun, ASignalAfterTheCommitLeavesARunThatIsDone) {
    const std::string model = Write("triangle.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const ToolResult plain = Run({model, "-o", dir + "plain.obj", "--seed", "4"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (int number : {SIGTERM, SIGINT, SIGUSR1, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        // The tool raises the signal itself just after its outputs are in place.
        setenv("SPINDROVE_TEST_SIGNAL_AFTER_COMMIT", std::to_string(number).c_str(), 1);
        const ToolResult result = Run({model, "-o", dir + "out.obj", "--seed", "4"});
        unsetenv("SPINDROVE_TEST_SIGNAL_AFTER_COMMIT");
        EXPECT_EQ(result.status, 0) << "not ended by the signal";
        EXPECT_NE(result.out.find("seed 4"), std::string::npos) << "the summary is printed";
        EXPECT_EQ(ReadText(dir + "out.obj"), ReadText(dir + "plain.obj"));
        unlink((dir + "out.obj").c_str());
    }
}

} // namespace
