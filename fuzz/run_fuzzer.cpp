// Whole runs on a reference host built from the input, checked for anything lost or corrupted:
// every original vertex keeps its coordinates and its host bytes, marks other than 1 stay, the
// table grows by exactly copies x collected selection, each copy carries its original's host
// bytes, and a run that must make no copies leaves the model exactly as it was.
//
// Input, little-endian, missing bytes read as 0:
//   flags        1 byte: bit 0 the host moves its table on every copy; bits 1-2 the thread's
//                rounding mode; bit 3 the parameters come through the texts; bit 4 the selected
//                count comes from the input instead of the marks; bit 5 the host moves its
//                reference point during every copy; bit 6 the transform truncates under a
//                switched rounding mode instead of the fastest way; bit 7 the thread's x87
//                precision is single (24 bits), as some graphics libraries leave it
//   seed         4 bytes
//   selected     4 bytes, signed: the host's selected count when flag bit 4 is set
//   unit scale   8 bytes, a double of any bits
//   reference    3 x 4 bytes, signed
//   parameters   7 x 4 bytes, signed: copies, rotation limits X Y Z, ranges X Y Z
//   texts        7 x 16 bytes, only when flag bit 3 is set: an empty field keeps its default text
//   vertices     1 byte n, 1 byte r, then n x (mark 1 byte, x y z 3 x 4 bytes): the table holds
//                these n vertices 1 + r mod 8 times over (so a copy may pass a batch's size)
//   faces        1 byte m, then m x (corner count 1 byte mod 9, corners 1 byte each: index + 1)
// A positive copy count is brought into 1 to 16, to keep each run short.

#include <cfenv>
#include <vector>

#include "contract/duplicate_params.h"
#include "contract/params_text.h"
#include "engine/copy_transform.h"
#include "engine/duplicate.h"
#include "fuzz/fuzz_bytes.h"
#include "host/reference_host.h"

static const int32_t kMostCopies = 16;
static const int kRoundingModes[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};

// The x87 control word of the thread (0 where there is no x87).
static uint16_t X87Control() {
    uint16_t control = 0;
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("fnstcw %0" : "=m"(control));
#endif
    return control;
}

static void SetX87Control(uint16_t control) {
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("fldcw %0" : : "m"(control));
#else
    (void)control;
#endif
}

// The parameters of the run: the input's integers, or the defaults at the host's scale with
// the input's non-empty texts read back over them, as the dialog's OK would.
static DuplicateParamSet TakeParams(FuzzBytes& in, const HostRecord& host, bool throughTexts) {
    DuplicateParamSet params;
    params.copies = Take<int32_t>(in);
    params.rotateX = Take<int32_t>(in);
    params.rotateY = Take<int32_t>(in);
    params.rotateZ = Take<int32_t>(in);
    params.rangeX = Take<int32_t>(in);
    params.rangeY = Take<int32_t>(in);
    params.rangeZ = Take<int32_t>(in);
    if (!throughTexts) return params;
    ParamsTextFields typed;
    TakeInto(in, &typed, sizeof typed);
    ParamsTextFields texts = {};
    SetDefaultParams(host, &params);
    WriteParamsTexts(host, params, &texts);
    char* fields = reinterpret_cast<char*>(&texts);
    const char* typedFields = reinterpret_cast<const char*>(&typed);
    for (int f = 0; f < 7; ++f)
        if (typedFields[f * kParamsTextSize] != '\0')
            std::memcpy(fields + f * kParamsTextSize, typedFields + f * kParamsTextSize,
                        kParamsTextSize);
    ReadParamsTexts(host, texts, &params);
    return params;
}

