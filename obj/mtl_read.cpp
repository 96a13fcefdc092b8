#include "obj/mtl_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

#include <fast_float/fast_float.h>

#include "scene/source_file.h"
#include "scene/text.h"

// A material as a library defines it; what a library leaves out stays unset.
struct LibraryMaterial {
    double colour[3] = {1, 1, 1};
    double alpha = 1, transparency = 0;
    bool hasColour = false, hasAlpha = false, hasTransparency = false;
    std::string texture;      // from the model's folder
    std::string textureNamed; // as the library names it
};

static void SplitWords(const std::string& line, std::vector<std::string>* words) {
    words->clear();
    size_t start = line.find_first_not_of(" \t");
    while (start != std::string::npos) {
        const size_t end = line.find_first_of(" \t", start);
        words->emplace_back(line, start, end - start);
        start = line.find_first_not_of(" \t", end);
    }
}

// A whole word as a finite number, read the same in every locale.
static bool ReadNumber(const std::string& word, double* value) {
    const char* end = word.data() + word.size();
    const fast_float::from_chars_result read = fast_float::from_chars(word.data(), end, *value);
    return read.ec == std::errc() && read.ptr == end && std::isfinite(*value);
}

// Reads one statement into material; empty or what is wrong. folder is the library's folder
// relative to the OBJ's, ending in '/', or empty.
static std::string ReadStatement(const std::vector<std::string>& words, const std::string& folder,
                                 LibraryMaterial* material) {
    const std::string& keyword = words[0];
    const size_t count = words.size() - 1;
    if (keyword == "Kd") {
        // Kd r [g b]; the spectral and xyz forms give no colour that glTF takes.
        if (count >= 1 && (words[1] == "spectral" || words[1] == "xyz")) return std::string();
        for (size_t k = 0; k < 3; ++k)
            if ((count != 1 && count != 3) ||
                !ReadNumber(words[count == 1 ? 1 : k + 1], &material->colour[k]))
                return "Kd takes 1 or 3 numbers";
        material->hasColour = true;
    } else if (keyword == "d" || keyword == "Tr") {
        // d [-halo] factor: the factor is the last word.
        const bool isAlpha = keyword == "d";
        if (count < 1 ||
            !ReadNumber(words.back(), isAlpha ? &material->alpha : &material->transparency))
            return keyword + " takes a number";
        (isAlpha ? material->hasAlpha : material->hasTransparency) = true;
    } else if (keyword == "map_Kd") {
        if (count < 1) return "map_Kd takes a file name";
        const std::string& name = words.back();
        material->texture = name[0] == '/' ? name : folder + name;
        material->textureNamed = name;
    }
    return std::string();
}

// The longest line a library may have, as in a model.
static const size_t kMaxLine = size_t(1) << 20;

// The next line of text from at, without its end (LF, CR LF or a lone CR); at moves past it.
static std::string NextLine(const std::string& text, size_t* at) {
    const size_t end = std::min(text.find_first_of("\r\n", *at), text.size());
    std::string line = text.substr(*at, end - *at);
    *at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    return line;
}

// Reads a library's text into materials, keeping the first definition of a name. Empty or the
// reason, with its line number.
static std::string ReadLibrary(const std::string& text, const std::string& folder,
                               std::map<std::string, LibraryMaterial>* materials) {
    std::vector<std::string> words;
    LibraryMaterial ignored; // what comes before the first newmtl, or redefines a name
    LibraryMaterial* into = &ignored;
    int number = 0;
    for (size_t at = 0; at < text.size();) {
        std::string line = NextLine(text, &at);
        ++number;
        if (line.size() > kMaxLine) return "line " + std::to_string(number) + ": longer than 1 MiB";
        line.resize(std::min(line.find('#'), line.size()));
        SplitWords(line, &words);
        if (words.empty()) continue;
        if (words[0] == "newmtl") {
            // The name is the rest of the line, as usemtl gives it.
            const size_t start = line.find_first_not_of(" \t", line.find("newmtl") + 6);
            const size_t end = line.find_last_not_of(" \t") + 1;
            std::string name = start < end ? line.substr(start, end - start) : "";
            Latin1ToUtf8(&name); // as the model's names are matched

            into = materials->count(name) ? &ignored : &(*materials)[name];
            continue;
        }
        const std::string problem = ReadStatement(words, folder, into);
        if (!problem.empty()) return "line " + std::to_string(number) + ": " + problem;
    }
    return std::string();
}

