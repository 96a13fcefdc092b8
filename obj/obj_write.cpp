#include "obj/obj_write.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/sendfile.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/large_array.h"
#include "scene/copied_elements.h"
#include "scene/digits.h"
#include "scene/parallel.h"
#include "scene/srgb.h"
#include "scene/text.h"
#include "scene/units.h"

namespace {

// Text gathered in memory, in a buffer that grows without being cleared first and asks for
// huge pages, so that a large buffer costs few page faults.
class alignas(64) TextBuffer { // a cache line of its own: threads fill buffers side by side
  public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    TextBuffer(TextBuffer&& other) { *this = std::move(other); }
    TextBuffer& operator=(TextBuffer&& other) {
        std::swap(text_, other.text_);
        std::swap(capacity_, other.capacity_);
        std::swap(used_, other.used_);
        return *this;
    }
    ~TextBuffer() {
        if (text_) FreeLargeArray(text_, capacity_);
    }

    // Room for n characters at the returned pointer; Used(end) then keeps what was written.
    char* Room(size_t n) {
        if (capacity_ - used_ < n) {
            const size_t capacity = std::max(capacity_ * 2, used_ + n + (size_t(1) << 16));
            char* grown = static_cast<char*>(AllocateLargeArray(capacity));
            if (used_) std::memcpy(grown, text_, used_);
            if (text_) FreeLargeArray(text_, capacity_);
            text_ = grown;
            capacity_ = capacity;
        }
        return text_ + used_;
    }
    void Used(char* end) { used_ = end - text_; }
    void Append(const char* text, size_t n) { Used(std::copy_n(text, n, Room(n))); }
    void Append(const std::string& text) { Append(text.data(), text.size()); }
    void WriteTo(FILE* out) {
        if (used_) std::fwrite(text_, 1, used_, out);
        used_ = 0;
    }
    size_t size() const { return used_; }

  private:
    char* text_ = nullptr;
    size_t capacity_ = 0, used_ = 0;
};

// Copies a short text: an inline loop, where std::copy would call memmove for a byte or two.
inline char* Put(char* at, const std::string& text) {
    for (char c : text)
        *at++ = c;
    return at;
}

// A name as an OBJ statement can hold it: blanks and '#' written as '_', control characters
// escaped, so that it stays one word on its own line.
std::string ObjName(const std::string& name) {
    std::string word = name;
    for (char& c : word)
        if (c == ' ' || c == '\t' || c == '#') c = '_';
    return Escaped(word);
}

// A material's name as usemtl and newmtl both write it: as it is, blanks and all (each statement
// takes the rest of its line, so that a library's `newmtl Offset U` is found), but '#' as '_',
// which would start a comment, and line ends and other control characters but tab escaped, so
// that it stays on its line.
std::string MaterialName(const std::string& name) {
    std::string text;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '#')
            text += '_';
        else if (c == '\\' || c == '\t' || (u >= 0x20 && u != 0x7f))
            text += c;
        else
            text += Escaped(std::string(1, c));
    }
    return text;
}

// The file name of path without its folder and extension, or "" for standard input.
std::string Stem(const std::string& path) {
    if (path == "-") return "";
    return std::filesystem::path(path).stem().string();
}

// The name a run's elements go under: its group, else its object, else the file's stem, else
// "spindrove".
std::string RunName(const Scene& scene, const ElementRun* run) {
    if (run && run->group >= 0 && !scene.groups[run->group].empty())
        return ObjName(scene.groups[run->group]);
    if (run && run->object >= 0 && !scene.objects[run->object].empty())
        return ObjName(scene.objects[run->object]);
    const std::string stem = Stem(scene.path);
    return stem.empty() ? "spindrove" : ObjName(stem);
}

// " r g b" of a vertex's colour, or nothing: an OBJ's own as it reads, another format's
// (glTF's linear colours) as the sRGB that OBJ colours are.
std::string ColourText(const Scene& scene, int64_t v) {
    if (scene.hasColour.empty() || !scene.hasColour[v]) return "";
    std::string text;
    for (int k = 0; k < 3; ++k) {
        const double c = scene.colours[4 * v + k];
        text += " " + PlainDoubleText(scene.format == ModelFormat::kObj ? c : LinearToSrgb(c));
    }
    return text;
}

