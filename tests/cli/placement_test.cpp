// The placements beyond the plug-in's, end to end: copies on a surface (--on), spaced, scaled and
// turned to it, the box placement's --scale, and what the tool refuses of them.
#include <cmath>
#include <nlohmann/json.hpp>

#include "tool_fixture.h"

namespace {

// A terrain of 12 x 12 quads half a unit apart, hills up to 0.4 high, under the group terrain; a
// wire under the group wire; and a small tetrahedron, the part, under the group rock, standing
// from z = 0 to z = 0.3 away from the terrain.
std::string TerrainModel() {
    std::string text = "g terrain\n";
    const int n = 12;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            text += "v " + std::to_string(x * 0.5) + " " + std::to_string(y * 0.5) + " " +
                    std::to_string(0.4 * std::sin(x * 0.7) * std::cos(y * 0.5)) + "\n";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int a = y * (n + 1) + x + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                    std::to_string(a + n + 2) + " " + std::to_string(a + n + 1) + "\n";
        }
    const int rock = (n + 1) * (n + 1);
    text += "g rock\nv 20 20 0\nv 20.2 20 0\nv 20 20.2 0\nv 20.05 20.05 0.3\n";
    for (const char* face : {"1 3 2", "1 2 4", "2 3 4", "3 1 4"}) {
        text += "f";
        for (const char* c = face; *c; ++c)
            if (*c != ' ') text += " " + std::to_string(rock + (*c - '0'));
        text += "\n";
    }
    text += "g wire\nl 1 2 3\n";
    return text;
}

typedef std::array<double, 3> Vector;