static void TakeModel(FuzzBytes& in, ReferenceHost& host) {
    const int listed = Take<uint8_t>(in);
    const int times = 1 + Take<uint8_t>(in) % 8;
    std::vector<HostVertex> vertices(listed);
    for (HostVertex& vertex : vertices) {
        vertex.mark = Take<int8_t>(in);
        vertex.x = Take<int32_t>(in);
        vertex.y = Take<int32_t>(in);
        vertex.z = Take<int32_t>(in);
    }
    for (int i = 0; i < listed * times; ++i) {
        const HostVertex& listedVertex = vertices[i % listed];
        host.AddVertex(listedVertex.x, listedVertex.y, listedVertex.z, listedVertex.mark);
        // The host's own bytes, different for every vertex, which the run must not touch.
        HostVertex& vertex = host.Vertex(i);
        for (size_t b = 0; b < sizeof vertex.hostBytes0; ++b)
            vertex.hostBytes0[b] = static_cast<uint8_t>(i * 31 + b);
        for (size_t b = 0; b < sizeof vertex.hostBytes5; ++b)
            vertex.hostBytes5[b] = static_cast<uint8_t>(i * 17 + b + 101);
    }
    const int faceCount = Take<uint8_t>(in);
    for (int f = 0; f < faceCount; ++f) {
        std::vector<int32_t> face(Take<uint8_t>(in) % 9);
        for (int32_t& corner : face)
            corner = Take<uint8_t>(in) - 1;
        host.AddFace(face);
    }
}

// The vertices a run collects: those marked 1, in table order, at most as many as the selected
// count and the table's size allow.
static std::vector<int32_t> CollectedSelection(const std::vector<HostVertex>& table,
                                               int32_t selectedCount) {
    std::vector<int32_t> collected;
    const int64_t capacity = std::min<int64_t>(selectedCount, table.size());
    for (size_t i = 0; i < table.size() && static_cast<int64_t>(collected.size()) < capacity; ++i)
        if (table[i].mark == 1) collected.push_back(static_cast<int32_t>(i));
    return collected;
}

// The bytes of a vertex that are the host's own: all but mark and x, y, z.
static bool SameHostBytes(const HostVertex& a, const HostVertex& b) {
    return std::memcmp(a.hostBytes0, b.hostBytes0, sizeof a.hostBytes0) == 0 &&
           std::memcmp(a.hostBytes5, b.hostBytes5, sizeof a.hostBytes5) == 0;
}

// The first count faces of the host, each as its list of corners.
static std::vector<std::vector<int32_t>> FirstFaces(const ReferenceHost& host, size_t count) {
    std::vector<std::vector<int32_t>> faces;
    for (size_t f = 0; f < count; ++f)
        faces.push_back(host.faces[f]);
    return faces;
}

