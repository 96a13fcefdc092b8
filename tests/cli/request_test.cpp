/*
 * Checks how ReadRequest turns a command line into a Request. Each test builds an argv through
 * Parse, then inspects the returned status, the filled Request and the message. The tests treat
 * status 2 as a refused command line, whose message is one line naming the option and quoting its
 * value. Status -1 is a request ready to run, and 0 is an answer such as --version or --help given
 * instead of a run. The cases cover strict bounds on options, the looser --as-dialog reading,
 * formats taken from names or --format, and doubled or missing values.
 */
#include "cli/request.h"

#include <gtest/gtest.h>

namespace {

// Bundles ReadRequest's three outputs so each call can be checked as one value; the tests look at
// request only after asserting status -1.
struct Parsed {
    int status;
    Request request;
    std::string message;
};

// The request of "spindrove model.obj -o out.obj" followed by args.
Parsed Parse(std::vector<std::string> args, bool withFiles = true) {
    // argv[0] is the program's name, so the tool's own arguments start at index 1.
    std::vector<std::string> all = {"spindrove"};
    // With withFiles false a test supplies its own model and output, or none, to check how those
    // names are required and read.
    if (withFiles) all.insert(all.end(), {"model.obj", "-o", "out.obj"});
    all.insert(all.end(), args.begin(), args.end());
    // Each pointer points into a string owned by all, which is not changed again before
    // ReadRequest runs, so the buffers stay valid for the call.
    std::vector<char*> argv;
    // &arg[0] is valid even for an empty argument, pointing at its terminating NUL, so the ''
    // cases reach ReadRequest as empty strings.
    for (std::string& arg : all)
        argv.push_back(&arg[0]);
    Parsed parsed;
    parsed.status =
        ReadRequest(static_cast<int>(argv.size()), argv.data(), &parsed.request, &parsed.message);
    return parsed;
}

// Every value here is out of bounds, malformed or doubled, and must give status 2 with the
// expected text on one line. Several cases sit exactly on a bound: 100000001 copies is one past
// the top, 180 is the first rotation refused, and 4294967296 is one past the largest seed.
// 4294967306 is 2^32 + 10, so it would pass as 10 if narrowed to 32 bits. '10,270,0' shows that
// only the bad component is quoted.
TEST(Request, RefusesValuesOutsideWhatTheToolTakesNamingTheOptionAndTheValues) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--copies", "-5"}, "--copies '-5': the number of copies is 0 to 100000000"},
        {{"--copies", "4294967306"}, "--copies '4294967306': the number of copies is 0 to"},
        {{"--copies", "100000001"}, "--copies '100000001': the number of copies is 0 to"},
        {{"--copies", "12abc"}, "--copies '12abc': only '12' is read as a number"},
        {{"--copies", ""}, "--copies '': not a number"},
        {{"--copies", "0000000000000012"}, "longer than the 15 characters"},
        {{"--rotate", "180"},
         "--rotate '180': a rotation limit is 0 to 179 degrees (0 to 179 "
         "covers every turn the plug-in makes, up to +-178 degrees)"},
        {{"--rotate", "360"}, "--rotate '360': a rotation limit is 0 to 179"},
        {{"--rotate", "10,270,0"}, "--rotate '270': a rotation limit is 0 to 179"},
        {{"--rotate", "-1"}, "--rotate '-1': a rotation limit is 0 to 179"},
        {{"--rotate", "4294967306"}, "--rotate '4294967306': a rotation limit is 0 to 179"},
        {{"--rotate", "1.5"}, "--rotate '1.5': only '1' is read"},
        {{"--rotate", "90,45"}, "--rotate '90,45': expected X,Y,Z"},
        {{"--range", "-3"}, "--range '-3': a range is 0 or more displayed units"},
        {{"--range", "1,2"}, "--range '1,2': expected X,Y,Z"},
        {{"--range", "1,,2"}, "--range '': not a number"},
        {{"--reference", "1,2"}, "--reference '1,2': expected X,Y,Z"},
        {{"--reference", "1,x,2"}, "'x' is not a finite number"},
        {{"--seed", "abc"}, "--seed 'abc': not a whole number from 0 to 4294967295"},
        {{"--seed", "4294967296"}, "--seed '4294967296'"},
        {{"--unit-scale", "0"}, "--unit-scale '0': expected auto or a positive finite number"},
        {{"--unit-scale", "-2"}, "--unit-scale '-2'"},
        {{"--unit-scale", "inf"}, "--unit-scale 'inf'"},
        {{"--unit-scale", "nan"}, "--unit-scale 'nan'"},
        {{"--unit-scale", "5x"}, "--unit-scale '5x'"},
        {{"--select", "3-1"}, "--select '3-1': '3-1' is not all, a 0-based index"},
        {{"--select", "0-9,zz:leaf"}, "'zz:leaf': a name is o:, g: or mtl: (OBJ), node:, mesh:"},
        {{"--select", "g:"}, "--select 'g:': 'g:' names nothing"},
        {{"--format", "stl"}, "--format 'stl': expected obj, gltf or glb"},
        {{"--format", ""}, "--format '': expected obj, gltf or glb"},
        {{"--format", "glb"}, "--format 'glb': contradicts the output's name 'out.obj'"},
        {{"--seed", "000000000004294967296"}, "--seed '000000000004294967296': not a whole"},
        {{"-o", "b.obj"}, "--output: given 2 times; give it once"},
        {{"--seed", "1", "--seed", "1"}, "--seed: given 2 times"},
        {{"--as-dialog", "--as-dialog"}, "--as-dialog: given 2 times"},
        {{"--seed=--version"}, "--seed '--version': not a whole number"},
        {{"--engine", "fast"}, "--engine 'fast': expected direct or host"},
        {{"--preview", "out.jpg"}, "--preview 'out.jpg': the preview is a PNG file"},
        {{"--copies", "--seed", "1"},
         "--copies '--seed': a value is missing (--seed is an "
         "option)"},
        {{"--select", "-o", "x.obj"}, "--select '-o': a value is missing"},
    };
    // Each check prints the other side's text on failure, so a broken case names itself.
    for (const auto& c : cases) {
        const Parsed parsed = Parse(c.args);
        EXPECT_EQ(parsed.status, 2) << c.message;
        // The expected text is matched as a substring, so a case pins only the part it is about
        // and the message may go on past it.
        EXPECT_NE(parsed.message.find(c.message), std::string::npos) << parsed.message;
        // A message must fit on one line because the tool prints it as a single line after its
        // name.
        EXPECT_EQ(parsed.message.find('\n'), std::string::npos) << parsed.message;
    }
}

