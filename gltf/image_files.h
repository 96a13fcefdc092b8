// The images a glTF model stores inside itself (in a GLB's buffer views, or as data: URIs),
// taken out as files to write beside an OBJ output, so that its material library can name them.
#pragma once

#include <string>
#include <vector>

#include "scene/scene.h"

// One image to write beside the output: its file name there and its bytes.
struct ImageFile {
    std::string name;
    std::string bytes;
};

// The most image files a run writes; the images past them are left out.
const int kMaxImageFiles = 200;

struct ImageFiles {
    std::vector<ImageFile> files;
    // For each material of the scene: the file name of its base colour image among files, or
    // empty when it has none stored inside the model.
    std::vector<std::string> materialTextures;
    // Images stored inside the model that are not among files (not a material's base colour,
    // neither PNG nor JPEG, past kMaxImageFiles).
    size_t leftOut = 0;
};

// Finds the base colour images of the glTF scene's materials that the model stores inside
// itself and that are PNG or JPEG, each once, at most kMaxImageFiles of them. A file is named
// after its image, made safe: a name with a slash, a backslash, a control character, "..", a
// leading dot, more than 64 bytes, or one already taken (taken, compared without regard to
// case, as some file systems compare) is replaced by image_N, N the image's index; blanks
// become '_', and the extension of its type (.png, .jpg) is added unless the name ends in it.
// Nothing taken from the model can name another folder. A scene that is not glTF has none.
// The images come from the model as ReadGltf loaded it (scene.gltf): nothing is read again.
void FindImageFiles(const Scene& scene, const std::vector<std::string>& taken, ImageFiles* found);

// A file name as FindImageFiles makes it from an image's name, its index and its extension
// (".png"), or empty when the name must give way to image_N.
std::string SafeImageName(const std::string& name, const char* extension);
