#include "gltf/image_files.h"

#include <algorithm>
#include <cctype>

#include <tiny_gltf.h>

#include "gltf/gltf_read.h"

// The extension of a PNG or JPEG by its first bytes, or null for any other kind.
static const char* ImageExtension(const std::string& bytes) {
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return ".png";
    if (bytes.compare(0, 3, "\xff\xd8\xff") == 0) return ".jpg";
    return nullptr;
}

static std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string SafeImageName(const std::string& name, const char* extension) {
    if (name.empty() || name.size() > 64 || name[0] == '.' || name.find("..") != std::string::npos)
        return std::string();
    std::string safe = name;
    for (char& c : safe) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return std::string();
        if (c == ' ') c = '_';
    }
    const std::string lower = Lower(safe);
    const bool jpeg = std::string(extension) == ".jpg";
    if (EndsWith(lower, extension) || (jpeg && EndsWith(lower, ".jpeg"))) return safe;
    return safe + extension;
}

// The bytes of image i when the model stores it inside itself, else empty.
static std::string StoredBytes(const tinygltf::Model& model, size_t i) {
    const tinygltf::Image& image = model.images[i];
    if (image.bufferView < 0) // a data: URI decoded; an external file keeps its uri
        return image.uri.empty() ? std::string(image.image.begin(), image.image.end())
                                 : std::string();
    const tinygltf::BufferView& view = model.bufferViews[size_t(image.bufferView)];
    const std::vector<unsigned char>& data = model.buffers[size_t(view.buffer)].data;
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset)
        return std::string();
    const char* start = reinterpret_cast<const char*>(data.data()) + view.byteOffset;
    return std::string(start, view.byteLength);
}

// Whether name is among taken, without regard to case.
static bool IsTaken(const std::vector<std::string>& taken, const std::string& name) {
    const std::string lower = Lower(name);
    return std::any_of(taken.begin(), taken.end(),
                       [&](const std::string& other) { return Lower(other) == lower; });
}

// A file name for image i that is not taken.
static std::string FileName(const std::string& imageName, size_t i, const char* extension,
                            const std::vector<std::string>& taken) {
    std::string name = SafeImageName(imageName, extension);
    const std::string numbered = "image_" + std::to_string(i);
    if (name.empty() || IsTaken(taken, name)) name = numbered + extension;
    for (int k = 2; IsTaken(taken, name); ++k)
        name = numbered + "_" + std::to_string(k) + extension;
    return name;
}

void FindImageFiles(const Scene& scene, const std::vector<std::string>& taken, ImageFiles* found) {
    *found = ImageFiles();
    found->materialTextures.assign(scene.materials.size(), std::string());
    if (!scene.gltf) return; // not a glTF model
    const tinygltf::Model& model = *scene.gltf->model;
    std::vector<std::string> names = taken;
    std::vector<int> fileOfImage(model.images.size(), -1);
    for (size_t m = 0; m < model.materials.size() && m < scene.materials.size(); ++m) {
        const int texture = model.materials[m].pbrMetallicRoughness.baseColorTexture.index;
        const int image = texture >= 0 ? model.textures[size_t(texture)].source : -1;
        if (image < 0) continue;
        if (fileOfImage[size_t(image)] < 0) {
            std::string bytes = StoredBytes(model, size_t(image));
            const char* extension = ImageExtension(bytes);
            if (!extension || found->files.size() == size_t(kMaxImageFiles)) continue;
            const std::string name =
                FileName(model.images[size_t(image)].name, size_t(image), extension, names);
            names.push_back(name);
            fileOfImage[size_t(image)] = int(found->files.size());
            found->files.push_back({name, std::move(bytes)});
        }
        found->materialTextures[m] = found->files[size_t(fileOfImage[size_t(image)])].name;
    }
    for (size_t i = 0; i < model.images.size(); ++i)
        found->leftOut +=
            fileOfImage[i] < 0 && (model.images[i].bufferView >= 0 ||
                                   (model.images[i].uri.empty() && !model.images[i].image.empty()));
}