// Writes coordinates in displayed units: by the quick fixed-point writer for the power-of-ten
// scales it takes, by WriteCoordinate for the others.
struct CoordinateWriter {
    explicit CoordinateWriter(const UnitScale& unitScale)
        : scale(unitScale),
          fast(unitScale.powerOfTen ? FixedPointWriterFor(unitScale.exponent) : nullptr) {}
    char* operator()(int32_t value, char* out) const {
        return fast ? fast(value, out) : WriteCoordinate(value, scale, out);
    }
    UnitScale scale;
    FixedPointWriter fast;
};

// Writes "v x y z" and colour; null when a coordinate has no text.
char* VertexLine(char* at, const int32_t* xyz, const CoordinateWriter& write,
                 const std::string& colour, const std::string& eol) {
    *at++ = 'v';
    for (int axis = 0; axis < 3; ++axis) {
        *at++ = ' ';
        at = write(xyz[axis], at);
        if (!at) return nullptr;
    }
    if (!colour.empty()) at = Put(at, colour);
    return Put(at, eol);
}

const size_t kVertexLineRoom = 3 * (kCoordinateTextSize + 1) + 3;

// Writes "vn x y z".
char* NormalLine(char* at, const double n[3], const std::string& eol) {
    *at++ = 'v';
    *at++ = 'n';
    for (int axis = 0; axis < 3; ++axis) {
        *at++ = ' ';
        at = PlainDouble(n[axis], at);
    }
    return std::copy(eol.begin(), eol.end(), at);
}

const size_t kNormalLineRoom = 3 * (kPlainNumberSize + 1) + 5;

// Writes a 0-based index 1-based.
char* IndexText(char* at, int64_t index) {
    return UnsignedText(static_cast<uint32_t>(index + 1), at); // indices stay below 2^32
}

const char kKeyword[3] = {'f', 'l', 'p'};

// Text with the copy's number in it: before, the number, after (the number only if numbered).
struct NumberedText {
    std::string before, after;
    bool numbered = false;
};

// What the statements written so far have set, for the elements that follow.
struct ObjState {
    std::string group; // without the copy's suffix
    int32_t material = -1, smoothing = -1;
};

// Everything about writing a copy that is the same for every copy, worked out once.
struct CopyLayout {
    CopyLayout(const UnitScale& scale) : write(scale) {}
    CoordinateWriter write;
    std::string eol;
    int64_t selected = 0, vertexBase = 0, normalBase = 0;
    NumberedText firstLine;             // "g NAME_copy" + the number + the line end
    std::vector<std::string> colours;   // per vertex of a copy: " r g b" or nothing
    std::vector<double> normals;        // the source normals every copy turns, x, y, z
    std::vector<char> keywords;         // per copied element
    std::vector<uint32_t> elementStart; // per copied element, its first corner; one more at the end
    std::vector<NumberedText> headerFirst, headerLater; // statements before each element, in
                                                        // the first copy and in the later ones
    std::vector<int32_t> cornerRank, cornerNormalRank;  // per corner; normal rank -1 for none
    std::string tails;               // per corner, what follows the vertex index: "", "/vt",
    std::vector<uint32_t> tailStart; // "/vt/" or "//" (the normal's index follows those)
    size_t textPerCopy = 0;          // about the most text a copy takes
};

// The g, usemtl and s lines that an element of run, going under name, needs after what state
// says was written; state follows. For a copy (numbered) the g line's name ends in "_copy" and
// the copy's number, the text split around where the number goes.
NumberedText StateLines(const Scene& scene, const ElementRun& run, const std::string& name,
                        bool numbered, const std::string& eol, ObjState* state) {
    NumberedText lines;
    if (name != state->group) {
        if (numbered) {
            lines.before = "g " + name + "_copy";
            lines.numbered = true;
            lines.after = eol;
        } else {
            lines.after = "g " + name + eol;
        }
        state->group = name;
    }
    if (run.material >= 0 && run.material != state->material) {
        lines.after += "usemtl " + MaterialName(scene.materials[run.material].name) + eol;
        state->material = run.material;
    }
    if (run.smoothing != state->smoothing) {
        lines.after +=
            "s " + (run.smoothing >= 0 ? Escaped(scene.smoothings[run.smoothing]) : "off") + eol;
        state->smoothing = run.smoothing;
    }
    return lines;
}

