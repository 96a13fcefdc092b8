#include "cli/request.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <CLI/CLI.hpp>

#include "cli/formats.h"
#include "cli/placement_options.h"
#include "contract/params_text.h"
#include "contract/transfer_buffer.h"
#include "scene/text.h"

#ifndef SPINDROVE_VERSION
#define SPINDROVE_VERSION "unknown"
#endif

namespace {

// The option texts as given, before they are read.
struct OptionTexts {
    std::string model, output, preview, transforms, format;
    std::string copies, rotate, range, unitScale = "auto", reference = "0,0,0", select = "all";
    std::string seed, engine = "direct";
    bool asDialog = false, allowOutside = false, instances = false;
    // Options given on the command line (the others keep their defaults).
    bool copiesGiven = false, rotateGiven = false, rangeGiven = false, seedGiven = false;
    bool previewGiven = false, transformsGiven = false, formatGiven = false, referenceGiven = false;
};

// Sets *error to "OPTION 'TEXT': why" and returns false.
bool Refuse(std::string* error, const std::string& option, const std::string& text,
            const std::string& why) {
    *error = option + " '" + Quoted(text) + "': " + why;
    return false;
}

// The pieces of text between commas: "1,,2" gives "1", "" and "2".
std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == ',')
            pieces.emplace_back();
        else
            pieces.back().push_back(c);
    }
    return pieces;
}

// One text or three, for the X, Y and Z fields.
bool SplitTriple(const std::string& option, const std::string& text,
                 std::vector<std::string>* parts, std::string* error) {
    *parts = SplitAtCommas(text);
    if (parts->size() == 1) parts->assign(3, parts->front());
    if (parts->size() != 3)
        return Refuse(error, option, text, "expected X,Y,Z (three values) or one value for all");
    return true;
}

// A dialog field holds at most 15 characters, so no longer text can come from the dialog.
bool CheckFieldLength(const std::string& option, const std::string& text, std::string* error) {
    if (text.size() < size_t(kParamsTextSize)) return true;
    return Refuse(error, option, text, "longer than the 15 characters a dialog field holds");
}

// A text that a dialog reading took consumed characters of must be taken whole.
bool CheckReadWhole(const std::string& option, const std::string& text, size_t consumed,
                    std::string* error) {
    if (consumed == 0) return Refuse(error, option, text, "not a number");
    if (consumed == text.size()) return true;
    return Refuse(error, option, text,
                  "only '" + Quoted(text.substr(0, consumed)) +
                      "' is read as a number; give the number alone");
}

// The exact value of a decimal integer text that the dialog's integer reading took whole
// (white space, a sign, digits), saturated far beyond any bound the tool takes.
int64_t ExactInteger(const std::string& text) {
    size_t at = text.find_first_not_of(" \t\n\v\f\r");
    const bool negative = text[at] == '-';
    if (text[at] == '+' || text[at] == '-') ++at;
    int64_t value = 0;
    for (; at < text.size(); ++at)
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), int64_t(1) << 40);
    return negative ? -value : value;
}

// Reads one integer field: as the dialog reads it under --as-dialog, else read whole and within
// low to high (why says what the values mean).
bool ReadIntegerField(const std::string& option, const std::string& text, bool asDialog,
                      int64_t low, int64_t high, const std::string& why, int32_t* value,
                      std::string* error) {
    if (!CheckFieldLength(option, text, error)) return false;
    size_t consumed = 0;
    *value = ReadInteger(text.c_str(), &consumed);
    if (asDialog) return true;
    if (!CheckReadWhole(option, text, consumed, error)) return false;
    const int64_t exact = ExactInteger(text);
    if (exact < low || exact > high) return Refuse(error, option, text, why);
    return true;
}

bool ReadCopies(const std::string& text, bool asDialog, int32_t* copies, std::string* error) {
    return ReadIntegerField("--copies", text, asDialog, 0, kMaxCopies,
                            "the number of copies is 0 to " + std::to_string(kMaxCopies), copies,
                            error);
}

