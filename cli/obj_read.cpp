/*
 * Parses an OBJ text held in memory into a Scene, one line at a time. Read splits the lines, Line
 * sends each one by its keyword to Vertex, TextureCoordinate, Normal or Element, and Element calls
 * Corner for each word. The g, o, usemtl and s statements only change state_, and StartElement
 * opens a new run in scene->runs when that state or the element kind differs from the last run.
 * Positions go into blocks of doubles, colours appear once any vertex has one, and corners go into
 * flat per-corner lists. The first malformed line stops reading with a message naming the file and
 * line, and what was already added to the scene stays there.
 */
#include "cli/obj_read.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include <fast_float/fast_float.h>

#include "cli/request.h"
#include "cli/text.h"

namespace {

// Read looks for a line's ending within kMaxLine + 2 bytes, so a line of exactly kMaxLine
// characters followed by CR LF still finds its LF.
const size_t kMaxLine = size_t(1) << 20;
// 3 * 65536 doubles hold the x, y, z of 65536 vertices, so positions grow block by block instead
// of through one ever larger vector.
const size_t kPositionBlock = 3 * 65536; // doubles in one block of read positions

// Statements of the format that the tool passes over.
const char* const kOtherStatements[] = {
    "vp",     "mg",         "cstype",    "deg",      "bmat",     "step", "curv",
    "curv2",  "surf",       "parm",      "trim",     "hole",     "scrv", "sp",
    "end",    "con",        "bevel",     "c_interp", "d_interp", "lod",  "maplib",
    "usemap", "shadow_obj", "trace_obj", "ctech",    "stech",    "call", "csh"};

// A view into the text being read; it owns nothing and is valid only while that text is.
struct Span {
    const char* begin;
    const char* end;
    size_t size() const { return end - begin; }
    std::string str() const { return std::string(begin, end); }
    // Compares the whole span with a NUL-terminated word, so "vt" does not match "v".
    bool operator==(const char* word) const {
        return size() == std::strlen(word) && std::memcmp(begin, word, size()) == 0;
    }
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The next word of line from *at (skipping blanks), moving *at past it; empty at the end.
Span NextWord(const char** at, const char* end) {
    const char* p = *at;
    while (p < end && IsBlank(*p))
        ++p;
    const char* start = p;
    while (p < end && !IsBlank(*p))
        ++p;
    *at = p;
    return {start, p};
}

// The rest of the line from at, without blanks on either side.
Span Rest(const char* at, const char* end) {
    while (at < end && IsBlank(*at))
        ++at;
    while (end > at && IsBlank(end[-1]))
        --end;
    return {at, end};
}

// A whole word read as a finite decimal number (the nearest double, as strtod reads it; a
// leading + is allowed).
bool ReadNumber(Span word, double* value) {
    const char* begin = word.begin;
    // Only one leading '+' is skipped, and "+-2" is then rejected, while a plain "-2" goes through
    // to from_chars; "+1.5" reads as 1.5.
    if (begin < word.end && *begin == '+') ++begin;
    if (begin == word.end || (*begin == '-' && word.begin != begin)) return false;
    const fast_float::from_chars_result result = fast_float::from_chars(begin, word.end, *value);
    // A value beyond double range, such as 1e400, fails either through ec or through isfinite.
    return result.ec == std::errc() && result.ptr == word.end && std::isfinite(*value);
}

// A whole word read as a non-zero index, at most 10 digits after an optional sign.
bool ReadIndex(const char* begin, const char* end, int64_t* value) {
    const bool negative = begin < end && *begin == '-';
    if (negative || (begin < end && *begin == '+')) ++begin;
    // Ten digits at most keep the magnitude under 10^10, far inside int64_t, so the loop cannot
    // overflow.
    if (begin == end || end - begin > 10) return false;
    int64_t magnitude = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        magnitude = magnitude * 10 + (*p - '0');
    }
    *value = negative ? -magnitude : magnitude;
    // "0" and "-0" give false even though *value is written; "-3" gives -3 and "+5" gives 5.
    return magnitude != 0;
}

// Names interned into a list, each once.
struct NameIndex {
    std::unordered_map<std::string, int32_t> index;
    template <class List, class Make>
    int32_t Intern(const std::string& name, List* list, Make make) {
        auto found = index.find(name);
        if (found != index.end()) return found->second;
        const int32_t at = static_cast<int32_t>(list->size());
        list->push_back(make(name));
        index.emplace(name, at);
        return at;
    }
};

class ObjReader {
  public:
    ObjReader(Scene* scene, std::string* error) : scene_(scene), error_(error) {}
    bool Read(const char* text, size_t size, const std::function<void(size_t)>& progress);

