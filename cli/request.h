// The tool's command line turned into one checked request. Every option text is read here and
// nowhere else; what can be checked only against the model (names, indices, sizes, the unit
// scale chosen for it) is checked by PlanRun (plan.h) on the values read here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/wording.h"
#include "scene/scene.h"
#include "scene/source_file.h"

enum class EngineChoice { kDirect, kHost };

// One item of --select.
struct SelectItem {
    enum Kind { kAll, kIndices, kObject, kGroup, kMaterial } kind = kAll;
    int64_t first = 0, last = 0; // kIndices: 0-based, inclusive
    std::string name;            // the others: the name after the prefix
    std::string prefix;          // as written: "o", "g", "mtl", "node" or "mesh"
};

// A placement range as the dialog's range reading takes it: its text, read at a unit scale
// that is known only once the model is.
struct RangeText {
    std::string text;
    double displayed = 0; // the magnitude the text names, in displayed units
};

// The placements beyond the plug-in's: copies on a surface (--on) and the options that go with
// it. used says whether any of them was given; the plug-in's run takes none of them.
struct PlacementRequest {
    bool used = false;
    std::vector<SelectItem> on; // empty: the box placement
    std::string onText;
    double minDistance = 0; // displayed units
    std::string minDistanceText;
    bool minDistanceGiven = false;
    bool fill = false;                  // --copies fill
    double scaleLow = 1, scaleHigh = 1; // --scale MIN,MAX
    std::string scaleText = "1";
    bool scaleGiven = false;
    bool alignNormal = false; // --align normal (once settled, the default with --on)
    bool alignGiven = false;
    int up = -1;             // 0 to 5: x, y, z, -x, -y, -z; -1: the model format's (--up)
    bool anchorBase = false; // --anchor base (once settled, the default with --on)
    bool anchorGiven = false;
};

struct Request {
    FileRequest model, output;
    std::string preview, transforms; // empty: not asked for
    std::string modelText;           // the model path as given, for messages

    // The run's values. Without --as-dialog each is within the bounds the tool takes.
    int32_t copies = 10;
    int32_t rotate[3] = {0, 0, 0};
    RangeText range[3];
    std::string rangeText; // as given, all three
    bool rangeGiven = false;
    double unitScale = 0; // 0: chosen for the model
    std::string unitScaleText = "auto";
    double reference[3] = {0, 0, 0}; // displayed units
    std::string referenceText = "0,0,0";
    bool referenceGiven = false;
    std::vector<SelectItem> select;
    std::string selectText = "all";
    uint32_t seed = 0;
    bool seedGiven = false;
    EngineChoice engine = EngineChoice::kDirect;
    bool asDialog = false;
    PlacementRequest placement;
    bool allowOutsideReferences = false; // files the model refers to may lie outside its folder
    bool instances = false;              // the copies as instances of one part (glTF outputs only)
    Wording wording;                     // how the run's messages name what was given
};

// The bounds of the run's values that every caller holds them to (without --as-dialog). Copies
// written as geometry meet the result's limits (scene.h) first; copies written as instances of
// one part meet only kMaxCopies and the output format's size.
const int64_t kMaxCopies = 100000000;
const int32_t kMaxRotateLimit = 179; // degrees
const double kMaxScaleFactor = 1000;

// Reads argv into request. Returns -1 when the run should go on; otherwise the exit status, with
// what to print in *message: the help or the version (status 0, for standard output), or a
// one-line error (status 2, for standard error).
int ReadRequest(int argc, char** argv, Request* request, std::string* message);

// The long names of the tool's options, without their dashes ("min-distance"), and whether each
// takes a value (the others are flags).
struct OptionName {
    std::string name;
    bool takesValue = true;
};
std::vector<OptionName> OptionNames();

// Settles request->placement once its options are read: says whether any was given (used),
// gives --align and --anchor left out their defaults (normal and base with --on, else none and
// centre), and refuses, with one line worded as request->wording says: --min-distance,
// --copies fill, --align normal, --anchor base and --up without --on; --range and --reference
// with --on; --copies fill without a --min-distance above 0.
bool SettlePlacement(Request* request, std::string* error);

// Reads the items of a --select or --on text (option names it in messages): all, indices and
// ranges, and names. False with a one-line error.
bool ReadSelectItems(const std::string& option, const std::string& text,
                     std::vector<SelectItem>* items, std::string* error);

// Whether --instances can go with an output of format: false with the one-line refusal for OBJ.
bool InstancesFit(const Request& request, ModelFormat output, std::string* error);

// The range of axis in internal units at unitScale: the dialog's range reading of its text.
int32_t RangeAt(const Request& request, int axis, double unitScale);