bool ReadRotate(const std::string& text, bool asDialog, int32_t limits[3], std::string* error) {
    std::vector<std::string> parts;
    if (!SplitTriple("--rotate", text, &parts, error)) return false;
    for (int axis = 0; axis < 3; ++axis)
        if (!ReadIntegerField("--rotate", parts[axis], asDialog, 0, 179,
                              "a rotation limit is 0 to 179 degrees (0 to 179 covers every turn "
                              "the plug-in makes, up to +-178 degrees)",
                              &limits[axis], error))
            return false;
    return true;
}

bool ReadRanges(const std::string& text, bool asDialog, RangeText ranges[3], std::string* error) {
    std::vector<std::string> parts;
    if (!SplitTriple("--range", text, &parts, error)) return false;
    for (int axis = 0; axis < 3; ++axis) {
        const std::string& part = parts[axis];
        if (!CheckFieldLength("--range", part, error)) return false;
        size_t consumed = 0;
        ReadRange(part.c_str(), 1.0, &consumed);
        if (!asDialog && !CheckReadWhole("--range", part, consumed, error)) return false;
        const double value = consumed ? std::strtod(part.substr(0, consumed).c_str(), nullptr) : 0;
        if (!asDialog && value < 0)
            return Refuse(error, "--range", part, "a range is 0 or more displayed units");
        ranges[axis] = {part, std::fabs(value)};
    }
    return true;
}

// A decimal number read whole, finite.
bool ReadDecimal(const std::string& text, double* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(*value);
}

bool ReadUnitScale(const std::string& text, Request* request, std::string* error) {
    request->unitScaleText = text;
    if (text == "auto") {
        request->unitScale = 0;
        return true;
    }
    double value = 0;
    if (ReadDecimal(text, &value) && value > 0) {
        request->unitScale = value;
        return true;
    }
    return Refuse(error, "--unit-scale", text, "expected auto or a positive finite number");
}

bool ReadReference(const std::string& text, double reference[3], std::string* error) {
    const std::vector<std::string> parts = SplitAtCommas(text);
    if (parts.size() != 3) return Refuse(error, "--reference", text, "expected X,Y,Z");
    for (int axis = 0; axis < 3; ++axis)
        if (!ReadDecimal(parts[axis], &reference[axis]))
            return Refuse(error, "--reference", text,
                          "'" + Quoted(parts[axis]) + "' is not a finite number");
    return true;
}

// A whole decimal number of digits only, leading zeros allowed; beyond 12 significant digits
// it is taken as 10^12, more than any index or seed the tool takes.
bool ReadIndex(const std::string& text, int64_t* index) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const size_t first = std::min(text.find_first_not_of('0'), text.size());
    *index = text.size() - first > 12 ? int64_t(1000000000000) : std::atoll(text.c_str() + first);
    return true;
}

const struct {
    const char* prefix;
    SelectItem::Kind kind;
} kNamePrefixes[] = {{"o", SelectItem::kObject},
                     {"g", SelectItem::kGroup},
                     {"mtl", SelectItem::kMaterial},
                     {"node", SelectItem::kObject},
                     {"mesh", SelectItem::kGroup}};

bool ReadSelectItem(const std::string& option, const std::string& text, const std::string& item,
                    SelectItem* out, std::string* error) {
    if (item == "all") {
        out->kind = SelectItem::kAll;
        return true;
    }
    const size_t colon = item.find(':');
    if (colon != std::string::npos) {
        for (const auto& p : kNamePrefixes) {
            if (item.compare(0, colon, p.prefix) != 0 || std::string(p.prefix).size() != colon)
                continue;
            out->kind = p.kind;
            out->prefix = p.prefix;
            out->name = item.substr(colon + 1);
            if (!out->name.empty()) return true;
            return Refuse(error, option, text, "'" + Quoted(item) + "' names nothing");
        }
        return Refuse(error, option, text,
                      "'" + Quoted(item) +
                          "': a name is o:, g: or mtl: (OBJ), node:, mesh: or mtl: (glTF)");
    }
    const size_t dash = item.find('-');
    out->kind = SelectItem::kIndices;
    const bool ok = dash == std::string::npos
                        ? ReadIndex(item, &out->first) && ReadIndex(item, &out->last)
                        : ReadIndex(item.substr(0, dash), &out->first) &&
                              ReadIndex(item.substr(dash + 1), &out->last);
    if (ok && out->first <= out->last) return true;
    return Refuse(error, option, text,
                  "'" + Quoted(item) +
                      "' is not all, a 0-based index, a range such as 0-9, or a name such as "
                      "g:NAME");
}