// The model and the output are refused unless their names end in .obj, .gltf or .glb, or --format
// says what a nameless format is. A value that looks like an option, such as --seed or --version,
// is read as a missing output.
TEST(Request, ModelAndOutputNamesMustHaveAFormat) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"model.stl", "-o", "out.obj"},
         "MODEL 'model.stl': the tool reads and writes files "
         "ending in .obj, .gltf or .glb"},
        {{"model.obj", "-o", "out.txt"}, "--output 'out.txt': the tool reads and writes"},
        {{"model.obj", "-o", "--seed", "1"}, "--output '--seed': a value is missing"},
        {{"model.obj", "-o", "--version"}, "--output '--version': a value is missing"},
        {{"model.obj", "-o", ""}, "--output '': no file named"},
        {{"model.obj"}, "--output is required"},
    };
    for (const auto& c : cases) {
        // Parse is called with withFiles false because each case gives its own model and output
        // names.
        const Parsed parsed = Parse(c.args, false);
        EXPECT_EQ(parsed.status, 2) << c.message;
        EXPECT_NE(parsed.message.find(c.message), std::string::npos) << parsed.message;
    }
    // '-' has no extension, so the model's format stays unknown; the output's upper-case .GLB is
    // still recognised as glb.
    const Parsed named = Parse({"-", "-o", "OUT.GLB"}, false);
    ASSERT_EQ(named.status, -1) << named.message;
    EXPECT_FALSE(named.request.model.formatKnown);
    EXPECT_TRUE(named.request.output.formatKnown);
    EXPECT_EQ(named.request.output.format, ModelFormat::kGlb);
    // Neither '-' nor /dev/stdout has an extension, so --format gltf gives both of them their
    // format.
    const Parsed forced = Parse({"-", "-o", "/dev/stdout", "--format", "gltf"}, false);
    ASSERT_EQ(forced.status, -1) << forced.message;
    EXPECT_EQ(forced.request.output.format, ModelFormat::kGltf);
    EXPECT_EQ(forced.request.model.format, ModelFormat::kGltf);
}

// Accepted values are read the way the dialog reads them: ' +7' with its space and sign, '3e2' as
// 300, and 179, the largest rotation allowed.
TEST(Request, ValuesWithinBoundsAreReadAsTheDialogReadsThem) {
    const Parsed parsed = Parse({"--copies", " +7", "--rotate", "179,0,45", "--range", "1.5,0,2",
                                 "--unit-scale", "3.7", "--reference", "1,-2,3e2", "--select",
                                 "g:rocks,mtl:bark,0-9", "--seed", "4294967295"});
    ASSERT_EQ(parsed.status, -1) << parsed.message;
    const Request& r = parsed.request;
    EXPECT_EQ(r.copies, 7);
    EXPECT_EQ(r.rotate[0], 179);
    EXPECT_EQ(r.rotate[2], 45);
    EXPECT_EQ(r.range[0].displayed, 1.5);
    // RangeAt converts a displayed range into internal units at a given scale: 1.5 at 1000 gives
    // 1500.
    EXPECT_EQ(RangeAt(r, 0, 1000), 1500);
    // 2 displayed units at scale 3.7 are 7.4 internal units, which come back as 7.
    EXPECT_EQ(RangeAt(r, 2, 3.7), 7);
    EXPECT_EQ(r.unitScale, 3.7);
    EXPECT_EQ(r.reference[2], 300);
    ASSERT_EQ(r.select.size(), 3u);
    // Select items keep their order: g: gives kGroup, mtl: gives kMaterial, and 0-9 is an index
    // range ending at 9.
    EXPECT_EQ(r.select[0].kind, SelectItem::kGroup);
    EXPECT_EQ(r.select[0].name, "rocks");
    EXPECT_EQ(r.select[1].kind, SelectItem::kMaterial);
    EXPECT_EQ(r.select[2].last, 9);
    // 4294967295 is 2^32 - 1, the largest seed accepted.
    EXPECT_EQ(r.seed, 4294967295u);
    EXPECT_TRUE(r.seedGiven);

    const Parsed defaults = Parse({});
    ASSERT_EQ(defaults.status, -1) << defaults.message;
    EXPECT_EQ(defaults.request.copies, 10);
    EXPECT_EQ(defaults.request.unitScale, 0); // chosen for the model
    EXPECT_FALSE(defaults.request.seedGiven);
    // A left-out range is the dialog's text for one displayed unit, read back: '0.81' at 3.7.
    EXPECT_EQ(RangeAt(defaults.request, 0, 3.7), 2);
    // At scale 1000 the left-out range comes back as 1000 internal units, one displayed unit.
    EXPECT_EQ(RangeAt(defaults.request, 0, 1000), 1000);
}

