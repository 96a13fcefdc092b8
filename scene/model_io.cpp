#include "scene/model_io.h"

#include <cstring>

const char* FormatExtension(ModelFormat format) {
    return format == ModelFormat::kObj ? ".obj" : format == ModelFormat::kGltf ? ".gltf" : ".glb";
}

bool FormatFromName(const std::string& path, ModelFormat* format, bool* hasExtension) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    *hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    if (!*hasExtension) return false;
    std::string extension = name.substr(dot);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (ModelFormat f : {ModelFormat::kObj, ModelFormat::kGltf, ModelFormat::kGlb})
        if (extension == FormatExtension(f)) {
            *format = f;
            return true;
        }
    return false;
}

ModelFormat FormatFromBytes(const char* data, size_t size) {
    if (size >= 4 && std::memcmp(data, "glTF", 4) == 0) return ModelFormat::kGlb;
    size_t at = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (at < size && std::strchr(" \t\r\n", data[at]) && data[at] != '\0')
        ++at;
    return at < size && data[at] == '{' ? ModelFormat::kGltf : ModelFormat::kObj;
}
