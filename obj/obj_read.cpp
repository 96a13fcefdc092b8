#include "obj/obj_read.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>

#include <fast_float/fast_float.h>

#include "scene/parallel.h"
#include "scene/text.h"

// The text is read in chunks that end at line ends, a few chunks side by side at a time, and
// each round of chunks is then joined to the scene in file order. A chunk cannot know how many
// vertices, texture coordinates and normals come before it, so it keeps what depends on that
// for the join: references counted back from its own items, and the checks of references to
// items defined above it. A chunk that fails a check, or has an error of its own, is read again
// once the counts before it are known, which gives the first error in it with its line.

namespace {

const size_t kMaxLine = size_t(1) << 20;

// A run's name that a chunk takes from the chunks before it.
const int32_t kInherited = -2;

// Statements of the format that the tool passes over.
const char* const kOtherStatements[] = {
    "vp",     "mg",         "cstype",    "deg",      "bmat",     "step", "curv",
    "curv2",  "surf",       "parm",      "trim",     "hole",     "scrv", "sp",
    "end",    "con",        "bevel",     "c_interp", "d_interp", "lod",  "maplib",
    "usemap", "shadow_obj", "trace_obj", "ctech",    "stech",    "call", "csh"};

struct Span {
    const char* begin;
    const char* end;
    size_t size() const { return end - begin; }
    std::string str() const { return std::string(begin, end); }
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
    if (begin < word.end && *begin == '+') ++begin;
    if (begin == word.end || (*begin == '-' && word.begin != begin)) return false;
    const fast_float::from_chars_result result = fast_float::from_chars(begin, word.end, *value);
    return result.ec == std::errc() && result.ptr == word.end && std::isfinite(*value);
}

// A whole word read as a non-zero index, at most 10 digits after an optional sign.
bool ReadIndex(const char* begin, const char* end, int64_t* value) {
    const bool negative = begin < end && *begin == '-';
    if (negative || (begin < end && *begin == '+')) ++begin;
    if (begin == end || end - begin > 10) return false;
    int64_t magnitude = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9') return false;
        magnitude = magnitude * 10 + (*p - '0');
    }
    *value = negative ? -magnitude : magnitude;
    return magnitude != 0;
}

// The three kinds of item that corners refer to.
enum Slot { kVertexSlot, kTexcoordSlot, kNormalSlot };

// What a chunk needs to know of the text before it, when it is known.
struct Before {
    int64_t counts[3] = {0, 0, 0}; // vertices, texture coordinates, normals
    int64_t elements = 0, corners = 0;
};

// A corner reference counted back to before the chunk's own items: the item is the count before
// the chunk plus value.
struct Fixup {
    size_t corner;
    Slot slot;
    int64_t value;
};

// Names in the order a chunk first meets them, and their local numbers.
struct LocalNames {
    std::vector<std::string> list;
    std::unordered_map<std::string, int32_t> index;
    int32_t Intern(const std::string& name) {
        auto found = index.find(name);
        if (found != index.end()) return found->second;
        list.push_back(name);
        index.emplace(name, static_cast<int32_t>(list.size() - 1));
        return static_cast<int32_t>(list.size() - 1);
    }
};

// What one chunk of the text holds.
struct Chunk {
    const char* begin = nullptr;
    const char* end = nullptr;
    int64_t lines = 0;
    int64_t counts[3] = {0, 0, 0};
    LargeArray<double> positions, colours, texcoords, normals;
    std::vector<bool> hasColour;
    bool anyColour = false;
    LargeArray<uint32_t> elementEnd; // per element, its corners' end among the chunk's
    LargeArray<int32_t> corners[3];  // vertex, texture coordinate, normal (-1: none)
    bool hasSlot[3] = {true, false, false};
    std::vector<Fixup> fixups;
    int64_t excess[3] = {INT64_MIN, INT64_MIN, INT64_MIN}; // the most a positive reference
                                                           // reaches beyond the chunk's items
    std::vector<ElementRun> runs;                          // names as local numbers, or kInherited
    ElementRun state;                                      // the state at the end of the chunk
    LocalNames names[4];                // materials, groups, objects, smoothing groups
    std::vector<std::string> libraries; // material libraries
    const char* lineEnding = nullptr;   // the first line end, if any
    int64_t beyondFloatLine = 0;        // the first line of a value beyond a float's range
    const char* beyondFloatWhat = "";
    std::string error; // the first error of the chunk, and its line
    int64_t errorLine = 0;
};

