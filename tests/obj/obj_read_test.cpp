/*
 * Tests the OBJ reader on a fixture file and on inline texts. Read and ReadObjInChunks fill a
 * Scene, and the helpers below flatten or slice it so it can be compared. The tests check exact
 * coordinates, zero-based corner indices, element runs with their names, line-ending facts, and
 * error messages that start with the path and a line number. The chunked tests require the same
 * scene and the same first error however the text is cut.
 */
#include "obj/obj_read.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <tuple>

#include "scene/copied_elements.h"

namespace {

// Reads a fixture whole from the SPINDROVE_FIXTURES folder. Binary mode passes CR LF endings
// through unchanged, so the reader sees the file's own line ends.
std::string FixtureText(const std::string& name) {
    std::ifstream file(std::string(SPINDROVE_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Sets scene->path first because the reader's messages begin with it, which is why every expected
// message below starts with "model.obj: ".
bool Read(const std::string& text, Scene* scene, std::string* error) {
    scene->path = "model.obj";
    return ReadObj(text.data(), text.size(), scene, error);
}

// Joins the readPositions blocks in order into x, y, z per vertex, so coordinate k of vertex v
// sits at 3 * v + k.
std::vector<double> Positions(const Scene& scene) {
    std::vector<double> all;
    for (const auto& block : scene.readPositions)
        all.insert(all.end(), block.begin(), block.end());
    return all;
}

// Returns element e's entries from a per-corner list: its corners run from start[e] up to start[e
// + 1]. An empty list gives an empty vector instead of being indexed.
std::vector<int32_t> Slice(const LargeArray<int32_t>& list, const Scene& scene, size_t e) {
    if (list.empty()) return {};
    return std::vector<int32_t>(list.begin() + scene.start[e], list.begin() + scene.start[e + 1]);
}

// Checks one fixture that holds every kind of statement. With 9 vertices, index 3 * 8 + 2 = 26 is
// the z of the ninth vertex.
TEST(ObjRead, ReadsEveryStatementTheFixtureCarries) {
    Scene scene;
    std::string error;
    ASSERT_TRUE(Read(FixtureText("everything.obj"), &scene, &error)) << error;
    EXPECT_EQ(scene.vertexCount, 9);
    EXPECT_EQ(Positions(scene)[3 * 8 + 2], 2.5);
    // The ending is learned from the fixture's CR LF lines, and lastLineEnded tells whether the
    // final line also ends in one.
    EXPECT_EQ(scene.lineEnding, "\r\n");
    EXPECT_TRUE(scene.lastLineEnded);
    EXPECT_EQ(scene.materialLibraries, std::vector<std::string>{"everything.mtl"});
    // Colours where the vertex has one, white elsewhere.
    ASSERT_EQ(scene.colours.size(), 36u);
    EXPECT_TRUE(scene.hasColour[0]);
    EXPECT_FALSE(scene.hasColour[4]);
    // Colours take four values per vertex (9 × 4 = 36), so indices 32 to 35 are the ninth vertex's
    // colour, with 1 as its fourth value.
    EXPECT_EQ(std::vector<double>(&scene.colours[32], &scene.colours[36]),
              (std::vector<double>{0.2, 0.8, 0.1, 1}));
    EXPECT_EQ(scene.texcoords.size(), 8u);
    // Normals take three values each, so 12 values are four normals.
    EXPECT_EQ(scene.normals.size(), 12u);
    EXPECT_EQ(scene.normals[11], 0.52915026221291811);

    // Elements with their corners: a quad, three triangles (one by relative indices), a line, a
    // point.
    ASSERT_EQ(scene.ElementCount(), 6u);
    // Corner indices are zero-based: the file's 1-based references come out reduced by one.
    EXPECT_EQ(Slice(scene.cornerVertex, scene, 0), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(Slice(scene.cornerVertex, scene, 3), (std::vector<int32_t>{6, 7, 8}));
    EXPECT_EQ(Slice(scene.cornerTexcoord, scene, 2), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Slice(scene.cornerNormal, scene, 3), (std::vector<int32_t>{3, 3, 3}));
    // -1 marks a corner with no normal or texture coordinate. The line's two corners and the
    // point's single corner carry none.
    EXPECT_EQ(Slice(scene.cornerNormal, scene, 4), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(Slice(scene.cornerTexcoord, scene, 5), (std::vector<int32_t>{-1}));

    // Runs: what each element is and the names it goes under.
    const struct {
        uint32_t element;
        ElementKind kind;
        const char *material, *group, *object, *smoothing;
    } expected[] = {{0, ElementKind::kFace, "stone", "base", "ground", "off"},
                    {1, ElementKind::kFace, "bark", "trunk", "tree", "1"},
                    {2, ElementKind::kFace, "bark", "trunk", "tree", "1"},
                    {3, ElementKind::kFace, "leaf", "crown leaves", "tree", "1"},
                    {4, ElementKind::kLine, "leaf", "crown leaves", "tree", "1"},
                    {5, ElementKind::kPoint, "leaf", "crown leaves", "tree", "1"}};
    // RunOf gives the run holding an element. Its material, group, object and smoothing are
    // indices into the scene's name tables, so each one is looked up before it is compared.
    for (const auto& e : expected) {
        const ElementRun& run = RunOf(scene, e.element);
        EXPECT_EQ(run.kind, e.kind) << e.element;
        EXPECT_EQ(scene.materials[run.material].name, e.material) << e.element;
        EXPECT_EQ(scene.groups[run.group], e.group) << e.element;
        EXPECT_EQ(scene.objects[run.object], e.object) << e.element;
        EXPECT_EQ(scene.smoothings[run.smoothing], e.smoothing) << e.element;
    }
    // finalMaterial indexes the materials table, and after the last element here it is still
    // "leaf".
    EXPECT_EQ(scene.materials[scene.finalMaterial].name, "leaf");
}

TEST(ObjRead, CoordinatesAreTheNearestDoublesToTheirTexts) {
    // The compiler reads the literals to the nearest double; a reading that is a unit in the last
    // place off (0.6 as 0.6000000000000001) or that makes 0 times 10^5000 NaN fails here.
    Scene scene;
    std::string error;
    ASSERT_TRUE(Read("v .6 4.5892272650244980 +2356321.087\n"
                     "v 0E5000 279333679.7544e16 -0.0125\n"
                     "v 1234567.891 -0.000123456789 2147483.647\n",
                     &scene, &error))
        << error;
    // The expected values are literals parsed by the compiler, and EXPECT_EQ compares doubles
    // exactly, so every coordinate must match bit for bit.
    const std::vector<double> expected = {0.6,         4.5892272650244980, 2356321.087,
                                          0.0,         279333679.7544e16,  -0.0125,
                                          1234567.891, -0.000123456789,    2147483.647};
    EXPECT_EQ(Positions(scene), expected);
}

TEST(ObjRead, LinesEndInLfCrLfOrALoneCrAndAByteOrderMarkIsSkipped) {
    // Each case holds two vertices and one face. In the last case "f 1 -1 2" uses -1 for the
    // latest vertex, and the LF endings come before and outnumber the single CR LF.
    const struct {
        const char* text;
        const char* ending;
        bool ended;
    } cases[] = {
        {"v 1 2 3\nv 4 5 6\nf 1 2 1", "\n", false},
        {"\xEF\xBB\xBFv 1 2 3\r\nv 4 5 6\r\nf 1 2 1\r\n", "\r\n", true},
        {"v 1 2 3\rv 4 5 6\rf 1 2 1\r", "\r", true},
        {"# no line end before the vertices\n\nv 1 2 3\nv 4 5 6\r\nf 1 -1 2\n", "\n", true},
    };
    for (const auto& c : cases) {
        Scene scene;
        std::string error;
        ASSERT_TRUE(Read(c.text, &scene, &error)) << c.text << ": " << error;
        EXPECT_EQ(scene.vertexCount, 2) << c.text;
        EXPECT_EQ(scene.ElementCount(), 1u) << c.text;
        EXPECT_EQ(scene.lineEnding, c.ending) << c.text;
        // lastLineEnded is false only in the first case, where the final "f 1 2 1" runs to the end
        // of the text.
        EXPECT_EQ(scene.lastLineEnded, c.ended) << c.text;
    }
}

TEST(ObjRead, ALineEndingInABackslashGoesOnInTheNext) {
    const std::vector<double> expected = {1, 2, 3, 4, 5, 6};
    const char* const texts[] = {
        "v 1 2 \\\n3\nv 4 5 6\nf 1 2 \\\r\n 1\n",
        "v 1 \\\r2 3\rv 4 5 6\rf 1 2 1\r",
        "v 1 2 3\\\n\nv 4\\\n5\\\n6\nf 1\\\n2\\\n1", // the \ joins as a blank
        "# a comment \\\nthat goes on\nv 1 2 3\nv 4 5 6\nf 1 2 1\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Chunks of 1 and 5 bytes split statements, and can split a backslash from its line end,
        // so joining must work across chunk borders. 64 bytes takes each of these texts in one
        // piece.
        for (size_t chunk : {size_t(1), size_t(5), size_t(64)}) {
            Scene scene;
            scene.path = "model.obj";
            std::string error;
            ASSERT_TRUE(ReadObjInChunks(text, std::strlen(text), chunk, &scene, &error)) << error;
            EXPECT_EQ(Positions(scene), expected);
            ASSERT_EQ(scene.ElementCount(), 1u);
            // Every text reads as the face 1 2 1, stored zero-based as {0, 1, 0}.
            EXPECT_EQ(Slice(scene.cornerVertex, scene, 0), (std::vector<int32_t>{0, 1, 0}));
        }
    }
    // Messages count the lines as the file has them, a statement's at its first line; the
    // joined statement has the limit of a line.
    const std::string half((1 << 19) + 1, 'y');
    const struct {
        std::string text, message;
    } errors[] = {
        {"v 1 2 3\nv 1 \\\n2 \\\n3\nv x 1 2\n", "line 5: 'x' is not a finite number"},
        {"v 1 2 3\nv 1 \\\nx 3\n", "line 2: 'x' is not a finite number"},
        {"v 1 2 3\n# " + half + "\\\n" + half + "\n", "line 2: longer than 1 MiB"},
    };
    for (const auto& c : errors) {
        Scene scene;
        std::string error;
        EXPECT_FALSE(Read(c.text, &scene, &error));
        // rfind(prefix, 0) == 0 checks only that the message begins with the path and the expected
        // words; anything after them is free.
        EXPECT_EQ(error.rfind("model.obj: " + c.message, 0), 0u) << error.substr(0, 200);
    }
}

TEST(ObjRead, MalformedLinesAreRejectedNamingFileAndLine) {
    // A 5000-character token: the message quotes its first 60 characters followed by "...", and
    // the whole message must stay under 200 bytes.
    const std::string longToken(5000, 'x');
    // These cases show the reference rule. An index counts from 1 up to the items defined so far,
    // or from -1 back. So 0, an index past the end, or -2 with one vertex is refused. A texture or
    // normal index needs that kind to exist.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"v 1 2\n", "line 1: a vertex takes 3"},
        {"v 1 2 3 4 5\n", "line 1: a vertex takes 3"},
        {"v 1 x 3\n", "line 1: 'x' is not a finite number"},
        {"v 1 2 3 inf\n", "line 1: 'inf' is not a finite number"},
        {"v 1 2 1e999\n", "line 1: '1e999' is not a finite number"},
        {"v 1 2 3\nv 1 2 3\nf 1 2\n", "line 3: a face takes 3"},
        {"v 1 2 3\nl 1\n", "line 2: a line takes 2"},
        {"v 1 2 3\nv 1 2 3\nf 1 2 3\n", "line 3: '3' is not a reference"},
        {"v 1 2 3\nf 1 0 1\n", "line 2: '0' is not a reference"},
        {"v 1 2 3\nf 1 -2 1\n", "line 2: '-2' is not a reference"},
        {"v 1 2 3\nf 1 a 1\n", "line 2: 'a' is not a reference"},
        {"v 1 2 3\nf 1/x 1 1\n", "line 2: '1/x' is not a reference"},
        {"v 1 2 3\nf 1/1 1 1\n", "line 2: '1/1' refers to a texture coordinate not defined"},
        {"v 1 2 3\nvt 0 0\nf 1//2 1 1\n", "line 3: '1//2' refers to a normal not defined"},
        {"v 1 2 3\nf 1/1/1/1 1 1\n", "line 2: '1/1/1/1' is not a corner"},
        {"vt 1 2 3 4\n", "line 1: a texture coordinate takes 1 to 3"},
        {"vn 1 2\n", "line 1: a normal takes 3"},
        {"hello world\n", "line 1: unknown statement 'hello'"},
        {"\n\nv 1 2 3 " + longToken + "\n", "line 3: '" + longToken.substr(0, 60) + "...'"},
        {"v 1 2 3\n# " + std::string((1 << 20) + 1, 'y') + "\n", "line 2: longer than 1 MiB"},
        {"# nothing\n", "no vertices"},
        {"", "no vertices"},
    };
    for (const auto& c : cases) {
        Scene scene;
        std::string error;
        EXPECT_FALSE(Read(c.text, &scene, &error)) << c.text.substr(0, 80);
        EXPECT_EQ(error.rfind("model.obj: " + c.message, 0), 0u) << error.substr(0, 200);
        // Messages stay short, however long the offending token or line is.
        EXPECT_LT(error.size(), 200u);
    }
}

// Builds 300 vertices and one face naming all of them in order, so a face with many corners must
// keep every one.
TEST(ObjRead, FacesOfManyCornersAreKept) {
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "v " + std::to_string(i) + " 0 0\n";
    text += "f";
    for (int i = 1; i <= 300; ++i)
        text += " " + std::to_string(i);
    Scene scene;
    std::string error;
    ASSERT_TRUE(Read(text, &scene, &error)) << error;
    EXPECT_EQ(scene.CornerCount(0), 300u);
}

} // namespace

namespace {

// A random model of every statement, references counted both ways, names changing often, and
// now and then a fault: something the chunks must agree on wherever the text is cut.
std::string RandomModel(std::mt19937& random, bool faulty) {
    std::string text;
    int vertices = 0, texcoords = 0, normals = 0;
    const char* const names[] = {"a", "b", "c d", "e"};
    // Picks k from 1 to count and writes it as -k one time in three, otherwise as count - k + 1.
    // Both name the same item: with count 5 and k 2, that is -2 or 4.
    auto index = [&](int count) {
        const int k = 1 + int(random() % count);
        return random() % 3 == 0 ? std::to_string(-k) : std::to_string(count - k + 1);
    };
    for (int line = 0; line < 400; ++line) {
        // A ten-way draw: 2 in 10 vertices (a quarter of them with colour), 1 vt, 1 vn, 1 name
        // change, 1 smoothing or comment, and 4 elements.
        switch (random() % 10) {
        case 0:
        case 1:
            text += "v " + std::to_string(random() % 1000) + " -0.5 " + std::to_string(line) +
                    (random() % 4 == 0 ? " 0.1 0.2 0.3" : "") + "\n";
            ++vertices;
            break;
        case 2:
            // vt lines end in CR LF and the rest in LF, so a single model mixes endings.
            text += "vt 0.25 0.75\r\n";
            ++texcoords;
            break;
        case 3:
            text += "vn 0 0 1\n";
            ++normals;
            break;
        case 4:
            text += std::string(random() % 2   ? "g "
                                : random() % 2 ? "usemtl "
                                               : "o ") +
                    names[random() % 4] + "\n";
            break;
        case 5:
            text += random() % 2 ? "s 1\n" : "# a comment\n";
            break;
        default:
            // Elements wait for a first vertex, since every element refers to one.
            if (vertices == 0) break;
            const bool isLine = random() % 5 == 0;
            std::string corners;
            for (int c = 0; c < 3; ++c) {
                corners += " " + index(vertices);
                // Texture and normal indices go only on faces, and only once both kinds exist, so
                // every generated reference is in range.
                if (!isLine && texcoords > 0 && normals > 0)
                    corners += "/" + index(texcoords) + "/" + index(normals);
            }
            text += (isLine ? "l" : "f") + corners + "\n";
        }
        // The fault comes at pass 300 of 400, after most of the model, so the first error lies
        // deep in the text and across many chunk borders.
        if (faulty && line == 300) text += random() % 2 ? "f 1 2 999999\n" : "v 1 2 x\n";
    }
    return text;
}

} // namespace

TEST(ObjRead, TheFirstValueBeyondAFloatIsNotedWithItsLineInChunksOfAnySize) {
    const struct {
        std::string text;
        int64_t line;
        std::string what;
    } cases[] = {
        {"v 0 0 0\nvt 0.5 3e38\nvn 0 0 1\n# a comment\nvn 0 0 -1e39\nvt 1e300 0\n", 5, "normal"},
        {"v 0 0 0\r\n\r\nvt 0 0\r\nvt 0 -4e38\r\nvn 1e39 0 0\r\n", 4, "texture coordinate"},
        {"v 1e300 0 0\nvt 0 1e-300\nvn 3.4e38 0 0\n", 0, ""}, // positions have a scale
    };
    for (const auto& c : cases)
        for (size_t chunk : {size_t(1), size_t(9), size_t(30), c.text.size() + 1}) {
            Scene scene;
            std::string error;
            ASSERT_TRUE(ReadObjInChunks(c.text.data(), c.text.size(), chunk, &scene, &error))
                << error;
            EXPECT_EQ(scene.beyondFloatLine, c.line) << c.text << " in chunks of " << chunk;
            EXPECT_EQ(scene.beyondFloatWhat, c.what) << c.text << " in chunks of " << chunk;
        }
}

TEST(ObjRead, ChunksOfAnySizeReadTheSameSceneAndTheSameFirstError) {
    // A fixed seed makes the sixty models the same on every run.
    std::mt19937 random(20261212);
    int refused = 0, relative = 0;
    for (int n = 0; n < 60; ++n) {
        // Every fourth model (n % 4 == 3, so 15 of 60) gets a fault.
        const std::string text = RandomModel(random, n % 4 == 3);
        Scene whole;
        std::string wholeError;
        whole.path = "model.obj";
        // A chunk larger than the text reads it in one piece. That result, error text included, is
        // the reference every other chunk size must match.
        const bool read =
            ReadObjInChunks(text.data(), text.size(), text.size() + 1, &whole, &wholeError);
        refused += !read;
        relative += text.find(" -") != std::string::npos;
        for (size_t chunk : {size_t(1), size_t(17), size_t(300), size_t(4096)}) {
            SCOPED_TRACE(testing::Message() << "model " << n << ", chunks of " << chunk);
            Scene scene;
            scene.path = "model.obj";
            std::string error;
            // Both outcome and message must match exactly, so every chunking must count lines the
            // same way and stop at the same first fault.
            ASSERT_EQ(ReadObjInChunks(text.data(), text.size(), chunk, &scene, &error), read);
            ASSERT_EQ(error, wholeError);
            if (!read) continue;
            EXPECT_EQ(Positions(scene), Positions(whole));
            EXPECT_EQ(scene.colours, whole.colours);
            EXPECT_EQ(scene.texcoords, whole.texcoords);
            EXPECT_EQ(scene.normals, whole.normals);
            EXPECT_EQ(scene.start, whole.start);
            EXPECT_EQ(scene.cornerVertex, whole.cornerVertex);
            EXPECT_EQ(scene.cornerTexcoord, whole.cornerTexcoord);
            EXPECT_EQ(scene.cornerNormal, whole.cornerNormal);
            // Runs are compared field by field through std::tie, which compares the six members as
            // tuples.
            ASSERT_EQ(scene.runs.size(), whole.runs.size());
            for (size_t r = 0; r < scene.runs.size(); ++r) {
                const ElementRun &a = scene.runs[r], &b = whole.runs[r];
                EXPECT_EQ(
                    std::tie(a.firstElement, a.kind, a.material, a.group, a.object, a.smoothing),
                    std::tie(b.firstElement, b.kind, b.material, b.group, b.object, b.smoothing));
            }
            EXPECT_EQ(scene.groups, whole.groups);
            EXPECT_EQ(scene.finalMaterial, whole.finalMaterial);
        }
    }
    // Both outcomes, and references counted back, must be met, or the comparison proves little.
    EXPECT_GT(refused, 5);
    // With 15 models made faulty, a count outside 5 to 30 would mean faults going unnoticed or
    // sound models being refused.
    EXPECT_LT(refused, 30);
    EXPECT_GT(relative, 30);
}
