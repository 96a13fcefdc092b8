#include "cli/obj_write.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli/copied_elements.h"
#include "cli/text.h"
#include "cli/units.h"

namespace {

// Text gathered in a large buffer and written in large blocks.
class TextOut {
  public:
    explicit TextOut(FILE* out) : out_(out), buffer_(size_t(1) << 20) {}
    // Room for n characters at the returned pointer; Used(end) then keeps what was written.
    char* Room(size_t n) {
        if (buffer_.size() - used_ < n) {
            Flush();
            if (n > buffer_.size()) buffer_.resize(n);
        }
        return buffer_.data() + used_;
    }
    void Used(char* end) { used_ = end - buffer_.data(); }
    void Append(const char* text, size_t n) {
        char* at = Room(n);
        std::memcpy(at, text, n);
        Used(at + n);
    }
    void Append(const std::string& text) { Append(text.data(), text.size()); }
    void Flush() {
        std::fwrite(buffer_.data(), 1, used_, out_);
        used_ = 0;
    }

  private:
    FILE* out_;
    std::vector<char> buffer_;
    size_t used_ = 0;
};

// A name as an OBJ statement can hold it: blanks and '#' written as '_', control characters
// escaped, so that it stays one word on its own line.
std::string ObjName(const std::string& name) {
    std::string word = name;
    for (char& c : word)
        if (c == ' ' || c == '\t' || c == '#') c = '_';
    return Escaped(word);
}

// The file name of path without its folder and extension, or "" for standard input.
std::string Stem(const std::string& path) {
    if (path == "-") return "";
    return std::filesystem::path(path).stem().string();
}

// The name a copy's elements of run take before "_copyk": the run's group, else its object,
// else the file's stem, else "spindrove".
std::string CopyName(const Scene& scene, const ElementRun* run) {
    if (run && run->group >= 0 && !scene.groups[run->group].empty())
        return ObjName(scene.groups[run->group]);
    if (run && run->object >= 0 && !scene.objects[run->object].empty())
        return ObjName(scene.objects[run->object]);
    const std::string stem = Stem(scene.path);
    return stem.empty() ? "spindrove" : ObjName(stem);
}

// Writes "v x y z[ r g b]" of one vertex; false when a coordinate has no text.
bool VertexLine(TextOut* text, const int32_t* xyz, const Scene& scene, int64_t source,
                const UnitScale& scale, const std::string& eol) {
    char* at = text->Room(3 * kCoordinateTextSize + 3 * kPlainNumberSize + 16);
    *at++ = 'v';
    for (int axis = 0; axis < 3; ++axis) {
        *at++ = ' ';
        at = WriteCoordinate(xyz[axis], scale, at);
        if (!at) return false;
    }
    if (!scene.hasColour.empty() && scene.hasColour[source])
        for (int k = 0; k < 3; ++k) {
            *at++ = ' ';
            at = PlainDouble(scene.colours[4 * source + k], at);
        }
    text->Used(std::copy(eol.begin(), eol.end(), at));
    return true;
}

// Writes "vn x y z" of a normal.
void NormalLine(TextOut* text, const double n[3], const std::string& eol) {
    char* at = text->Room(3 * kPlainNumberSize + 16);
    *at++ = 'v';
    *at++ = 'n';
    for (int axis = 0; axis < 3; ++axis) {
        *at++ = ' ';
        at = PlainDouble(n[axis], at);
    }
    text->Used(std::copy(eol.begin(), eol.end(), at));
}

// Writes one corner, "v", "v/vt", "v//vn" or "v/vt/vn", 0-based indices written 1-based.
char* CornerText(char* at, int64_t vertex, int64_t texcoord, int64_t normal) {
    at = std::to_chars(at, at + 20, vertex + 1).ptr;
    if (texcoord < 0 && normal < 0) return at;
    *at++ = '/';
    if (texcoord >= 0) at = std::to_chars(at, at + 20, texcoord + 1).ptr;
    if (normal < 0) return at;
    *at++ = '/';
    return std::to_chars(at, at + 20, normal + 1).ptr;
}

const char kKeyword[3] = {'f', 'l', 'p'};

// What the statements written so far have set, for the elements that follow.
struct ObjState {
    std::string group;
    int32_t material = -1, smoothing = -1;
};

// Writes the g, usemtl and s statements that element of run needs after state, and updates it.
void StateLines(TextOut* text, const Scene& scene, const ElementRun& run, const std::string& group,
                ObjState* state, const std::string& eol) {
    if (group != state->group) {
        text->Append("g " + group + eol);
        state->group = group;
    }
    if (run.material >= 0 && run.material != state->material) {
        text->Append("usemtl " + ObjName(scene.materials[run.material].name) + eol);
        state->material = run.material;
    }
    if (run.smoothing != state->smoothing) {
        text->Append("s " +
                     (run.smoothing >= 0 ? Escaped(scene.smoothings[run.smoothing]) : "off") + eol);
        state->smoothing = run.smoothing;
    }
}

// Everything a copy's lines need besides the copy itself.
struct CopyWriting {
    const Scene* scene;
    const Copies* copies;
    const CopiedElements* copied;
    std::vector<std::string> runName; // per run: the name its copies' elements go under
    UnitScale scale;
    std::string eol;
    int64_t vertexBase, normalBase; // vertices and normals written before the first copy
    ObjState state;
};

// Writes copy number k (0-based) whose vertices are at xyz.
bool WriteCopy(TextOut* text, CopyWriting* w, int64_t k, const CopyPose& pose, const int32_t* xyz) {
    const Scene& scene = *w->scene;
    const CopiedElements& copied = *w->copied;
    const int64_t selected = static_cast<int64_t>(w->copies->selection.size());
    const std::string suffix = "_copy" + std::to_string(k + 1);
    const std::string firstName =
        copied.elements.empty() ? CopyName(scene, nullptr)
                                : w->runName[&RunOf(scene, copied.elements[0]) - &scene.runs[0]];
    w->state.group = firstName + suffix;
    text->Append("g " + w->state.group + w->eol);
    for (int64_t r = 0; r < selected; ++r)
        if (!VertexLine(text, xyz + 3 * r, scene, w->copies->selection[r], w->scale, w->eol))
            return false;
    double rotation[3][3];
    CopyRotation(pose, rotation);
    for (int32_t n : copied.normals) {
        double turned[3];
        Turned(rotation, &scene.normals[3 * size_t(n)], turned);
        NormalLine(text, turned, w->eol);
    }
    const int64_t vertexBase = w->vertexBase + k * selected;
    const int64_t normalBase = w->normalBase + k * int64_t(copied.normals.size());
    size_t corner = 0;
    for (uint32_t e : copied.elements) {
        const ElementRun& run = RunOf(scene, e);
        StateLines(text, scene, run, w->runName[&run - &scene.runs[0]] + suffix, &w->state, w->eol);
        const uint32_t count = scene.start[e + 1] - scene.start[e];
        char* at = text->Room(size_t(count) * 64 + 8);
        *at++ = kKeyword[static_cast<int>(run.kind)];
        for (uint32_t c = scene.start[e]; c < scene.start[e + 1]; ++c, ++corner) {
            const int64_t texcoord = scene.cornerTexcoord.empty() ? -1 : scene.cornerTexcoord[c];
            const int64_t normalRank =
                copied.cornerNormalRank.empty() ? -1 : copied.cornerNormalRank[corner];
            *at++ = ' ';
            at = CornerText(at, vertexBase + copied.cornerRank[corner], texcoord,
                            normalRank < 0 ? -1 : normalBase + normalRank);
        }
        text->Used(std::copy(w->eol.begin(), w->eol.end(), at));
    }
    return true;
}

// Writes a scene that did not come from an OBJ whole: its vertices, texture coordinates,
// normals and elements, under a g statement for each group (mesh).
bool WriteWholeScene(TextOut* text, const Scene& scene, const UnitScale& scale,
                     const std::string& materialLibrary, ObjState* state) {
    const std::string eol = "\n";
    if (!materialLibrary.empty()) text->Append("mtllib " + Escaped(materialLibrary) + eol);
    for (int64_t v = 0; v < scene.vertexCount; ++v)
        if (!VertexLine(text, &scene.positions[3 * v], scene, v, scale, eol)) return false;
    for (size_t t = 0; t + 1 < scene.texcoords.size(); t += 2) {
        char* at = std::copy_n("vt ", 3, text->Room(2 * kPlainNumberSize + 8));
        at = PlainDouble(scene.texcoords[t], at);
        *at++ = ' ';
        at = PlainDouble(scene.texcoords[t + 1], at);
        text->Used(std::copy(eol.begin(), eol.end(), at));
    }
    for (size_t n = 0; n + 2 < scene.normals.size(); n += 3)
        NormalLine(text, &scene.normals[n], eol);
    for (uint32_t e = 0; e < scene.ElementCount(); ++e) {
        const ElementRun& run = RunOf(scene, e);
        StateLines(text, scene, run, CopyName(scene, &run), state, eol);
        char* at = text->Room(size_t(scene.CornerCount(e)) * 64 + 8);
        *at++ = kKeyword[static_cast<int>(run.kind)];
        for (uint32_t c = scene.start[e]; c < scene.start[e + 1]; ++c) {
            *at++ = ' ';
            at = CornerText(at, scene.cornerVertex[c],
                            scene.cornerTexcoord.empty() ? -1 : scene.cornerTexcoord[c],
                            scene.cornerNormal.empty() ? -1 : scene.cornerNormal[c]);
        }
        text->Used(std::copy(eol.begin(), eol.end(), at));
    }
    return true;
}

} // namespace