// How many items a byte of text held in the chunks read so far, to size a chunk's lists at
// once rather than have them copy themselves as they grow.
struct Density {
    double positions = 0, elements = 0, corners = 0;

    void Learn(const Chunk& chunk) {
        const double bytes = static_cast<double>(chunk.end - chunk.begin);
        if (bytes <= 0) return;
        positions = chunk.positions.size() / bytes;
        elements = chunk.elementEnd.size() / bytes;
        corners = chunk.corners[0].size() / bytes;
    }
    void Reserve(Chunk* chunk) const {
        const double bytes = 1.1 * static_cast<double>(chunk->end - chunk->begin);
        chunk->positions.reserve(static_cast<size_t>(positions * bytes));
        chunk->elementEnd.reserve(static_cast<size_t>(elements * bytes));
        chunk->corners[0].reserve(static_cast<size_t>(corners * bytes));
    }
};

enum NameKind { kMaterialNames, kGroupNames, kObjectNames, kSmoothingNames };

class ChunkReader {
  public:
    // before is null when the counts before the chunk are not known yet.
    ChunkReader(Chunk* chunk, const Before* before) : c_(chunk), before_(before) {
        c_->state.material = c_->state.group = c_->state.object = c_->state.smoothing = kInherited;
    }
    // Reads the chunk, from knownState when the state before it is known.
    void Read(const ElementRun* knownState);

  private:
    bool FindLine(const char* p, const char** lineEnd, const char** next);
    bool Statement(const char** p, const char** begin, const char** end, int64_t* more);
    bool Line(const char* begin, const char* end);
    bool Vertex(const char* at, const char* end);
    bool TextureCoordinate(const char* at, const char* end);
    bool Normal(const char* at, const char* end);
    bool Element(ElementKind kind, const char* at, const char* end);
    bool Corner(ElementKind kind, Span word);
    bool Reference(Span word, Slot slot, int64_t index, int32_t* resolved);
    bool Fail(const std::string& why) {
        c_->error = why;
        c_->errorLine = c_->lines;
        return false;
    }
    void StartElement(ElementKind kind);
    void NoteBeyondFloat(const double* numbers, int count, const char* what);

    Chunk* c_;
    const Before* before_;
    std::string joined_; // a statement continued over lines
};

void ChunkReader::Read(const ElementRun* knownState) {
    if (knownState) c_->state = *knownState;
    const char* p = c_->begin;
    while (p < c_->end) {
        ++c_->lines; // a statement's errors are told at its first line
        const char *begin = p, *end = nullptr;
        int64_t more = 0;
        if (!Statement(&p, &begin, &end, &more)) {
            Fail("longer than 1 MiB; not a model this tool reads");
            return;
        }
        if (!Line(begin, end)) return;
        c_->lines += more;
    }
}

// Finds the end of the line from p (LF, CR LF, a lone CR, or the chunk's end) and the start of
// the next. False when the line is longer than kMaxLine.
bool ChunkReader::FindLine(const char* p, const char** lineEnd, const char** next) {
    const size_t window = std::min<size_t>(c_->end - p, kMaxLine + 2);
    const char* newline = static_cast<const char*>(std::memchr(p, '\n', window));
    const char* limit = newline ? newline : p + window;
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', limit - p));
    *lineEnd = cr ? cr : limit;
    *next = cr ? (cr + 1 < c_->end && cr[1] == '\n' ? cr + 2 : cr + 1)
               : (newline ? newline + 1 : limit);
    if (!c_->lineEnding && (cr || newline))
        c_->lineEnding = !cr ? "\n" : *next == cr + 2 ? "\r\n" : "\r";
    return *lineEnd - p <= static_cast<ptrdiff_t>(kMaxLine);
}