static bool SamePosition(const HostVertex& a, const HostVertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Without a turn every copy is the first one moved: the same differences between its vertices.
static void CheckCopiesAreMovedAlike(const ReferenceHost& host, int32_t first, int32_t copies,
                                     int32_t size) {
    for (int32_t j = 1; j < copies; ++j)
        for (int32_t k = 1; k < size; ++k) {
            const HostVertex& a0 = host.Vertex(first);
            const HostVertex& ak = host.Vertex(first + k);
            const HostVertex& b0 = host.Vertex(first + j * size);
            const HostVertex& bk = host.Vertex(first + j * size + k);
            FUZZ_REQUIRE(static_cast<uint32_t>(ak.x) - a0.x == static_cast<uint32_t>(bk.x) - b0.x);
            FUZZ_REQUIRE(static_cast<uint32_t>(ak.y) - a0.y == static_cast<uint32_t>(bk.y) - b0.y);
            FUZZ_REQUIRE(static_cast<uint32_t>(ak.z) - a0.z == static_cast<uint32_t>(bk.z) - b0.z);
        }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size};
    const uint8_t flags = Take<uint8_t>(in);
    const uint32_t seed = Take<uint32_t>(in);
    const int32_t selectedCount = Take<int32_t>(in);

    ReferenceHost host;
    host.moveTableOnCopy = (flags & 1) != 0;
    host.unitScale = Take<double>(in);
    host.refX = Take<int32_t>(in);
    host.refY = Take<int32_t>(in);
    host.refZ = Take<int32_t>(in);
    if (flags & 32)
        host.afterCopy = [](ReferenceHost& h) {
            h.refX = static_cast<int32_t>(static_cast<uint32_t>(h.refX) + 1000003u);
            h.refY = static_cast<int32_t>(static_cast<uint32_t>(h.refY) - 999983u);
        };
    HostRecord& record = *host.Record();
    DuplicateParamSet params = TakeParams(in, record, (flags & 8) != 0);
    if (params.copies > 0) params.copies = 1 + (params.copies - 1) % kMostCopies;
    TakeModel(in, host);
    if (flags & 16) host.selectedCount = selectedCount;

    std::vector<HostVertex> before;
    for (int32_t i = 0; i < host.vertexCount; ++i)
        before.push_back(host.Vertex(i));
    const size_t faceCount = host.faces.size();
    const std::vector<std::vector<int32_t>> facesBefore = FirstFaces(host, faceCount);
    const int32_t selectedBefore = host.selectedCount;
    const std::vector<int32_t> collected = CollectedSelection(before, host.selectedCount);

    const int mode = kRoundingModes[(flags >> 1) & 3];
    const int savedMode = std::fegetround();
    const uint16_t savedControl = X87Control();
    const uint16_t control = (flags & 128) ? (savedControl & ~0x300) : savedControl;
    const TruncationWay way = (flags & 64) ? kTruncateByMode : FastestTruncation();
    std::fesetround(mode);
    SetX87Control((X87Control() & ~0x300) | (control & 0x300));
    const uint16_t controlBefore = X87Control();
    Generator generator;
    SeedRandom(generator, seed);
    RunDuplication(record, params, generator, nullptr, way);
    // The thread's settings are left as they were.
    FUZZ_REQUIRE(std::fegetround() == mode && X87Control() == controlBefore);
    SetX87Control(savedControl);
    std::fesetround(savedMode);

    const int32_t originals = static_cast<int32_t>(before.size());
    if (params.copies <= 0 || collected.empty()) {
        FUZZ_REQUIRE(host.copyCalls == 0 && host.vertexCount == originals);
        FUZZ_REQUIRE(host.selectedCount == selectedBefore && host.faces.size() == faceCount);
        FUZZ_REQUIRE(FirstFaces(host, faceCount) == facesBefore);
        for (int32_t i = 0; i < originals; ++i)
            FUZZ_REQUIRE(std::memcmp(&host.Vertex(i), &before[i], sizeof(HostVertex)) == 0);
        return 0;
    }

    const int32_t selection = static_cast<int32_t>(collected.size());
    FUZZ_REQUIRE(host.copyCalls == params.copies);
    FUZZ_REQUIRE(host.vertexCount == originals + params.copies * selection);
    FUZZ_REQUIRE(host.selectedCount == selection);
    for (int32_t i = 0; i < originals; ++i) {
        const HostVertex& now = host.Vertex(i);
        FUZZ_REQUIRE(SamePosition(now, before[i]) && SameHostBytes(now, before[i]));
        FUZZ_REQUIRE(now.mark == (before[i].mark == 1 ? 0 : before[i].mark));
    }
    for (int32_t j = 0; j < params.copies; ++j)
        for (int32_t k = 0; k < selection; ++k) {
            const HostVertex& copy = host.Vertex(originals + j * selection + k);
            FUZZ_REQUIRE(SameHostBytes(copy, before[collected[k]]));
            FUZZ_REQUIRE(copy.mark == (j == params.copies - 1 ? 1 : 0));
        }
    FUZZ_REQUIRE(host.faces.size() >= faceCount && FirstFaces(host, faceCount) == facesBefore);
    if (params.rotateX % 180 == 0 && params.rotateY % 180 == 0 && params.rotateZ % 180 == 0)
        CheckCopiesAreMovedAlike(host, originals, params.copies, selection);
    return 0;
}