bool ReadSeed(const std::string& text, uint32_t* seed, std::string* error) {
    int64_t value = 0;
    if (!ReadIndex(text, &value) || value > UINT32_MAX)
        return Refuse(error, "--seed", text, "not a whole number from 0 to 4294967295");
    *seed = static_cast<uint32_t>(value);
    return true;
}

// A model's path and the format its name or --format names.
bool ReadModelPath(const std::string& option, const std::string& path, const OptionTexts& texts,
                   FileRequest* file, std::string* error) {
    file->path = path;
    file->given = true;
    if (path.empty()) return Refuse(error, option, path, "no file named");
    bool hasExtension = false;
    if (FormatFromName(path, &file->format, &hasExtension)) {
        file->formatKnown = true;
        return true;
    }
    if (hasExtension)
        return Refuse(error, option, path,
                      "the tool reads and writes files ending in " + FormatList(true));
    if (texts.format.empty()) return true;
    file->formatKnown = FormatNamed(texts.format, &file->format); // ReadTexts checked it
    return true;
}

// --format names the format of a name without an extension. When both names have one, it names
// nothing, and one that differs from the output's name contradicts it.
bool CheckFormatUsed(const OptionTexts& texts, const std::string& model, const FileRequest& output,
                     std::string* error) {
    ModelFormat format;
    bool hasExtension = false;
    if (!texts.formatGiven || !FormatFromName(model, &format, &hasExtension) ||
        !FormatFromName(output.path, &format, &hasExtension) ||
        texts.format == FormatOf(format).name)
        return true;
    return Refuse(error, "--format", texts.format,
                  "contradicts the output's name '" + Quoted(output.path) +
                      "'; --format is for a name without an extension");
}

bool EndsWithPng(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

// --instances with the other options: the direct engine, the tool's own readings, and an output
// that can hold instances when its format is known.
bool ReadInstances(const Request& request, std::string* error) {
    if (!request.instances) return true;
    if (request.engine == EngineChoice::kHost) {
        *error = "--instances: the host engine makes copies as geometry only; use --engine direct";
        return false;
    }
    if (request.asDialog) {
        *error = "--instances: not with --as-dialog, whose placements may wrap around";
        return false;
    }
    return !request.output.formatKnown || InstancesFit(request, request.output.format, error);
}

// Every text read into request, in the order of the options' help.
bool ReadTexts(const OptionTexts& texts, Request* request, std::string* error) {
    ModelFormat named;
    if (texts.formatGiven && !FormatNamed(texts.format, &named))
        return Refuse(error, "--format", texts.format, "expected " + FormatList(false));
    request->modelText = texts.model;
    if (!ReadModelPath("MODEL", texts.model, texts, &request->model, error) ||
        !ReadModelPath("--output", texts.output, texts, &request->output, error) ||
        !CheckFormatUsed(texts, texts.model, request->output, error))
        return false;
    if (texts.previewGiven && !EndsWithPng(texts.preview))
        return Refuse(error, "--preview", texts.preview,
                      "the preview is a PNG file: end its "
                      "name in .png");
    if (texts.transformsGiven && texts.transforms.empty())
        return Refuse(error, "--transforms", texts.transforms, "no file named");
    request->preview = texts.preview;
    request->transforms = texts.transforms;
    request->asDialog = texts.asDialog;
    request->allowOutsideReferences = texts.allowOutside;
    request->instances = texts.instances;
    if (texts.engine != "direct" && texts.engine != "host")
        return Refuse(error, "--engine", texts.engine, "expected direct or host");
    request->engine = texts.engine == "host" ? EngineChoice::kHost : EngineChoice::kDirect;
    if (!ReadInstances(*request, error)) return false;
    request->seedGiven = texts.seedGiven;
    request->rangeGiven = texts.rangeGiven;
    request->rangeText = texts.range;
    request->referenceGiven = texts.referenceGiven;
    request->referenceText = texts.reference;
    request->selectText = texts.select;
    return ReadUnitScale(texts.unitScale, request, error) &&
           (!texts.copiesGiven || texts.copies == "fill" ||
            ReadCopies(texts.copies, texts.asDialog, &request->copies, error)) &&
           (!texts.rotateGiven ||
            ReadRotate(texts.rotate, texts.asDialog, request->rotate, error)) &&
           (!request->rangeGiven ||
            ReadRanges(texts.range, texts.asDialog, request->range, error)) &&
           ReadReference(texts.reference, request->reference, error) &&
           ReadSelectItems("--select", texts.select, &request->select, error) &&
           (!request->seedGiven || ReadSeed(texts.seed, &request->seed, error));
}

// Whether text names one of app's options ("-o", "--seed").
bool IsOptionName(const CLI::App& app, const std::string& text) {
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames())
            if (text == "--" + name) return true;
        for (const std::string& name : option->get_snames())
            if (text == "-" + name) return true;
    }
    return false;
}

