#include "cli/obj_read.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <tiny_obj_loader.h>

#include "cli/split.h"

static_assert(sizeof(tinyobj::real_t) == sizeof(double), "tinyobjloader reads doubles");

// Statements of the OBJ format that the checker lets through without looking inside.
static const char* const kOtherStatements[] = {
    "vt",        "vn",     "vp",       "l",        "p",    "o",      "g",      "s",
    "mg",        "usemtl", "mtllib",   "cstype",   "deg",  "bmat",   "step",   "curv",
    "curv2",     "surf",   "parm",     "trim",     "hole", "scrv",   "sp",     "end",
    "con",       "bevel",  "c_interp", "d_interp", "lod",  "maplib", "usemap", "shadow_obj",
    "trace_obj", "ctech",  "stech",    "call",     "csh"};

// The words of a line, split at spaces and tabs, into tokens (reused from line to line).
static void SplitWords(const std::string& line, std::vector<std::string>* tokens) {
    tokens->clear();
    size_t start = line.find_first_not_of(" \t");
    while (start != std::string::npos) {
        const size_t end = line.find_first_of(" \t", start);
        tokens->emplace_back(line, start, end - start);
        start = line.find_first_not_of(" \t", end);
    }
}

// A whole number in the C library's reading (correctly rounded to a double), finite.
static bool ReadNumber(const std::string& text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && std::isfinite(*value);
}

// A whole signed decimal integer that fits an int; false otherwise.
static bool ReadReference(const std::string& text, long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' && errno == 0 && *value != 0 && *value > -2147483647L &&
           *value < 2147483647L;
}

// One face corner: v, v/vt, v//vn or v/vt/vn. vertexCount is the number of vertices so far.
static bool CheckCorner(const std::string& corner, long vertexCount) {
    const std::vector<std::string> parts = SplitAt(corner, '/');
    if (parts.size() > 3) return false;
    long vertex = 0;
    if (!ReadReference(parts[0], &vertex)) return false;
    if (vertex > vertexCount || vertex < -vertexCount) return false;
    for (size_t k = 1; k < parts.size(); ++k) {
        long other = 0;
        const bool emptyTexture = k == 1 && parts.size() == 3 && parts[k].empty();
        if (!emptyTexture && !ReadReference(parts[k], &other)) return false;
    }
    return true;
}

// Checks every line (ended by LF, CR LF or a lone CR) and collects the vertices' coordinates
// and line numbers into model, and the text without comments; returns an empty string or the
// reason with its line number. The coordinates are the C library's reading: tinyobjloader's own
// is off by a unit in the last place for about a third of decimal texts, and reads '0e5000' as
// NaN.
static std::string CheckLines(const std::string& text, ObjModel* model, std::string* cleaned) {
    std::string line;
    std::vector<std::string> tokens;
    int32_t number = 0;
    cleaned->reserve(text.size() + 1);
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        line.assign(text, start, end - start);
        line.resize(std::min(line.find('#'), line.size()));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++number;
        cleaned->append(line).push_back('\n');
        SplitWords(line, &tokens);
        if (tokens.empty()) continue;
        const std::string at = "line " + std::to_string(number) + ": ";
        const std::string& keyword = tokens[0];
        const size_t count = tokens.size() - 1;
        if (keyword == "v") {
            if (count != 3 && count != 4 && count != 6 && count != 7)
                return at + "a vertex takes 3 coordinates (with an optional w or colour)";
            for (size_t k = 1; k < tokens.size(); ++k) {
                double value = 0;
                if (!ReadNumber(tokens[k], &value))
                    return at + "'" + tokens[k] + "' is not a number";
                if (k <= 3) model->coordinates.push_back(value);
            }
            model->vertexLines.push_back(number);
        } else if (keyword == "f") {
            if (count < 3 || count > 255) return at + "a face takes 3 to 255 vertices";
            const long defined = static_cast<long>(model->vertexLines.size());
            for (size_t k = 1; k < tokens.size(); ++k)
                if (!CheckCorner(tokens[k], defined))
                    return at + "'" + tokens[k] + "' is not a reference to a vertex defined above";
        } else {
            bool known = false;
            for (const char* statement : kOtherStatements)
                known = known || keyword == statement;
            if (!known) return at + "unknown statement '" + keyword + "'";
        }
    }
    return std::string();
}

// Reads a whole file; false with errno set when it cannot be read.
static bool ReadFile(const std::string& path, std::string* text) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[1 << 16];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text->append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    errno = readError;
    return !failed;
}

bool ReadObjModel(const std::string& path, ObjModel* model, std::string* error) {
    std::string text;
    errno = 0;
    if (!ReadFile(path, &text)) {
        *error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    return ReadObjText(text, path, model, error);
}

bool ReadObjText(const std::string& text, const std::string& path, ObjModel* model,
                 std::string* error) {
    if (text.find('\0') != std::string::npos) {
        *error = path + ": not a text file";
        return false;
    }

    model->vertexLines.clear();
    std::string cleaned;
    model->coordinates.clear();
    const std::string problem = CheckLines(text, model, &cleaned);
    if (!problem.empty()) {
        *error = path + ": " + problem;
        return false;
    }
    if (model->vertexLines.empty()) {
        *error = path + ": no vertices";
        return false;
    }

    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warnings, errors;
    std::istringstream stream(cleaned);
    const bool read = tinyobj::LoadObj(&attrib, &shapes, &materials, &warnings, &errors, &stream,
                                       nullptr, /*triangulate=*/false);
    if (!read || !errors.empty() || attrib.vertices.size() != 3 * model->vertexLines.size()) {
        const std::string reason = errors.substr(0, errors.find('\n'));
        *error = path + ": not a model this tool can read" + (reason.empty() ? "" : ": " + reason);
        return false;
    }

    model->faces.clear();
    for (const tinyobj::shape_t& shape : shapes) {
        size_t next = 0;
        for (unsigned char corners : shape.mesh.num_face_vertices) {
            std::vector<int32_t> face;
            for (unsigned char k = 0; k < corners; ++k)
                face.push_back(shape.mesh.indices[next++].vertex_index);
            model->faces.push_back(face);
        }
    }
    return true;
}
