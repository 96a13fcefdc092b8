/*
 * Ties each model format to its reader, fit check, writer and material-library writer through one
 * table row, and finds that row by format value, file extension or --format name. The OBJ reader
 * does its extra work only when the output is another format. The writers share one signature, so
 * callers can take them straight from the row. FormatList builds the help text from the same
 * table, in table order.
 */
#include "cli/formats.h"

#include <cassert>

#include "gltf/gltf_read.h"
#include "gltf/gltf_write.h"
#include "obj/mtl_read.h"
#include "obj/obj_read.h"
#include "obj/obj_write.h"

namespace {

// An OBJ, and for an output of another format its names made UTF-8, checked against what that
// format holds, and its material libraries read (a note for each that cannot be). To an OBJ its
// libraries are carried over unread, but no output may replace them.
bool ReadObjModel(Scene* scene, const ReadOptions& options, std::string* error) {
    const SourceBytes& source = *scene->source;
    if (!ReadObj(source.data(), source.size(), scene, error, options.progress)) return false;
    // Output in the same format as the input: the libraries are only recorded, not read, and the
    // names stay as read.
    if (options.output == scene->format) {
        RecordMaterialLibraries(scene);
        return true;
    }
    ObjNamesToUtf8(scene, options.notes);
    const Format& output = FormatOf(options.output);
    // A row with no fits check takes every model, and the libraries are read only once the model
    // fits.
    return (!output.fits || output.fits(*scene, error)) &&
           ReadMaterialLibraries(scene, error, options.notes);
}

bool ReadGltfModel(Scene* scene, const ReadOptions&, std::string* error) {
    const SourceBytes& source = *scene->source;
    return ReadGltf(source.data(), source.size(), scene->format == ModelFormat::kGlb, scene, error);
}

// An OBJ leaves out what a glTF model holds beyond it, and the images no file beside it holds.
bool WriteObjModel(FILE* out, const Scene& scene, const Copies& copies,
                   const WriteSettings& settings, const BesideFiles& beside,
                   std::vector<std::string>* dropped, std::string* error) {
    *dropped = GltfFeaturesBeyondObj(scene);
    // A non-zero count becomes one dropped line, such as "3 images stored inside the file".
    if (beside.imagesLeftOut)
        dropped->push_back(std::to_string(beside.imagesLeftOut) + " images stored inside the file");
    return WriteObj(out, scene, copies, settings, beside.materialLibrary, error);
}

bool WriteGltfText(FILE* out, const Scene& scene, const Copies& copies,
                   const WriteSettings& settings, const BesideFiles&,
                   std::vector<std::string>* dropped, std::string* error) {
    return WriteGltf(out, scene, copies, settings, false, dropped, error);
}

bool WriteGlb(FILE* out, const Scene& scene, const Copies& copies, const WriteSettings& settings,
              const BesideFiles&, std::vector<std::string>* dropped, std::string* error) {
    return WriteGltf(out, scene, copies, settings, true, dropped, error);
}

// In the order of ModelFormat.
const Format kFormats[] = {
    {ModelFormat::kObj, "obj", ".obj", ReadObjModel, nullptr, WriteObjModel, WriteMtl},
    {ModelFormat::kGltf, "gltf", ".gltf", ReadGltfModel, FitsGltf, WriteGltfText, nullptr},
    {ModelFormat::kGlb, "glb", ".glb", ReadGltfModel, FitsGltf, WriteGlb, nullptr},
};

} // namespace

const Format& FormatOf(ModelFormat format) {
    const Format& row = kFormats[static_cast<size_t>(format)];
    // Rows are indexed by the enum's value, so the table must follow ModelFormat's order; the
    // assert checks this only when assertions are compiled in.
    assert(row.format == format);
    return row;
}

bool FormatFromName(const std::string& path, ModelFormat* format, bool* hasExtension) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    *hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    if (!*hasExtension) return false;
    std::string extension = name.substr(dot);
    // Only ASCII letters are lowered, so "Scene.GLB" matches ".glb".
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const Format& f : kFormats)
        if (extension == f.extension) {
            *format = f.format;
            return true;
        }
    // An extension was found but no row names it: the result is false with hasExtension still
    // true.
    return false;
}

bool FormatNamed(const std::string& name, ModelFormat* format) {
    // An exact, case-sensitive match against the row names.
    for (const Format& f : kFormats)
        if (name == f.name) {
            *format = f.format;
            return true;
        }
    return false;
}

std::string FormatList(bool extensions) {
    const size_t count = sizeof kFormats / sizeof kFormats[0];
    std::string list;
    // The first entry has no separator, the last gets " or " and the others ", ". One row gives
    // just its name, and two rows give "obj or gltf".
    for (size_t i = 0; i < count; ++i)
        list += std::string(i == 0           ? ""
                            : i + 1 == count ? " or "
                                             : ", ") +
                (extensions ? kFormats[i].extension : kFormats[i].name);
    return list;
}
