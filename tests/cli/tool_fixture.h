// The built tool run as a child process on files in a fresh folder of its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "obj/obj_read.h"
#include "scene/scene.h"
#include "scene/units.h"
#include "tests/support/files.h"

struct ToolResult {
    int status; // exit status, or -1 when the tool did not exit normally
    std::string out, err;
};

typedef std::array<int32_t, 3> Point;

class Tool : public testing::Test {
  protected:
    void SetUp() override {
        dir = NewTestFolder("spindrove_run");
        ASSERT_NE(dir, "");
    }
    void TearDown() override {
        for (const std::string& name : Files())
            unlink((dir + name).c_str());
        rmdir(dir.c_str());
    }

    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream(dir + name, std::ios::binary) << text;
        return dir + name;
    }

    // The names in the test's folder, hidden ones too, sorted.
    std::vector<std::string> Files() { return Names(dir); }

    // Runs the tool with args, standard input read from the file input when it is not empty.
    ToolResult Run(const std::vector<std::string>& args, const std::string& input = "") {
        const std::string outPath =
                              testing::TempDir() + "spindrove_stdout_" + std::to_string(getpid()),
                          errPath =
                              testing::TempDir() + "spindrove_stderr_" + std::to_string(getpid());
        const pid_t pid = fork();
        if (pid == 0) {
            if (!input.empty() && !std::freopen(input.c_str(), "r", stdin)) _exit(126);
            std::freopen(outPath.c_str(), "w", stdout);
            std::freopen(errPath.c_str(), "w", stderr);
            std::vector<char*> argv = {const_cast<char*>(SPINDROVE_TOOL)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(SPINDROVE_TOOL, argv.data());
            _exit(127);
        }
        int wait = 0;
        waitpid(pid, &wait, 0);
        ToolResult result = {WIFEXITED(wait) ? WEXITSTATUS(wait) : -1, ReadText(outPath),
                             ReadText(errPath)};
        unlink(outPath.c_str());
        unlink(errPath.c_str());
        return result;
    }

    // An OBJ file read as the tool reads it.
    static void ReadScene(const std::string& path, Scene* scene) {
        const std::string text = ReadText(path);
        scene->path = path;
        std::string error;
        EXPECT_TRUE(ReadObj(text.data(), text.size(), scene, &error)) << error;
    }

    // The vertices of an OBJ file in internal units, read and converted as the tool does.
    std::vector<Point> Vertices(const std::string& path, double scale = 1000) {
        Scene scene;
        ReadScene(path, &scene);
        std::vector<Point> points;
        for (const auto& block : scene.readPositions)
            for (size_t i = 0; i < block.size(); i += 3) {
                Point p;
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_TRUE(ToInternal(block[i + axis], scale, &p[axis]));
                points.push_back(p);
            }
        return points;
    }

    std::vector<std::vector<int32_t>> Faces(const std::string& path) {
        Scene scene;
        ReadScene(path, &scene);
        std::vector<std::vector<int32_t>> faces;
        for (size_t e = 0; e < scene.ElementCount(); ++e)
            faces.emplace_back(scene.cornerVertex.begin() + scene.start[e],
                               scene.cornerVertex.begin() + scene.start[e + 1]);
        return faces;
    }

    std::string dir;
};
