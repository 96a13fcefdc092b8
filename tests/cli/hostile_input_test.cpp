// The tool on hostile models and on models whose references point where they should not: each
// is refused with one line and exit status 2 before anything is written, and nothing outside
// the model's folder is read unless --allow-outside-references says so.
#include "tool_fixture.h"

#include <functional>
#include <sys/stat.h>

#include "tests/support/gltf_test_support.h"

namespace {

using nlohmann::json;

// A triangle drawn by one node.
GltfDocument Triangle() {
    return OnePrimitive({0, 0, 0, 1, 0, 0, 0, 1, 0});
}

// The .gltf text of document with raw JSON text as the value of its extras.
std::string WithRawExtras(const GltfDocument& document, const std::string& raw) {
    return "{\"extras\":" + raw + "," + document.Text().substr(1);
}

// A GLB of JSON text and binary data.
std::string RawGlb(std::string text, std::string bin) {
    while (text.size() % 4 != 0)
        text += ' ';
    while (bin.size() % 4 != 0)
        bin += '\0';
    std::string glb = "glTF";
    const uint32_t words[] = {2, uint32_t(12 + 8 + text.size() + 8 + bin.size()),
                              uint32_t(text.size()), 0x4E4F534A};
    glb.append(reinterpret_cast<const char*>(words), sizeof words);
    glb += text;
    const uint32_t binary[] = {uint32_t(bin.size()), 0x004E4942};
    glb.append(reinterpret_cast<const char*>(binary), sizeof binary);
    return glb + bin;
}

std::string Nested(size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// The GLB of a triangle with one more (bufferless) accessor of the given count.
std::string WithAccessor(const json& accessor) {
    GltfDocument document = Triangle();
    document.json["accessors"].push_back(accessor);
    return document.Glb();
}

// A triangle whose buffer lies in a file of its own, named uri.
GltfDocument WithBufferFile(const std::string& uri) {
    GltfDocument document = Triangle();
    document.json["buffers"][0]["uri"] = uri;
    return document;
}

class HostileInput : public Tool {
  protected:
    // A folder beside the model's folder, for files that the model may not reach.
    std::string Outside() {
        const std::string outside = dir.substr(0, dir.size() - 1) + "_outside/";
        mkdir(outside.c_str(), 0755);
        return outside;
    }
    void TearDown() override {
        const std::string outside = dir.substr(0, dir.size() - 1) + "_outside/";
        for (const std::string& name : Names(outside))
            unlink((outside + name).c_str());
        rmdir(outside.c_str());
        rmdir((dir + "sub").c_str()); // the folder that a model names as its buffer
        Tool::TearDown();
    }

    // Runs the tool on model from within the test's folder (cwd), standard input from input.
    ToolResult RunIn(const std::vector<std::string>& args, const std::string& input) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0) return {-1, "", ""};
        const ToolResult result = Run(args, input);
        if (chdir(cwd) != 0) return {-1, "", ""};
        return result;
    }
};