// Checks a texture that a library names and records its file: name from the model's folder;
// when no file has that name and it holds backslashes (a Windows tool's separator), the same
// with slashes. The name found, or the name itself when neither exists; false with the reason
// when the file may not be read.
static bool FindTexture(Scene* scene, const std::string& name, std::string* found,
                        std::string* reason) {
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    *found = name;
    for (const std::string& candidate : {name, slashed}) {
        ReadFile file;
        const ReferenceRead read =
            ReadReference(*scene, candidate, kMaxImageBytes, false, nullptr, &file, reason);
        if (read == ReferenceRead::kRefused) return false;
        if (read == ReferenceRead::kRead) {
            *found = candidate;
            scene->readFiles.push_back(file);
            return true;
        }
        if (slashed == name) break;
    }
    return true;
}

// Reads the library that the model names as name (from its folder) into materials; a missing
// one gets a note. False with the error naming it.
static bool ReadNamedLibrary(Scene* scene, const std::string& name,
                             std::map<std::string, LibraryMaterial>* materials,
                             std::vector<std::string>* notes, std::string* error) {
    std::string text, reason;
    ReadFile file;
    const ReferenceRead read =
        ReadReference(*scene, name, kMaxLibraryBytes, false, &text, &file, &reason);
    const std::string folder = ModelFolder(scene->path);
    const std::string path = name[0] == '/' || folder == "." ? name : folder + "/" + name;
    if (read == ReferenceRead::kMissing) {
        if (notes) notes->push_back(path + ": cannot be read; its materials keep their defaults");
        return true;
    }
    if (read == ReferenceRead::kRefused) {
        *error = scene->path + ": material library '" + Quoted(name) + "' " + reason;
        return false;
    }
    scene->readFiles.push_back(file);
    const size_t slash = name.rfind('/');
    const std::string problem =
        ReadLibrary(text, slash == std::string::npos ? "" : name.substr(0, slash + 1), materials);
    if (!problem.empty()) *error = path + ": " + problem;
    return problem.empty();
}

// The libraries that one mtllib statement names: the whole text when a file has that name,
// else each of its words.
static std::vector<std::string> LibraryNames(const Scene& scene, const std::string& text) {
    std::string reason;
    ReadFile file;
    std::vector<std::string> names;
    if (ReadReference(scene, text, kMaxLibraryBytes, false, nullptr, &file, &reason) !=
        ReferenceRead::kMissing)
        return {text};
    SplitWords(text, &names);
    return names;
}

static void Apply(const LibraryMaterial& from, SceneMaterial* to) {
    if (from.hasColour) std::copy(from.colour, from.colour + 3, to->baseColour);
    if (from.hasAlpha || from.hasTransparency)
        to->baseColour[3] = from.hasAlpha ? from.alpha : 1 - from.transparency;
    to->hasBaseColour =
        to->hasBaseColour || from.hasColour || from.hasAlpha || from.hasTransparency;
    if (!from.texture.empty()) to->baseColourTexture = from.texture;
}

bool ReadMaterialLibraries(Scene* scene, std::string* error, std::vector<std::string>* notes) {
    std::map<std::string, LibraryMaterial> materials;
    const size_t filesBefore = scene->readFiles.size();
    bool ok = true;
    for (const std::string& statement : scene->materialLibraries)
        for (const std::string& name : LibraryNames(*scene, statement))
            ok = ok && ReadNamedLibrary(scene, name, &materials, notes, error);
    // Only the textures of materials that the model uses are looked at.
    for (size_t m = 0; ok && m < scene->materials.size(); ++m) {
        const auto found = materials.find(scene->materials[m].name);
        LibraryMaterial* material = found != materials.end() ? &found->second : nullptr;
        std::string reason;
        if (material && !material->texture.empty() &&
            !FindTexture(scene, material->texture, &material->texture, &reason)) {
            *error = scene->path + ": texture '" + Quoted(material->textureNamed) +
                     "' of material '" + Quoted(found->first) + "' " + reason;
            ok = false;
        }
    }
    if (!ok) {
        scene->readFiles.resize(filesBefore);
        return false;
    }
    for (SceneMaterial& material : scene->materials) {
        std::string name = material.name;
        Latin1ToUtf8(&name);
        const auto found = materials.find(name);
        if (found != materials.end()) Apply(found->second, &material);
    }
    return true;
}

void RecordMaterialLibraries(Scene* scene) {
    const std::string folder = ModelFolder(scene->path);
    for (const std::string& statement : scene->materialLibraries)
        for (const std::string& name : LibraryNames(*scene, statement)) {
            const std::string path = name[0] == '/' ? name : folder + "/" + name;
            char* real = realpath(path.c_str(), nullptr);
            struct stat status;
            if (real && stat(real, &status) == 0 && S_ISREG(status.st_mode))
                scene->readFiles.push_back(
                    {real, uint64_t(status.st_dev), uint64_t(status.st_ino)});
            std::free(real);
        }
}
