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
    p->scaleGiven = app.count("--scale") > 0;
    if (p->scaleGiven && !ReadScale(texts.scale, p, error)) return false;
    p->minDistanceGiven = app.count("--min-distance") > 0;
    if (p->minDistanceGiven) {
        if (!ReadNumber(texts.minDistance, &p->minDistance) || p->minDistance < 0)
            return Refuse(error, "--min-distance", texts.minDistance,
                          "a distance is a number of displayed units, 0 or more");
        p->minDistanceText = texts.minDistance;
    }
    const int align = WordIndex(texts.align, {"none", "normal"});
    p->alignGiven = app.count("--align") > 0;
    if (p->alignGiven && align < 0)
        return Refuse(error, "--align", texts.align, "expected normal or none");
    const int up = WordIndex(texts.up, {"x", "y", "z", "-x", "-y", "-z"});
    if (app.count("--up") && up < 0)
        return Refuse(error, "--up", texts.up, "expected x, y, z, -x, -y or -z");
    const int anchor = WordIndex(texts.anchor, {"centre", "base", "center"});
    p->anchorGiven = app.count("--anchor") > 0;
    if (p->anchorGiven && anchor < 0)
        return Refuse(error, "--anchor", texts.anchor, "expected centre or base");
    if (app.count("--on") && !ReadSelectItems("--on", texts.on, &p->on, error)) return false;
    p->onText = texts.on;
    p->alignNormal = align == 1;
    p->anchorBase = anchor == 1;
    p->up = app.count("--up") ? up : -1;
    return true;
}

const char* const kAxisNames[] = {"x", "y", "z", "-x", "-y", "-z"};

// What the box placement refuses, and what the surface placement refuses.
bool CheckCombination(const Request& request, std::string* error) {
    const PlacementRequest& p = request.placement;
    const Wording& w = request.wording;
    if (p.on.empty()) {
        const struct {
            bool given;
            std::string subject;
        } surfaceOnly[] = {
            {p.minDistanceGiven, w.Given("--min-distance", p.minDistanceText)},
            {p.fill, w.GivenWord("--copies", "fill")},
            {p.alignNormal, w.GivenWord("--align", "normal")},
            {p.anchorBase, w.GivenWord("--anchor", "base")},
            {p.up >= 0, w.GivenWord("--up", p.up >= 0 ? kAxisNames[p.up] : "")},
        };
        for (const auto& option : surfaceOnly)
            if (option.given) {
                *error = option.subject + ": needs " + w.Option("--on") +
                         ": only copies placed on a surface take it";
                return false;
            }
        return true;
    }
    const std::string onlyBox =
        ": means nothing with " + w.Option("--on") + ": the copies stand on the surface";
    if (request.rangeGiven) {
        *error = w.Given("--range", request.rangeText) + onlyBox;
        return false;
    }
    if (request.referenceGiven) {
        *error = w.Given("--reference", request.referenceText) + onlyBox;
        return false;
    }
    if (p.fill && p.minDistance <= 0) {
        *error = w.GivenWord("--copies", "fill") + ": needs " + w.Option("--min-distance") +
                 " D above 0: fill places copies until no more fit D apart";
        return false;
    }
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
    if (!given) return SettlePlacement(request, error);
    if (request->engine == EngineChoice::kHost || request->asDialog)
        return Refuse(error, given, TextOf(texts, given),
                      std::string("the plug-in has no such option, so ") +
                          (request->asDialog ? "--as-dialog" : "--engine host") +
                          " takes none of --on, --min-distance, --copies fill, --scale, "
                          "--align, --up and --anchor");
    return ReadValues(app, texts, &p, error) && SettlePlacement(request, error);
}

bool SettlePlacement(Request* request, std::string* error) {
    PlacementRequest& p = request->placement;
    const bool on = !p.on.empty();
    p.used = on || p.minDistanceGiven || p.fill || p.scaleGiven || p.alignGiven || p.up >= 0 ||
             p.anchorGiven;
    if (!p.alignGiven) p.alignNormal = on;
    if (!p.anchorGiven) p.anchorBase = on;
    return !p.used || CheckCombination(*request, error);
}