TEST_F(HostileInput, EachClassIsRefusedWithOneLineAndNothingWritten) {
    const std::string outside = Outside();
    WriteBytes(outside + "secret.bin", Triangle().data);
    const std::string data = Triangle().data;
    const std::string tooDeep = Nested(100000);
    // The outside folder as the model's folder reaches it.
    const std::string up = "../" + outside.substr(outside.rfind('/', outside.size() - 2) + 1);
    const struct Case {
        const char* name; // the model's file name in the test's folder
        std::function<std::string()> bytes;
        std::string phrase; // part of the one line
    } cases[] = {
        // Counts that no model of the tool can have, before any allocation.
        {"count.glb",
         [] {
             return WithAccessor(
                 {{"componentType", 5126}, {"count", 1ull << 62}, {"type", "VEC3"}});
         },
         "count 4611686018427387904 is out of range"},
        {"big.glb",
         [] {
             return WithAccessor({{"componentType", 5126}, {"count", 150000000}, {"type", "MAT4"}});
         },
         "MiB, the most this tool reads"},
        {"vertices.glb",
         [] {
             GltfDocument d = Triangle();
             d.json["accessors"][0].erase("bufferView");
             d.json["accessors"][0]["count"] = 150000000;
             return d.Glb();
         },
         "more than 100000000 vertices"},
        {"sparse.glb",
         [] {
             return WithAccessor({{"componentType", 5126},
                                  {"count", 3},
                                  {"type", "VEC3"},
                                  {"sparse",
                                   {{"count", 1ull << 60},
                                    {"indices", {{"bufferView", 0}, {"componentType", 5125}}},
                                    {"values", {{"bufferView", 0}}}}}});
         },
         "sparse count"},
        // JSON that would exhaust the stack or the parser.
        {"deep.gltf", [&] { return WithRawExtras(Triangle(), tooDeep); }, "nests deeper than 256"},
        {"deep.glb", [&] { return RawGlb(WithRawExtras(Triangle(), tooDeep), Triangle().data); },
         "nests deeper than 256"},
        {"huge.gltf", [] { return WithRawExtras(Triangle(), "1e400"); }, "beyond the range"},
        {"digits.gltf", [] { return WithRawExtras(Triangle(), std::string(400, '7')); },
         "beyond the range"},
        // Indices and enumerations beyond their ranges.
        {"view.gltf",
         [] {
             GltfDocument d = Triangle();
             d.json["accessors"][0]["bufferView"] = 4294967296ull;
             return d.Text();
         },
         "accessor 0: bufferView 4294967296 does not exist"},
        {"negative.gltf",
         [] {
             GltfDocument d = Triangle();
             d.json["accessors"][0]["bufferView"] = -1;
             return d.Text();
         },
         "bufferView -1 does not exist"},
        {"long.gltf",
         [] {
             // An integer of 30 digits, too long for 64 bits.
             std::string text = Triangle().Text();
             const std::string key = "\"bufferView\":0";
             return text.replace(text.find(key), key.size(),
                                 "\"bufferView\":" + std::string(30, '9'));
         },
         "bufferView 1e+30 does not exist"},
        {"mode.gltf",
         [] {
             GltfDocument d = Triangle();
             d.json["meshes"][0]["primitives"][0]["mode"] = 4294967296ull;
             return d.Text();
         },
         "mode 4294967296 is not one of its values"},
        {"type.gltf",
         [] {
             GltfDocument d = Triangle();
             d.json["accessors"][0]["type"] = 3;
             return d.Text();
         },
         ""},
        // Transforms that the copies would take on.
        {"matrix15.gltf",
         [] {
             GltfDocument d = Triangle();
             d.json["nodes"][0]["matrix"] = std::vector<double>(15, 1.0);
             return d.Text();
         },
         "matrix is not 16 numbers"},
        {"strings.gltf",
         [] {
             GltfDocument d = Triangle();
             d.json["nodes"][0]["matrix"] = std::vector<std::string>(16, "1");
             return d.Text();
         },
         "matrix is not 16 numbers"},
        {"zero.gltf",
         [] {
             GltfDocument d = Triangle();
             d.json["nodes"][0]["matrix"] = std::vector<double>(16, 0.0);
             return d.Text();
         },
         "its matrix is not an affine transform"},
        {"quaternion.gltf",
         [] {
             GltfDocument d = Triangle();
             d.json["nodes"][0]["rotation"] = {0, 0, 0, 0};
             return d.Text();
         },
         "its rotation is not a unit quaternion"},
        // Documents that a reader of glTF 2.0 must not read as if it could.
        {"old.gltf",
         [] {
             return json{{"asset", {{"version", "1.0"}}}, {"meshes", json::object()}}.dump();
         },
         "glTF 1.0 is not supported; the tool reads glTF 2.0"},
        {"draco.gltf",
         [] {
             GltfDocument d = Triangle();
             d.json["extensionsUsed"] = {"KHR_draco_mesh_compression"};
             d.json["extensionsRequired"] = {"KHR_draco_mesh_compression"};
             return d.Text();
         },
         "requires the extension 'KHR_draco_mesh_compression'"},
        {"twice.gltf",
         [] {
             GltfDocument d = Triangle();
             d.json["scenes"][0]["nodes"] = {0, 0};
             return d.Text();
         },
         "scene 0: node 0 is listed twice"},
        // References that leave the model's folder or are no regular file of the right size.
        {"up.gltf", [&] { return WithBufferFile(up + "secret.bin").Text(); }, "buffer 0 '../"},
        {"escaped.gltf",
         [&] { return WithBufferFile("%2e%2e" + up.substr(2) + "secret.bin").Text(); },
         "lies outside the model's folder (--allow-outside-references reads it)"},
        {"absolute.gltf", [&] { return WithBufferFile(outside + "secret.bin").Text(); },
         "lies outside the model's folder (--allow-outside-references reads it)"},
        {"link.gltf",
         [&] {
             symlink((outside + "secret.bin").c_str(), (dir + "link.bin").c_str());
             return WithBufferFile("link.bin").Text();
         },
         "buffer 0 'link.bin' lies outside the model's folder"},
        {"folder.gltf",
         [&] {
             mkdir((dir + "sub").c_str(), 0755);
             return WithBufferFile("sub").Text();
         },
         "buffer 0 'sub' is a folder, not a regular file"},
        {"fifo.gltf",
         [&] {
             mkfifo((dir + "pipe").c_str(), 0644);
             return WithBufferFile("pipe").Text();
         },
         "buffer 0 'pipe' is a FIFO, not a regular file"},
        {"short.gltf",
         [&] {
             WriteBytes(dir + "short.bin", data.substr(0, 8));
             return WithBufferFile("short.bin").Text();
         },
         "buffer 0 'short.bin' has 8 bytes where the model says"},
        {"image.gltf",
         [&] {
             GltfDocument d = Triangle();
             d.json["images"] = {{{"uri", up + "secret.bin"}}};
             return d.Text();
         },
         "image 0 '../"},
        {"imagefifo.gltf",
         [&] {
             mkfifo((dir + "picture").c_str(), 0644);
             GltfDocument d = Triangle();
             d.json["images"] = {{{"uri", "picture"}}};
             return d.Text();
         },
         "image 0 'picture' is a FIFO"},
        // OBJ material libraries and textures, read when the output is glTF.
        {"library.obj",
         [&] {
             WriteBytes(outside + "secret.mtl", "newmtl a\nKd 1 0 0\n");
             return "mtllib " + up + "secret.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n";
         },
         "material library '../"},
        {"libraryfifo.obj",
         [&] {
             mkfifo((dir + "lib.mtl").c_str(), 0644);
             return std::string("mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
         },
         "material library 'lib.mtl' is a FIFO"},
        {"texture.obj",
         [&] {
             WriteBytes(dir + "tex.mtl", "newmtl a\nmap_Kd " + outside + "secret.bin\n");
             return std::string("mtllib tex.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n");
         },
         "texture '/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string model = Write(c.name, c.bytes());
        const std::vector<std::string> made = Files();
        const ToolResult result = Run({model, "-o", dir + "out.glb"});
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.err.rfind("spindrove: " + model + ": ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.phrase), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(Files(), made) << "nothing written";
    }
}

TEST_F(HostileInput, TheOptionLetsReferencesOutAndAbsolutePathsStayAbsolute) {
    // An image and a texture that lie outside the model's folder, named by absolute paths.
    const std::string outside = Outside();
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(24, '\0');
    WriteBytes(outside + "check.png", png);
    GltfDocument document = Triangle();
    document.json["images"] = {{{"uri", outside + "check.png"}}};
    const std::string gltf = Write("model.gltf", document.Text());
    WriteBytes(dir + "model.mtl", "newmtl a\nmap_Kd " + outside + "check.png\n");
    const std::string obj =
        Write("model.obj", "mtllib model.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n");
    mkdir((dir + "out").c_str(), 0755);
    for (const std::string& model : {gltf, obj}) {
        SCOPED_TRACE(model);
        const std::string out = dir + "out/result.gltf";
        const ToolResult refused = Run({model, "-o", out});
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("--allow-outside-references"), std::string::npos) << refused.err;
        const ToolResult allowed = Run({model, "-o", out, "--allow-outside-references"});
        ASSERT_EQ(allowed.status, 0) << allowed.err;
        const json written = json::parse(ReadText(out));
        ASSERT_EQ(written["images"].size(), 1u);
        EXPECT_EQ(written["images"][0]["uri"], outside + "check.png") << "never a climb of ../";
        unlink(out.c_str());
    }
    rmdir((dir + "out").c_str());
}

TEST_F(HostileInput, StandardInputRefersFromTheWorkingFolder) {
    const std::string outside = Outside();
    WriteBytes(outside + "secret.bin", Triangle().data);
    const std::string up = "../" + outside.substr(outside.rfind('/', outside.size() - 2) + 1);
    WriteBytes(dir + "data.bin", Triangle().data);
    const std::string inside = Write("inside.gltf", WithBufferFile("data.bin").Text());
    const std::string leaving = Write("leaving.gltf", WithBufferFile(up + "secret.bin").Text());
    const ToolResult read = RunIn({"-", "-o", dir + "out.glb"}, inside);
    EXPECT_EQ(read.status, 0) << read.err;
    unlink((dir + "out.glb").c_str());
    const ToolResult refused = RunIn({"-", "-o", dir + "out.glb"}, leaving);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "spindrove: -: buffer 0 '" + up +
                               "secret.bin' lies outside the model's folder "
                               "(--allow-outside-references reads it)\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"data.bin", "inside.gltf", "leaving.gltf"}));
}

TEST_F(HostileInput, AGltfTextIsWrittenWithoutIndentation) {
    // Nested 250 deep: indented, each level would repeat the indentation of all above it.
    GltfDocument document = Triangle();
    document.json["extras"] = json::array();
    json* inner = &document.json["extras"];
    for (int level = 0; level < 250; ++level) {
        inner->push_back(json::array());
        inner = &inner->back();
    }
    const std::string model = Write("deep.gltf", document.Text());
    const ToolResult result = Run({model, "-o", dir + "out.gltf", "--copies", "1"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string written = ReadText(dir + "out.gltf");
    EXPECT_EQ(written.find('\n'), written.size() - 1) << "one line";
    EXPECT_LT(written.size(), 2 * ReadText(model).size() + 4096);
}

} // namespace
