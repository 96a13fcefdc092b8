#include "preview/raster.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// Projected points stay within this many pixels of a panel, so that pixel indices fit an int.
const double kFarthest = 1 << 15;

// floor(v) for v within kFarthest of 0 (projected points are), without a library call.
int Floor(double v) {
    return static_cast<int>(v + 2 * kFarthest) - static_cast<int>(2 * kFarthest);
}

bool Inside(const Coverage& coverage, int x, int y) {
    return x >= 0 && y >= 0 && x < coverage.width && y < coverage.height;
}

void Touch(Coverage* coverage, int x, int y) {
    if (Inside(*coverage, x, y)) coverage->touched[size_t(y) * coverage->width + x] = 1;
}

// Adds one to the count of pixel (x, y).
void AddPixel(Coverage* coverage, int x, int y) {
    if (!Inside(*coverage, x, y)) return;
    int32_t* row = &coverage->steps[size_t(y) * (coverage->width + 1)];
    ++row[x];
    --row[x + 1];
}

// Calls visit(x, y) for the pixels along the segment from a to b, in steps of at most a pixel
// (a pixel may come twice in a row).
template <class Visit> void WalkSegment(const float* a, const float* b, Visit visit) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const int steps = -Floor(-std::max(std::fabs(dx), std::fabs(dy)));
    const double stepX = steps ? dx / steps : 0, stepY = steps ? dy / steps : 0;
    double x = a[0], y = a[1];
    for (int i = 0; i <= steps; ++i, x += stepX, y += stepY)
        visit(Floor(x), Floor(y));
}

// Records where the edge from a to b crosses the centre line of each row it spans: the count
// changes by turn from the first pixel whose centre lies right of the crossing.
void AddCrossings(Coverage* coverage, const float* a, const float* b, int turn) {
    if (a[1] == b[1]) return;
    const float* upper = a[1] < b[1] ? a : b;
    const float* lower = a[1] < b[1] ? b : a;
    const int change = a[1] < b[1] ? turn : -turn;
    // Rows whose centre y + 0.5 lies in [upper, lower).
    const int first = std::max(0, -Floor(0.5 - upper[1]));
    const int end = std::min(coverage->height, -Floor(0.5 - lower[1]));
    if (first >= end) return;
    const double slope = double(lower[0] - upper[0]) / (lower[1] - upper[1]);
    const int width = coverage->width;
    double x = upper[0] + (first + 0.5 - upper[1]) * slope;
    for (int y = first; y < end; ++y, x += slope) {
        const int column = std::min(width, std::max(0, -Floor(0.5 - x)));
        coverage->steps[size_t(y) * (width + 1) + column] += change;
    }
}

// Whether a face is thin enough (under two pixels across, on average) that pixel centres may
// miss some of it; area is twice its area.
bool Thin(const float* xy, const int32_t* corners, uint32_t count, double area) {
    float low[2] = {xy[2 * corners[0]], xy[2 * corners[0] + 1]}, high[2] = {low[0], low[1]};
    for (uint32_t c = 1; c < count; ++c)
        for (int axis = 0; axis < 2; ++axis) {
            low[axis] = std::min(low[axis], xy[2 * corners[c] + axis]);
            high[axis] = std::max(high[axis], xy[2 * corners[c] + axis]);
        }
    return std::fabs(area) < 4 * std::max(high[0] - low[0], high[1] - low[1]);
}

// One thread's share of a block: copies first up to end, each seen by every view.
void AddCopyRange(const CopyBlock& block, int64_t first, int64_t end, int64_t selected,
                  const ElementList& list, const PanelProjection* views, int viewCount,
                  Coverage* panels, float* xy) {
    for (int64_t j = first; j < end; ++j) {
        const int32_t* p = block.xyz + 3 * j * selected;
        for (int v = 0; v < viewCount; ++v) {
            ProjectPoints(views[v], p, selected, xy);
            AddElements(&panels[v], list, xy);
        }
    }
}

} // namespace

void AppendElement(ElementList* list, ElementKind kind, const int32_t* corners, uint32_t count) {
    list->kinds.push_back(kind);
    list->corners.insert(list->corners.end(), corners, corners + count);
    list->start.push_back(static_cast<uint32_t>(list->corners.size()));
}

void ResetCoverage(Coverage* coverage, int width, int height) {
    coverage->width = width;
    coverage->height = height;
    coverage->steps.assign(size_t(width + 1) * height, 0);
    coverage->touched.assign(size_t(width) * height, 0);
}

void ProjectPoints(const PanelProjection& view, const int32_t* p, int64_t count, float* xy) {
    for (int64_t k = 0; k < count; ++k) {
        const double x = view.x0 + view.scale * p[3 * k + view.right];
        const double y = view.y0 - view.scale * p[3 * k + view.up];
        xy[2 * k] = static_cast<float>(std::min(kFarthest, std::max(-kFarthest, x)));
        xy[2 * k + 1] = static_cast<float>(std::min(kFarthest, std::max(-kFarthest, y)));
    }
}

