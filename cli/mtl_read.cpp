#include "cli/mtl_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sys/stat.h>

#include <fast_float/fast_float.h>

#include "cli/gltf_read.h"
#include "cli/text.h"

// A material as a library defines it; what a library leaves out stays unset.
struct LibraryMaterial {
    double colour[3] = {1, 1, 1};
    double alpha = 1, transparency = 0;
    bool hasColour = false, hasAlpha = false, hasTransparency = false;
    std::string texture;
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
    }
    return std::string();
}

// Reads an open library into materials, keeping the first definition of a name. Empty or the
// reason, with its line number.
static std::string ReadLibrary(FILE* file, const std::string& folder,
                               std::map<std::string, LibraryMaterial>* materials) {
    std::string line;
    std::vector<std::string> words;
    LibraryMaterial ignored; // what comes before the first newmtl, or redefines a name
    LibraryMaterial* into = &ignored;
    int number = 0;
    for (int c = 0; c != EOF;) {
        line.clear();
        while ((c = std::fgetc(file)) != EOF && c != '\n')
            line.push_back(static_cast<char>(c));
        ++number;
        line.resize(std::min(line.find_first_of("#\r"), line.size()));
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

static void Apply(const LibraryMaterial& from, SceneMaterial* to) {
    if (from.hasColour) std::copy(from.colour, from.colour + 3, to->baseColour);
    if (from.hasAlpha || from.hasTransparency)
        to->baseColour[3] = from.hasAlpha ? from.alpha : 1 - from.transparency;
    to->hasBaseColour =
        to->hasBaseColour || from.hasColour || from.hasAlpha || from.hasTransparency;
    if (!from.texture.empty()) to->baseColourTexture = from.texture;
}

bool ReadMaterialLibraries(Scene* scene, std::string* error, std::vector<std::string>* notes) {
    const std::string objFolder = GltfBaseFolder(scene->path);
    std::map<std::string, LibraryMaterial> materials;
    for (const std::string& library : scene->materialLibraries) {
        const bool absolute = !library.empty() && library[0] == '/';
        const std::string path = absolute || objFolder == "." ? library : objFolder + "/" + library;
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            if (notes)
                notes->push_back(path + ": cannot be read; its materials keep their defaults");
            continue;
        }
        struct stat status;
        if (fstat(fileno(file), &status) == 0)
            scene->readFiles.push_back({path, uint64_t(status.st_dev), uint64_t(status.st_ino)});
        const size_t slash = library.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : library.substr(0, slash + 1);
        const std::string problem = ReadLibrary(file, folder, &materials);
        std::fclose(file);
        if (!problem.empty()) {
            *error = path + ": " + problem;
            return false;
        }
    }
    for (SceneMaterial& material : scene->materials) {
        std::string name = material.name;
        Latin1ToUtf8(&name);
        const auto found = materials.find(name);
        if (found != materials.end()) Apply(found->second, &material);
    }
    return true;
}