// Whether the line from begin to lineEnd goes on in the next: it ends in a backslash.
static bool IsContinued(const char* begin, const char* lineEnd) {
    return lineEnd > begin && lineEnd[-1] == '\\';
}

// Finds the statement that starts at *p: a line, or lines joined where one ends in a backslash
// (the backslash and the line end read as a blank, as other readers of the format do). Sets
// *begin and *end to its text (in joined_ when it was joined), *p to the next statement and
// *more to the number of lines after its first. False when it is longer than kMaxLine.
bool ChunkReader::Statement(const char** p, const char** begin, const char** end, int64_t* more) {
    const char* lineEnd = nullptr;
    if (!FindLine(*p, &lineEnd, p)) return false;
    *end = lineEnd;
    if (!IsContinued(*begin, lineEnd)) return true;
    joined_.assign(*begin, lineEnd - 1);
    for (bool continued = true; continued && *p < c_->end;) {
        const char* start = *p;
        if (!FindLine(start, &lineEnd, p)) return false;
        ++*more;
        continued = IsContinued(start, lineEnd);
        joined_.push_back(' ');
        joined_.append(start, continued ? lineEnd - 1 : lineEnd);
        if (joined_.size() > kMaxLine) return false;
    }
    *begin = joined_.data();
    *end = joined_.data() + joined_.size();
    return true;
}

bool ChunkReader::Line(const char* begin, const char* end) {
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
    const std::string rest = Rest(at, end).str();
    ElementRun& state = c_->state;
    if (keyword == "g") {
        state.group = rest.empty() ? -1 : c_->names[kGroupNames].Intern(rest);
    } else if (keyword == "o") {
        state.object = rest.empty() ? -1 : c_->names[kObjectNames].Intern(rest);
    } else if (keyword == "usemtl") {
        state.material = c_->names[kMaterialNames].Intern(rest);
    } else if (keyword == "s") {
        state.smoothing = c_->names[kSmoothingNames].Intern(rest);
    } else if (keyword == "mtllib") {
        if (!rest.empty()) c_->libraries.push_back(rest);
    } else {
        for (const char* statement : kOtherStatements)
            if (keyword == statement) return true;
        return Fail("unknown statement '" + Quoted(keyword.str()) + "'");
    }
    return true;
}

bool ChunkReader::Vertex(const char* at, const char* end) {
    double numbers[7];
    int count = 0;
    for (Span word = NextWord(&at, end); word.size() > 0; word = NextWord(&at, end)) {
        if (count == 7) return Fail("a vertex takes 3 coordinates (with an optional w or colour)");
        if (!ReadNumber(word, &numbers[count]))
            return Fail("'" + Quoted(word.str()) + "' is not a finite number");
        ++count;
    }
    if (count != 3 && count != 4 && count != 6 && count != 7)
        return Fail("a vertex takes 3 coordinates (with an optional w or colour)");
    if (before_ && before_->counts[kVertexSlot] + c_->counts[kVertexSlot] >= kMaxVertices)
        return Fail("more than " + std::to_string(kMaxVertices) +
                    " vertices, the most this tool takes");
    c_->positions.push_back(numbers[0]);
    c_->positions.push_back(numbers[1]);
    c_->positions.push_back(numbers[2]);
    const bool coloured = count >= 6;
    if (coloured && !c_->anyColour) {
        c_->anyColour = true;
        c_->colours.assign(4 * c_->counts[kVertexSlot], 1.0);
        c_->hasColour.assign(c_->counts[kVertexSlot], false);
    }
    if (c_->anyColour) {
        if (coloured)
            c_->colours.insert(c_->colours.end(), {numbers[3], numbers[4], numbers[5], 1.0});
        else
            c_->colours.insert(c_->colours.end(), {1.0, 1.0, 1.0, 1.0});
        c_->hasColour.push_back(coloured);
    }
    ++c_->counts[kVertexSlot];
    return true;
}