// The name each run's elements go under.
std::vector<std::string> RunNames(const Scene& scene) {
    std::vector<std::string> names;
    for (const ElementRun& run : scene.runs)
        names.push_back(RunName(scene, &run));
    return names;
}

// The g, usemtl and s statements before each copied element, starting from state.
std::vector<NumberedText> Headers(const Scene& scene, const CopiedElements& copied,
                                  const std::vector<std::string>& runNames, const std::string& eol,
                                  ObjState* state) {
    std::vector<NumberedText> headers;
    for (uint32_t e : copied.elements) {
        const ElementRun& run = RunOf(scene, e);
        headers.push_back(
            StateLines(scene, run, runNames[&run - scene.runs.data()], true, eol, state));
    }
    return headers;
}

// The corners' tails: "/vt" for a texture coordinate, then "/" (after "/" when there is none)
// for a normal.
void CornerTails(const Scene& scene, const CopiedElements& copied, CopyLayout* layout) {
    layout->tailStart.push_back(0);
    size_t corner = 0;
    for (uint32_t e : copied.elements)
        for (uint32_t c = scene.start[e]; c < scene.start[e + 1]; ++c, ++corner) {
            const int32_t texcoord = scene.cornerTexcoord.empty() ? -1 : scene.cornerTexcoord[c];
            const bool normal =
                !copied.cornerNormalRank.empty() && copied.cornerNormalRank[corner] >= 0;
            if (texcoord >= 0 || normal) layout->tails += '/';
            if (texcoord >= 0) layout->tails += std::to_string(texcoord + 1);
            if (normal) layout->tails += '/';
            layout->tailStart.push_back(static_cast<uint32_t>(layout->tails.size()));
        }
}

CopyLayout MakeLayout(const Scene& scene, const Copies& copies, const CopiedElements& copied,
                      const UnitScale& scale, const std::string& eol, const ObjState& start) {
    CopyLayout layout(scale);
    layout.eol = eol;
    layout.selected = static_cast<int64_t>(copies.selection.size());
    layout.vertexBase = scene.vertexCount;
    layout.normalBase = static_cast<int64_t>(scene.normals.size() / 3);
    const std::vector<std::string> runNames = RunNames(scene);
    ObjState state = start;
    state.group = copied.elements.empty()
                      ? RunName(scene, nullptr)
                      : runNames[&RunOf(scene, copied.elements[0]) - scene.runs.data()];
    layout.firstLine = {"g " + state.group + "_copy", eol, true};
    const std::string firstGroup = state.group;
    layout.headerFirst = Headers(scene, copied, runNames, eol, &state);
    state.group = firstGroup;
    layout.headerLater = Headers(scene, copied, runNames, eol, &state);
    for (uint32_t v : copies.selection)
        layout.colours.push_back(ColourText(scene, v));
    for (int32_t n : copied.normals)
        layout.normals.insert(layout.normals.end(), &scene.normals[3 * size_t(n)],
                              &scene.normals[3 * size_t(n)] + 3);
    layout.elementStart.push_back(0);
    for (uint32_t e : copied.elements) {
        layout.keywords.push_back(kKeyword[static_cast<int>(RunOf(scene, e).kind)]);
        layout.elementStart.push_back(layout.elementStart.back() + scene.CornerCount(e));
    }
    layout.cornerRank = copied.cornerRank;
    layout.cornerNormalRank = copied.cornerNormalRank;
    CornerTails(scene, copied, &layout);
    size_t headers = layout.firstLine.before.size() + 30;
    for (const NumberedText& header : layout.headerFirst)
        headers += header.before.size() + header.after.size() + 20;
    layout.textPerCopy = headers + size_t(layout.selected) * 48 + layout.tails.size() +
                         layout.cornerRank.size() * 24 + layout.normals.size() * 26;
    for (const std::string& colour : layout.colours)
        layout.textPerCopy += colour.size();
    return layout;
}