// A value left out before the next option: "-o --seed 1" must not write a file named --seed.
bool CheckNoOptionAsValue(const CLI::App& app, int argc, char** argv, std::string* error) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (!IsOptionName(app, argv[i]) || !IsOptionName(app, argv[i + 1])) continue;
        const CLI::Option* option = app.get_option_no_throw(argv[i]);
        if (option && option->get_items_expected_min() > 0)
            return Refuse(error, option->get_name(), argv[i + 1],
                          std::string("a value is missing (") + argv[i + 1] + " is an option)");
    }
    return true;
}

// Every option at most once: of two values, one would be dropped without a word.
bool CheckGivenOnce(const CLI::App& app, std::string* error) {
    for (const CLI::Option* option : app.get_options())
        if (option->count() > 1) {
            *error = option->get_name() + ": given " + std::to_string(option->count()) +
                     " times; give it once";
            return false;
        }
    return true;
}

// The tool's options, their texts going to texts and placement.
std::unique_ptr<CLI::App> MakeApp(OptionTexts* texts, PlacementTexts* placement) {
    auto app = std::make_unique<CLI::App>(
        "Scatters copies of the selected vertices of a model (Wavefront OBJ or glTF 2.0): "
        "each copy re-centred, turned by random angles within limits, and placed at a "
        "random offset inside a box around a reference point.",
        "spindrove");
    app->add_option("MODEL", texts->model,
                    "the model (" + FormatList(true) + "; - for standard input)")
        ->required();
    app->add_option("-o,--output", texts->output,
                    "the result (" + FormatList(true) +
                        "; - for standard output), written whole or not at all")
        ->required();
    app->add_option("--format", texts->format,
                    FormatList(false) + ": the format of a name without an extension");
    app->add_option("--copies", texts->copies,
                    "number of copies, 0 to 100000000, or fill (with --on and --min-distance: "
                    "as many as fit) [10]");
    app->add_option("--rotate", texts->rotate,
                    "rotation limits X,Y,Z in degrees, 0 to 179, or one for all three [0]");
    app->add_option("--range", texts->range,
                    "placement ranges X,Y,Z in displayed units, or one for all three [1]");
    app->add_option("--unit-scale", texts->unitScale,
                    "internal units per displayed unit, or auto: the largest power of ten that "
                    "keeps every copy within the 32-bit range [auto]");
    app->add_option("--reference", texts->reference,
                    "reference point X,Y,Z in displayed units [0,0,0]");
    app->add_option("--select", texts->select,
                    "all, 0-based vertex indices and ranges such as 0-9,12, or names: o:NAME, "
                    "g:NAME, mtl:NAME (OBJ), node:NAME, mesh:NAME, mtl:NAME (glTF) [all]");
    app->add_option("--seed", texts->seed, "seed, 0 to 4294967295 [a random one, printed]");
    app->add_option("--preview", texts->preview, "write a PNG of the top, front and side views");
    app->add_option("--transforms", texts->transforms,
                    "write each copy's offset, angles and matrix as JSON");
    app->add_option("--engine", texts->engine,
                    "direct: copies made on their own; host: through the host's copy function, as "
                    "the plug-in runs [direct]");
    app->add_flag("--as-dialog", texts->asDialog,
                  "read --copies, --rotate and --range exactly as the plug-in's dialog reads "
                  "them, wrapping and negative values included, and allow placements that wrap");
    AddPlacementOptions(app.get(), placement);
    app->add_flag("--allow-outside-references", texts->allowOutside,
                  "read buffers, images, material libraries and textures that lie outside the "
                  "model's folder");
    app->add_flag("--instances", texts->instances,
                  "write the copies as instances of one part (EXT_mesh_gpu_instancing, glTF "
                  "outputs only)");
    // Only the option itself asks for the version: not a value, not a file name after "--".
    // Its answer comes as the option is read, before the required options are missed.
    app->set_version_flag("--version", std::string("spindrove ") + SPINDROVE_VERSION,
                          "print the version and exit");

    return app;
}

} // namespace

