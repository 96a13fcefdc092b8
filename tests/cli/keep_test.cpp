// What the tool keeps of a model: its text whole, and for the copies the colours, texture
// coordinates, normals, materials and groups of their sources.
#include "tool_fixture.h"

#include <cmath>

#include "scene/copied_elements.h"

namespace {

class Keep : public Tool {
  protected:
    // The fixture everything.obj copied into the test's folder.
    std::string Fixture() {
        return Write("everything.obj",
                     ReadText(std::string(SPINDROVE_FIXTURES) + "/everything.obj"));
    }

    // The lines of text after its first count bytes, each without its CR LF (a line ended by a
    // bare LF fails the test).
    static std::vector<std::string> LinesAfter(const std::string& text, size_t count) {
        std::vector<std::string> lines;
        for (size_t at = count; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << text.substr(at);
            if (end == std::string::npos) break;
            lines.push_back(text.substr(at, end - at));
            EXPECT_EQ(lines.back().find('\n'), std::string::npos) << lines.back();
            at = end + 2;
        }
        return lines;
    }

    static Scene ReadOutput(const std::string& text) {
        Scene scene;
        scene.path = "out.obj";
        std::string error;
        EXPECT_TRUE(ReadObj(text.data(), text.size(), &scene, &error)) << error;
        return scene;
    }
};

// The position of vertex v of scene as read (displayed units).
std::array<double, 3> At(const Scene& scene, int64_t v) {
    std::vector<double> all;
    for (const auto& block : scene.readPositions)
        all.insert(all.end(), block.begin(), block.end());
    return {all[3 * v], all[3 * v + 1], all[3 * v + 2]};
}

typedef std::array<double, 3> Vector;

Vector Minus(Vector a, Vector b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vector Cross(Vector a, Vector b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vector Unit(Vector a) {
    const double length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return {a[0] / length, a[1] / length, a[2] / length};
}

// The turn that takes the triangle p0 p1 p2 to q0 q1 q2 (the same shape), applied to n: the
// frames the two triangles span, one mapped onto the other.
Vector TurnLike(Vector p0, Vector p1, Vector p2, Vector q0, Vector q1, Vector q2, Vector n) {
    auto frame = [](Vector a, Vector b, Vector c, Vector axes[3]) {
        axes[0] = Unit(Minus(b, a));
        axes[2] = Unit(Cross(Minus(b, a), Minus(c, a)));
        axes[1] = Cross(axes[2], axes[0]);
    };
    Vector from[3], to[3];
    frame(p0, p1, p2, from);
    frame(q0, q1, q2, to);
    Vector out = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const double along = from[k][0] * n[0] + from[k][1] * n[1] + from[k][2] * n[2];
        for (int axis = 0; axis < 3; ++axis)
            out[axis] += along * to[k][axis];
    }
    return out;
}

TEST_F(Keep, OutputBeginsWithTheInputAndAppendsEachCopyUnderItsSourcesNames) {
    const std::string model = Fixture(), out = dir + "out.obj";
    const ToolResult result = Run(
        {model, "-o", out, "--copies", "2", "--rotate", "90,90,90", "--range", "3", "--seed", "5"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string input = ReadText(model), output = ReadText(out);
    ASSERT_EQ(output.substr(0, input.size()), input);
    const std::vector<std::string> lines = LinesAfter(output, input.size());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "# spindrove: " + model +
                            ": 9 -> 27 vertices, 2 copies of 9 selected, seed 5, unit scale "
                            "100000000");
    // Each copy: its vertices and turned normals, then its elements under their source's group
    // (spaces as '_'), material and smoothing group, each statement where it changes.
    std::vector<std::string> statements;
    for (size_t k = 1; k < lines.size(); ++k) {
        const std::string word = lines[k].substr(0, lines[k].find(' '));
        statements.push_back(word == "g" || word == "usemtl" || word == "s" ? lines[k] : word);
    }
    std::vector<std::string> copy = {"g base_copy1"};
    copy.insert(copy.end(), 9, "v");
    copy.insert(copy.end(), 4, "vn");
    for (const char* line : {"usemtl stone", "s off", "f", "g trunk_copy1", "usemtl bark", "s 1",
                             "f", "f", "g crown_leaves_copy1", "usemtl leaf", "f", "l", "p"})
        copy.push_back(line);
    std::vector<std::string> expected = copy;
    for (std::string& line : copy)
        if (line.back() == '1' && line[0] == 'g') line.back() = '2';
    expected.insert(expected.end(), copy.begin(), copy.end());
    EXPECT_EQ(statements, expected);
}

TEST_F(Keep, CopiesCarryTheirSourcesColoursTextureCoordinatesAndTurnedNormals) {
    const std::string model = Fixture(), out = dir + "out.obj";
    const ToolResult result = Run({model, "-o", out, "--copies", "3", "--rotate", "170,35,99",
                                   "--range", "3", "--seed", "77"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Scene source = ReadOutput(ReadText(model)), scene = ReadOutput(ReadText(out));
    ASSERT_EQ(scene.vertexCount, 36);
    ASSERT_EQ(scene.ElementCount(), 24u);
    ASSERT_EQ(scene.normals.size(), 3u * 16);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        for (int v = 0; v < 9; ++v) {
            ASSERT_EQ(scene.hasColour[9 * k + v], source.hasColour[v]);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(scene.colours[4 * (9 * k + v) + c], source.colours[4 * v + c]);
        }
        for (uint32_t e = 0; e < 6; ++e) {
            const uint32_t copied = 6 * k + e;
            ASSERT_EQ(scene.CornerCount(copied), source.CornerCount(e));
            for (uint32_t c = 0; c < source.CornerCount(e); ++c) {
                const uint32_t from = source.start[e] + c, to = scene.start[copied] + c;
                EXPECT_EQ(scene.cornerVertex[to], source.cornerVertex[from] + 9 * k);
                EXPECT_EQ(scene.cornerTexcoord[to], source.cornerTexcoord[from]);
                const int32_t n = source.cornerNormal[from];
                if (n < 0) {
                    EXPECT_EQ(scene.cornerNormal[to], -1);
                    continue;
                }
                // Each copy's normals follow the source's: the same ranks after the ones before.
                EXPECT_EQ(scene.cornerNormal[to], 4 * k + n);
                // The normal turned as the copy's own tree was turned (vertices 4, 5 and 6).
                const Vector turned = TurnLike(
                    At(source, 4), At(source, 5), At(source, 6), At(scene, 9 * k + 4),
                    At(scene, 9 * k + 5), At(scene, 9 * k + 6),
                    {source.normals[3 * n], source.normals[3 * n + 1], source.normals[3 * n + 2]});
                for (int axis = 0; axis < 3; ++axis)
                    EXPECT_NEAR(scene.normals[3 * scene.cornerNormal[to] + axis], turned[axis],
                                1e-6);
            }
        }
    }
}

TEST_F(Keep, SelectionByNameCopiesWholeElementsAndSaysWhatItCuts) {
    const std::string model = Fixture(), out = dir + "out.obj";
    const ToolResult result =
        Run({model, "-o", out, "--copies", "1", "--select", "g:trunk", "--seed", "3"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "spindrove: notice: the selection cuts through 1 face (some but not "
                          "all of their vertices selected); the copies do not carry them\n");
    EXPECT_NE(result.out.find("9 -> 13 vertices, 1 copy of 4 selected"), std::string::npos);
    const Scene scene = ReadOutput(ReadText(out));
    // Two trunk faces and the crown's line, whose two vertices the trunk has.
    ASSERT_EQ(scene.ElementCount(), 9u);
    EXPECT_EQ(RunOf(scene, 8).kind, ElementKind::kLine);

    const ToolResult missing = Run({model, "-o", out, "--select", "0-3,g:rocks"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "spindrove: --select '0-3,g:rocks': the model has no g:rocks; it has "
                           "base, crown, leaves, trunk\n");
}

// The lengths of the twelve edges of a cube whose corners are vertices first to first + 7.
std::vector<double> CubeEdges(const Scene& scene, int64_t first) {
    std::vector<double> lengths;
    for (int a = 0; a < 8; ++a)
        for (int bit : {1, 2, 4})
            if (!(a & bit)) {
                const Vector d = Minus(At(scene, first + a), At(scene, first + (a | bit)));
                lengths.push_back(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
            }
    return lengths;
}

TEST_F(Keep, AutomaticScaleKeepsTheShapeOfTinyAndHugeParts) {
    const struct {
        double edge, at;
        const char* scale;
    } cases[] = {{0.004, 10, "100000000"}, {2000, 0, "100000"}};
    for (const auto& c : cases) {
        std::string text;
        for (int a = 0; a < 8; ++a)
            text += "v " + std::to_string(c.at + (a & 1) * c.edge) + " " +
                    std::to_string((a & 2) / 2 * c.edge) + " " +
                    std::to_string((a & 4) / 4 * c.edge) + "\n";
        const std::string model = Write("cube.obj", text), out = dir + "out.obj";
        const ToolResult result =
            Run({model, "-o", out, "--copies", "4", "--rotate", "179,179,179", "--seed", "9"});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(std::string("unit scale ") + c.scale), std::string::npos)
            << result.out;
        const Scene scene = ReadOutput(ReadText(out));
        const double unit = 1 / std::strtod(c.scale, nullptr);
        for (int k = 1; k <= 4; ++k) {
            const std::vector<double> source = CubeEdges(scene, 0), copy = CubeEdges(scene, 8 * k);
            for (size_t e = 0; e < source.size(); ++e)
                EXPECT_NEAR(copy[e], source[e], 4 * unit) << c.edge << ", copy " << k;
        }
    }
}

TEST_F(Keep, StandardInputToStandardOutput) {
    const std::string model = Write("triangle.obj", "v 0 0 0\nv 3 0 0\nv 0 3 0\nf 1 2 3");
    const ToolResult result = Run({"-", "-o", "-", "--copies", "1", "--seed", "1"}, model);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, 32), ReadText(model) + "\n");
    EXPECT_NE(result.out.find("g spindrove_copy1\nv "), std::string::npos) << result.out;
    EXPECT_EQ(result.err.rfind("spindrove: -: 3 -> 6 vertices", 0), 0u) << result.err;
    EXPECT_EQ(Files(), std::vector<std::string>{"triangle.obj"});

    const ToolResult version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("spindrove 0.", 0), 0u) << version.out;
}

} // namespace
