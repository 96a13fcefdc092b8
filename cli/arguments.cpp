#include "cli/arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "cli/split.h"
#include "cli/units.h"
#include "params/params_text.h"
#include "params/transfer_buffer.h"

static std::string Quoted(const std::string& option, const std::string& text) {
    return option + " '" + text + "'";
}

// One dialog text: at most what a field holds, and taken whole by its reading (consumed is the
// length the reading took, 0 when it found no number).
static bool CheckFieldText(const std::string& option, const std::string& text, size_t consumed,
                           std::string* error) {
    if (text.size() > static_cast<size_t>(kParamsTextSize - 1)) {
        *error = Quoted(option, text) + ": longer than the 15 characters a dialog field holds";
        return false;
    }
    if (consumed == 0) {
        *error = Quoted(option, text) + ": not a number";
        return false;
    }
    if (consumed != text.size()) {
        *error = Quoted(option, text) + ": only '" + text.substr(0, consumed) +
                 "' is read as a number; give the number alone";
        return false;
    }
    return true;
}

// One text or three, for the X, Y and Z fields.
static bool SplitTriple(const std::string& option, const std::string& text,
                        std::vector<std::string>* parts, std::string* error) {
    *parts = SplitAt(text, ',');
    if (parts->size() == 1) parts->assign(3, parts->front());
    if (parts->size() != 3) {
        *error = Quoted(option, text) + ": expected X,Y,Z (three values) or one value for all";
        return false;
    }
    return true;
}

bool ReadCopiesOption(const std::string& text, int32_t* copies, std::string* error) {
    size_t consumed = 0;
    const int32_t value = ReadInteger(text.c_str(), &consumed);
    if (!CheckFieldText("--copies", text, consumed, error)) return false;
    *copies = value;
    return true;
}

// Reads X,Y,Z (or one text for all three) with a dialog reading, each text taken whole.
template <typename Reading>
static bool ReadTripleOption(const std::string& option, const std::string& text, Reading read,
                             int32_t values[3], std::string* error) {
    std::vector<std::string> parts;
    if (!SplitTriple(option, text, &parts, error)) return false;
    for (int axis = 0; axis < 3; ++axis) {
        size_t consumed = 0;
        const int32_t value = read(parts[axis].c_str(), &consumed);
        if (!CheckFieldText(option, parts[axis], consumed, error)) return false;
        values[axis] = value;
    }
    return true;
}

bool ReadRotateOption(const std::string& text, int32_t limits[3], std::string* error) {
    auto read = [](const char* field, size_t* consumed) { return ReadInteger(field, consumed); };
    return ReadTripleOption("--rotate", text, read, limits, error);
}

bool ReadRangeOption(const std::string& text, double unitScale, int32_t ranges[3],
                     std::string* error) {
    auto read = [unitScale](const char* field, size_t* consumed) {
        return ReadRange(field, unitScale, consumed);
    };
    return ReadTripleOption("--range", text, read, ranges, error);
}

std::string DefaultCopiesText() {
    return "10";
}

std::string DefaultRotateText() {
    return "0";
}

std::string DefaultRangeText(double unitScale) {
    char field[kParamsTextSize];
    WriteRangeText(field, DefaultRange(unitScale), unitScale);
    return field;
}

bool ReadReferenceOption(const std::string& text, double unitScale, int32_t reference[3],
                         std::string* error) {
    const std::vector<std::string> parts = SplitAt(text, ',');
    if (parts.size() != 3) {
        *error = Quoted("--reference", text) + ": expected X,Y,Z";
        return false;
    }
    for (int axis = 0; axis < 3; ++axis) {
        const char* begin = parts[axis].c_str();
        char* end = nullptr;
        const double value = std::strtod(begin, &end);
        if (end == begin || *end != '\0' || !std::isfinite(value)) {
            *error = Quoted("--reference", text) + ": '" + parts[axis] + "' is not a number";
            return false;
        }
        if (!ToInternal(value, unitScale, &reference[axis])) {
            *error = Quoted("--reference", text) + ": '" + parts[axis] +
                     "' is beyond the 32-bit internal range at this unit scale";
            return false;
        }
    }
    return true;
}

// Reads a whole decimal index (digits only) into *index; false when it is not one or is too big.
static bool ReadIndex(const std::string& text, long long* index) {
    if (text.empty() || text.size() > 12) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    *index = std::atoll(text.c_str());
    return true;
}

bool ReadSelectOption(const std::string& text, int32_t vertexCount, std::vector<bool>* selected,
                      std::string* error) {
    selected->assign(vertexCount, text == "all");
    if (text == "all") return true;
    for (const std::string& item : SplitAt(text, ',')) {
        const size_t dash = item.find('-');
        long long first = 0, last = 0;
        const bool ok = dash == std::string::npos
                            ? ReadIndex(item, &first) && ReadIndex(item, &last)
                            : ReadIndex(item.substr(0, dash), &first) &&
                                  ReadIndex(item.substr(dash + 1), &last);
        if (!ok || last < first) {
            *error = Quoted("--select", text) + ": '" + item +
                     "' is not an index or a range such as 0-9";
            return false;
        }
        if (last >= vertexCount) {
            *error = Quoted("--select", text) + ": index " + std::to_string(last) +
                     " is out of range (the model has " + std::to_string(vertexCount) +
                     " vertices)";
            return false;
        }
        for (long long i = first; i <= last; ++i)
            (*selected)[i] = true;
    }
    return true;
}

bool ReadSeedOption(const std::string& text, uint32_t* seed, std::string* error) {
    long long value = 0;
    if (!ReadIndex(text, &value) || value > UINT32_MAX) {
        *error = Quoted("--seed", text) + ": not a whole number from 0 to 4294967295";
        return false;
    }
    *seed = static_cast<uint32_t>(value);
    return true;
}
