// Maximal Poisson-disk sampling of a surface in rounds.
//
// The surface is cut into pieces the same way whatever its face order (surface_pieces.h), no
// longer than kTopLongest D, and each piece is given to the tile of side kHomeSide D that holds
// its centre (its home). Then:
//
//  - Rounds. In each, every live piece (one that the anchors do not cover yet) is halved down
//    to the round's size, the halves the anchors cover are dropped (ball_cover.h), and each
//    remaining piece throws darts from its own stream, keyed by the piece and the round: about
//    the round's number per D^2 of its area. A dart is alive when no anchor lies within D. An
//    alive dart becomes an anchor when its key, a random 64-bit number, is below the key of
//    every other alive dart within D: no two anchors of a round conflict, and the rule depends
//    only on the darts and anchors within 2 D, never on tiles, threads or the order of anything.
//    A round's darts are few per D^2 of what is left, so few of them meet, and the rounds act
//    together as one sequential dart throwing into what is still uncovered, which is unbiased
//    (Ebeida et al. 2012, darts into the uncovered cells, all refined at once per level). The
//    rule is the parallel one of that paper's GPU version: the first of the darts that meet.
//  - The last gaps. What the rounds leave uncovered is filled tile by tile, in tiles of side
//    kPhaseSide D taken in eight phases by the parities of their coordinates, so that tiles of
//    one phase are more than D apart and run at once: in each tile, its pieces in key order
//    each throw a dart from their own stream, and are halved until covered, or until smaller
//    than D / 1024. Then every point of the surface lies within D (up to D / 1024) of an anchor.
//
// Every quantity is a double from +, -, *, /, sqrt and floor (this library is built without
// contraction, and with SSE2 arithmetic on i386), every draw from a stream keyed by what it
// places, and every choice depends on sets, not on the order things were found in: so the
// anchors are the same bits in every build, for every number of threads and every face order.
//
// Reach: how far an edit of the surface can move an anchor. Every test of a piece reads the
// anchors within D of the piece's centre plus its reach (within D + 4/3 of its longest edge of
// any of its points). A dart of round 0 depends on the surface within D + longest(0) (its rivals
// within D, on pieces of their own); a dart of a later round on the anchors of earlier rounds
// that its own tests and its rivals' read: within 2 D + 4/3 of the largest piece tested that
// round (the first cut's in the rounds that drop nothing and the first that does, then the
// pieces the round before left); and so on back to round 0. The final pass: a tile's anchors
// depend on what its pieces' tests read, which includes anchors placed by tiles of earlier
// phases next to it, and so on through at most seven phases; by the order of kPhaseOf, such a
// chain of tiles moves at most 2, 3 and 2 tiles along x, y and z. kSamplerReach adds these up
// (see SamplerReach).
#include "scatter/surface_sampler.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "contract/large_array.h"
#include "scatter/ball_cover.h"
#include "scatter/pcg32.h"
#include "scatter/stream_keys.h"
#include "scatter/surface_pieces.h"
#include "scatter/tile_table.h"
#include "scatter/work_parts.h"