  private:
    bool Line(const char* begin, const char* end);
    bool Vertex(const char* at, const char* end);
    bool TextureCoordinate(const char* at, const char* end);
    bool Normal(const char* at, const char* end);
    bool Element(ElementKind kind, const char* at, const char* end);
    bool Corner(ElementKind kind, Span word);
    bool Fail(const std::string& why);
    void StartElement(ElementKind kind);
    std::string At() const { return "line " + std::to_string(line_) + ": "; }

    Scene* scene_;
    std::string* error_;
    // The 1-based number of the line being read, which At puts into every error.
    int64_t line_ = 0;
    // Counts of vt and vn statements so far, against which Corner resolves indices; the vertex
    // count is kept in the scene.
    int64_t texcoordCount_ = 0, normalCount_ = 0;
    // Holds the current group, object, material and smoothing; group and object are -1 after a g
    // or o with no name.
    ElementRun state_; // what the next element gets
    NameIndex materials_, groups_, objects_, smoothings_;
};

bool ObjReader::Fail(const std::string& why) {
    *error_ = Quoted(scene_->path) + ": " + At() + why;
    return false;
}

bool ObjReader::Read(const char* text, size_t size, const std::function<void(size_t)>& progress) {
    const char* p = text;
    const char* end = text + size;
    // Skips a UTF-8 byte order mark so that it does not become part of the first keyword.
    if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    bool endingSeen = false;
    size_t lastReport = 0;
    while (p < end) {
        ++line_;
        // A line ends at LF, CR LF or a lone CR; no line of a model is longer than kMaxLine.
        const size_t window = std::min<size_t>(end - p, kMaxLine + 2);
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', window));
        const char* limit = newline ? newline : p + window;
        // The search for CR stops at the LF, so a CR anywhere before it ends the line: "a\rb\n"
        // gives the lines "a" and "b".
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', limit - p));
        const char* lineEnd = cr ? cr : limit;
        const char* next = cr ? (cr + 1 < end && cr[1] == '\n' ? cr + 2 : cr + 1)
                              : (newline ? newline + 1 : limit);
        if (lineEnd - p > static_cast<ptrdiff_t>(kMaxLine))
            return Fail("longer than 1 MiB; not a model this tool reads");
        if (!endingSeen && (cr || newline)) {
            endingSeen = true;
            // The first ending found decides the scene's ending; for "v 1 2 3\r\n" the CR is
            // followed by LF, next is cr + 2, and the ending is "\r\n".
            scene_->lineEnding = !cr ? "\n" : next == cr + 2 ? "\r\n" : "\r";
        }
        if (!Line(p, lineEnd)) return false;
        p = next;
        // Reports the bytes read after each further 64 MiB or more, counted from the start of
        // text, BOM included.
        if (progress && size_t(p - text) - lastReport >= (size_t(64) << 20)) {
            lastReport = p - text;
            progress(lastReport);
        }
    }
    // The state at the end of the text is kept, so WriteObj can carry on after the original text
    // without repeating usemtl or s.
    scene_->finalMaterial = state_.material;
    scene_->finalSmoothing = state_.smoothing;
    // When this is false, WriteObj adds a line ending after the original text before its own
    // lines.
    scene_->lastLineEnded = size == 0 || end[-1] == '\n' || end[-1] == '\r';
    // An empty text, or one without v statements, is an error too.
    if (scene_->vertexCount == 0) {
        *error_ = Quoted(scene_->path) + ": no vertices";
        return false;
    }
    return true;
}

bool ObjReader::Line(const char* begin, const char* end) {
    // A '#' cuts the line anywhere, including inside a name given to g, o, usemtl or mtllib.
    if (const char* hash = static_cast<const char*>(std::memchr(begin, '#', end - begin)))
        end = hash;
    const char* at = begin;
    const Span keyword = NextWord(&at, end);
    if (keyword.size() == 0) return true;
    if (keyword == "v") return Vertex(at, end);
    if (keyword == "vt") return TextureCoordinate(at, end);
    if (keyword == "vn") return Normal(at, end);
    if (keyword == "f") return Element(ElementKind::kFace, at, end);
    if (keyword == "l") return Element(ElementKind::kLine, at, end);
    if (keyword == "p") return Element(ElementKind::kPoint, at, end);
    // Names are the whole rest of the line, inner blanks included, so "g left arm" makes one
    // group.
    const std::string rest = Rest(at, end).str();
    if (keyword == "g") {
        state_.group = rest.empty() ? -1
                                    : groups_.Intern(rest, &scene_->groups,
                                                     [](const std::string& n) { return n; });
    } else if (keyword == "o") {
        state_.object = rest.empty() ? -1
                                     : objects_.Intern(rest, &scene_->objects,
                                                       [](const std::string& n) { return n; });
    } else if (keyword == "usemtl") {
        state_.material = materials_.Intern(rest, &scene_->materials, [](const std::string& n) {
            SceneMaterial material;
            material.name = n;
            return material;
        });
    } else if (keyword == "s") {
        // The rest is interned as written, so "off" and "0" are distinct smoothing names here.
        state_.smoothing =
            smoothings_.Intern(rest, &scene_->smoothings, [](const std::string& n) { return n; });
    } else if (keyword == "mtllib") {
        if (!rest.empty()) scene_->materialLibraries.push_back(rest);
    } else {
        // Statements of the format that the tool does not use are accepted and ignored; any other
        // keyword stops reading.
        for (const char* statement : kOtherStatements)
            if (keyword == statement) return true;
        return Fail("unknown statement '" + Quoted(keyword.str()) + "'");
    }
    return true;
}

bool ObjReader::Vertex(const char* at, const char* end) {
    double numbers[7];
    int count = 0;
    for (Span word = NextWord(&at, end); word.size() > 0; word = NextWord(&at, end)) {
        // Checked before reading the eighth number, so numbers[7] is never written.
        if (count == 7) return Fail("a vertex takes 3 coordinates (with an optional w or colour)");
        if (!ReadNumber(word, &numbers[count]))
            return Fail("'" + Quoted(word.str()) + "' is not a finite number");
        ++count;
    }
    // Five numbers are rejected; 4 carries w, and 6 or 7 carry a colour in numbers 4 to 6, alpha
    // set to 1. Only x, y, z are kept in positions.
    if (count != 3 && count != 4 && count != 6 && count != 7)
        return Fail("a vertex takes 3 coordinates (with an optional w or colour)");
    if (scene_->vertexCount >= kMaxVertices)
        return Fail("more than " + std::to_string(kMaxVertices) +
                    " vertices, the most this tool takes");
    std::vector<std::vector<double>>& blocks = scene_->readPositions;
    if (blocks.empty() || blocks.back().size() == kPositionBlock) {
        blocks.emplace_back();
        blocks.back().reserve(kPositionBlock);
    }
    blocks.back().insert(blocks.back().end(), numbers, numbers + 3);
    if (count >= 6) {
        // The first coloured vertex fills white for every vertex before it: at the third vertex,
        // colours gets 8 ones before its r, g, b, 1 and hasColour becomes false, false, true.
        // After that each vertex appends, keeping four colour values per vertex.
        if (scene_->colours.empty()) {
            scene_->colours.assign(4 * scene_->vertexCount, 1.0);
            scene_->hasColour.assign(scene_->vertexCount, false);
        }
        scene_->colours.insert(scene_->colours.end(), {numbers[3], numbers[4], numbers[5], 1.0});
        scene_->hasColour.push_back(true);
    } else if (!scene_->colours.empty()) {
        scene_->colours.insert(scene_->colours.end(), {1.0, 1.0, 1.0, 1.0});
        scene_->hasColour.push_back(false);
    }
    ++scene_->vertexCount;
    return true;
}

bool ObjReader::TextureCoordinate(const char* at, const char* end) {
    // A single number u gives v = 0; a third number is read but not stored, so texcoords holds two
    // values per coordinate.
    double numbers[3] = {0, 0, 0};
    int count = 0;
    for (Span word = NextWord(&at, end); word.size() > 0; word = NextWord(&at, end)) {
        if (count == 3 || !ReadNumber(word, &numbers[count]))
            return Fail("a texture coordinate takes 1 to 3 finite numbers");
        ++count;
    }
    if (count == 0) return Fail("a texture coordinate takes 1 to 3 finite numbers");
    scene_->texcoords.insert(scene_->texcoords.end(), {numbers[0], numbers[1]});
    ++texcoordCount_;
    return true;
}

bool ObjReader::Normal(const char* at, const char* end) {
    double numbers[3];
    int count = 0;
    for (Span word = NextWord(&at, end); word.size() > 0; word = NextWord(&at, end)) {
        if (count == 3 || !ReadNumber(word, &numbers[count]))
            return Fail("a normal takes 3 finite numbers");
        ++count;
    }
    // Exactly three numbers; the normal is stored as given, without normalising.
    if (count != 3) return Fail("a normal takes 3 finite numbers");
    scene_->normals.insert(scene_->normals.end(), numbers, numbers + 3);
    ++normalCount_;
    return true;
}

// Starts an element of kind under the current state, opening a run when the state changed.
void ObjReader::StartElement(ElementKind kind) {
    state_.kind = kind;
    const std::vector<ElementRun>& runs = scene_->runs;
    // When runs is empty the condition below is already true, so state_ only stands in to avoid
    // reading an empty vector.
    const ElementRun& last = runs.empty() ? state_ : runs.back();
    if (runs.empty() || last.kind != kind || last.material != state_.material ||
        last.group != state_.group || last.object != state_.object ||
        last.smoothing != state_.smoothing) {
        // Element calls this after the corners are appended but before it extends start.
        state_.firstElement = static_cast<uint32_t>(scene_->ElementCount());
        scene_->runs.push_back(state_);
    }
}

bool ObjReader::Element(ElementKind kind, const char* at, const char* end) {
    // These arrays and needed are indexed by the value of ElementKind, so their order must match
    // the enum: face, line, point.
    static const char* const kNeeds[] = {"a face takes 3 or more vertices",
                                         "a line takes 2 or more vertices",
                                         "a point takes 1 or more vertices"};
    const int needed[] = {3, 2, 1};
    const int k = static_cast<int>(kind);
    // Checked before any corner is read, so an element beyond the limit adds nothing.
    if (int64_t(scene_->ElementCount()) >= kMaxElements)
        return Fail("more than " + std::to_string(kMaxElements) +
                    " faces, lines and points, the most this tool takes");
    const size_t firstCorner = scene_->cornerVertex.size();
    for (Span word = NextWord(&at, end); word.size() > 0; word = NextWord(&at, end))
        if (!Corner(kind, word)) return false;
    const size_t corners = scene_->cornerVertex.size() - firstCorner;
    // Too few corners: "f 1 2" has 2 while a face needs 3.
    if (corners < size_t(needed[k])) return Fail(kNeeds[k]);
    if (int64_t(scene_->cornerVertex.size()) > kMaxCorners)
        return Fail("more than " + std::to_string(kMaxCorners) +
                    " corners, the most this tool takes");
    StartElement(kind);
    scene_->start.push_back(static_cast<uint32_t>(scene_->cornerVertex.size()));
    return true;
}

// Resolves a 1-based (or negative, counted back) index among count defined items into a
// 0-based one.
static bool Resolve(int64_t index, int64_t count, int32_t* resolved) {
    // With count 5: index 2 gives 1, index -1 gives 4, index -6 gives -1, which fails, and index 6
    // gives 5, which also fails.
    const int64_t at = index > 0 ? index - 1 : count + index;
    if (at < 0 || at >= count) return false;
    *resolved = static_cast<int32_t>(at);
    return true;
}

// Appends value to an optional per-corner list, filling it with -1 for the corners before.
static void AppendOptional(std::vector<int32_t>* list, size_t corner, int32_t value) {
    // The list stays empty until some corner has a value; then it is padded with -1, so that
    // corners 0 to 2 without vt followed by vt 7 at corner 3 give -1, -1, -1, 7, and each later
    // corner appends, -1 included.
    if (list->empty() && value < 0) return;
    if (list->size() < corner) list->resize(corner, -1);
    list->push_back(value);
}

bool ObjReader::Corner(ElementKind kind, Span word) {
    // parts[k] is where part k begins; parts[count] = word.end + 1 lets every part end one
    // character before the next part begins.
    const char* parts[4] = {word.begin};
    int count = 1;
    for (const char* p = word.begin; p < word.end; ++p)
        if (*p == '/') {
            if (count == 3) return Fail("'" + Quoted(word.str()) + "' is not a corner");
            parts[count++] = p + 1;
        }
    // For "3//5" the parts are "3", an empty one that counts as absent, and "5".
    parts[count] = word.end + 1;
    int64_t index[3] = {0, 0, 0};
    bool present[3] = {false, false, false};
    for (int k = 0; k < count; ++k) {
        const char* b = parts[k];
        const char* e = parts[k + 1] - 1;
        // The vertex part is read even when it is empty, so "/2" fails in ReadIndex.
        present[k] = b != e;
        if ((present[k] || k == 0) && !ReadIndex(b, e, &index[k]))
            return Fail("'" + Quoted(word.str()) +
                        "' is not a reference to a vertex defined above");
    }
    if (kind == ElementKind::kPoint && count > 1) return Fail("a point takes vertex indices alone");
    if (kind == ElementKind::kLine && present[2]) return Fail("a line takes v or v/vt corners");
    int32_t vertex = 0, texcoord = -1, normal = -1;
    // Indices resolve against what is defined so far, so a reference to a later vertex, texture
    // coordinate or normal fails.
    if (!Resolve(index[0], scene_->vertexCount, &vertex))
        return Fail("'" + Quoted(word.str()) + "' is not a reference to a vertex defined above");
    if (present[1] && !Resolve(index[1], texcoordCount_, &texcoord))
        return Fail("'" + Quoted(word.str()) +
                    "' refers to a texture coordinate not defined above");
    if (present[2] && !Resolve(index[2], normalCount_, &normal))
        return Fail("'" + Quoted(word.str()) + "' refers to a normal not defined above");
    const size_t corner = scene_->cornerVertex.size();
    scene_->cornerVertex.push_back(vertex);
    AppendOptional(&scene_->cornerTexcoord, corner, texcoord);
    AppendOptional(&scene_->cornerNormal, corner, normal);
    return true;
}

} // namespace

bool ReadObj(const char* text, size_t size, Scene* scene, std::string* error,
             const std::function<void(size_t)>& progress) {
    // Set before reading, so the format is kObj even when reading fails.
    scene->format = ModelFormat::kObj;
    ObjReader reader(scene, error);
    return reader.Read(text, size, progress);
}
