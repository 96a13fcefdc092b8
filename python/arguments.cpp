#include "python/arguments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "scene/text.h"

namespace {

// name=value, the value as Python's repr writes it: the subject of a message.
std::string Subject(const char* name, const py::handle& value) {
    return std::string(name) + "=" + Quoted(py::repr(value));
}

[[noreturn]] void Refuse(const char* name, const py::handle& value, const std::string& why) {
    throw py::value_error(Subject(name, value) + ": " + why);
}

[[noreturn]] void WrongType(const char* name, const std::string& expected,
                            const py::handle& value) {
    throw py::type_error(std::string(name) + ": expected " + expected + ", got " +
                         py::str(value.get_type().attr("__name__")).cast<std::string>());
}

// 100000000 as "100,000,000".
std::string Thousands(int64_t value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

bool IsBool(const py::handle& value) {
    return py::isinstance<py::bool_>(value) ||
           py::isinstance(value, py::module_::import("numpy").attr("bool_"));
}

// A number as Python has them (int, float, NumPy's scalars, Fraction...): not a text, not a
// truth value.
bool IsNumber(const py::handle& value) {
    if (py::isinstance<py::str>(value) || py::isinstance<py::bytes>(value) || IsBool(value))
        return false;
    return PyIndex_Check(value.ptr()) || PyFloat_Check(value.ptr()) ||
           py::hasattr(value, "__float__");
}

// item (of the argument value) as a finite double.
double Real(const char* name, const py::handle& value, const py::handle& item) {
    if (!IsNumber(item)) WrongType(name, "a number", item);
    double real;
    try {
        real = py::float_(py::reinterpret_borrow<py::object>(item));
    } catch (const py::error_already_set& failed) {
        if (!failed.matches(PyExc_OverflowError)) throw;
        Refuse(name, value, "beyond the range of a float");
    }
    if (!std::isfinite(real)) Refuse(name, value, "not a finite number");
    return real;
}

// item (of the argument value) as a whole number within low to high (why says what the values
// mean): an int, or a real without a fraction.
int64_t Whole(const char* name, const py::handle& value, const py::handle& item, int64_t low,
              int64_t high, const std::string& unit, const std::string& why) {
    if (!IsNumber(item)) WrongType(name, "a whole number", item);
    py::object whole;
    if (PyIndex_Check(item.ptr())) {
        whole = py::reinterpret_steal<py::object>(PyNumber_Index(item.ptr()));
        if (!whole) throw py::error_already_set();
    } else {
        const double real = Real(name, value, item);
        if (real != std::floor(real)) Refuse(name, value, "not a whole number" + unit);
        whole = py::reinterpret_steal<py::object>(PyLong_FromDouble(real));
    }
    int overflow = 0;
    const long long exact = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
    if (overflow != 0 || exact < low || exact > high) Refuse(name, value, why);
    return exact;
}

// The items of value: value itself when it is one number, else the items of a sequence of one
// of counts numbers (a ValueError naming expected otherwise).
std::vector<py::object> Items(const char* name, const py::handle& value,
                              std::initializer_list<size_t> counts, const std::string& expected) {
    if (IsNumber(value)) return {py::reinterpret_borrow<py::object>(value)};
    if (py::isinstance<py::str>(value) || !py::isinstance<py::iterable>(value))
        WrongType(name, expected, value);
    std::vector<py::object> items;
    for (const py::handle item : value)
        items.push_back(py::reinterpret_borrow<py::object>(item));
    if (std::find(counts.begin(), counts.end(), items.size()) == counts.end())
        Refuse(name, value, "expected " + expected);
    return items;
}

// One item for all three axes, or three.
std::vector<py::object> Triple(const char* name, const py::handle& value) {
    std::vector<py::object> items = Items(name, value, {3}, "one number or three (x, y, z)");
    if (items.size() == 1) items.resize(3, items[0]);
    return items;
}

// A real as the tool would be given it: Python's shortest text that reads back to it.
std::string RealText(double real) {
    return py::repr(py::float_(real));
}

bool IsFill(const py::handle& value) {
    return py::isinstance<py::str>(value) && value.cast<std::string>() == "fill";
}

int32_t CopyCount(const py::handle& value) {
    if (py::isinstance<py::str>(value))
        Refuse("copies", value, "expected a whole number or 'fill'");
    if (!IsNumber(value)) WrongType("copies", "a whole number or 'fill'", value);
    return static_cast<int32_t>(Whole("copies", value, value, 0, kMaxCopies, " of copies",
                                      "the number of copies is 0 to " + Thousands(kMaxCopies)));
}

void RotateLimits(const py::handle& value, int32_t limits[3]) {
    const std::vector<py::object> items = Triple("rotate", value);
    for (int axis = 0; axis < 3; ++axis)
        limits[axis] = static_cast<int32_t>(
            Whole("rotate", value, items[axis], 0, kMaxRotateLimit,
                  " of degrees (the placements turn in whole degrees)",
                  "a rotation limit is 0 to " + std::to_string(kMaxRotateLimit) + " degrees"));
}

uint32_t Seed(const py::handle& value) {
    return static_cast<uint32_t>(
        Whole("seed", value, value, 0, UINT32_MAX, "", "a seed is 0 to 4,294,967,295"));
}

// A word among words, or a ValueError listing them.
int Word(const char* name, const py::handle& value, std::initializer_list<const char*> words) {
    if (!py::isinstance<py::str>(value)) WrongType(name, "a str", value);
    const std::string word = value.cast<std::string>();
    int index = 0;
    std::string list;
    for (const char* w : words) {
        if (word == w) return index;
        list += std::string(index == 0 ? "" : ", ") + "'" + w + "'";
        ++index;
    }
    Refuse(name, value, "expected one of " + list);
}

void ReadRange(const py::handle& value, Request* request) {
    const std::vector<py::object> items = Triple("range", value);
    for (int axis = 0; axis < 3; ++axis) {
        const double real = Real("range", value, items[axis]);
        if (real < 0) Refuse("range", value, "a range is 0 or more");
        request->range[axis] = {RealText(real), real};
    }
    request->rangeGiven = true;
    request->rangeText = py::repr(value);
}

void ReadReference(const py::handle& value, Request* request) {
    const std::vector<py::object> items = Items("reference", value, {3}, "three numbers (x, y, z)");
    if (items.size() != 3) Refuse("reference", value, "expected three numbers (x, y, z)");
    for (int axis = 0; axis < 3; ++axis)
        request->reference[axis] = Real("reference", value, items[axis]);
    request->referenceGiven = true;
    request->referenceText = py::repr(value);
}

void ReadUnitScale(const py::handle& value, Request* request) {
    if (py::isinstance<py::str>(value)) {
        if (value.cast<std::string>() != "auto")
            Refuse("unit_scale", value, "expected 'auto' or a positive number");
        return;
    }
    const double scale = Real("unit_scale", value, value);
    if (scale <= 0) Refuse("unit_scale", value, "expected 'auto' or a positive number");
    request->unitScale = scale;
    request->unitScaleText = py::repr(value);
}

// (min, max), or one factor for all copies: 0 < min <= max <= 1000.
void ReadScale(const py::handle& value, PlacementRequest* p) {
    const std::vector<py::object> items =
        Items("scale", value, {2}, "one factor or two (min, max)");
    p->scaleLow = Real("scale", value, items.front());
    p->scaleHigh = Real("scale", value, items.back());
    if (p->scaleLow <= 0 || p->scaleHigh > kMaxScaleFactor || p->scaleLow > p->scaleHigh)
        Refuse("scale", value, "the factors need 0 < min <= max <= 1000");
    p->scaleGiven = !(p->scaleLow == 1 && p->scaleHigh == 1 && IsNumber(value));
    p->scaleText = py::repr(value);
}

void ReadMinDistance(const py::handle& value, PlacementRequest* p) {
    p->minDistance = Real("min_distance", value, value);
    if (p->minDistance < 0) Refuse("min_distance", value, "a distance is 0 or more");
    p->minDistanceGiven = p->minDistance != 0;
    p->minDistanceText = py::repr(value);
}

// The whole numbers of a rotate or copies argument as the tool's text.
std::string JoinedWholes(const std::vector<int64_t>& values) {
    std::string text;
    for (int64_t v : values)
        text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

// The text the tool is given for run()'s option name: a str as it is, a path as the file
// system takes it, numbers checked as place() checks them (the dialog's readings take theirs
// as texts), a sequence as its items' texts joined by commas.
std::string OptionText(const std::string& name, const py::handle& value, bool asDialog) {
    if (py::isinstance<py::str>(value)) return value.cast<std::string>();
    if (py::hasattr(value, "__fspath__"))
        return py::str(py::module_::import("os").attr("fspath")(value));
    const bool dialogText = asDialog && (name == "copies" || name == "rotate" || name == "range");
    if (name == "copies" && !dialogText) return std::to_string(CopyCount(value));
    if (name == "rotate" && !dialogText) {
        int32_t limits[3];
        RotateLimits(value, limits);
        return JoinedWholes({limits[0], limits[1], limits[2]});
    }
    if (name == "seed") return std::to_string(Seed(value));
    if (IsBool(value)) WrongType(name.c_str(), "a value, not a truth value", value);
    const bool reals = name == "range" || name == "reference" || name == "unit_scale" ||
                       name == "scale" || name == "min_distance";
    std::vector<py::object> items;
    if (IsNumber(value) || !py::isinstance<py::iterable>(value))
        items.push_back(py::reinterpret_borrow<py::object>(value));
    else
        for (const py::handle item : value)
            items.push_back(py::reinterpret_borrow<py::object>(item));
    std::string text;
    for (const py::object& item : items) {
        const std::string piece = reals && IsNumber(item) && !PyIndex_Check(item.ptr())
                                      ? RealText(Real(name.c_str(), value, item))
                                      : std::string(py::str(item));
        text += (text.empty() ? "" : ",") + piece;
    }
    return text;
}

} // namespace

void ReadPlaceArguments(const PlaceArguments& a, Request* request) {
    PlacementRequest& p = request->placement;
    if (IsFill(a.copies))
        p.fill = true;
    else
        request->copies = CopyCount(a.copies);
    RotateLimits(a.rotate, request->rotate);
    if (!a.range.is_none()) ReadRange(a.range, request);
    if (!a.reference.is_none()) ReadReference(a.reference, request);
    request->seedGiven = !a.seed.is_none();
    if (request->seedGiven) request->seed = Seed(a.seed);
    ReadUnitScale(a.unitScale, request);
    ReadScale(a.scale, &p);
    ReadMinDistance(a.minDistance, &p);
    p.alignGiven = !a.align.is_none();
    if (p.alignGiven) p.alignNormal = Word("align", a.align, {"none", "normal"}) == 1;
    if (!a.up.is_none()) p.up = Word("up", a.up, {"x", "y", "z", "-x", "-y", "-z"});
    p.anchorGiven = !a.anchor.is_none();
    if (p.anchorGiven) p.anchorBase = Word("anchor", a.anchor, {"centre", "base", "center"}) == 1;
    std::string error;
    if (!SettlePlacement(request, &error)) throw py::value_error(error);
}

std::vector<std::string> CommandLine(const py::object& model, const py::object& output,
                                     const py::kwargs& options) {
    const py::object fspath = py::module_::import("os").attr("fspath");
    std::vector<std::string> args = {"spindrove", py::str(fspath(model)), "-o",
                                     py::str(fspath(output))};
    const std::vector<OptionName> known = OptionNames();
    bool asDialog = false;
    if (options.contains("as_dialog")) asDialog = py::bool_(options["as_dialog"]);
    for (const auto& item : options) {
        const std::string key = item.first.cast<std::string>();
        std::string name = key;
        std::replace(name.begin(), name.end(), '_', '-');
        const auto option = std::find_if(known.begin(), known.end(), [&](const OptionName& o) {
            return o.name == name && name != "output" && name != "help" && name != "version";
        });
        if (option == known.end())
            throw py::type_error("run() got an unexpected keyword argument '" + key + "'");
        const py::handle value = item.second;
        if (value.is_none()) continue;
        if (!option->takesValue) {
            if (!IsBool(value)) WrongType(key.c_str(), "True or False", value);
            if (value.cast<bool>()) args.push_back("--" + name);
            continue;
        }
        args.insert(args.end(), {"--" + name, OptionText(key, value, asDialog)});
    }
    return args;
}
