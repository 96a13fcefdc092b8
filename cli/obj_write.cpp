#include "cli/obj_write.h"

#include "cli/units.h"

bool WriteObjModel(FILE* stream, const ReferenceHost& host, double unitScale,
                   const std::string& header, std::string* error) {
    std::fprintf(stream, "# %s\n", header.c_str());
    std::string x, y, z;
    for (int32_t i = 0; i < host.vertexCount; ++i) {
        const HostVertex& vertex = host.Vertex(i);
        if (!DisplayedText(vertex.x, unitScale, &x) || !DisplayedText(vertex.y, unitScale, &y) ||
            !DisplayedText(vertex.z, unitScale, &z)) {
            *error = "vertex " + std::to_string(i) +
                     " cannot be written in displayed units at this unit scale";
            return false;
        }
        std::fprintf(stream, "v %s %s %s\n", x.c_str(), y.c_str(), z.c_str());
    }
    for (size_t f = 0; f < host.faces.size(); ++f) {
        std::fputc('f', stream);
        for (size_t corner = 0; corner < host.faces.CornerCount(f); ++corner)
            std::fprintf(stream, " %ld", static_cast<long>(host.faces.Corners(f)[corner]) + 1);
        std::fputc('\n', stream);
    }
    return true;
}
