// The tool end to end: the built spindrove on small models, results checked against values
// worked out by hand for the engine's draws and turns.
//
// With seed 1 the generator's first draws are 346, 13854878 and 1621890440.
#include "tool_fixture.h"

#include "contract/params_text.h"
#include "host/direct_run.h"

namespace {

// A right triangle whose centroid is (1, 1, 0): internal (1000, 1000, 0).
const char* const kTriangle = "v 0 0 0\nv 3 0 0\nv 0 3 0\nf 1 2 3\n";

// One copy with seed 1 and ranges of 1 uses exactly the three draws named at the top of the file,
// one per axis.
TEST_F(Tool, FixedSeedPlacesCopiesInTheRangeBox) {
    const std::string model = Write("triangle.obj", kTriangle), out = dir + "out.obj";
    // Unit scale 1000 makes one displayed unit 1000 internal units, so the range of 1 is 1000 and
    // the triangle's side of 3 is 3000.
    const ToolResult result = Run({model, "-o", out, "--copies", "1", "--range", "1,1,1", "--seed",
                                   "1", "--unit-scale", "1000"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Ranges of 1000: offsets 346 % 1000 - 500 = -154, 13854878 % 1000 - 500 = 378 and
    // 1621890440 % 1000 - 500 = -60, added to the copy re-centred on the origin.
    const std::vector<Point> expected = {{0, 0, 0},          {3000, 0, 0},      {0, 3000, 0},
                                         {-1154, -622, -60}, {1846, -622, -60}, {-1154, 2378, -60}};
    // The original vertices come first, unchanged, then the copy. For example (0,0,0) re-centred
    // on (1000,1000,0) is (-1000,-1000,0), and the offsets (-154,378,-60) take it to
    // (-1154,-622,-60).
    EXPECT_EQ(Vertices(out), expected);
    // The copy's face repeats the original's indices shifted by the 3 vertices before it.
    EXPECT_EQ(Faces(out), (std::vector<std::vector<int32_t>>{{0, 1, 2}, {3, 4, 5}}));
    // The summary goes to standard output: vertex counts before and after, copies, selected
    // vertices, the seed and the unit scale.
    EXPECT_EQ(result.out, "spindrove: " + model +
                              ": 3 -> 6 vertices, 1 copy of 3 selected, seed 1, unit scale 1000\n");
}

TEST_F(Tool, FixedSeedTurnsCopiesAndMovesThemToTheReference) {
    const std::string model = Write("triangle.obj", kTriangle), out = dir + "out.obj";
    const ToolResult result =
        Run({model, "-o", out, "--copies", "1", "--rotate", "0,0,90", "--range", "0", "--reference",
             "1,2,3", "--seed", "1", "--unit-scale", "1000"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Only Z turns: 346 % 90 - 45 = 31 steps, angle trunc(31 * 3490.658503988659) = 108210,
    // a = 1.0821 rad. Re-centred (x, y) turn to (cos a x - sin a y, cos a y + sin a x):
    // (-1000, -1000) -> (413.47, -1352.42), (2000, -1000) -> (1821.90, 1296.42),
    // (-1000, 2000) -> (-2235.37, 56.00), truncated, then moved by the reference (1000, 2000,
    // 3000) since zero ranges draw nothing.
    const std::vector<Point> expected = {{0, 0, 0},          {3000, 0, 0},
                                         {0, 3000, 0},       {1413, 648, 3000},
                                         {2821, 3296, 3000}, {-1235, 2056, 3000}};
    // Truncation is toward zero: -2235.37 becomes -2235 and 56.00 becomes 56. Adding the reference
    // then gives (-1235, 2056, 3000).
    EXPECT_EQ(Vertices(out), expected);
}

TEST_F(Tool, LeftOutRangesAreTheDialogsDefaultTextsRead) {
    // At unit scale 3.7 the dialog shows '0.81', which reads back as a range of 2 (not 3): the
    // draws are all even, so every offset is 0 - 2/2 = -1.
    const std::string model = Write("point.obj", "v 0 0 0\n"), out = dir + "out.obj";
    const ToolResult result =
        Run({model, "-o", out, "--copies", "1", "--unit-scale", "3.7", "--seed", "1"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The output is read back at scale 3.7, the scale the run used.
    EXPECT_EQ(Vertices(out, 3.7), (std::vector<Point>{{0, 0, 0}, {-1, -1, -1}}));
}

// The model is the triangle plus two vertices and a face joining the triangle's third vertex to
// them. --select 0-2 picks only the triangle's vertices.
TEST_F(Tool, PartialSelectionCopiesOnlySelectedVerticesAndWholeFaces) {
    const std::string model = Write("two.obj", std::string(kTriangle) + "v 5 5 5\nv 6 5 5\n"
                                                                        "f 3 4 5\n");
    const std::string out = dir + "out.obj";
    const ToolResult result =
        Run({model, "-o", out, "--copies", "2", "--range", "0", "--select", "0-2", "--seed", "7"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Zero ranges and limits: each copy of the triangle lands re-centred on the reference.
    const std::vector<Point> expected = {{0, 0, 0},          {3000, 0, 0},       {0, 3000, 0},
                                         {5000, 5000, 5000}, {6000, 5000, 5000}, {-1000, -1000, 0},
                                         {2000, -1000, 0},   {-1000, 2000, 0},   {-1000, -1000, 0},
                                         {2000, -1000, 0},   {-1000, 2000, 0}};
    // The five original vertices keep indices 0 to 4, the first copy takes 5 to 7 and the second 8
    // to 10.
    EXPECT_EQ(Vertices(out), expected);
    // The face over vertices 2, 3 and 4 is only partly selected and is not copied.
    const std::vector<std::vector<int32_t>> faces = {{0, 1, 2}, {2, 3, 4}, {5, 6, 7}, {8, 9, 10}};
    EXPECT_EQ(Faces(out), faces);
    // The summary counts the selected vertices: 3 of the 5, so the count grows to 5 + 2 * 3 = 11.
    EXPECT_NE(result.out.find("5 -> 11 vertices, 2 copies of 3 selected, seed 7"),
              std::string::npos)
        << result.out;
}

// Without --seed the tool picks a seed itself and prints it in the summary. A second run given
// that seed must write a byte-identical file.
TEST_F(Tool, RunWithThePrintedSeedRepeatsTheFile) {
    const std::string model = Write("triangle.obj", kTriangle);
    const std::vector<std::string> options = {"--copies",  "20",      "--rotate",
                                              "90,45,170", "--range", "5,6,7"};
    std::vector<std::string> first = {model, "-o", dir + "first.obj"};
    first.insert(first.end(), options.begin(), options.end());
    const ToolResult clocked = Run(first);
    ASSERT_EQ(clocked.status, 0) << clocked.err;
    // The seed is the text between the last 'seed ' and the comma that follows it in the summary.
    const size_t at = clocked.out.rfind("seed "), end = clocked.out.find(',', at);
    ASSERT_NE(end, std::string::npos) << clocked.out;
    // 5 is the length of 'seed ', which is skipped.
    const std::string seed = clocked.out.substr(at + 5, end - at - 5);

    std::vector<std::string> second = {model, "-o", dir + "second.obj", "--seed", seed};
    second.insert(second.end(), options.begin(), options.end());
    ASSERT_EQ(Run(second).status, 0);
    EXPECT_EQ(ReadText(dir + "first.obj"), ReadText(dir + "second.obj"));
    // 3 original vertices plus 20 copies of 3 make 63.
    EXPECT_EQ(Vertices(dir + "first.obj").size(), 63u);
}

TEST_F(Tool, BothEnginesWriteTheSameFile) {
    // A selection with a face inside it and one across its edge, an unselected vertex, and a
    // coordinate near the 32-bit limit: at unit scale 1000 some copies wrap around, as the
    // plug-in's do, which only --as-dialog allows.
    const std::string model =
        Write("model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2147483.6 2 0\nv 9 9 9\n"
                           "f 1 2 3\nf 3 4 5\nf 1 2 4\n");
    // There are two modes: the automatic unit scale, and scale 1000 with --as-dialog. At scale
    // 1000, 2147483.6 is 2147483600 internal units, 47 below the 2147483647 limit, so offsets can
    // wrap.
    const std::vector<std::vector<std::string>> modes = {{},
                                                         {"--unit-scale", "1000", "--as-dialog"}};
    for (const std::vector<std::string>& mode : modes)
        for (const char* copies : {"0", "1", "37"}) {
            std::vector<std::string> args = {model,   "--select", "0-3",       "--copies",
                                             copies,  "--rotate", "90,45,179", "--range",
                                             "5,6,7", "--seed",   "12345"};
            args.insert(args.end(), mode.begin(), mode.end());
            std::vector<std::string> direct = args, host = args;
            direct.insert(direct.end(), {"-o", dir + "direct.obj"});
            host.insert(host.end(), {"-o", dir + "host.obj", "--engine", "host"});
            const ToolResult byDirect = Run(direct), byHost = Run(host);
            ASSERT_EQ(byDirect.status, 0) << byDirect.err;
            ASSERT_EQ(byHost.status, 0) << byHost.err;
            // The printed summaries must match as well as the files.
            EXPECT_EQ(byDirect.out, byHost.out);
            EXPECT_EQ(ReadText(dir + "direct.obj"), ReadText(dir + "host.obj")) << copies;
        }
}

TEST_F(Tool, CopiesReadBackToTheEnginesInternalUnitsAtAnyScale) {
    // Coordinates that a float would not hold, at awkward unit scales: the copies written must
    // read back to exactly the coordinates the engine makes, after the input carried over whole.
    const std::string text = "v 1234567.891 -0.000123456789 2.5\n"
                             "v -2147.483648 0.1 0.2\nv 1 2 3\nf 1 2 3\n";
    const std::string model = Write("big.obj", text), out = dir + "out.obj";
    for (const char* scaleText : {"1000", "3.7", "0.001", "0.125"}) {
        const double scale = std::strtod(scaleText, nullptr);
        const ToolResult result = Run({model, "-o", out, "--unit-scale", scaleText, "--copies", "5",
                                       "--rotate", "179,33,90", "--range", "3", "--seed", "11"});
        ASSERT_EQ(result.status, 0) << result.err;
        // Only the prefix is compared here; the copies after it are checked against the engine
        // below.
        EXPECT_EQ(ReadText(out).substr(0, text.size()), text);
        std::vector<int32_t> points;
        for (const Point& p : Vertices(model, scale))
            points.insert(points.end(), p.begin(), p.end());
        // ReadRange gives the range '3' in internal units at this scale. With no --reference, the
        // run is matched against a reference at the origin.
        const int32_t range = ReadRange("3", scale), reference[3] = {0, 0, 0};
        // The values follow the command line: 5 copies, rotation limits 179, 33 and 90, and the
        // range on each of the three axes.
        const DuplicateParamSet params = {5, 179, 33, 90, range, range, range};
        std::vector<Point> expected = Vertices(model, scale);
        Generator generator;
        SeedRandom(generator, 11);
        RunDirectCopies(points.data(), 3, params, reference, generator, 1, 1000,
                        [&](const DirectCopyBlock& block) {
                            // Each block holds block.copies copies of the 3 vertices, each vertex
                            // three consecutive coordinates in xyz.
                            for (int64_t v = 0; v < block.copies * 3; ++v)
                                expected.push_back(
                                    {block.xyz[3 * v], block.xyz[3 * v + 1], block.xyz[3 * v + 2]});
                            return true;
                        });
        // The output read at this scale must equal the original vertices followed exactly by the
        // engine's copies.
        EXPECT_EQ(Vertices(out, scale), expected) << scaleText;
    }
    // 1234567.891 displayed units do not fit 32 bits at this scale.
    const ToolResult result = Run({model, "-o", out, "--unit-scale", "1000000"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--unit-scale '1000000': vertex 1 of " + model +
                              " lies beyond the 32-bit internal range"),
              std::string::npos)
        << result.err;
}

// The preview is checked only by its signature and its size, 1500 by 1100 pixels.
TEST_F(Tool, PreviewIsAPngOfTheAgreedSize) {
    const std::string model = Write("triangle.obj", kTriangle);
    const ToolResult result = Run({model, "-o", dir + "out.obj", "--preview", dir + "out.png",
                                   "--copies", "3", "--seed", "2"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string png = ReadText(dir + "out.png");
    ASSERT_GT(png.size(), 24u);
    // The explicit length of 8 keeps every byte of the fixed PNG signature, including its control
    // bytes.
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // IHDR: width and height, big-endian, at bytes 16 and 20.
    auto word = [&](size_t at) {
        // Each byte goes through uint8_t before widening, so a negative char cannot spread its
        // sign into the upper bits.
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(word(16), 1500u);
    EXPECT_EQ(word(20), 1100u);
}

TEST_F(Tool, BadInputFailsWithOneLineStatusTwoAndNoOutput) {
    const std::string model = Write("triangle.obj", kTriangle);
    const std::string broken = Write("broken.obj", "v 0 0 0\nv 1 zz 0\n");
    const std::string vast = Write("vast.obj", "v 0 0 0\nv 2e18 0 0\n");
    const std::string out = dir + "out.obj";
    // Every case needs the same outcome: status 2, and one line on standard error starting with
    // the tool's name and under 300 characters. Standard output stays empty and no file is added.
    // The reference 2147483 at scale 1000 is 2147483000 internal units, leaving only 647 before
    // the 32-bit limit, so the copies could wrap.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{dir + "missing.obj", "-o", out}, dir + "missing.obj: cannot read"},
        {{broken, "-o", out}, broken + ": line 2: 'zz' is not a finite number"},
        {{vast, "-o", out},
         vast + ": the model reaches 2e+18 displayed units from the origin, too far for any "
                "unit scale"},
        {{model, "-o", out, "--select", "0-3"}, "--select '0-3': index 3 is out of range"},
        {{model, "-o", out, "--seed", "abc"}, "--seed 'abc'"},
        {{model, "-o", out, "--seed", "4294967296"}, "--seed '4294967296'"},
        {{model, "-o", out, "--unit-scale", "0"}, "--unit-scale '0'"},
        {{model, "-o", out, "--unit-scale", "-2"}, "--unit-scale '-2'"},
        {{model, "-o", out, "--unit-scale", "inf"}, "--unit-scale 'inf'"},
        {{model, "-o", out, "--unit-scale", "nan"}, "--unit-scale 'nan'"},
        {{model, "-o", out, "--copies", "12abc"}, "--copies '12abc'"},
        {{model, "-o", out, "--range", "1,2"}, "--range '1,2'"},
        {{model, "-o", out, "--copies", "2000000000"}, "--copies '2000000000'"},
        {{model, "-o", dir + "no/such/dir/out.obj"}, dir + "no/such/dir/out.obj: cannot write"},
        {{model, "-o", out, "--preview", dir + "no/out.png"}, dir + "no/out.png: cannot write"},
        {{model, "-o", out, "--copies", ""}, "--copies '': not a number"},
        {{model, "-o", out, "--range", ""}, "--range '': not a number"},
        {{model, "-o", out, "--seed", ""}, "--seed ''"},
        {{model, "-o", ""}, "--output ''"},
        {{model, "-o", out, "--preview", dir + "out.png", "--transforms", dir + "out.png"},
         "the same file as --preview"},
        {{model, "-o", out, "--engine", "fast"}, "--engine 'fast': expected direct or host"},
        {{model, "-o", out, "--unit-scale", "1000", "--reference", "2147483,0,0"},
         "internal units from the origin and wrap around the 32-bit range; choose a smaller one"},
        {{model, "-o", out, "--unit-scale", "1000", "--reference", "2147483,0,0"},
         "--unit-scale '1000': the copies could reach 21474"},
        // Numbers are named by their option and quoted as typed, never written out in full.
        {{model, "-o", out, "--range", "1e308"},
         "--range '1e308': the copies would reach 5e+307 displayed units from the origin, too "
         "far for any unit scale"},
        {{model, "-o", out, "--reference", "0,-1e300,0", "--range", "4"},
         "--reference '0,-1e300,0': the copies would reach 1e+300 displayed units"},
        {{model, "-o", out, "--unit-scale", "1e300"}, "--unit-scale '1e300': vertex 2 of "},
        {{model, "-o", out, "--unit-scale", "1", "--range", "1e300"},
         "--range '1e300': beyond the 32-bit internal range at unit scale '1' (at most "
         "2147483647)"},
        {{model, "-o", dir + std::string(4000, 'x') + ".obj"}, "--output " + dir + "xxx"},
        {{model, "-o", out, "--select", "mtl:gold"},
         "--select 'mtl:gold': the model has no "
         "mtl:gold (it names none)"},
        {{model, "-o", out, "--frobnicate"}, "frobnicate"},
        {{model}, "--output"},
    };
    for (const auto& c : cases) {
        const ToolResult result = Run(c.args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.err.find("spindrove: "), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Exactly one newline means the message is a single terminated line.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_LT(result.err.size(), 300u) << "values are quoted in part: " << result.err;
        EXPECT_EQ(result.out, "");
        // Only the three models written above may remain: a failed run leaves no output or preview
        // behind, and missing.obj is never created.
        EXPECT_EQ(Files(), (std::vector<std::string>{"broken.obj", "triangle.obj", "vast.obj"}))
            << c.message;
    }
}

// The run fails only on the preview's folder. The earlier out.obj must keep its contents, and no
// new file may appear.
TEST_F(Tool, FailedRunLeavesAnEarlierOutputAsItWas) {
    const std::string model = Write("triangle.obj", kTriangle);
    const std::string out = Write("out.obj", "earlier\n");
    const ToolResult result = Run({model, "-o", out, "--preview", dir + "no/out.png"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(ReadText(out), "earlier\n");
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.obj", "triangle.obj"}));
}

} // namespace

namespace {

// Non-text models are refused before any statement is read: a NUL byte within the first 64 KiB, a
// line over 1 MiB, or a folder.
TEST_F(Tool, ModelsThatAreNotTextAreRefusedAtOnce) {
    const std::string out = dir + "out.obj";
    const struct {
        std::string model, message;
    } cases[] = {
        {"/dev/zero", "/dev/zero: not a text file (a NUL byte in its first 64 KiB)"},
        {Write("nul.obj", std::string("v 0 0 0\nv 1\0 0 0\n", 16)),
         dir + "nul.obj: not a text file"},
        {Write("long.obj", "v 0 0 0\n# " + std::string(3 << 20, 'x') + "\n"),
         dir + "long.obj: line 2: longer than 1 MiB"},
        {dir, dir + ": a folder, not a model"},
    };
    for (const auto& c : cases) {
        const ToolResult result = Run({c.model, "-o", out});
        EXPECT_EQ(result.status, 2) << c.model;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err.substr(0, 300);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    }
    // /dev/zero and the folder were not written by the test, so only these two files exist; no
    // output was written for any case.
    EXPECT_EQ(Files(), (std::vector<std::string>{"long.obj", "nul.obj"}));
    // A byte-order mark before the first statement is not one.
    const std::string bom = Write("bom.obj", "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const ToolResult result = Run({bom, "-o", out, "--copies", "1"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The mark is written to the output unchanged, at its start.
    EXPECT_EQ(ReadText(out).substr(0, 3), "\xEF\xBB\xBF");
}

} // namespace
