// The rule by which a copy of a selection carries the elements (faces, lines, points) over its
// vertices: an element is copied only when every one of its corners names a copied vertex, as
// the reference host copies its faces. The reference host, the tool and the tests all ask here.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

enum class ElementCopy {
    kNone,  // no corner names a copied vertex
    kCut,   // some corners do, some do not: no copy carries the element
    kWhole, // every corner does (and there is one): every copy carries the element
};

// How the copies carry the element whose count corners name the vertices corners[0..count-1].
// - rank[v] >= 0 for each copied vertex v, rank[v] < 0 for the others, v from 0 to vertexCount-1
// - a corner outside 0 to vertexCount-1 never names a copied vertex
// - an element without corners is kNone
template <class Corner>
inline ElementCopy CopyOfElement(const Corner* corners, size_t count, const int32_t* rank,
                                 int64_t vertexCount) {
    assert(corners != nullptr || count == 0);
    size_t copied = 0;
    for (size_t c = 0; c < count; ++c) {
        const int64_t v = static_cast<int64_t>(corners[c]);
        copied += v >= 0 && v < vertexCount && rank[v] >= 0;
    }
    if (copied == 0) return ElementCopy::kNone;
    return copied == count ? ElementCopy::kWhole : ElementCopy::kCut;
}