char* Numbered(char* at, const NumberedText& text, int64_t number) {
    at = Put(at, text.before);
    if (text.numbered) at = PlainDecimal(number, 0, at);
    return Put(at, text.after);
}

// Appends the lines of copy k (0-based), whose vertices are at xyz, to text; false when a
// coordinate has no text.
bool FormatCopy(const CopyLayout& layout, int64_t k, const CopyPose& pose, const int32_t* xyz,
                TextBuffer* text) {
    const int64_t number = k + 1;
    const NumberedText& first = layout.firstLine;
    text->Used(Numbered(text->Room(first.before.size() + first.after.size() + 20), first, number));
    for (int64_t r = 0; r < layout.selected; ++r) {
        const std::string& colour = layout.colours[r];
        char* end = VertexLine(text->Room(kVertexLineRoom + colour.size()), xyz + 3 * r,
                               layout.write, colour, layout.eol);
        if (!end) return false;
        text->Used(end);
    }
    if (!layout.normals.empty()) {
        double rotation[3][3];
        CopyRotation(pose, rotation);
        for (size_t n = 0; n < layout.normals.size(); n += 3) {
            double turned[3];
            Turned(rotation, &layout.normals[n], turned);
            text->Used(NormalLine(text->Room(kNormalLineRoom), turned, layout.eol));
        }
    }
    const int64_t vertexBase = layout.vertexBase + k * layout.selected;
    const int64_t normalBase =
        layout.normalBase + k * static_cast<int64_t>(layout.normals.size() / 3);
    const std::vector<NumberedText>& headers = k == 0 ? layout.headerFirst : layout.headerLater;
    for (size_t e = 0; e < layout.keywords.size(); ++e) {
        const NumberedText& header = headers[e];
        const uint32_t firstCorner = layout.elementStart[e], end = layout.elementStart[e + 1];
        const size_t tails = layout.tailStart[end] - layout.tailStart[firstCorner];
        char* at = text->Room(header.before.size() + header.after.size() + tails +
                              (end - firstCorner) * 44 + 24);
        at = Numbered(at, header, number);
        *at++ = layout.keywords[e];
        for (uint32_t c = firstCorner; c < end; ++c) {
            *at++ = ' ';
            at = IndexText(at, vertexBase + layout.cornerRank[c]);
            for (uint32_t t = layout.tailStart[c]; t < layout.tailStart[c + 1]; ++t)
                *at++ = layout.tails[t];
            if (!layout.cornerNormalRank.empty() && layout.cornerNormalRank[c] >= 0)
                at = IndexText(at, normalBase + layout.cornerNormalRank[c]);
        }
        text->Used(Put(at, layout.eol));
    }
    return true;
}

// Writes batches of texts to a stream on a thread of its own, each batch while the next one is
// made; two batches at most are in hand. Without a thread to spare, each is written at once.
class WriterBehind {
  public:
    explicit WriterBehind(FILE* out) : out_(out) {
        try {
            thread_ = std::thread(&WriterBehind::Loop, this);
        } catch (const std::system_error&) { // written at once instead
        }
    }
    ~WriterBehind() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // The batch to fill next, once what it held before is written.
    std::vector<TextBuffer>& Next() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !pending_[current_]; });
        return batches_[current_];
    }
    // Hands over the batch Next gave, to be written after those handed over before.
    void Hand() {
        if (!thread_.joinable()) {
            for (TextBuffer& text : batches_[current_])
                text.WriteTo(out_);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_[current_] = true;
        }
        changed_.notify_all();
        current_ ^= 1;
    }

  private:
    void Loop() {
        for (int next = 0;; next ^= 1) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return pending_[next] || stop_; });
                if (!pending_[next]) return; // stopped, everything written
            }
            for (TextBuffer& text : batches_[next])
                text.WriteTo(out_);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                pending_[next] = false;
            }
            changed_.notify_all();
        }
    }

    FILE* out_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TextBuffer> batches_[2];
    bool pending_[2] = {false, false}, stop_ = false;
    int current_ = 0;
    std::thread thread_; // last: started once everything it uses is made
};

