/*
 * Tests how a --select text picks vertices of a scene read from an OBJ file, or how it is refused
 * with a message. The fixture reads the everything.obj fixture afresh in SetUp. Picked builds a
 * whole command line around the text, parses it with ReadRequest and resolves the parsed items
 * with SelectVertices against the fixture's scene. A refusal comes back as the one-element vector
 * {99}, which is then compared to the cases' expectations. The last test builds its own
 * twelve-group scene and its items by hand, without ReadRequest, to check how a long list of names
 * is cut.
 */
#include "cli/select.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "obj/obj_read.h"

namespace {

// The fixture's ground tile (vertices 0-3) and tree (4-8): trunk faces over 4, 5, 6 and 8, the
// crown's face over 6, 7 and 8, its line over 4 and 8 and its point at 7.
class Select : public testing::Test {
  protected:
    void SetUp() override {
        std::ifstream file(std::string(SPINDROVE_FIXTURES) + "/everything.obj", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        source = text.str();
        scene.path = "everything.obj";
        std::string error;
        // An ASSERT in SetUp ends the test before its body runs when the fixture cannot be read,
        // and the reader's error text is printed.
        ASSERT_TRUE(ReadObj(source.data(), source.size(), &scene, &error)) << error;
    }

    // The vertices --select text picks, or the error.
    std::vector<uint32_t> Picked(const std::string& text, std::string* error) {
        // Only the --select value matters here: the selection is resolved against the fixture's
        // scene, never against the files named in these arguments.
        std::vector<std::string> args = {"spindrove", "m.obj", "-o", "o.obj", "--select", text};
        std::vector<char*> argv;
        // &arg[0] gives the writable char* that an argv needs; args must outlive argv, which holds
        // when both are locals of this call.
        for (std::string& arg : args)
            argv.push_back(&arg[0]);
        Request request;
        // Every case here expects ReadRequest to return -1, including the texts that
        // SelectVertices refuses later, so those refusals happen at resolution and not at parsing.
        EXPECT_EQ(ReadRequest(int(argv.size()), argv.data(), &request, error), -1) << *error;
        std::vector<uint32_t> selection;
        if (!SelectVertices(request.select, text, scene, &selection, error)) return {99};
        return selection;
    }

    std::string source;
    Scene scene;
};

// Items separated by commas add up, and the result comes out ascending whatever their order: in
// "2,mtl:bark,7" the 7 is named last but sits between 6 and 8.
TEST_F(Select, NamesPickTheVerticesOfTheirElements) {
    const struct {
        const char* text;
        std::vector<uint32_t> vertices;
    } cases[] = {
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"g:trunk", {4, 5, 6, 8}},
        {"g:leaves", {4, 6, 7, 8}}, // "g crown leaves" puts its elements in both groups
        {"g:crown", {4, 6, 7, 8}},
        {"mtl:stone", {0, 1, 2, 3}},
        {"o:tree", {4, 5, 6, 7, 8}},
        {"g:trunk,0-1", {0, 1, 4, 5, 6, 8}},
        {"2,mtl:bark,7", {2, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(Picked(c.text, &error), c.vertices) << c.text << ": " << error;
    }
}

// A refusal names what was asked for and lists what exists in sorted order. For indices, 0-9 fails
// because the nine vertices are numbered 0 to 8.
TEST_F(Select, MissingNamesAndIndicesAreRefusedListingWhatExists) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"g:rocks", "--select 'g:rocks': the model has no g:rocks; it has base, crown, leaves, "
                    "trunk"},
        {"mtl:gold", "the model has no mtl:gold; it has bark, leaf, stone"},
        {"node:tree", "node: does not name anything in an OBJ model; use o:"},
        {"0-9", "index 9 is out of range (the model has 9 vertices, numbered from 0)"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(Picked(c.text, &error), std::vector<uint32_t>{99}) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Each of the twelve blocks adds one vertex, a group and a point on that vertex: "p -1" is the OBJ
// relative index of the latest vertex. The names are sorted as text, so part10 and part11 come
// before part2, and after ten names the list ends with "...".
TEST_F(Select, AListOfNamesStopsAtTen) {
    std::string text;
    for (int g = 0; g < 12; ++g)
        text += "v 0 0 0\ng part" + std::to_string(g) + "\np -1\n";
    Scene many;
    many.path = "many.obj";
    std::string error;
    ASSERT_TRUE(ReadObj(text.data(), text.size(), &many, &error)) << error;
    std::vector<uint32_t> selection;
    std::vector<SelectItem> items(1);
    items[0].kind = SelectItem::kGroup;
    items[0].prefix = "g";
    items[0].name = "nothing";
    EXPECT_FALSE(SelectVertices(items, "g:nothing", many, &selection, &error));
    EXPECT_NE(error.find("part0, part1, part10, part11, part2, part3, part4, part5, part6, "
                         "part7, ..."),
              std::string::npos)
        << error;
}

} // namespace