// Notes the line when one of numbers does not fit a float, which glTF stores.
void ChunkReader::NoteBeyondFloat(const double* numbers, int count, const char* what) {
    for (int k = 0; k < count && c_->beyondFloatLine == 0; ++k)
        if (std::fabs(numbers[k]) > FLT_MAX) {
            c_->beyondFloatLine = c_->lines;
            c_->beyondFloatWhat = what;
        }
}

bool ChunkReader::TextureCoordinate(const char* at, const char* end) {
    double numbers[3] = {0, 0, 0};
    int count = 0;
    for (Span word = NextWord(&at, end); word.size() > 0; word = NextWord(&at, end)) {
        if (count == 3 || !ReadNumber(word, &numbers[count]))
            return Fail("a texture coordinate takes 1 to 3 finite numbers");
        ++count;
    }
    if (count == 0) return Fail("a texture coordinate takes 1 to 3 finite numbers");
    NoteBeyondFloat(numbers, 2, "texture coordinate");
    c_->texcoords.insert(c_->texcoords.end(), {numbers[0], numbers[1]});
    ++c_->counts[kTexcoordSlot];
    return true;
}

bool ChunkReader::Normal(const char* at, const char* end) {
    double numbers[3];
    int count = 0;
    for (Span word = NextWord(&at, end); word.size() > 0; word = NextWord(&at, end)) {
        if (count == 3 || !ReadNumber(word, &numbers[count]))
            return Fail("a normal takes 3 finite numbers");
        ++count;
    }
    if (count != 3) return Fail("a normal takes 3 finite numbers");
    NoteBeyondFloat(numbers, 3, "normal");
    c_->normals.insert(c_->normals.end(), numbers, numbers + 3);
    ++c_->counts[kNormalSlot];
    return true;
}

// Starts an element of kind under the current state, opening a run when the state changed.
void ChunkReader::StartElement(ElementKind kind) {
    ElementRun& state = c_->state;
    state.kind = kind;
    const std::vector<ElementRun>& runs = c_->runs;
    if (runs.empty() || runs.back().kind != kind || runs.back().material != state.material ||
        runs.back().group != state.group || runs.back().object != state.object ||
        runs.back().smoothing != state.smoothing) {
        state.firstElement = static_cast<uint32_t>(c_->elementEnd.size());
        c_->runs.push_back(state);
    }
}

bool ChunkReader::Element(ElementKind kind, const char* at, const char* end) {
    static const char* const kNeeds[] = {"a face takes 3 or more vertices",
                                         "a line takes 2 or more vertices",
                                         "a point takes 1 or more vertices"};
    const size_t needed[] = {3, 2, 1};
    const int k = static_cast<int>(kind);
    const Before none;
    const Before& before = before_ ? *before_ : none;
    if (before.elements + int64_t(c_->elementEnd.size()) >= kMaxElements)
        return Fail("more than " + std::to_string(kMaxElements) +
                    " faces, lines and points, the most this tool takes");
    const size_t firstCorner = c_->corners[kVertexSlot].size();
    for (Span word = NextWord(&at, end); word.size() > 0; word = NextWord(&at, end))
        if (!Corner(kind, word)) return false;
    const size_t corners = c_->corners[kVertexSlot].size();
    if (corners - firstCorner < needed[k]) return Fail(kNeeds[k]);
    if (before.corners + int64_t(corners) > kMaxCorners)
        return Fail("more than " + std::to_string(kMaxCorners) +
                    " corners, the most this tool takes");
    StartElement(kind);
    c_->elementEnd.push_back(static_cast<uint32_t>(corners));
    return true;
}