Vector Minus(const Vector& a, const Vector& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double Dot(const Vector& a, const Vector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vector Cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Length(const Vector& a) {
    return std::sqrt(Dot(a, a));
}

// The distance from p to the triangle a, b, c when p lies over it, else infinity.
double DistanceOver(const Vector& p, const Vector& a, const Vector& b, const Vector& c) {
    const Vector n = Cross(Minus(b, a), Minus(c, a));
    const Vector corners[3] = {a, b, c};
    for (int e = 0; e < 3; ++e) {
        const Vector& from = corners[e];
        const Vector& to = corners[(e + 1) % 3];
        if (Dot(Cross(Minus(to, from), Minus(p, from)), n) < -1e-9 * Dot(n, n)) return INFINITY;
    }
    return std::fabs(Dot(Minus(p, a), n)) / Length(n);
}

class Placement : public Tool {
  protected:
    // The displayed positions of an OBJ's vertices.
    std::vector<Vector> Positions(const std::string& path) {
        Scene scene;
        ReadScene(path, &scene);
        std::vector<Vector> points;
        for (const auto& block : scene.readPositions)
            for (size_t i = 0; i < block.size(); i += 3)
                points.push_back({block[i], block[i + 1], block[i + 2]});
        return points;
    }
};

const int kTerrainVertices = 13 * 13, kRockVertices = 4;

TEST_F(Placement, FilledSurfaceCopiesStandOnItSpacedScaledAndTurnedToIt) {
    const std::string model = Write("terrain.obj", TerrainModel()), out = dir + "out.obj";
    const double distance = 0.6;
    const ToolResult result =
        Run({model, "-o", out, "--select", "g:rock", "--on", "g:terrain", "--min-distance", "0.6",
             "--copies", "fill", "--scale", "0.5,2", "--rotate", "10,10,179", "--seed", "42",
             "--transforms", dir + "copies.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const nlohmann::json transforms = nlohmann::json::parse(ReadText(dir + "copies.json"));
    const nlohmann::json& copies = transforms["copies"];
    ASSERT_GT(copies.size(), 20u);
    // The whole summary line: the count said once, the surface and its spacing after the rest.
    const size_t before = kTerrainVertices + kRockVertices;
    EXPECT_EQ(result.out, "spindrove: " + model + ": " + std::to_string(before) + " -> " +
                              std::to_string(before + copies.size() * kRockVertices) +
                              " vertices, " + std::to_string(copies.size()) +
                              " copies of 4 selected, seed 42, unit scale 10000000, placement "
                              "surface g:terrain (fill, min distance 0.6)\n");

    const std::vector<Vector> points = Positions(model), written = Positions(out);
    ASSERT_EQ(written.size(), kTerrainVertices + kRockVertices + copies.size() * kRockVertices);
    const double rounding = 1e-7; // the internal unit at the tool's unit scale for this model
    for (size_t k = 0; k < copies.size(); ++k) {
        const nlohmann::json& copy = copies[k];
        const Vector anchor = {copy["anchor"][0], copy["anchor"][1], copy["anchor"][2]};
        const Vector normal = {copy["normal"][0], copy["normal"][1], copy["normal"][2]};
        const double scale = copy["scale"];
        ASSERT_GE(scale, 0.5);
        ASSERT_LE(scale, 2);
        // Anchors on the surface: over one of its triangles (the fan of each quad) and on it.
        double nearest = INFINITY;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const int a = y * 13 + x;
                nearest = std::min(
                    {nearest, DistanceOver(anchor, points[a], points[a + 1], points[a + 14]),
                     DistanceOver(anchor, points[a], points[a + 14], points[a + 13])});
            }
        EXPECT_LT(nearest, rounding) << "copy " << k;
        // The copy's vertices: the matrix applied to the source's, within rounding; the matrix a
        // rotation times the scale, whose up axis (Z for OBJ) lies along the normal as far as
        // the small tilts allow.
        const nlohmann::json& m = copy["matrix"];
        for (int v = 0; v < kRockVertices; ++v) {
            const Vector& p = points[kTerrainVertices + v];
            const Vector& q = written[kTerrainVertices + kRockVertices + k * kRockVertices + v];
            for (int row = 0; row < 3; ++row) {
                const double expected = double(m[row]) * p[0] + double(m[4 + row]) * p[1] +
                                        double(m[8 + row]) * p[2] + double(m[12 + row]);
                EXPECT_NEAR(q[row], expected, 1e-6) << "copy " << k;
            }
        }
        for (int v = 0; v < kRockVertices; ++v)
            for (int w = v + 1; w < kRockVertices; ++w) {
                const Vector* source = &points[kTerrainVertices];
                const Vector* copied = &written[kTerrainVertices + kRockVertices * (k + 1)];
                EXPECT_NEAR(Length(Minus(copied[v], copied[w])),
                            scale * Length(Minus(source[v], source[w])), 4 * rounding);
            }
        const Vector up = {double(m[8]) / scale, double(m[9]) / scale, double(m[10]) / scale};
        EXPECT_GT(Dot(up, normal), std::cos(15 * M_PI / 180)) << "copy " << k;
        EXPECT_NEAR(Length(normal), 1, 1e-12);
        for (size_t j = 0; j < k; ++j) {
            const Vector other = {copies[j]["anchor"][0], copies[j]["anchor"][1],
                                  copies[j]["anchor"][2]};
            EXPECT_GE(Length(Minus(anchor, other)), distance * (1 - 1e-12)) << k << " " << j;
        }
    }
}

TEST_F(Placement, AlignedCopiesStandOnTheirBaseAlongTheNormal) {
    // Without turns, each copy's up axis is the normal, so its base (the source's z = 0) lies
    // in the tangent plane at the anchor and the apex 0.3 x scale above it along the normal.
    const std::string model = Write("terrain.obj", TerrainModel()), out = dir + "out.obj";
    const ToolResult result =
        Run({model, "-o", out, "--select", "g:rock", "--on", "g:terrain", "--copies", "25",
             "--seed", "9", "--transforms", dir + "copies.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const nlohmann::json copies = nlohmann::json::parse(ReadText(dir + "copies.json"))["copies"];
    ASSERT_EQ(copies.size(), 25u);
    const std::vector<Vector> written = Positions(out);
    for (size_t k = 0; k < copies.size(); ++k) {
        const Vector anchor = {copies[k]["anchor"][0], copies[k]["anchor"][1],
                               copies[k]["anchor"][2]};
        const Vector normal = {copies[k]["normal"][0], copies[k]["normal"][1],
                               copies[k]["normal"][2]};
        const Vector* copy = &written[kTerrainVertices + kRockVertices * (k + 1)];
        for (int v = 0; v < 3; ++v)
            EXPECT_NEAR(Dot(Minus(copy[v], anchor), normal), 0, 1e-6) << "copy " << k;
        EXPECT_NEAR(Dot(Minus(copy[3], anchor), normal), 0.3, 1e-6) << "copy " << k;
    }
}

TEST_F(Placement, TheUpAxisIsTheFormatsUnlessGivenAndLandsOnTheNormal) {
    // Without turns, the matrix's column of the up axis is the normal times the scale: Z for an
    // OBJ model, Y for a glTF one, or the axis --up names.
    const std::string obj = Write("terrain.obj", TerrainModel());
    const std::string glb = std::string(SPINDROVE_SOURCE_DIR) + "/samples/plinth.glb";
    const struct {
        std::vector<std::string> args;
        int column;
        double sign;
    } cases[] = {
        {{obj, "--select", "g:rock", "--on", "g:terrain"}, 2, 1},
        {{obj, "--select", "g:rock", "--on", "g:terrain", "--up", "x"}, 0, 1},
        {{obj, "--select", "g:rock", "--on", "g:terrain", "--up", "-y"}, 1, -1},
        {{glb, "--select", "mesh:crate", "--on", "mesh:plinth", "--format", "obj"}, 1, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", dir + "out.obj", "--copies", "12", "--scale", "0.5,2",
                                 "--seed", "4", "--transforms", dir + "copies.json"});
        const ToolResult result = Run(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const nlohmann::json copies =
            nlohmann::json::parse(ReadText(dir + "copies.json"))["copies"];
        ASSERT_EQ(copies.size(), 12u);
        for (const nlohmann::json& copy : copies) {
            const double scale = copy["scale"];
            for (int row = 0; row < 3; ++row)
                EXPECT_NEAR(double(copy["matrix"][4 * c.column + row]),
                            c.sign * scale * double(copy["normal"][row]), 1e-12)
                    << c.args.back();
        }
        unlink((dir + "out.mtl").c_str());
    }
}

TEST_F(Placement, TheSameSeedRepeatsTheBytes) {
    const std::string model = Write("terrain.obj", TerrainModel());
    std::vector<std::string> args = {
        model,  "--select", "g:rock",  "--on",     "g:terrain", "--min-distance", "0.4", "--copies",
        "fill", "--scale",  "0.8,1.2", "--rotate", "0,0,179",   "--seed",         "77"};
    std::vector<std::string> first = args, second = args;
    first.insert(first.end(), {"-o", dir + "first.obj"});
    second.insert(second.end(), {"-o", dir + "second.obj"});
    ASSERT_EQ(Run(first).status, 0);
    ASSERT_EQ(Run(second).status, 0);
    EXPECT_EQ(ReadText(dir + "first.obj"), ReadText(dir + "second.obj"));
}

TEST_F(Placement, IndicesPickTheFacesWhoseVerticesAreAllListed) {
    // The terrain's vertices are 0 to 168: listing them picks its faces and nothing else (the
    // wire's line uses three of them but is no surface), so the copies are those of g:terrain;
    // leaving the last one out drops the corner quad, and the copies change.
    const std::string model = Write("terrain.obj", TerrainModel());
    auto run = [&](const std::string& on) {
        const ToolResult result =
            Run({model, "-o", dir + "out.obj", "--select", "g:rock", "--on", on, "--min-distance",
                 "0.5", "--copies", "fill", "--seed", "8"});
        EXPECT_EQ(result.status, 0) << result.err;
        return Positions(dir + "out.obj");
    };
    const std::vector<Vector> named = run("g:terrain");
    EXPECT_GT(named.size(), size_t(kTerrainVertices + kRockVertices * 20));
    EXPECT_TRUE(run("0-168") == named);
    EXPECT_FALSE(run("0-167") == named);
}

TEST_F(Placement, ACountThatDoesNotFitPlacesAsManyAsFitWithANotice) {
    const std::string model = Write("terrain.obj", TerrainModel()), out = dir + "out.obj";
    const ToolResult result = Run({model, "-o", out, "--select", "g:rock", "--on", "g:terrain",
                                   "--min-distance", "2.5", "--copies", "1000", "--seed", "3"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("notice: only "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" of the 1000 asked for"), std::string::npos) << result.err;
    const size_t copies = (Positions(out).size() - kTerrainVertices - kRockVertices) / 4;
    EXPECT_GT(copies, 0u);
    EXPECT_LT(copies, 20u);
}

TEST_F(Placement, ScaleOneInTheBoxKeepsTodaysBytesAndOtherScalesGrowCopies) {
    const std::string model = Write("terrain.obj", TerrainModel());
    const std::vector<std::string> box = {model, "--select", "g:rock",   "--copies",
                                          "7",   "--rotate", "90,40,20", "--range",
                                          "3",   "--seed",   "5"};
    auto run = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> args = box;
        args.insert(args.end(), {"-o", dir + name + ".obj", "--transforms", dir + name + ".json"});
        args.insert(args.end(), extra.begin(), extra.end());
        const ToolResult result = Run(args);
        EXPECT_EQ(result.status, 0) << result.err;
        return result;
    };
    const ToolResult today = run("today", {}), one = run("one", {"--scale", "1"});
    run("two", {"--scale", "2"});
    EXPECT_EQ(ReadText(dir + "today.obj"), ReadText(dir + "one.obj"));
    EXPECT_EQ(today.out, one.out);
    // A plain box run keeps today's JSON; a run with --scale has the new keys.
    EXPECT_EQ(ReadText(dir + "today.json").find("\"scale\""), std::string::npos);
    const nlohmann::json two = nlohmann::json::parse(ReadText(dir + "two.json"))["copies"];
    ASSERT_EQ(two.size(), 7u);
    const std::vector<Vector> plain = Positions(dir + "today.obj"),
                              grown = Positions(dir + "two.obj");
    for (size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(two[k]["scale"], 2.0);
        EXPECT_EQ(two[k]["normal"], nlohmann::json::parse("[0, 0, 0]"));
        const Vector* a = &plain[kTerrainVertices + kRockVertices * (k + 1)];
        const Vector* b = &grown[kTerrainVertices + kRockVertices * (k + 1)];
        EXPECT_NEAR(Length(Minus(b[3], b[0])), 2 * Length(Minus(a[3], a[0])), 1e-5);
    }
}

TEST_F(Placement, BadValuesAreRefusedWithOneLineNamingTheOption) {
    const std::string model = Write("terrain.obj", TerrainModel());
    Write("flat.obj", "g flat\nv 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n");
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--scale", "0"}, "--scale '0': the factors need 0 < MIN <= MAX <= 1000"},
        {{"--scale", "2,1"}, "--scale '2,1': the factors need 0 < MIN <= MAX"},
        {{"--scale", "1,1001"}, "--scale '1,1001': the factors need"},
        {{"--scale", "big"}, "--scale 'big': expected MIN,MAX"},
        {{"--on", "g:terrain", "--min-distance", "-1"}, "--min-distance '-1': a distance is"},
        {{"--on", "g:hills"},
         "--on 'g:hills': the model has no g:hills; it has rock, terrain, wire"},
        {{"--on", "g:wire"}, "--on 'g:wire': picks no face (lines and points are not surfaces)"},
        {{"--on", "g:terrain", "--range", "3"}, "--range '3': means nothing with --on"},
        {{"--on", "g:terrain", "--reference", "1,2,3"}, "--reference '1,2,3': means nothing"},
        {{"--on", "g:terrain", "--copies", "fill"}, "--copies 'fill': needs --min-distance D"},
        {{"--copies", "fill"}, "--copies 'fill': needs --on"},
        {{"--min-distance", "1"}, "--min-distance '1': needs --on"},
        {{"--align", "normal"}, "--align 'normal': needs --on"},
        {{"--on", "g:terrain", "--align", "up"}, "--align 'up': expected normal or none"},
        {{"--on", "g:terrain", "--up", "w"}, "--up 'w': expected x, y, z, -x, -y or -z"},
        {{"--on", "g:terrain", "--anchor", "top"}, "--anchor 'top': expected centre or base"},
        {{"--engine", "host", "--scale", "2"}, "--scale '2': the plug-in has no such option"},
        {{"--as-dialog", "--on", "g:terrain"}, "--on 'g:terrain': the plug-in has no such"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {model, "-o", dir + "out.obj", "--select", "g:rock"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolResult result = Run(args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_EQ(result.err.find("spindrove: " + c.message), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(ReadText(dir + "out.obj"), "") << c.message;
    }
    const ToolResult flat = Run({dir + "flat.obj", "-o", dir + "out.obj", "--on", "g:flat"});
    EXPECT_EQ(flat.status, 2);
    EXPECT_EQ(flat.err, "spindrove: --on 'g:flat': its faces have no area\n");
}

} // namespace