int ReadRequest(int argc, char** argv, Request* request, std::string* message) {
    OptionTexts texts;
    PlacementTexts placement;
    std::unique_ptr<CLI::App> made = MakeApp(&texts, &placement);
    CLI::App& app = *made;
    // CLI11 would throw on a second value with a message of its own; it keeps every value
    // instead, and CheckGivenOnce refuses the option naming it.
    for (CLI::Option* option : app.get_options())
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    if (!CheckNoOptionAsValue(app, argc, argv, message)) return 2;
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion& e) {
        *message = e.what();
        return 0;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) { // --help
            *message = app.help();
            return 0;
        }
        *message = Quoted(e.what(), 200);
        return 2;
    }
    if (!CheckGivenOnce(app, message)) return 2;
    texts.copiesGiven = app.count("--copies") > 0;
    texts.rotateGiven = app.count("--rotate") > 0;
    texts.rangeGiven = app.count("--range") > 0;
    texts.referenceGiven = app.count("--reference") > 0;
    texts.seedGiven = app.count("--seed") > 0;
    texts.previewGiven = app.count("--preview") > 0;
    texts.transformsGiven = app.count("--transforms") > 0;
    texts.formatGiven = app.count("--format") > 0;
    return ReadTexts(texts, request, message) &&
                   ReadPlacementOptions(app, placement, texts.copies, request, message)
               ? -1
               : 2;
}

std::vector<OptionName> OptionNames() {
    OptionTexts texts;
    PlacementTexts placement;
    const std::unique_ptr<CLI::App> app = MakeApp(&texts, &placement);
    std::vector<OptionName> names;
    for (const CLI::Option* option : app->get_options())
        for (const std::string& name : option->get_lnames())
            names.push_back({name, option->get_items_expected_max() > 0});
    return names;
}

bool ReadSelectItems(const std::string& option, const std::string& text,
                     std::vector<SelectItem>* items, std::string* error) {
    items->clear();
    for (const std::string& piece : SplitAtCommas(text)) {
        SelectItem item;
        if (!ReadSelectItem(option, text, piece, &item, error)) return false;
        items->push_back(item);
    }
    return true;
}

bool InstancesFit(const Request& request, ModelFormat output, std::string* error) {
    if (!request.instances || output != ModelFormat::kObj) return true;
    *error = "--instances: OBJ has no instances; write .gltf or .glb";
    return false;
}

int32_t RangeAt(const Request& request, int axis, double unitScale) {
    if (!request.rangeGiven) {
        // What the dialog opens with: one displayed unit, written as its text and read back.
        char field[kParamsTextSize];
        WriteRangeText(field, DefaultRange(unitScale), unitScale);
        return ReadRange(field, unitScale);
    }
    return ReadRange(request.range[axis].text.c_str(), unitScale);
}