// Resolves a reference (1-based, or negative: counted back from the last item defined) of slot.
// With the counts before the chunk known it is checked at once; otherwise a reference counted
// back beyond the chunk's own items becomes a fixup, and a positive one is checked at the join.
bool ChunkReader::Reference(Span word, Slot slot, int64_t index, int32_t* resolved) {
    static const char* const kWhat[] = {"is not a reference to a vertex defined above",
                                        "refers to a texture coordinate not defined above",
                                        "refers to a normal not defined above"};
    const int64_t own = c_->counts[slot];
    const int64_t before = before_ ? before_->counts[slot] : 0;
    if (index > 0) {
        if (before_ && index > before + own)
            return Fail("'" + Quoted(word.str()) + "' " + kWhat[slot]);
        c_->excess[slot] = std::max(c_->excess[slot], index - own);
        *resolved = static_cast<int32_t>(index - 1);
        return true;
    }
    const int64_t local = own + index; // counted back among the chunk's own items
    if (local >= 0 || before_) {
        if (local + before < 0) return Fail("'" + Quoted(word.str()) + "' " + kWhat[slot]);
        *resolved = static_cast<int32_t>(local + before);
        if (!before_) c_->fixups.push_back({c_->corners[kVertexSlot].size(), slot, local});
        return true;
    }
    c_->fixups.push_back({c_->corners[kVertexSlot].size(), slot, local});
    *resolved = -1;
    return true;
}

bool ChunkReader::Corner(ElementKind kind, Span word) {
    const char* parts[4] = {word.begin};
    int count = 1;
    for (const char* p = word.begin; p < word.end; ++p)
        if (*p == '/') {
            if (count == 3) return Fail("'" + Quoted(word.str()) + "' is not a corner");
            parts[count++] = p + 1;
        }
    parts[count] = word.end + 1;
    int32_t resolved[3] = {-1, -1, -1};
    for (int k = 0; k < count; ++k) {
        const char* b = parts[k];
        const char* e = parts[k + 1] - 1;
        if (b == e && k > 0) continue; // v//vn has no texture coordinate
        int64_t index = 0;
        if (!ReadIndex(b, e, &index))
            return Fail("'" + Quoted(word.str()) +
                        "' is not a reference to a vertex defined above");
        if (kind == ElementKind::kPoint && k > 0) return Fail("a point takes vertex indices alone");
        if (kind == ElementKind::kLine && k == 2) return Fail("a line takes v or v/vt corners");
        if (!Reference(word, static_cast<Slot>(k), index, &resolved[k])) return false;
        if (k > 0 && !c_->hasSlot[k]) {
            c_->hasSlot[k] = true;
            c_->corners[k].assign(c_->corners[kVertexSlot].size(), -1);
        }
    }
    for (int k = 0; k < 3; ++k)
        if (c_->hasSlot[k]) c_->corners[k].push_back(resolved[k]);
    return true;
}

// Whether the line that ends just before cut (at a line end) ends in a backslash: the
// statement goes on in the next line.
bool GoesOn(const char* begin, const char* cut) {
    const char* lineEnd = cut - 1;
    if (lineEnd > begin && *lineEnd == '\n' && lineEnd[-1] == '\r') --lineEnd;
    return lineEnd > begin && lineEnd[-1] == '\\';
}

// Splits text into chunks that end at line ends, never within a statement continued over lines
// (a line longer than a chunk makes its chunk longer).
std::vector<Chunk> SplitIntoChunks(const char* begin, const char* end, size_t chunkSize) {
    std::vector<Chunk> chunks;
    for (const char* at = begin; at < end;) {
        const char* cut = at + std::min<size_t>(end - at, std::max<size_t>(chunkSize, 1));
        for (bool first = true; first || (cut < end && GoesOn(at, cut)); first = false) {
            if (!first) ++cut;
            while (cut < end && cut[-1] != '\n' && cut[-1] != '\r')
                ++cut;
            while (cut < end && *cut == '\n' && cut[-1] == '\r') // keep CR LF together
                ++cut;
        }
        Chunk chunk;
        chunk.begin = at;
        chunk.end = cut;
        chunks.push_back(std::move(chunk));
        at = cut;
    }
    return chunks;
}

