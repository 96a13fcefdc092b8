#include "scene/model_io.h"

#include <cstring>

ModelFormat FormatFromBytes(const char* data, size_t size) {
    if (size >= 4 && std::memcmp(data, "glTF", 4) == 0) return ModelFormat::kGlb;
    size_t at = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (at < size && std::strchr(" \t\r\n", data[at]) && data[at] != '\0')
        ++at;
    return at < size && data[at] == '{' ? ModelFormat::kGltf : ModelFormat::kObj;
}
