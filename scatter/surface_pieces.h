// A surface taken apart the same way whatever order its faces come in: each triangle with its
// corners in a canonical order and a key made from where they are, halved across its longest
// edge into pieces whose keys follow from their triangle's. A draw on a piece is keyed by the
// piece, so it depends on the piece's triangle and nothing else.
#pragma once

#include <cstdint>
#include <vector>

// A triangle of the surface or a piece of one: its corners (internal units), its key, the
// input triangle it lies on, and two numbers its user sets (halving copies them to the halves).
struct Piece {
    double corner[3][3];
    uint64_t key;
    uint32_t triangle;
    uint32_t home; // the sampler's tile of the piece
    uint32_t top;  // the sampler's piece this one was cut from
};

// The triangles of a surface (positions x, y, z per vertex; count triangles of three vertex
// numbers each), each with area, its corners sorted by x, then y, then z, so that neither the
// order of the faces, nor the corner a face starts from, nor its winding changes a piece. Keys
// mix seed with the nine coordinates. The same three corners twice (a face given twice, or both
// ways round) are one triangle: the one wound counter-clockwise in sorted order if there is
// one, else the first. In input order of what is kept.
std::vector<Piece> CanonicalTriangles(const int32_t* positions, const uint32_t* triangles,
                                      uint32_t count, uint64_t seed);

// The square of the longest edge of a piece.
double LongestEdgeSquared(const Piece& piece);

// The area of a piece.
double PieceArea(const Piece& piece);

// The centre (mean of the corners) of a piece.
void PieceCentre(const Piece& piece, double centre[3]);

// The halves of piece across its longest edge (the first such edge in corner order when two
// are equally long), at that edge's midpoint; keys follow from the piece's.
void HalvePiece(const Piece& piece, Piece halves[2]);

// The point of piece at fractions u, v in [0, 1): uniform on the piece when they are.
void PointOnPiece(const Piece& piece, double u, double v, double point[3]);
