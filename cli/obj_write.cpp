#include "cli/obj_write.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/units.h"

// The longest vertex line: "v", three coordinates with their spaces, the end of the line.
static const size_t kVertexLineSize = 3 * (kDisplayedTextSize + 1) + 2;

// Vertices formatted a chunk at a time, two chunks side by side on two threads.
static const int32_t kChunk = 1 << 16;

// The vertex lines of one chunk of the table, or the vertex that has no text.
struct VertexText {
    std::vector<char> text;
    size_t length = 0;
    int32_t failed = -1;
};

// Formats the lines of vertices first to end - 1 into chunk.
static void FormatVertices(const ReferenceHost& host, double unitScale, int32_t first, int32_t end,
                           VertexText* chunk) {
    chunk->text.resize(size_t(end - first) * kVertexLineSize);
    chunk->failed = -1;
    char* at = chunk->text.data();
    for (int32_t i = first; i < end; ++i) {
        const HostVertex& vertex = host.Vertex(i);
        *at++ = 'v';
        for (int32_t coordinate : {vertex.x, vertex.y, vertex.z}) {
            *at++ = ' ';
            at = WriteDisplayedText(coordinate, unitScale, at);
            if (at == nullptr) {
                chunk->failed = i;
                return;
            }
        }
        *at++ = '\n';
    }
    chunk->length = at - chunk->text.data();
}

// Writes the vertex lines, formatting two chunks at once.
static bool WriteVertices(FILE* stream, const ReferenceHost& host, double unitScale,
                          std::string* error) {
    VertexText chunks[2];
    for (int32_t first = 0; first < host.vertexCount; first += 2 * kChunk) {
        const int32_t middle = std::min(host.vertexCount - first, kChunk) + first;
        const int32_t end = std::min(host.vertexCount - middle, kChunk) + middle;
        std::thread helper;
        try {
            helper =
                std::thread(FormatVertices, std::cref(host), unitScale, middle, end, &chunks[1]);
        } catch (const std::system_error&) { // no thread to spare: both here
            FormatVertices(host, unitScale, middle, end, &chunks[1]);
        }
        FormatVertices(host, unitScale, first, middle, &chunks[0]);
        if (helper.joinable()) helper.join();
        for (const VertexText& chunk : chunks) {
            if (chunk.failed >= 0) {
                *error = "vertex " + std::to_string(chunk.failed) +
                         " cannot be written in displayed units at this unit scale";
                return false;
            }
            std::fwrite(chunk.text.data(), 1, chunk.length, stream);
        }
    }
    return true;
}

// Writes the face lines through a buffer.
static void WriteFaces(FILE* stream, const FaceList& faces) {
    std::vector<char> buffer(size_t(1) << 20);
    char* at = buffer.data();
    for (size_t f = 0; f < faces.size(); ++f) {
        const int32_t* corners = faces.Corners(f);
        const size_t count = faces.CornerCount(f);
        if (size_t(buffer.data() + buffer.size() - at) < 12 * count + 2) {
            std::fwrite(buffer.data(), 1, at - buffer.data(), stream);
            buffer.resize(std::max(buffer.size(), 12 * count + 2));
            at = buffer.data();
        }
        *at++ = 'f';
        for (size_t corner = 0; corner < count; ++corner) {
            *at++ = ' ';
            at = std::to_chars(at, at + 11, int64_t(corners[corner]) + 1).ptr;
        }
        *at++ = '\n';
    }
    std::fwrite(buffer.data(), 1, at - buffer.data(), stream);
}

bool WriteObjModel(FILE* stream, const ReferenceHost& host, double unitScale,
                   const std::string& header, std::string* error) {
    std::fprintf(stream, "# %s\n", header.c_str());
    if (!WriteVertices(stream, host, unitScale, error)) return false;
    WriteFaces(stream, host.faces);
    return true;
}