// The lists of a joined chunk, kept until every chunk is read so that the scene's lists are
// made once, at their size.
struct Kept {
    LargeArray<uint32_t> elementEnd;
    LargeArray<int32_t> corners[3];
    bool hasSlot[3] = {true, false, false};
    LargeArray<double> colours, texcoords, normals;
    std::vector<bool> hasColour;
    int64_t vertices = 0;
    size_t cornerCount = 0;
};

// Appends the kept lists of every chunk to list, each given by part(kept), freeing them as it
// goes; a chunk whose part is empty adds fill items per item counted by count(kept).
template <class List, class Part, class Count, class T>
void Assemble(std::vector<Kept>* kept, List* list, Part part, Count count, T fill) {
    size_t total = list->size();
    for (Kept& k : *kept)
        total += part(k).empty() ? count(k) : part(k).size();
    list->reserve(total);
    for (Kept& k : *kept) {
        auto& items = part(k);
        if (items.empty())
            list->resize(list->size() + count(k), fill);
        else
            list->insert(list->end(), items.begin(), items.end());
        std::remove_reference_t<decltype(items)>().swap(items);
    }
}

// Joins chunks to the scene in order, with the counts before each known.
class Joiner {
  public:
    Joiner(Scene* scene, std::string* error) : scene_(scene), error_(error) {}

    // Joins a chunk read without the counts before it; a chunk with an error is read again
    // with them. False with the first error of the chunk.
    bool Join(Chunk* chunk);
    // Makes the scene's lists from the chunks joined, and what the end of the text tells.
    void Finish(const char* textEnd, size_t size);

  private:
    bool Checked(const Chunk& chunk) const;
    bool Fail(const Chunk& chunk);
    void JoinNames(Chunk* chunk, std::vector<int32_t> map[4]);
    void JoinRuns(Chunk* chunk);

    Scene* scene_;
    std::string* error_;
    Before before_;
    int64_t lines_ = 0;
    ElementRun state_; // at the end of the chunks joined so far
    std::unordered_map<std::string, int32_t> index_[4];
    std::vector<Kept> kept_;
    bool anySlot_[3] = {true, false, false}, anyColour_ = false;
};

// Whether every reference of a chunk read without the counts before it holds.
bool Joiner::Checked(const Chunk& chunk) const {
    if (!chunk.error.empty()) return false;
    for (int slot = 0; slot < 3; ++slot)
        if (chunk.excess[slot] > before_.counts[slot]) return false;
    for (const Fixup& fixup : chunk.fixups)
        if (before_.counts[fixup.slot] + fixup.value < 0) return false;
    return before_.counts[kVertexSlot] + chunk.counts[kVertexSlot] <= kMaxVertices &&
           before_.elements + int64_t(chunk.elementEnd.size()) <= kMaxElements &&
           before_.corners + int64_t(chunk.corners[kVertexSlot].size()) <= kMaxCorners;
}

// Reads a failed chunk again with the counts before it, for its first error and line.
bool Joiner::Fail(const Chunk& chunk) {
    Chunk again;
    again.begin = chunk.begin;
    again.end = chunk.end;
    ChunkReader reader(&again, &before_);
    reader.Read(&state_);
    *error_ = Quoted(scene_->path) + ": line " + std::to_string(lines_ + again.errorLine) + ": " +
              again.error;
    return false;
}

void Joiner::JoinNames(Chunk* chunk, std::vector<int32_t> map[4]) {
    for (int kind = 0; kind < 4; ++kind)
        for (const std::string& name : chunk->names[kind].list) {
            auto found = index_[kind].find(name);
            if (found == index_[kind].end()) {
                int32_t at = 0;
                if (kind == kMaterialNames) {
                    at = static_cast<int32_t>(scene_->materials.size());
                    scene_->materials.emplace_back();
                    scene_->materials.back().name = name;
                } else {
                    std::vector<std::string>& list = kind == kGroupNames    ? scene_->groups
                                                     : kind == kObjectNames ? scene_->objects
                                                                            : scene_->smoothings;
                    at = static_cast<int32_t>(list.size());
                    list.push_back(name);
                }
                found = index_[kind].emplace(name, at).first;
            }
            map[kind].push_back(found->second);
        }
    scene_->materialLibraries.insert(scene_->materialLibraries.end(), chunk->libraries.begin(),
                                     chunk->libraries.end());
}