// --as-dialog refuses none of these texts and keeps what the dialog would make of them. That
// includes rotations past 179, the 12 read from '12abc', and ranges that are negative, not
// numbers, or have trailing letters.
TEST(Request, AsDialogReadsEveryTextAsTheDialogDoes) {
    const Parsed parsed = Parse({"--as-dialog", "--copies", "4294967306", "--rotate",
                                 "270,-45,12abc", "--range", "-3,abc,2.5x"});
    ASSERT_EQ(parsed.status, -1) << parsed.message;
    const Request& r = parsed.request;
    EXPECT_TRUE(r.asDialog);
    // 4294967306 is not refused here; copies come back as 10.
    EXPECT_EQ(r.copies, 10);
    EXPECT_EQ(r.rotate[0], 270);
    EXPECT_EQ(r.rotate[1], -45);
    EXPECT_EQ(r.rotate[2], 12);
    // '-3' at scale 1000 gives a range of 3000, positive.
    EXPECT_EQ(RangeAt(r, 0, 1000), 3000);
    // 'abc' reads as a range of 0 instead of failing.
    EXPECT_EQ(RangeAt(r, 1, 1000), 0);
    EXPECT_EQ(RangeAt(r, 2, 1000), 2500);
    // Negative copies pass through unchanged, where the strict reading refuses '-5'.
    EXPECT_EQ(Parse({"--as-dialog", "--copies", "-5"}).request.copies, -5);
}

// Leading zeros are allowed within the 15-character limit that the first test enforces. A
// 13-character seed passes, while 16 characters of copies and a 21-character seed are refused.
TEST(Request, WholeNumbersMayHaveLeadingZeros) {
    const Parsed parsed = Parse({"--seed", "0000000000001", "--select", "0007-00012"});
    ASSERT_EQ(parsed.status, -1) << parsed.message;
    EXPECT_EQ(parsed.request.seed, 1u);
    ASSERT_EQ(parsed.request.select.size(), 1u);
    // Each end of the index range drops its leading zeros: '0007-00012' becomes 7 and 12.
    EXPECT_EQ(parsed.request.select[0].first, 7);
    EXPECT_EQ(parsed.request.select[0].last, 12);
}

// --format applies to whichever name lacks an extension. Where both names have one, it must agree
// with the output's; the first test shows 'glb' against out.obj being refused.
TEST(Request, FormatMayNameTheFormatOfEitherNameWithoutAnExtension) {
    // The model's name has none: --format is its format, whatever the output's name says.
    const Parsed model = Parse({"-", "-o", "out.obj", "--format", "glb"}, false);
    ASSERT_EQ(model.status, -1) << model.message;
    EXPECT_EQ(model.request.model.format, ModelFormat::kGlb);
    EXPECT_EQ(model.request.output.format, ModelFormat::kObj);
    // Both have one: --format may only agree with the output's.
    EXPECT_EQ(Parse({"--format", "obj"}).status, -1);
}

// --version answers with status 0 even after a full command line, instead of running.
TEST(Request, VersionAndHelpAreAnswersNotErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"model.obj", "-o", "out.obj", "--version"}}) {
        const Parsed version = Parse(args, false);
        EXPECT_EQ(version.status, 0);
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the tool's name.
        EXPECT_EQ(version.message.rfind("spindrove 0.", 0), 0u) << version.message;
    }
    // A file named --version is a file: the model here, read as any other.
    const Parsed file = Parse({"-o", "out.obj", "--format", "obj", "--", "--version"}, false);
    ASSERT_EQ(file.status, -1) << file.message;
    EXPECT_EQ(file.request.model.path, "--version");
    const Parsed help = Parse({"--help"}, false);
    EXPECT_EQ(help.status, 0);
    // One option name is checked as a sample of the help text.
    EXPECT_NE(help.message.find("--unit-scale"), std::string::npos);
}

} // namespace
