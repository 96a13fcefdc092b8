#include "cli/placement_options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "scene/text.h"

namespace {

bool Refuse(std::string* error, const std::string& option, const std::string& text,
            const std::string& why) {
    *error = option + " '" + Quoted(text) + "': " + why;
    return false;
}

// A decimal number read whole, finite.
bool ReadNumber(const std::string& text, double* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(*value);
}

// MIN,MAX or one value for both, 0 < MIN <= MAX <= 1000.
bool ReadScale(const std::string& text, PlacementRequest* p, std::string* error) {
    const size_t comma = text.find(',');
    const std::string low = text.substr(0, comma);
    const std::string high = comma == std::string::npos ? low : text.substr(comma + 1);
    if (!ReadNumber(low, &p->scaleLow) || !ReadNumber(high, &p->scaleHigh))
        return Refuse(error, "--scale", text, "expected MIN,MAX or one factor for all copies");
    if (p->scaleLow <= 0 || p->scaleHigh > 1000 || p->scaleLow > p->scaleHigh)
        return Refuse(error, "--scale", text,
                      "the factors need 0 < MIN <= MAX <= 1000 (MIN,MAX: smallest first)");
    p->scaleText = text;
    return true;
}

// The position of text among words, or -1.
int WordIndex(const std::string& text, std::initializer_list<const char*> words) {
    int index = 0;
    for (const char* word : words) {
        if (text == word) return index;
        ++index;
    }
    return -1;
}

// The options given, by their names, in the order of the help.
const char* const kOptionNames[] = {"--on",    "--min-distance", "--scale",
                                    "--align", "--up",           "--anchor"};

// The first option of this placement given, or null ("--copies fill" counts).
const char* FirstGiven(const CLI::App& app, bool fill) {
    for (const char* name : kOptionNames)
        if (app.count(name) > 0) return name;
    return fill ? "--copies" : nullptr;
}

// The given option's text, for messages.
std::string TextOf(const PlacementTexts& texts, const std::string& name) {
    return name == "--on"             ? texts.on
           : name == "--min-distance" ? texts.minDistance
           : name == "--scale"        ? texts.scale
           : name == "--align"        ? texts.align
           : name == "--up"           ? texts.up
           : name == "--anchor"       ? texts.anchor
                                      : "fill";
}

// The words and numbers, each read when given.
bool ReadValues(const CLI::App& app, const PlacementTexts& texts, PlacementRequest* p,
                std::string* error) {
    if (app.count("--scale") && !ReadScale(texts.scale, p, error)) return false;
    if (app.count("--min-distance")) {
        if (!ReadNumber(texts.minDistance, &p->minDistance) || p->minDistance < 0)
            return Refuse(error, "--min-distance", texts.minDistance,
                          "a distance is a number of displayed units, 0 or more");
        p->minDistanceText = texts.minDistance;
    }
    const int align = WordIndex(texts.align, {"none", "normal"});
    if (app.count("--align") && align < 0)
        return Refuse(error, "--align", texts.align, "expected normal or none");
    const int up = WordIndex(texts.up, {"x", "y", "z", "-x", "-y", "-z"});
    if (app.count("--up") && up < 0)
        return Refuse(error, "--up", texts.up, "expected x, y, z, -x, -y or -z");
    const int anchor = WordIndex(texts.anchor, {"centre", "base", "center"});
    if (app.count("--anchor") && anchor < 0)
        return Refuse(error, "--anchor", texts.anchor, "expected centre or base");
    if (app.count("--on") && !ReadSelectItems("--on", texts.on, &p->on, error)) return false;
    p->onText = texts.on;
    // With --on a copy stands on its base, turned to the surface, unless told otherwise.
    const bool on = app.count("--on") > 0;
    p->alignNormal = app.count("--align") ? align == 1 : on;
    p->anchorBase = app.count("--anchor") ? anchor == 1 : on;
    p->up = app.count("--up") ? up : -1;
    return true;
}

// What the box placement refuses, and what the surface placement refuses.
bool CheckCombination(const CLI::App& app, const PlacementTexts& texts, const PlacementRequest& p,
                      std::string* error) {
    if (p.on.empty()) {
        const struct {
            bool given;
            const char* name;
        } surfaceOnly[] = {{app.count("--min-distance") > 0, "--min-distance"},
                           {p.fill, "--copies"},
                           {p.alignNormal, "--align"},
                           {p.anchorBase, "--anchor"},
                           {app.count("--up") > 0, "--up"}};
        for (const auto& option : surfaceOnly)
            if (option.given)
                return Refuse(error, option.name, TextOf(texts, option.name),
                              "needs --on: only copies placed on a surface take it");
        return true;
    }
    for (const char* boxOnly : {"--range", "--reference"})
        if (app.count(boxOnly) > 0)
            return Refuse(error, boxOnly, app[boxOnly]->as<std::string>(),
                          "means nothing with --on: the copies stand on the surface");
    if (p.fill && p.minDistance <= 0)
        return Refuse(error, "--copies", "fill",
                      "needs --min-distance D above 0: fill places copies until no more fit "
                      "D apart");
    return true;
}

} // namespace

void AddPlacementOptions(CLI::App* app, PlacementTexts* texts) {
    app->add_option("--on", texts->on,
                    "place the copies on the faces of ITEMS (as --select: names, or vertex "
                    "indices meaning the faces whose vertices are all listed) [off: the box]");
    app->add_option("--min-distance", texts->minDistance,
                    "with --on: no two copies' anchors closer than D displayed units [0]");
    app->add_option("--scale", texts->scale,
                    "each copy scaled by a factor uniform in MIN,MAX (one value: all alike), "
                    "0 < MIN <= MAX <= 1000 [1]");
    app->add_option("--align", texts->align,
                    "normal: the part's up axis turned onto the surface's normal; none "
                    "[normal with --on, else none]");
    app->add_option("--up", texts->up,
                    "the part's up axis: x, y, z, -x, -y or -z [y for glTF, z for OBJ]");
    app->add_option("--anchor", texts->anchor,
                    "centre or base: the point of the part that lands on the surface "
                    "[base with --on, else centre]");
}

bool ReadPlacementOptions(const CLI::App& app, const PlacementTexts& texts,
                          const std::string& copiesText, Request* request, std::string* error) {
    PlacementRequest& p = request->placement;
    p.fill = app.count("--copies") > 0 && copiesText == "fill";
    const char* given = FirstGiven(app, p.fill);
    p.used = given != nullptr;
    if (!p.used) return true;
    if (request->engine == EngineChoice::kHost || request->asDialog)
        return Refuse(error, given, TextOf(texts, given),
                      std::string("the plug-in has no such option, so ") +
                          (request->asDialog ? "--as-dialog" : "--engine host") +
                          " takes none of --on, --min-distance, --copies fill, --scale, "
                          "--align, --up and --anchor");
    return ReadValues(app, texts, &p, error) && CheckCombination(app, texts, p, error);
}