// A chunk's name (a local number, kInherited or -1) as the scene's.
static int32_t SceneName(int32_t local, const std::vector<int32_t>& map, int32_t inherited) {
    return local == kInherited ? inherited : local < 0 ? local : map[local];
}

void Joiner::JoinRuns(Chunk* chunk) {
    std::vector<int32_t> map[4];
    JoinNames(chunk, map);
    auto resolve = [&](ElementRun run) {
        run.material = SceneName(run.material, map[kMaterialNames], state_.material);
        run.group = SceneName(run.group, map[kGroupNames], state_.group);
        run.object = SceneName(run.object, map[kObjectNames], state_.object);
        run.smoothing = SceneName(run.smoothing, map[kSmoothingNames], state_.smoothing);
        return run;
    };
    for (const ElementRun& local : chunk->runs) {
        ElementRun run = resolve(local);
        run.firstElement += static_cast<uint32_t>(before_.elements);
        const std::vector<ElementRun>& runs = scene_->runs;
        if (!runs.empty() && runs.back().kind == run.kind && runs.back().material == run.material &&
            runs.back().group == run.group && runs.back().object == run.object &&
            runs.back().smoothing == run.smoothing)
            continue; // the same run, across the chunks' border
        scene_->runs.push_back(run);
    }
    state_ = resolve(chunk->state);
}

bool Joiner::Join(Chunk* chunk) {
    if (!Checked(*chunk)) return Fail(*chunk);
    JoinRuns(chunk);
    for (const Fixup& fixup : chunk->fixups)
        chunk->corners[fixup.slot][fixup.corner] =
            static_cast<int32_t>(before_.counts[fixup.slot] + fixup.value);
    Kept kept;
    const uint32_t cornerBase = static_cast<uint32_t>(before_.corners);
    for (uint32_t& end : chunk->elementEnd)
        end += cornerBase;
    kept.elementEnd = std::move(chunk->elementEnd);
    for (int slot = 0; slot < 3; ++slot) {
        kept.corners[slot] = std::move(chunk->corners[slot]);
        kept.hasSlot[slot] = chunk->hasSlot[slot];
        anySlot_[slot] = anySlot_[slot] || chunk->hasSlot[slot];
    }
    if (chunk->anyColour) {
        anyColour_ = true;
        kept.colours = std::move(chunk->colours);
        kept.hasColour = std::move(chunk->hasColour);
    }
    kept.texcoords = std::move(chunk->texcoords);
    kept.normals = std::move(chunk->normals);
    kept.vertices = chunk->counts[kVertexSlot];
    kept.cornerCount = kept.corners[kVertexSlot].size();
    if (kept.vertices > 0) scene_->readPositions.push_back(std::move(chunk->positions));
    before_.elements += static_cast<int64_t>(kept.elementEnd.size());
    before_.corners += static_cast<int64_t>(kept.corners[kVertexSlot].size());
    for (int slot = 0; slot < 3; ++slot)
        before_.counts[slot] += chunk->counts[slot];
    kept_.push_back(std::move(kept));
    if (scene_->beyondFloatLine == 0 && chunk->beyondFloatLine > 0) {
        scene_->beyondFloatLine = lines_ + chunk->beyondFloatLine;
        scene_->beyondFloatWhat = chunk->beyondFloatWhat;
    }
    lines_ += chunk->lines;
    if (scene_->lineEnding.empty() && chunk->lineEnding) scene_->lineEnding = chunk->lineEnding;
    *chunk = Chunk(); // its memory back at once
    return true;
}