void AddFace(Coverage* coverage, const float* xy, const int32_t* corners, uint32_t count) {
    const float* first = xy + 2 * corners[0];
    const int firstX = Floor(first[0]), firstY = Floor(first[1]);
    bool onePixel = true;
    double area = 0; // twice the signed area: its sign says which way the face turns
    for (uint32_t c = 0; c < count; ++c) {
        const float* a = xy + 2 * corners[c];
        const float* b = xy + 2 * corners[c + 1 < count ? c + 1 : 0];
        area += double(a[0]) * b[1] - double(b[0]) * a[1];
        onePixel = onePixel && Floor(a[0]) == firstX && Floor(a[1]) == firstY;
    }
    if (onePixel) { // within one pixel: counts there, whether or not it covers the centre
        AddPixel(coverage, firstX, firstY);
        return;
    }
    const int turn = area > 0 ? -1 : 1;
    for (uint32_t c = 0; c < count; ++c)
        AddCrossings(coverage, xy + 2 * corners[c], xy + 2 * corners[c + 1 < count ? c + 1 : 0],
                     turn);
    if (!Thin(xy, corners, count, area)) return;
    for (uint32_t c = 0; c < count; ++c)
        WalkSegment(xy + 2 * corners[c], xy + 2 * corners[c + 1 < count ? c + 1 : 0],
                    [&](int x, int y) { Touch(coverage, x, y); });
}

void AddLine(Coverage* coverage, const float* xy, const int32_t* corners, uint32_t count) {
    int lastX = -1, lastY = -1; // each pixel once, where segments meet too
    for (uint32_t c = 0; c + 1 < count; ++c)
        WalkSegment(xy + 2 * corners[c], xy + 2 * corners[c + 1], [&](int x, int y) {
            if (x == lastX && y == lastY) return;
            AddPixel(coverage, x, y);
            lastX = x;
            lastY = y;
        });
}

void AddDot(Coverage* coverage, const float* point) {
    const int x = Floor(point[0]), y = Floor(point[1]);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            AddPixel(coverage, x + dx, y + dy);
}

void AddElements(Coverage* coverage, const ElementList& list, const float* xy) {
    for (size_t e = 0; e < list.kinds.size(); ++e) {
        const int32_t* corners = &list.corners[list.start[e]];
        const uint32_t count = list.start[e + 1] - list.start[e];
        if (list.kinds[e] == ElementKind::kFace)
            AddFace(coverage, xy, corners, count);
        else if (list.kinds[e] == ElementKind::kLine)
            AddLine(coverage, xy, corners, count);
        else
            for (uint32_t c = 0; c < count; ++c)
                AddDot(coverage, xy + 2 * corners[c]);
    }
}

void MergeCoverage(Coverage* into, const Coverage& from) {
    for (size_t k = 0; k < into->steps.size(); ++k)
        into->steps[k] += from.steps[k];
    for (size_t k = 0; k < into->touched.size(); ++k)
        into->touched[k] |= from.touched[k];
}

void CountCoverage(const Coverage& coverage, std::vector<int32_t>* counts) {
    const int width = coverage.width;
    counts->resize(size_t(width) * coverage.height);
    for (int y = 0; y < coverage.height; ++y) {
        const int32_t* steps = &coverage.steps[size_t(y) * (width + 1)];
        const uint8_t* touched = &coverage.touched[size_t(y) * width];
        int32_t* out = &(*counts)[size_t(y) * width];
        int32_t count = 0;
        for (int x = 0; x < width; ++x) {
            count += steps[x];
            out[x] = std::max<int32_t>(count, touched[x]);
        }
    }
}

void AddCopies(const Copies& copies, const ElementList& list, const PanelProjection* views,
               int viewCount, int threads, Coverage* coverage) {
    threads = std::max(1, threads);
    const int64_t selected = static_cast<int64_t>(copies.selection.size());
    // Thread k > 0 fills panels own[(k - 1) * viewCount ...]; thread 0 fills coverage.
    std::vector<Coverage> own(size_t(threads - 1) * viewCount);
    for (size_t k = 0; k < own.size(); ++k)
        ResetCoverage(&own[k], coverage[k % viewCount].width, coverage[k % viewCount].height);
    std::vector<float> xy(2 * size_t(selected) * threads);
    std::vector<std::thread> running;
    running.reserve(threads - 1);
    copies.forEachBlock([&](const CopyBlock& block) {
        auto work = [&](int k) {
            Coverage* panels = k == 0 ? coverage : &own[size_t(k - 1) * viewCount];
            AddCopyRange(block, block.count * k / threads, block.count * (k + 1) / threads,
                         selected, list, views, viewCount, panels, &xy[2 * size_t(selected) * k]);
        };
        for (int k = 1; k < threads; ++k) {
            try {
                running.emplace_back(work, k);
            } catch (...) { // no thread to be had: this one does the share
                work(k);
            }
        }
        work(0);
        for (std::thread& thread : running)
            thread.join();
        running.clear();
        return true;
    });
    for (size_t k = 0; k < own.size(); ++k)
        MergeCoverage(&coverage[k % viewCount], own[k]);
}