// Writes every copy: each block's copies formatted in parts side by side, then written in order
// while the next block is made.
bool WriteCopies(FILE* out, const CopyLayout& layout, const Copies& copies) {
    const int parts = PartsFor(4);
    bool written = true;
    WriterBehind writer(out);
    copies.forEachBlock([&](const CopyBlock& block) {
        const int used = static_cast<int>(std::min<int64_t>(parts, block.count));
        std::vector<TextBuffer>& texts = writer.Next();
        texts.resize(used);
        std::vector<char> formatted(used, 1);
        RunParts(used, [&](int part) {
            const int64_t first = block.count * part / used, end = block.count * (part + 1) / used;
            texts[part].Room(size_t(end - first) * layout.textPerCopy); // at once, not doubling
            for (int64_t j = first; j < end && formatted[part]; ++j)
                formatted[part] = FormatCopy(layout, block.firstCopy + j, block.poses[j],
                                             block.xyz + 3 * j * layout.selected, &texts[part]);
        });
        for (char ok : formatted)
            written = written && ok;
        writer.Hand();
        return written;
    });
    return written;
}

// Writes a scene that did not come from an OBJ whole: its vertices, texture coordinates,
// normals and elements, under a g statement for each group (mesh). Flushes text to out as it
// grows. False when a coordinate has no text.
bool WriteWholeScene(FILE* out, const Scene& scene, const UnitScale& scale,
                     const std::string& materialLibrary, TextBuffer* text, ObjState* state) {
    const std::string eol = "\n";
    const size_t flushAt = size_t(1) << 20;
    const CoordinateWriter write(scale);
    if (!materialLibrary.empty()) text->Append("mtllib " + Escaped(materialLibrary) + eol);
    for (int64_t v = 0; v < scene.vertexCount; ++v) {
        const std::string colour = ColourText(scene, v);
        char* end = VertexLine(text->Room(kVertexLineRoom + colour.size()), &scene.positions[3 * v],
                               write, colour, eol);
        if (!end) return false;
        text->Used(end);
        if (text->size() > flushAt) text->WriteTo(out);
    }
    for (size_t t = 0; t + 1 < scene.texcoords.size(); t += 2) {
        char* at = std::copy_n("vt ", 3, text->Room(2 * kPlainNumberSize + 8));
        at = PlainDouble(scene.texcoords[t], at);
        *at++ = ' ';
        at = PlainDouble(scene.texcoords[t + 1], at);
        text->Used(std::copy(eol.begin(), eol.end(), at));
        if (text->size() > flushAt) text->WriteTo(out);
    }
    for (size_t n = 0; n + 2 < scene.normals.size(); n += 3) {
        text->Used(NormalLine(text->Room(kNormalLineRoom), &scene.normals[n], eol));
        if (text->size() > flushAt) text->WriteTo(out);
    }
    const std::vector<std::string> runNames = RunNames(scene);
    for (uint32_t e = 0; e < scene.ElementCount(); ++e) {
        const ElementRun& run = RunOf(scene, e);
        const std::string& name = runNames[&run - scene.runs.data()];
        text->Append(StateLines(scene, run, name, false, eol, state).after);
        char* at = text->Room(size_t(scene.CornerCount(e)) * 66 + 8);
        *at++ = kKeyword[static_cast<int>(run.kind)];
        for (uint32_t c = scene.start[e]; c < scene.start[e + 1]; ++c) {
            const int32_t texcoord = scene.cornerTexcoord.empty() ? -1 : scene.cornerTexcoord[c];
            const int32_t normal = scene.cornerNormal.empty() ? -1 : scene.cornerNormal[c];
            *at++ = ' ';
            at = IndexText(at, scene.cornerVertex[c]);
            if (texcoord >= 0 || normal >= 0) *at++ = '/';
            if (texcoord >= 0) at = IndexText(at, texcoord);
            if (normal >= 0) {
                *at++ = '/';
                at = IndexText(at, normal);
            }
        }
        text->Used(std::copy(eol.begin(), eol.end(), at));
        if (text->size() > flushAt) text->WriteTo(out);
    }
    return true;
}

