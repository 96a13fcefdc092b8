// The host modeler's records, laid out byte for byte as the host hands them over.
//
// The host passes a HostRecord: a row of pointer-sized slots, most of them the host's own.
// The plug-in reads eight of them. With 4-byte pointers slot n sits at byte offset 4n; with
// 8-byte pointers (our 64-bit test build) the same slot keeps its place in the row.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__i386__) || defined(_M_IX86)
#define SPINDROVE_CDECL __attribute__((cdecl))
#else
#define SPINDROVE_CDECL
#endif

// One vertex of the host's table: 32 bytes. The plug-in touches only mark, x, y and z.
struct HostVertex {
    uint8_t hostBytes0[4];
    int8_t mark; // 1: selected; any other value: not selected
    uint8_t hostBytes5[15];
    int32_t x, y, z; // internal units
};

// The host's copy function: called with 1, result ignored.
typedef int32_t(SPINDROVE_CDECL* CopySelectedFunction)(int32_t);

struct HostRecord {
    int32_t* vertexCount;              // slot 0
    void* hostSlots1[3];               // slots 1-3
    int32_t* selectedCount;            // slot 4
    void* hostSlots5[4];               // slots 5-8
    HostVertex** vertices;             // slot 9: the host's own pointer to its first vertex
    void* hostSlots10[16];             // slots 10-25
    double* unitScale;                 // slot 26: internal units in one displayed unit
    int32_t* refX;                     // slot 27
    int32_t* refY;                     // slot 28
    int32_t* refZ;                     // slot 29
    void* hostSlots30[78];             // slots 30-107
    CopySelectedFunction copySelected; // slot 108
};

static_assert(sizeof(HostVertex) == 32, "HostVertex is 32 bytes");
static_assert(offsetof(HostVertex, mark) == 4, "mark at byte 4");
static_assert(offsetof(HostVertex, x) == 20, "x at byte 20");
static_assert(offsetof(HostVertex, y) == 24, "y at byte 24");
static_assert(offsetof(HostVertex, z) == 28, "z at byte 28");

// Slot n of the record sits at n pointer widths.
#define SPINDROVE_SLOT(n) ((n) * sizeof(void*))
static_assert(offsetof(HostRecord, vertexCount) == SPINDROVE_SLOT(0), "vertexCount slot");
static_assert(offsetof(HostRecord, selectedCount) == SPINDROVE_SLOT(4), "selectedCount slot");
static_assert(offsetof(HostRecord, vertices) == SPINDROVE_SLOT(9), "vertices slot");
static_assert(offsetof(HostRecord, unitScale) == SPINDROVE_SLOT(26), "unitScale slot");
static_assert(offsetof(HostRecord, refX) == SPINDROVE_SLOT(27), "refX slot");
static_assert(offsetof(HostRecord, refY) == SPINDROVE_SLOT(28), "refY slot");
static_assert(offsetof(HostRecord, refZ) == SPINDROVE_SLOT(29), "refZ slot");
static_assert(offsetof(HostRecord, copySelected) == SPINDROVE_SLOT(108), "copySelected slot");
#undef SPINDROVE_SLOT

#if UINTPTR_MAX == 0xFFFFFFFFu
// The host's own build: the byte offsets it was written against.
static_assert(offsetof(HostRecord, vertexCount) == 0, "vertexCount at 0");
static_assert(offsetof(HostRecord, selectedCount) == 16, "selectedCount at 16");
static_assert(offsetof(HostRecord, vertices) == 36, "vertices at 36");
static_assert(offsetof(HostRecord, unitScale) == 104, "unitScale at 104");
static_assert(offsetof(HostRecord, refX) == 108, "refX at 108");
static_assert(offsetof(HostRecord, refY) == 112, "refY at 112");
static_assert(offsetof(HostRecord, refZ) == 116, "refZ at 116");
static_assert(offsetof(HostRecord, copySelected) == 432, "copySelected at 432");
#endif