bool WriteObj(FILE* out, const Scene& scene, const Copies& copies, const WriteSettings& settings,
              const std::string& materialLibrary, std::string* error) {
    TextOut text(out);
    CopyWriting w;
    w.scene = &scene;
    w.copies = &copies;
    w.scale = MakeUnitScale(settings.unitScale);
    w.eol = scene.format == ModelFormat::kObj ? scene.lineEnding : "\n";
    const std::string summary = "# spindrove: " + Escaped(settings.summary) + w.eol;
    const auto noText = [&] {
        *error = "a coordinate cannot be written in displayed units at unit scale " +
                 PlainDoubleText(settings.unitScale);
        return false;
    };
    if (scene.format == ModelFormat::kObj) {
        text.Flush();
        std::fwrite(scene.source->data(), 1, scene.source->size(), out);
        if (!scene.lastLineEnded) text.Append(w.eol);
        w.state.material = scene.finalMaterial;
        w.state.smoothing = scene.finalSmoothing;
        text.Append(summary);
    } else {
        text.Append(summary);
        if (!WriteWholeScene(&text, scene, w.scale, materialLibrary, &w.state)) return noText();
    }
    if (copies.count <= 0) {
        text.Flush();
        return true;
    }
    const CopiedElements copied = FindCopiedElements(scene, copies.selection);
    w.copied = &copied;
    for (const ElementRun& run : scene.runs)
        w.runName.push_back(CopyName(scene, &run));
    w.vertexBase = scene.vertexCount;
    w.normalBase = static_cast<int64_t>(scene.normals.size() / 3);
    const int64_t selected = static_cast<int64_t>(copies.selection.size());
    bool written = true;
    copies.forEachBlock([&](const CopyBlock& block) {
        for (int64_t j = 0; j < block.count && written; ++j)
            written = WriteCopy(&text, &w, block.firstCopy + j, block.poses[j],
                                block.xyz + 3 * j * selected);
        return written;
    });
    text.Flush();
    return written || noText();
}

bool WriteMtl(FILE* out, const Scene& scene, std::string* error) {
    (void)error;
    std::string text = "# spindrove: materials of " + Escaped(scene.path) + "\n";
    for (const SceneMaterial& material : scene.materials) {
        text += "\nnewmtl " + ObjName(material.name) + "\n";
        const double* c = material.baseColour;
        text += "Kd " + PlainDoubleText(c[0]) + " " + PlainDoubleText(c[1]) + " " +
                PlainDoubleText(c[2]) + "\n";
        if (c[3] < 1) text += "d " + PlainDoubleText(c[3]) + "\n";
        if (!material.baseColourTexture.empty())
            text += "map_Kd " + Escaped(material.baseColourTexture) + "\n";
    }
    std::fwrite(text.data(), 1, text.size(), out);
    return true;
}