namespace {

// Sizes in spacings. A piece's points lie within 2/3 of its longest edge of its centre, so with
// pieces no longer than kTopLongest every search around a piece stays within the 27 home tiles
// around its own: 1 + 4/3 kTopLongest <= kHomeSide.
const double kHomeSide = 3;
const double kTopLongest = 1.5;

// Each round: the longest edge of its pieces, its darts per D^2 of live area, and whether it
// drops the pieces the anchors cover (which changes no anchor: the darts of a covered piece
// all fall within D of an anchor; it only saves work once most pieces are covered). The first
// rounds throw darts over the whole surface; then the pieces shrink onto the gaps, each
// throwing about two darts a round (those that fall in one gap meet, and the first wins, as
// it would in sequential dart throwing).
struct RoundPlan {
    double longest;
    double darts;
    bool drop;
};
const RoundPlan kRounds[] = {
    {1.5, 0.4, false},   {1.5, 0.6, false},    {1.5, 1.0, false}, {1.5, 1.5, true},
    {0.75, 28, true},    {0.375, 112, true},   {0.19, 440, true}, {0.094, 1800, true},
    {0.047, 7200, true}, {0.023, 30000, true},
};
const int kRoundCount = sizeof kRounds / sizeof kRounds[0];

// Pieces no longer than this are tested for cover by several balls together; larger ones, by
// one ball alone, which is cheaper (a covered piece not dropped only throws darts that die).
const double kUnionLongest = 0.8;

// Pieces no longer than this are tested for cover by several balls together; larger ones, by
// one ball alone, which is cheaper (a covered piece not dropped only throws darts that die).

// More halvings than any round makes of a piece.
const int kMostHalvings = 32;

// The final pass: tiles of side kPhaseSide, wider than D and 4/3 of the longest piece left, so
// that two tiles of one phase never reach each other; pieces no smaller than kSmallest halved.
const double kPhaseSide = 1.5;
const double kSmallest = 1.0 / 1024;

// The phases: by the parities (x, y, z) of a tile, x parity * 4 + y parity * 2 + z parity, in
// an order where each phase differs from the one before in one parity: x, y, z, y, x, y, z.
const int kPhaseOf[8] = {0, 5, 7, 6, 1, 4, 2, 3};
const int kPhaseMoves[3] = {2, 3, 2}; // the parity changes along x, y and z in that order

// The final pass's stream, apart from the rounds'.
const uint64_t kFinalStream = 1000;

// An anchor, or a dart that may become one.
struct Point {
    double at[3];
    uint64_t key;
    uint32_t triangle;
    uint32_t round;
};

double Squared(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// A piece's centre and the distance from it to its farthest corner.
struct Reach {
    double centre[3];
    double radius;
};

// A piece of the first cut: its reach and area.
struct Top {
    Reach reach;
    double area;
};

Reach ReachOf(const Piece& piece) {
    Reach r;
    PieceCentre(piece, r.centre);
    double farthest = 0;
    for (const double* corner : piece.corner)
        farthest = std::max(farthest, Squared(r.centre, corner));
    r.radius = std::sqrt(farthest);
    return r;
}

// Positions (x, y, z each) kept from those given when within distance of some point of a piece
// of that reach.
void KeepNear(const std::vector<double>& from, const Reach& reach, double distance,
              std::vector<double>* near) {
    const double radius = distance + reach.radius, squared = radius * radius;
    near->resize(from.size());
    double* out = near->data();
    const double* in = from.data();
    const double cx = reach.centre[0], cy = reach.centre[1], cz = reach.centre[2];
    size_t kept = 0;
    for (size_t k = 0; k < from.size(); k += 3) {
        const double dx = in[k] - cx, dy = in[k + 1] - cy, dz = in[k + 2] - cz;
        out[kept] = in[k], out[kept + 1] = in[k + 1], out[kept + 2] = in[k + 2];
        kept += dx * dx + dy * dy + dz * dz <= squared ? 3 : 0;
    }
    near->resize(kept);
}

bool FreeOf(const double at[3], const std::vector<double>& near, double squared) {
    for (size_t k = 0; k < near.size(); k += 3)
        if (Squared(&near[k], at) < squared) return false;
    return true;
}

// Items grouped by home: those of home h at start[h] to start[h + 1] - 1.
template <class Item> struct ByHome {
    LargeArray<Item> items;
    std::vector<uint32_t> start;
};

// What a part of a round makes: its live pieces and alive darts, home by home.
struct RoundOutput {
    LargeArray<Piece> pieces;
    std::vector<Point> darts;
    std::vector<uint32_t> pieceCount, dartCount; // per home of the part
};

// Scratch space of one thread.
struct Scratch {
    std::vector<double> around, topNear, near;
    uint32_t aroundHome = UINT32_MAX;             // whose anchors around holds
    uint32_t topOfNear = UINT32_MAX;              // the first cut piece whose anchors topNear holds
    std::vector<std::vector<double>> nearByDepth; // the near lists of a piece and its halves
    std::vector<Point> points;
};

class Sampler {
  public:
    Sampler(std::vector<Piece> triangles, const SamplerRequest& request);
    // False when more than the limit fit.
    bool Run(std::vector<SurfaceAnchor>* anchors);

  private:
    void PlaceHomes(std::vector<Piece> triangles);
    template <class Visit>
    static void EachPiece(const std::vector<Piece>& triangles, double longest, Visit visit);
    void GatherAnchors(uint32_t home, std::vector<double>* around) const;
    void ThrowDarts(int round, uint32_t firstHome, uint32_t endHome, Scratch* scratch,
                    RoundOutput* out) const;
    void Refine(int round, const Piece& piece, const std::vector<double>& near, int depth,
                Scratch* scratch, RoundOutput* out) const;
    const std::vector<double>& TopNear(const Piece& piece, Scratch* scratch) const;
    void ThrowOnPiece(int round, const Piece& piece, double area, Scratch* scratch,
                      const std::vector<double>* near, RoundOutput* out) const;
    void Accept(uint32_t firstHome, uint32_t endHome, Scratch* scratch);
    void Commit(const std::vector<Point>& added, const std::vector<uint32_t>& homes);
    void Round(int round);
    void FillGaps();
    void FillTile(const std::vector<uint32_t>& order, size_t first, size_t end, Scratch* scratch,
                  std::vector<Point>* placed, std::vector<uint32_t>* homes) const;
    void FillPiece(const Piece& piece, std::vector<double>* near, std::vector<Point>* placed) const;
    std::vector<std::pair<uint32_t, uint32_t>> Parts(const std::vector<uint32_t>& start) const;
    template <class Items, class Item>
    void Join(std::vector<Items*> items, std::vector<std::vector<uint32_t>*> counts,
              ByHome<Item>* joined) const;
    int64_t AnchorCount() const { return static_cast<int64_t>(anchors_.items.size()); }
    bool Enough() const { return !request_.fill && AnchorCount() >= request_.count; }
    bool OverLimit() const { return AnchorCount() > request_.limit; }

    SamplerRequest request_;
    double distance_, squared_;
    std::unique_ptr<TileTable> homes_;
    LargeArray<Top> tops_; // the pieces of the first cut
    ByHome<Piece> pieces_; // the live pieces
    ByHome<Point> anchors_, spareAnchors_;
    ByHome<Point> darts_; // the alive darts of the round
    std::vector<char> accepted_;
    std::vector<RoundOutput> outputs_;
    std::vector<Scratch> scratch_;
};

Sampler::Sampler(std::vector<Piece> triangles, const SamplerRequest& request)
    : request_(request), distance_(request.spacing), squared_(request.spacing * request.spacing) {
    PlaceHomes(std::move(triangles));
}

// Halves the triangles down to kTopLongest and gives each piece to its home.
void Sampler::PlaceHomes(std::vector<Piece> triangles) {
    const double longest = kTopLongest * distance_, side = kHomeSide * distance_;
    // Once to find the pieces' homes, and again to put each piece in its place among them, so
    // that the pieces are never held twice.
    std::vector<Tile> tiles;
    EachPiece(triangles, longest, [&](const Piece& piece) {
        tops_.push_back({ReachOf(piece), PieceArea(piece)});
        tiles.push_back(TileOf(tops_.back().reach.centre, side));
    });
    std::vector<Tile> distinct; // neighbouring pieces mostly share a home: fewer to sort
    for (const Tile& tile : tiles)
        if (distinct.empty() || !(distinct.back() == tile)) distinct.push_back(tile);
    homes_.reset(new TileTable(std::move(distinct)));
    const uint32_t count = homes_->Count();
    std::vector<uint32_t> homes(tiles.size());
    std::vector<uint32_t>& start = pieces_.start;
    start.assign(count + 1, 0);
    for (size_t k = 0; k < tiles.size(); ++k) {
        homes[k] = homes_->Find(tiles[k]);
        ++start[homes[k] + 1];
    }
    tiles.clear();
    tiles.shrink_to_fit();
    for (uint32_t h = 0; h < count; ++h)
        start[h + 1] += start[h];
    pieces_.items.resize(homes.size());
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    uint32_t top = 0;
    EachPiece(triangles, longest, [&](const Piece& piece) {
        Piece& placed = pieces_.items[next[homes[top]]++];
        placed = piece;
        placed.home = homes[top];
        placed.top = top++;
    });
    anchors_.start.assign(count + 1, 0);
}

// Calls visit with each piece of the triangles halved until no longer than longest, in order.
template <class Visit>
void Sampler::EachPiece(const std::vector<Piece>& triangles, double longest, Visit visit) {
    std::vector<Piece> stack;
    for (const Piece& triangle : triangles) {
        stack.push_back(triangle);
        while (!stack.empty()) {
            const Piece piece = stack.back();
            stack.pop_back();
            if (LongestEdgeSquared(piece) <= longest * longest) {
                visit(piece);
                continue;
            }
            Piece halves[2];
            HalvePiece(piece, halves);
            stack.push_back(halves[1]);
            stack.push_back(halves[0]);
        }
    }
}

// The positions of the anchors of the 27 homes around home.
void Sampler::GatherAnchors(uint32_t home, std::vector<double>* around) const {
    around->clear();
    const uint32_t* tiles = homes_->Around(home);
    for (int k = 0; k < 27; ++k)
        if (tiles[k] != kNoTile)
            for (uint32_t a = anchors_.start[tiles[k]]; a < anchors_.start[tiles[k] + 1]; ++a) {
                const double* at = anchors_.items[a].at;
                around->push_back(at[0]);
                around->push_back(at[1]);
                around->push_back(at[2]);
            }
}

// The anchors within D of some point of the first cut piece came from (and a few more), from
// those around its home: the range of them along the axis they are sorted by, then by distance.
const std::vector<double>& Sampler::TopNear(const Piece& piece, Scratch* s) const {
    if (s->topOfNear == piece.top) return s->topNear;
    if (s->aroundHome != piece.home) {
        GatherAnchors(piece.home, &s->around);
        s->aroundHome = piece.home;
    }
    KeepNear(s->around, tops_[piece.top].reach, distance_, &s->topNear);
    s->topOfNear = piece.top;
    return s->topNear;
}

void Sampler::ThrowOnPiece(int round, const Piece& piece, double area, Scratch* s,
                           const std::vector<double>* near, RoundOutput* out) const {
    ScatterRandom random(piece.key, static_cast<uint64_t>(round));
    const double expected = area * kRounds[round].darts / squared_;
    const int darts = static_cast<int>(std::floor(expected + random.Fraction()));
    if (darts > 0 && !near) near = &TopNear(piece, s);
    for (int d = 0; d < darts; ++d) {
        Point dart;
        const double u = random.Fraction(), v = random.Fraction();
        PointOnPiece(piece, u, v, dart.at);
        if (!FreeOf(dart.at, *near, squared_)) continue;
        dart.key = SubKey(piece.key, uint64_t(round) << 32 | uint32_t(d));
        dart.triangle = piece.triangle;
        dart.round = static_cast<uint32_t>(round);
        out->darts.push_back(dart);
    }
}

void Sampler::ThrowDarts(int round, uint32_t firstHome, uint32_t endHome, Scratch* s,
                         RoundOutput* out) const {
    const RoundPlan& plan = kRounds[round];
    s->nearByDepth.resize(kMostHalvings);
    const double size = plan.longest * distance_;
    s->aroundHome = UINT32_MAX; // the anchors have changed since the last round
    s->topOfNear = UINT32_MAX;
    for (uint32_t h = firstHome; h < endHome; ++h) {
        const size_t piecesBefore = out->pieces.size(), dartsBefore = out->darts.size();
        for (uint32_t k = pieces_.start[h]; k < pieces_.start[h + 1]; ++k) {
            const Piece& first = pieces_.items[k];
            if (!plan.drop) {
                ThrowOnPiece(round, first, tops_[first.top].area, s, nullptr, out);
                continue;
            }
            const std::vector<double>& near = TopNear(first, s);
            const double longest = LongestEdgeSquared(first);
            if (longest <= size * size && longest > kUnionLongest * kUnionLongest * squared_) {
                // Not halved this round, and tested against one ball at a time.
                if (OneBallCoversTriangle(first.corner, near.data(),
                                          static_cast<int>(near.size() / 3), squared_))
                    continue;
                out->pieces.push_back(first);
                ThrowOnPiece(round, first, PieceArea(first), s, &near, out);
                continue;
            }
            Refine(round, first, near, 0, s, out);
        }
        out->pieceCount.push_back(static_cast<uint32_t>(out->pieces.size() - piecesBefore));
        out->dartCount.push_back(static_cast<uint32_t>(out->darts.size() - dartsBefore));
    }
}

// Halves piece down to the round's size, leaving out what the anchors cover, and throws the
// darts of what is left; near holds every anchor within D of the piece.
void Sampler::Refine(int round, const Piece& piece, const std::vector<double>& near, int depth,
                     Scratch* s, RoundOutput* out) const {
    std::vector<double>& own = s->nearByDepth[depth];
    KeepNear(near, ReachOf(piece), distance_, &own);
    const int count = static_cast<int>(own.size() / 3);
    const double longest = LongestEdgeSquared(piece);
    const double size = kRounds[round].longest * distance_;
    if (longest <= kUnionLongest * kUnionLongest * squared_
            ? BallsCoverTriangle(piece.corner, own.data(), count, squared_)
            : OneBallCoversTriangle(piece.corner, own.data(), count, squared_))
        return;
    if (longest > size * size) {
        Piece halves[2];
        HalvePiece(piece, halves);
        if (depth + 1 >= kMostHalvings) return; // no round halves pieces this often
        Refine(round, halves[0], own, depth + 1, s, out);
        Refine(round, halves[1], s->nearByDepth[depth], depth + 1, s, out);
        return;
    }
    out->pieces.push_back(piece);
    ThrowOnPiece(round, piece, PieceArea(piece), s, &own, out);
}

// A dart of the round is accepted when no alive dart within D has a lower key.
void Sampler::Accept(uint32_t firstHome, uint32_t endHome, Scratch* s) {
    for (uint32_t h = firstHome; h < endHome; ++h) {
        if (darts_.start[h] == darts_.start[h + 1]) continue;
        s->points.clear();
        const uint32_t* tiles = homes_->Around(h);
        for (int k = 0; k < 27; ++k)
            if (tiles[k] != kNoTile)
                s->points.insert(s->points.end(), darts_.items.begin() + darts_.start[tiles[k]],
                                 darts_.items.begin() + darts_.start[tiles[k] + 1]);
        for (uint32_t k = darts_.start[h]; k < darts_.start[h + 1]; ++k) {
            const Point& dart = darts_.items[k];
            bool first = true;
            for (const Point& rival : s->points)
                if (rival.key < dart.key && Squared(rival.at, dart.at) < squared_) {
                    first = false;
                    break;
                }
            accepted_[k] = first;
        }
    }
}

// Adds the points, each to its home.
void Sampler::Commit(const std::vector<Point>& added, const std::vector<uint32_t>& homes) {
    const uint32_t bins = homes_->Count();
    std::vector<uint32_t>& start = spareAnchors_.start;
    start.assign(bins + 1, 0);
    for (uint32_t b = 0; b < bins; ++b)
        start[b + 1] = anchors_.start[b + 1] - anchors_.start[b];
    std::vector<uint32_t> binOf(added.size());
    for (size_t k = 0; k < added.size(); ++k) {
        binOf[k] = homes[k];
        ++start[binOf[k] + 1];
    }
    for (uint32_t b = 0; b < bins; ++b)
        start[b + 1] += start[b];
    LargeArray<Point>& items = spareAnchors_.items;
    items.resize(start.back());
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (uint32_t b = 0; b < bins; ++b)
        for (uint32_t a = anchors_.start[b]; a < anchors_.start[b + 1]; ++a)
            items[next[b]++] = anchors_.items[a];
    for (size_t k = 0; k < added.size(); ++k)
        items[next[binOf[k]]++] = added[k];
    std::swap(anchors_, spareAnchors_);
}

// Home ranges of about equal work, by the counts in start.
std::vector<std::pair<uint32_t, uint32_t>>
Sampler::Parts(const std::vector<uint32_t>& start) const {
    const uint32_t homes = static_cast<uint32_t>(start.size() - 1);
    const int wanted = request_.threads <= 1 ? 1 : 8 * request_.threads;
    std::vector<std::pair<uint32_t, uint32_t>> parts;
    uint32_t first = 0;
    for (int p = 1; p <= wanted && first < homes; ++p) {
        const uint64_t goal = uint64_t(start.back()) * p / wanted;
        uint32_t end = first + 1;
        while (end < homes && (p == wanted || start[end] < goal))
            ++end;
        parts.push_back({first, end});
        first = end;
    }
    return parts;
}

// Joins the parts' outputs, home by home.
template <class Items, class Item>
void Sampler::Join(std::vector<Items*> items, std::vector<std::vector<uint32_t>*> counts,
                   ByHome<Item>* joined) const {
    joined->items.clear();
    joined->start.assign(1, 0);
    for (size_t p = 0; p < items.size(); ++p) {
        joined->items.insert(joined->items.end(), items[p]->begin(), items[p]->end());
        for (uint32_t count : *counts[p])
            joined->start.push_back(joined->start.back() + count);
    }
}

void Sampler::Round(int round) {
    const auto parts = Parts(pieces_.start);
    outputs_.resize(parts.size());
    scratch_.resize(std::max(1, request_.threads));
    std::vector<LargeArray<Piece>*> pieceItems;
    std::vector<std::vector<Point>*> dartItems;
    std::vector<std::vector<uint32_t>*> pieceCounts, dartCounts;
    for (size_t p = 0; p < parts.size(); ++p) {
        RoundOutput& out = outputs_[p];
        out.pieces.clear(), out.darts.clear(), out.pieceCount.clear(), out.dartCount.clear();
        pieceItems.push_back(&out.pieces);
        dartItems.push_back(&out.darts);
        pieceCounts.push_back(&out.pieceCount);
        dartCounts.push_back(&out.dartCount);
    }
    RunWorkParts(request_.threads, static_cast<int>(parts.size()), [&](int p, int thread) {
        ThrowDarts(round, parts[p].first, parts[p].second, &scratch_[thread], &outputs_[p]);
    });
    if (kRounds[round].drop) {
        Join(pieceItems, pieceCounts, &pieces_); // read no more this round
    }
    Join(dartItems, dartCounts, &darts_);
    accepted_.assign(darts_.items.size(), 0);
    const auto dartParts = Parts(darts_.start);
    RunWorkParts(request_.threads, static_cast<int>(dartParts.size()), [&](int p, int thread) {
        Accept(dartParts[p].first, dartParts[p].second, &scratch_[thread]);
    });
    std::vector<Point> added;
    std::vector<uint32_t> homes;
    const uint32_t count = homes_->Count();
    for (uint32_t h = 0; h < count; ++h)
        for (uint32_t k = darts_.start[h]; k < darts_.start[h + 1]; ++k)
            if (accepted_[k]) {
                added.push_back(darts_.items[k]);
                homes.push_back(h);
            }
    Commit(added, homes);
}

// Fills the gaps of piece, the anchors within reach of it being near; new anchors go to placed
// and near.
void Sampler::FillPiece(const Piece& piece, std::vector<double>* near,
                        std::vector<Point>* placed) const {
    const int count = static_cast<int>(near->size() / 3);
    if (BallsCoverTriangle(piece.corner, near->data(), count, squared_)) return;
    ScatterRandom random(piece.key, kFinalStream);
    Point dart;
    const double u = random.Fraction(), v = random.Fraction();
    PointOnPiece(piece, u, v, dart.at);
    if (FreeOf(dart.at, *near, squared_)) {
        dart.key = SubKey(piece.key, kFinalStream);
        dart.triangle = piece.triangle;
        dart.round = kRoundCount;
        near->insert(near->end(), dart.at, dart.at + 3);
        placed->push_back(dart);
        if (BallsCoverTriangle(piece.corner, near->data(), count + 1, squared_)) return;
    }
    const double smallest = kSmallest * distance_;
    if (LongestEdgeSquared(piece) <= smallest * smallest) return;
    Piece halves[2];
    HalvePiece(piece, halves);
    FillPiece(halves[0], near, placed);
    FillPiece(halves[1], near, placed);
}

// Fills the gaps of the pieces order[first] to order[end - 1] of one tile, in that order.
void Sampler::FillTile(const std::vector<uint32_t>& order, size_t first, size_t end, Scratch* s,
                       std::vector<Point>* placed, std::vector<uint32_t>* homes) const {
    for (size_t g = first; g < end; ++g) {
        const Piece& piece = pieces_.items[order[g]];
        GatherAnchors(piece.home, &s->around);
        for (const Point& p : *placed)
            s->around.insert(s->around.end(), p.at, p.at + 3);
        KeepNear(s->around, ReachOf(piece), distance_, &s->near);
        FillPiece(piece, &s->near, placed);
        homes->resize(placed->size(), piece.home);
    }
}

void Sampler::FillGaps() {
    // The live pieces by phase, tile and key.
    const double side = kPhaseSide * distance_;
    const LargeArray<Piece>& pieces = pieces_.items;
    std::vector<Tile> tiles(pieces.size());
    std::vector<int> phases(pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
        double centre[3];
        PieceCentre(pieces[k], centre);
        tiles[k] = TileOf(centre, side);
        phases[k] = kPhaseOf[(tiles[k].x & 1) * 4 + (tiles[k].y & 1) * 2 + (tiles[k].z & 1)];
    }
    std::vector<uint32_t> order(pieces.size());
    for (uint32_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (phases[a] != phases[b]) return phases[a] < phases[b];
        if (!(tiles[a] == tiles[b])) return tiles[a] < tiles[b];
        return pieces[a].key < pieces[b].key;
    });
    scratch_.resize(std::max(1, request_.threads));
    for (size_t first = 0; first < order.size() && !OverLimit();) {
        // The tiles of one phase, each a run of pieces.
        std::vector<std::pair<size_t, size_t>> runs;
        size_t end = first;
        while (end < order.size() && phases[order[end]] == phases[order[first]]) {
            size_t runEnd = end + 1;
            while (runEnd < order.size() && phases[order[runEnd]] == phases[order[end]] &&
                   tiles[order[runEnd]] == tiles[order[end]])
                ++runEnd;
            runs.push_back({end, runEnd});
            end = runEnd;
        }
        std::vector<std::vector<Point>> placed(runs.size());
        std::vector<std::vector<uint32_t>> homes(runs.size());
        RunWorkParts(request_.threads, static_cast<int>(runs.size()), [&](int t, int thread) {
            FillTile(order, runs[t].first, runs[t].second, &scratch_[thread], &placed[t],
                     &homes[t]);
        });
        std::vector<Point> added;
        std::vector<uint32_t> addedHomes;
        for (size_t t = 0; t < runs.size(); ++t) {
            added.insert(added.end(), placed[t].begin(), placed[t].end());
            addedHomes.insert(addedHomes.end(), homes[t].begin(), homes[t].end());
        }
        Commit(added, addedHomes);
        first = end;
    }
}

bool Sampler::Run(std::vector<SurfaceAnchor>* out) {
    for (int round = 0; round < kRoundCount && !Enough() && !OverLimit(); ++round)
        Round(round);
    if (!Enough() && !OverLimit()) FillGaps();
    LargeArray<Point>& points = anchors_.items;
    const bool fits = !OverLimit();
    // With a count, the first placed: by round, then key.
    const int64_t keep =
        std::min<int64_t>({static_cast<int64_t>(points.size()),
                           request_.fill ? INT64_MAX : request_.count, request_.limit});
    if (keep < static_cast<int64_t>(points.size())) {
        std::nth_element(points.begin(), points.begin() + keep, points.end(),
                         [](const Point& a, const Point& b) {
                             return a.round != b.round ? a.round < b.round : a.key < b.key;
                         });
        points.resize(keep);
    }
    const double side = SamplerTileSide(distance_);
    out->resize(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        SurfaceAnchor& a = (*out)[k];
        std::copy(points[k].at, points[k].at + 3, a.at);
        a.key = points[k].key;
        a.triangle = points[k].triangle;
        const Tile tile = TileOf(a.at, side);
        a.tile[0] = tile.x, a.tile[1] = tile.y, a.tile[2] = tile.z;
    }
    std::sort(out->begin(), out->end(), [](const SurfaceAnchor& a, const SurfaceAnchor& b) {
        const Tile ta = {a.tile[0], a.tile[1], a.tile[2]}, tb = {b.tile[0], b.tile[1], b.tile[2]};
        if (!(ta == tb)) return ta < tb;
        return a.key < b.key;
    });
    return fits;
}

// Count anchors uniform by area: the triangles in key order, a triangle by its area, a point
// uniform on it.
bool SampleUniform(const std::vector<Piece>& triangles, const SamplerRequest& request,
                   uint64_t seed, std::vector<SurfaceAnchor>* anchors) {
    std::vector<const Piece*> order;
    for (const Piece& t : triangles)
        order.push_back(&t);
    std::sort(order.begin(), order.end(),
              [](const Piece* a, const Piece* b) { return a->key < b->key; });
    std::vector<double> cumulative;
    double total = 0;
    for (const Piece* t : order)
        cumulative.push_back(total += PieceArea(*t));
    const int64_t count = std::min(request.count, request.limit);
    ScatterRandom random(seed, kAnchorStream);
    anchors->clear();
    for (int64_t k = 0; k < count && !order.empty(); ++k) {
        const double at = random.Fraction() * total;
        const size_t found = std::min<size_t>(
            std::upper_bound(cumulative.begin(), cumulative.end(), at) - cumulative.begin(),
            order.size() - 1);
        SurfaceAnchor anchor = {};
        const double u = random.Fraction(), v = random.Fraction();
        PointOnPiece(*order[found], u, v, anchor.at);
        anchor.key = SubKey(seed, static_cast<uint64_t>(k));
        anchor.triangle = order[found]->triangle;
        anchors->push_back(anchor);
    }
    return request.count <= request.limit;
}

// The bound the comment at the top derives, in spacings.
double SamplerReach() {
    double rounds = 1 + kRounds[0].longest, tested = kTopLongest;
    for (int r = 1; r < kRoundCount; ++r) {
        rounds += 2 + 4.0 / 3 * tested;
        if (kRounds[r].drop) tested = kRounds[r].longest; // what the next round starts from
    }
    // A final-pass chain: its tiles and what their pieces' tests read, along each axis.
    const double piece = 4.0 / 3 * kRounds[kRoundCount - 1].longest;
    double chain = 0;
    for (int move : kPhaseMoves) {
        const double along = (move + 1) * kPhaseSide + 1 + piece;
        chain += along * along;
    }
    return rounds + std::sqrt(chain);
}

} // namespace

const double kSamplerReach = SamplerReach();

double SamplerTileSide(double spacing) {
    return kHomeSide * spacing;
}

bool SampleSurface(const int32_t* positions, const uint32_t* triangles, uint32_t triangleCount,
                   const SamplerRequest& request, uint64_t seed,
                   std::vector<SurfaceAnchor>* anchors) {
    std::vector<Piece> canonical =
        CanonicalTriangles(positions, triangles, triangleCount, SubKey(seed, kAnchorStream));
    if (request.spacing <= 0) return SampleUniform(canonical, request, seed, anchors);
    Sampler sampler(std::move(canonical), request);
    return sampler.Run(anchors);
}