// Writes the source's bytes to out: copied by the kernel from its file to the file under out
// (to, -1 if unknown) where it can, else from memory through out.
void CarryOver(FILE* out, int to, const SourceBytes& source) {
    size_t done = 0;
    if (source.fd() >= 0 && to >= 0 && std::fflush(out) == 0) {
        off_t from = 0;
        while (done < source.size()) {
            const ssize_t copied =
                copy_file_range(source.fd(), &from, to, nullptr, source.size() - done, 0);
            if (copied <= 0) break;
            done += copied;
        }
        while (done < source.size()) { // copy_file_range cannot join these two files
            const ssize_t sent = sendfile(to, source.fd(), &from, source.size() - done);
            if (sent <= 0) break;
            done += sent;
        }
    }
    std::fwrite(source.data() + done, 1, source.size() - done, out);
}

} // namespace

bool WriteObj(FILE* out, const Scene& scene, const Copies& copies, const WriteSettings& settings,
              const std::string& materialLibrary, std::string* error) {
    const UnitScale scale = MakeUnitScale(settings.unitScale);
    const std::string eol = scene.format == ModelFormat::kObj ? scene.lineEnding : "\n";
    TextBuffer text;
    ObjState state;
    bool written = true;
    if (scene.format == ModelFormat::kObj) {
        CarryOver(out, settings.outputFd, *scene.source);
        if (!scene.lastLineEnded) text.Append(eol);
        state.material = scene.finalMaterial;
        state.smoothing = scene.finalSmoothing;
        text.Append("# spindrove: " + Escaped(settings.summary) + eol);
    } else {
        text.Append("# spindrove: " + Escaped(settings.summary) + eol);
        written = WriteWholeScene(out, scene, scale, materialLibrary, &text, &state);
    }
    text.WriteTo(out);
    if (written && copies.count > 0) {
        const CopiedElements copied = FindCopiedElements(scene, copies.selection);
        written = WriteCopies(out, MakeLayout(scene, copies, copied, scale, eol, state), copies);
    }
    if (!written)
        *error = "a coordinate cannot be written in displayed units at unit scale " +
                 PlainDoubleText(settings.unitScale);
    return written;
}

// A texture's path, given relative to the model's folder, as seen from the output's folder.
static std::string TexturePath(const std::string& texture, const Scene& scene,
                               const WriteSettings& settings) {
    namespace fs = std::filesystem;
    const fs::path path(texture);
    if (path.is_absolute()) return texture;
    auto folder = [](const std::string& file) {
        return file == "-" ? fs::current_path() : fs::absolute(fs::path(file)).parent_path();
    };
    std::error_code failed;
    const fs::path relative =
        fs::proximate(folder(scene.path) / path, folder(settings.outputPath), failed);
    return failed ? texture : relative.generic_string();
}

bool WriteMtl(FILE* out, const Scene& scene, const WriteSettings& settings, std::string* error) {
    (void)error;
    std::string text = "# spindrove: materials of " + Escaped(scene.path) + "\n";
    for (size_t m = 0; m < scene.materials.size(); ++m) {
        const SceneMaterial& material = scene.materials[m];
        text += "\nnewmtl " + MaterialName(material.name) + "\n";
        const double* c = material.baseColour;
        text += "Kd " + PlainDoubleText(c[0]) + " " + PlainDoubleText(c[1]) + " " +
                PlainDoubleText(c[2]) + "\n";
        if (c[3] < 1) text += "d " + PlainDoubleText(c[3]) + "\n";
        const std::string beside =
            m < settings.materialTextures.size() ? settings.materialTextures[m] : "";
        if (!beside.empty())
            text += "map_Kd " + beside + "\n"; // a safe name of ours, in the same folder
        else if (!material.baseColourTexture.empty())
            text += "map_Kd " + Escaped(TexturePath(material.baseColourTexture, scene, settings)) +
                    "\n";
    }
    std::fwrite(text.data(), 1, text.size(), out);
    return true;
}

std::string MaterialLibraryPath(const std::string& output) {
    const size_t slash = output.find_last_of('/'), dot = output.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? output.substr(0, dot) : output) + ".mtl";
}