void Joiner::Finish(const char* textEnd, size_t size) {
    const auto none = [](Kept&) { return size_t(0); };
    const auto corners = [](Kept& k) { return k.cornerCount; };
    Assemble(
        &kept_, &scene_->start, [](Kept& k) -> LargeArray<uint32_t>& { return k.elementEnd; }, none,
        0u);
    LargeArray<int32_t>* lists[3] = {&scene_->cornerVertex, &scene_->cornerTexcoord,
                                     &scene_->cornerNormal};
    for (int slot = 0; slot < 3; ++slot)
        if (anySlot_[slot])
            Assemble(
                &kept_, lists[slot],
                [slot](Kept& k) -> LargeArray<int32_t>& { return k.corners[slot]; }, corners, -1);
    if (anyColour_) {
        Assemble(
            &kept_, &scene_->colours, [](Kept& k) -> LargeArray<double>& { return k.colours; },
            [](Kept& k) { return size_t(4 * k.vertices); }, 1.0);
        Assemble(
            &kept_, &scene_->hasColour, [](Kept& k) -> std::vector<bool>& { return k.hasColour; },
            [](Kept& k) { return size_t(k.vertices); }, false);
    }
    Assemble(
        &kept_, &scene_->texcoords, [](Kept& k) -> LargeArray<double>& { return k.texcoords; },
        none, 0.0);
    Assemble(
        &kept_, &scene_->normals, [](Kept& k) -> LargeArray<double>& { return k.normals; }, none,
        0.0);
    kept_.clear();
    scene_->vertexCount = before_.counts[kVertexSlot];
    if (scene_->lineEnding.empty()) scene_->lineEnding = "\n";
    scene_->finalMaterial = state_.material;
    scene_->finalSmoothing = state_.smoothing;
    scene_->lastLineEnded = size == 0 || textEnd[-1] == '\n' || textEnd[-1] == '\r';
}

} // namespace

bool ReadObj(const char* text, size_t size, Scene* scene, std::string* error,
             const std::function<void(size_t)>& progress) {
    return ReadObjInChunks(text, size, size_t(4) << 20, scene, error, progress);
}

bool ReadObjInChunks(const char* text, size_t size, size_t chunkSize, Scene* scene,
                     std::string* error, const std::function<void(size_t)>& progress) {
    scene->format = ModelFormat::kObj;
    scene->lineEnding.clear();
    const char* begin = text;
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) begin += 3;
    std::vector<Chunk> chunks = SplitIntoChunks(begin, text + size, chunkSize);
    Joiner joiner(scene, error);
    Density density;
    const int parts = PartsFor(2);
    for (size_t first = 0; first < chunks.size(); first += parts) {
        const int round = static_cast<int>(std::min<size_t>(parts, chunks.size() - first));
        RunParts(round, [&](int part) {
            density.Reserve(&chunks[first + part]);
            ChunkReader reader(&chunks[first + part], nullptr);
            reader.Read(nullptr);
        });
        density.Learn(chunks[first]);
        for (int part = 0; part < round; ++part) {
            const size_t done = chunks[first + part].end - text;
            if (!joiner.Join(&chunks[first + part])) return false;
            if (progress) progress(done);
        }
    }
    joiner.Finish(text + size, size);
    if (scene->vertexCount == 0) {
        *error = Quoted(scene->path) + ": no vertices";
        return false;
    }
    return true;
}

void ObjNamesToUtf8(Scene* scene, std::vector<std::string>* notes) {
    std::string converted;
    int count = 0;
    auto convert = [&](std::string* name) {
        if (!Latin1ToUtf8(name)) return;
        if (count < 3)
            converted += (count > 0 ? ", '" : "'") + Quoted(*name, 40) + "'";
        else if (count == 3)
            converted += ", ...";
        ++count;
    };
    for (SceneMaterial& material : scene->materials)
        convert(&material.name);
    for (std::string& group : scene->groups)
        convert(&group);
    for (std::string& object : scene->objects)
        convert(&object);
    if (count > 0)
        notes->push_back(
            Quoted(scene->path) +
            ": names that are not UTF-8 read as Latin-1 and written as UTF-8: " + converted);
}
