#include "preview/preview.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <memory>
#include <new>
#include <thread>

#include "preview/raster.h"
#include "scene/copied_elements.h"
#include "scene/text.h"

namespace {

const int kWidth = 1500, kHeight = 1100;
const double kMargin = 16, kTitleHeight = 44;

// Up to this many elements (the model's faces, lines, points and loose vertices, and every
// copy's), with up to this many corners in all, the preview draws each one with cairo (a few
// tenths of a second at most). Beyond, cairo's filling and stroking with alpha costs seconds,
// and each view is shaded instead by how many elements lie over a pixel.
const int64_t kMostDrawnElements = 10000, kMostDrawnCorners = 50000;

// Elements to draw (loose vertices as points) and their corners.
struct Amount {
    int64_t elements = 0, corners = 0;
};

bool DrawnOneByOne(Amount amount) {
    return amount.elements <= kMostDrawnElements && amount.corners <= kMostDrawnCorners;
}

struct Colour {
    double r, g, b;
};
const Colour kModel = {0.55, 0.57, 0.60};
const Colour kSelection = {0.10, 0.40, 0.85};
const Colour kCopies = {0.93, 0.47, 0.13};
const Colour kMarker = {0.80, 0.05, 0.10};
const Colour kInk = {0.15, 0.15, 0.18};

// One view: which world axes run right and up, and where the panel sits.
struct View {
    const char* name;
    int right, up; // 0 = X, 1 = Y, 2 = Z
    double x, y, width, height;
};

// World (internal units) to picture: one scale for all views, each centred on the scene.
struct Mapping {
    double scale;
    double centre[3];
};

const char* const kAxisNames[3] = {"X", "Y", "Z"};

void SetColour(cairo_t* cr, Colour c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

double PictureX(const View& view, const Mapping& map, double world) {
    return view.x + view.width / 2 + (world - map.centre[view.right]) * map.scale;
}

double PictureY(const View& view, const Mapping& map, double world) {
    return view.y + view.height / 2 - (world - map.centre[view.up]) * map.scale;
}

// Draws text with its baseline's start at x, y; a text wider than maxWidth (when it is given) is
// drawn smaller to fit, so that a long title or note is never cut at the picture's edge.
void Text(cairo_t* cr, double x, double y, double size, const std::string& text, bool bold = false,
          double maxWidth = 0) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    // Hinted glyph widths do not shrink in proportion with the size: measure again until it fits.
    cairo_text_extents_t extents;
    for (int tries = 0; maxWidth > 0 && tries < 8; ++tries) {
        cairo_text_extents(cr, text.c_str(), &extents);
        if (extents.x_advance <= maxWidth) break;
        size *= 0.98 * maxWidth / extents.x_advance;
        cairo_set_font_size(cr, size);
    }
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

// The placement box on one axis: offsets from the reference run from -(r/2) to r-1-(r/2).
void BoxSpan(const PreviewScene& scene, int axis, double* low, double* high) {
    const int64_t r = scene.ranges[axis];
    const int64_t half = r / 2;
    *low = static_cast<double>(scene.reference[axis] - half);
    *high = static_cast<double>(scene.reference[axis] + (r > 0 ? r - 1 - half : 0));
}

// Every point the picture must hold: the model's vertices and the copies'.
Mapping FitScene(const PreviewScene& preview, const View& anyView) {
    double low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        BoxSpan(preview, axis, &low[axis], &high[axis]);
        if (!preview.markers) low[axis] = INFINITY, high[axis] = -INFINITY;
    }
    auto include = [&](const int32_t* p) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], double(p[axis]));
            high[axis] = std::max(high[axis], double(p[axis]));
        }
    };
    const Scene& scene = *preview.scene;
    for (int64_t v = 0; v < scene.vertexCount; ++v)
        include(&scene.positions[3 * v]);
    const int64_t selected = static_cast<int64_t>(preview.copies->selection.size());
    preview.copies->forEachBlock([&](const CopyBlock& block) {
        for (int64_t v = 0; v < block.count * selected; ++v)
            include(block.xyz + 3 * v);
        return true;
    });
    Mapping map;
    double extent[3];
    for (int axis = 0; axis < 3; ++axis) {
        map.centre[axis] = (low[axis] + high[axis]) / 2;
        extent[axis] = std::max(high[axis] - low[axis], 1.0);
    }
    // Top: X by Y; front: X by Z; side: Y by Z.
    const double w = anyView.width * 0.88, h = anyView.height * 0.86;
    map.scale = std::min({w / extent[0], w / extent[1], h / extent[1], h / extent[2]});
    return map;
}

// A round length in displayed units (1, 2 or 5 times a power of ten) near a fifth of the panel.
double ScaleBarUnits(const Mapping& map, const View& view, double unitScale) {
    const double target = view.width / 5 / map.scale / unitScale;
    const double power = std::pow(10.0, std::floor(std::log10(target)));
    for (double step : {5.0, 2.0, 1.0})
        if (step * power <= target) return step * power;
    return power;
}

// What the picture needs to know of the model: which vertices are selected and which belong to
// an element, and the elements every copy carries.
struct ModelFacts {
    std::vector<bool> selected, inElement;
    CopiedElements copied;
    std::vector<bool> copiedInElement; // per rank in the selection
    Amount model, copy;                // what the model and each copy draw
    Amount All(const Copies& copies) const {
        return {model.elements + copies.count * copy.elements,
                model.corners + copies.count * copy.corners};
    }
};

ModelFacts GatherFacts(const PreviewScene& preview) {
    const Scene& scene = *preview.scene;
    ModelFacts facts;
    facts.selected.assign(scene.vertexCount, false);
    for (uint32_t v : preview.copies->selection)
        facts.selected[v] = true;
    facts.inElement.assign(scene.vertexCount, false);
    for (int32_t v : scene.cornerVertex)
        facts.inElement[v] = true;
    facts.copied = FindCopiedElements(scene, preview.copies->selection);
    facts.copiedInElement.assign(preview.copies->selection.size(), false);
    for (int32_t rank : facts.copied.cornerRank)
        facts.copiedInElement[rank] = true;
    const int64_t loose = std::count(facts.inElement.begin(), facts.inElement.end(), false);
    facts.model = {static_cast<int64_t>(scene.ElementCount()) + loose,
                   static_cast<int64_t>(scene.cornerVertex.size()) + loose};
    const int64_t copiedLoose =
        std::count(facts.copiedInElement.begin(), facts.copiedInElement.end(), false);
    facts.copy = {static_cast<int64_t>(facts.copied.elements.size()) + copiedLoose,
                  facts.copied.corners + copiedLoose};
    return facts;
}

// Draws one element through the points corner(0) to corner(count - 1): a face filled and
// outlined, a line as a stroke, a point as a dot.
template <class Corner>
void DrawElement(cairo_t* cr, const View& view, const Mapping& map, ElementKind kind,
                 uint32_t count, Corner corner, Colour colour) {
    cairo_new_path(cr);
    for (uint32_t c = 0; c < count; ++c) {
        const int32_t* p = corner(c);
        const double x = PictureX(view, map, p[view.right]), y = PictureY(view, map, p[view.up]);
        if (kind == ElementKind::kPoint) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, y, 1.8, 0, 2 * M_PI);
        } else {
            cairo_line_to(cr, x, y);
        }
    }
    if (kind == ElementKind::kFace) {
        cairo_close_path(cr);
        SetColour(cr, colour, 0.16);
        cairo_fill_preserve(cr);
    }
    SetColour(cr, colour, kind == ElementKind::kPoint ? 1.0 : 0.85);
    if (kind == ElementKind::kPoint)
        cairo_fill(cr);
    else
        cairo_stroke(cr);
}

// The model's elements: those of the selection (all vertices selected) or the others.
void DrawModel(cairo_t* cr, const PreviewScene& preview, const ModelFacts& facts, const View& view,
               const Mapping& map, bool selection) {
    const Scene& scene = *preview.scene;
    cairo_set_line_width(cr, 0.7);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (uint32_t e = 0; e < scene.ElementCount(); ++e) {
        const int32_t* corners = &scene.cornerVertex[scene.start[e]];
        const uint32_t count = scene.start[e + 1] - scene.start[e];
        bool all = true;
        for (uint32_t c = 0; c < count; ++c)
            all = all && facts.selected[corners[c]];
        if (all != selection) continue;
        DrawElement(
            cr, view, map, RunOf(scene, e).kind, count,
            [&](uint32_t c) { return &scene.positions[3 * size_t(corners[c])]; },
            selection ? kSelection : kModel);
    }
}

void DrawCopies(cairo_t* cr, const PreviewScene& preview, const ModelFacts& facts, const View& view,
                const Mapping& map) {
    const Scene& scene = *preview.scene;
    const int64_t selected = static_cast<int64_t>(preview.copies->selection.size());
    cairo_set_line_width(cr, 0.7);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    preview.copies->forEachBlock([&](const CopyBlock& block) {
        for (int64_t j = 0; j < block.count; ++j) {
            const int32_t* xyz = block.xyz + 3 * j * selected;
            size_t corner = 0;
            for (uint32_t e : facts.copied.elements) {
                const uint32_t count = scene.start[e + 1] - scene.start[e];
                const int32_t* ranks = &facts.copied.cornerRank[corner];
                DrawElement(
                    cr, view, map, RunOf(scene, e).kind, count,
                    [&](uint32_t c) { return xyz + 3 * size_t(ranks[c]); }, kCopies);
                corner += count;
            }
            for (int64_t r = 0; r < selected; ++r) // vertices in no element, as dots
                if (!facts.copiedInElement[r])
                    DrawElement(
                        cr, view, map, ElementKind::kPoint, 1,
                        [&](uint32_t) { return xyz + 3 * r; }, kCopies);
        }
        return true;
    });
}

// The model's vertices that belong to no element, drawn as dots.
void DrawLooseVertices(cairo_t* cr, const PreviewScene& preview, const ModelFacts& facts,
                       const View& view, const Mapping& map) {
    const Scene& scene = *preview.scene;
    for (int64_t v = 0; v < scene.vertexCount; ++v) {
        if (facts.inElement[v]) continue;
        DrawElement(
            cr, view, map, ElementKind::kPoint, 1,
            [&](uint32_t) { return &scene.positions[3 * v]; },
            facts.selected[v] ? kSelection : kModel);
    }
}

// The layers of a shaded picture, in the order the exact drawing paints them.
enum Layer { kModelLayer, kCopiesLayer, kSelectionLayer, kLayers };
const char* const kLayerNames[kLayers] = {"model", "copies", "selection"};

Colour LayerColour(int layer) {
    const Colour colours[kLayers] = {kModel, kCopies, kSelection};
    return colours[layer];
}

// A picture too full to draw element by element: per layer and view, how many elements lie
// over each pixel, and the count that takes the darkest shade. The model's layers are shaded
// only when the model alone is too large to draw; cairo draws them otherwise.
struct Shading {
    bool model = false;
    std::vector<int32_t> counts[kLayers][3];
    int32_t top[kLayers] = {1, 1, 1};
};

PanelProjection ProjectionOf(const View& view, const Mapping& map) {
    return {view.right, view.up, view.width / 2 - map.centre[view.right] * map.scale,
            view.height / 2 + map.centre[view.up] * map.scale, map.scale};
}

// The elements each copy carries, corners as ranks in the selection; loose vertices as points.
ElementList CopyElements(const Scene& scene, const ModelFacts& facts) {
    ElementList list;
    size_t corner = 0;
    for (uint32_t e : facts.copied.elements) {
        const uint32_t count = static_cast<uint32_t>(scene.CornerCount(e));
        AppendElement(&list, RunOf(scene, e).kind, &facts.copied.cornerRank[corner], count);
        corner += count;
    }
    for (int32_t r = 0; r < static_cast<int32_t>(facts.copiedInElement.size()); ++r)
        if (!facts.copiedInElement[r]) AppendElement(&list, ElementKind::kPoint, &r, 1);
    return list;
}

// The model's elements and loose vertices: lists[kSelectionLayer] those of the selection,
// lists[kModelLayer] the others.
void ModelElements(const Scene& scene, const ModelFacts& facts, ElementList* lists) {
    size_t run = 0;
    for (uint32_t e = 0; e < scene.ElementCount(); ++e) {
        while (run + 1 < scene.runs.size() && scene.runs[run + 1].firstElement <= e)
            ++run;
        const int32_t* corners = &scene.cornerVertex[scene.start[e]];
        const uint32_t count = static_cast<uint32_t>(scene.CornerCount(e));
        bool all = true;
        for (uint32_t c = 0; c < count; ++c)
            all = all && facts.selected[corners[c]];
        AppendElement(&lists[all ? kSelectionLayer : kModelLayer], scene.runs[run].kind, corners,
                      count);
    }
    for (int32_t v = 0; v < scene.vertexCount; ++v)
        if (!facts.inElement[v])
            AppendElement(&lists[facts.selected[v] ? kSelectionLayer : kModelLayer],
                          ElementKind::kPoint, &v, 1);
}

// Turns the three views' coverage of a layer into counts, the largest of them its top.
void CountLayer(const Coverage* coverage, Layer layer, Shading* shading) {
    for (int v = 0; v < 3; ++v) {
        std::vector<int32_t>& counts = shading->counts[layer][v];
        CountCoverage(coverage[v], &counts);
        for (int32_t count : counts)
            shading->top[layer] = std::max(shading->top[layer], count);
    }
}

// Threads to rasterise the copies on: the machine's cores, at most four.
int Threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::min(4u, std::max(1u, cores)));
}

// Rasterises the copies, in one walk for all three views, and the model when it is too large to
// draw.
Shading ShadeScene(const PreviewScene& preview, const ModelFacts& facts, const View* views,
                   const Mapping& map) {
    Shading shading;
    PanelProjection projections[3];
    Coverage coverage[3];
    for (int v = 0; v < 3; ++v) {
        projections[v] = ProjectionOf(views[v], map);
        ResetCoverage(&coverage[v], static_cast<int>(views[v].width),
                      static_cast<int>(views[v].height));
    }
    AddCopies(*preview.copies, CopyElements(*preview.scene, facts), projections, 3, Threads(),
              coverage);
    CountLayer(coverage, kCopiesLayer, &shading);

    shading.model = !DrawnOneByOne(facts.model);
    if (!shading.model) return shading;
    const Scene& scene = *preview.scene;
    ElementList lists[kLayers];
    ModelElements(scene, facts, lists);
    std::vector<float> xy(2 * size_t(scene.vertexCount));
    for (Layer layer : {kModelLayer, kSelectionLayer}) {
        for (int v = 0; v < 3; ++v) {
            ResetCoverage(&coverage[v], coverage[v].width, coverage[v].height);
            ProjectPoints(projections[v], scene.positions.data(), scene.vertexCount, xy.data());
            AddElements(&coverage[v], lists[layer], xy.data());
        }
        CountLayer(coverage, layer, &shading);
    }
    return shading;
}

// The colour of a pixel under count elements (at least 1), top or more taking the darkest: on a
// logarithmic scale, from the colour faint through the colour itself to the colour darkened.
// Premultiplied ARGB, as cairo keeps its images.
uint32_t Shade(Colour colour, int32_t count, int32_t top) {
    const double t = top > 1 ? std::min(1.0, std::log(double(count)) / std::log(double(top))) : 0;
    const double alpha = t < 0.5 ? 0.45 + 1.1 * t : 1.0;
    const double light = t < 0.5 ? alpha : 1.0 - 0.9 * (t - 0.5);
    auto byte = [](double v) { return static_cast<uint32_t>(std::lround(255 * v)); };
    return byte(alpha) << 24 | byte(colour.r * light) << 16 | byte(colour.g * light) << 8 |
           byte(colour.b * light);
}

// The shades of Shade in a gradient, for the legend: faint, full, darkened.
void SetShadeGradient(cairo_t* cr, Colour c, double x0, double x1) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(x0, 0, x1, 0);
    cairo_pattern_add_color_stop_rgba(gradient, 0, c.r, c.g, c.b, 0.45);
    cairo_pattern_add_color_stop_rgba(gradient, 0.5, c.r, c.g, c.b, 1);
    cairo_pattern_add_color_stop_rgba(gradient, 1, c.r * 0.55, c.g * 0.55, c.b * 0.55, 1);
    cairo_set_source(cr, gradient);
    cairo_pattern_destroy(gradient);
}

// Paints a layer's counts in one view over its panel.
void PaintCounts(cairo_t* cr, const View& view, const Shading& shading, Layer layer, int v) {
    const int width = static_cast<int>(view.width), height = static_cast<int>(view.height);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(image) == CAIRO_STATUS_NO_MEMORY) {
        cairo_surface_destroy(image);
        throw std::bad_alloc();
    }
    unsigned char* data = cairo_image_surface_get_data(image);
    if (data) {
        cairo_surface_flush(image);
        const int stride = cairo_image_surface_get_stride(image);
        const int32_t* counts = shading.counts[layer][v].data();
        for (int y = 0; y < height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
            for (int x = 0; x < width; ++x) {
                const int32_t count = counts[size_t(y) * width + x];
                row[x] = count > 0 ? Shade(LayerColour(layer), count, shading.top[layer]) : 0;
            }
        }
        cairo_surface_mark_dirty(image);
    }
    cairo_set_source_surface(cr, image, view.x, view.y);
    cairo_paint(cr);
    cairo_surface_destroy(image);
}

// The placement box's outline: a dashed rectangle.
void DashedBox(cairo_t* cr, double x, double y, double width, double height) {
    const double dashes[] = {7, 4};
    SetColour(cr, kMarker, 0.9);
    cairo_set_line_width(cr, 1.6);
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_rectangle(cr, x, y, width, height);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

// The reference point's mark: a cross centred on (x, y).
void Cross(cairo_t* cr, double x, double y) {
    SetColour(cr, kMarker);
    cairo_set_line_width(cr, 2.2);
    cairo_move_to(cr, x - 9, y);
    cairo_line_to(cr, x + 9, y);
    cairo_move_to(cr, x, y - 9);
    cairo_line_to(cr, x, y + 9);
    cairo_stroke(cr);
}

void DrawMarkers(cairo_t* cr, const PreviewScene& scene, const View& view, const Mapping& map) {
    if (!scene.markers) return;
    double lowR, highR, lowU, highU;
    BoxSpan(scene, view.right, &lowR, &highR);
    BoxSpan(scene, view.up, &lowU, &highU);
    const double x0 = PictureX(view, map, lowR), x1 = PictureX(view, map, highR);
    const double y0 = PictureY(view, map, highU), y1 = PictureY(view, map, lowU);
    DashedBox(cr, x0, y0, x1 - x0, y1 - y0);
    Cross(cr, PictureX(view, map, scene.reference[view.right]),
          PictureY(view, map, scene.reference[view.up]));
}

// Axis lines through the origin, with arrows and names at the panel's edges.
void DrawAxes(cairo_t* cr, const View& view, const Mapping& map) {
    const double ox = PictureX(view, map, 0), oy = PictureY(view, map, 0);
    SetColour(cr, kInk, 0.18);
    cairo_set_line_width(cr, 1);
    if (ox > view.x && ox < view.x + view.width) {
        cairo_move_to(cr, ox, view.y);
        cairo_line_to(cr, ox, view.y + view.height);
    }
    if (oy > view.y && oy < view.y + view.height) {
        cairo_move_to(cr, view.x, oy);
        cairo_line_to(cr, view.x + view.width, oy);
    }
    cairo_stroke(cr);

    // Direction key in the lower left corner.
    const double kx = view.x + 18, ky = view.y + view.height - 18, len = 34;
    SetColour(cr, kInk);
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, kx, ky);
    cairo_line_to(cr, kx + len, ky);
    cairo_move_to(cr, kx + len - 6, ky - 4);
    cairo_line_to(cr, kx + len, ky);
    cairo_line_to(cr, kx + len - 6, ky + 4);
    cairo_move_to(cr, kx, ky);
    cairo_line_to(cr, kx, ky - len);
    cairo_move_to(cr, kx - 4, ky - len + 6);
    cairo_line_to(cr, kx, ky - len);
    cairo_line_to(cr, kx + 4, ky - len + 6);
    cairo_stroke(cr);
    Text(cr, kx + len + 4, ky + 5, 14, kAxisNames[view.right], true);
    Text(cr, kx - 5, ky - len - 6, 14, kAxisNames[view.up], true);
}

// Draws view v: with cairo element by element, or with the layers that shading holds painted
// in their place.
void DrawView(cairo_t* cr, const PreviewScene& scene, const ModelFacts& facts, const View& view,
              int v, const Mapping& map, const Shading* shading) {
    cairo_save(cr);
    cairo_rectangle(cr, view.x, view.y, view.width, view.height);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_clip_preserve(cr);
    SetColour(cr, kInk, 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    DrawAxes(cr, view, map);
    const bool shadedModel = shading && shading->model;
    if (shadedModel)
        PaintCounts(cr, view, *shading, kModelLayer, v);
    else
        DrawModel(cr, scene, facts, view, map, false);
    if (shading)
        PaintCounts(cr, view, *shading, kCopiesLayer, v);
    else
        DrawCopies(cr, scene, facts, view, map);
    if (shadedModel) {
        PaintCounts(cr, view, *shading, kSelectionLayer, v);
    } else {
        DrawModel(cr, scene, facts, view, map, true);
        DrawLooseVertices(cr, scene, facts, view, map);
    }
    DrawMarkers(cr, scene, view, map);

    SetColour(cr, kInk);
    Text(cr, view.x + 10, view.y + 22, 16, view.name, true);
    cairo_restore(cr);
}

// Says how the views were drawn: element by element, or shaded, with a scale per shaded layer.
// Returns the next line's y.
double DrawMethod(cairo_t* cr, double x, double y, Amount amount, const Shading* shading) {
    const std::string counted = std::to_string(amount.elements) + " faces, lines and points, " +
                                std::to_string(amount.corners) + " corners";
    const std::string limits = std::to_string(kMostDrawnElements) + " elements and " +
                               std::to_string(kMostDrawnCorners) + " corners";
    SetColour(cr, kInk);
    Text(cr, x, y, 15, (shading ? "shaded by coverage: " : "drawn one by one: ") + counted);
    Text(cr, x, y + 22, 15,
         (shading ? "(drawn one by one up to " : "(shaded by coverage beyond ") + limits + ")");
    y += 48;
    for (int layer = 0; shading && layer < kLayers; ++layer) {
        if (layer != kCopiesLayer && !shading->model) continue;
        cairo_rectangle(cr, x, y - 13, 120, 16);
        SetShadeGradient(cr, LayerColour(layer), x, x + 120);
        cairo_fill_preserve(cr);
        SetColour(cr, kInk, 0.5);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        SetColour(cr, kInk);
        Text(cr, x + 132, y, 15,
             std::string(kLayerNames[layer]) + ": 1 to " + std::to_string(shading->top[layer]) +
                 " over a pixel");
        y += 24;
    }
    return y + 16;
}

void DrawLegend(cairo_t* cr, const PreviewScene& scene, const View& panel, const Mapping& map,
                Amount amount, const Shading* shading) {
    double y = panel.y + 30;
    const double x = panel.x + 16;
    SetColour(cr, kInk);
    Text(cr, x, y, 17, "Legend", true);
    y += 34;

    const int64_t selectedCount = static_cast<int64_t>(scene.copies->selection.size());
    const int64_t copied = scene.copies->count * selectedCount;
    const struct {
        Colour colour;
        std::string label;
    } swatches[] = {
        {kModel, "model, not selected"},
        {kSelection, "selection (" + std::to_string(selectedCount) + " vertices)"},
        {kCopies, "copies (" + std::to_string(copied) + " new vertices)"},
    };
    for (const auto& swatch : swatches) {
        cairo_rectangle(cr, x, y - 14, 28, 18);
        SetColour(cr, swatch.colour, 0.25);
        cairo_fill_preserve(cr);
        SetColour(cr, swatch.colour);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        SetColour(cr, kInk);
        Text(cr, x + 40, y, 15, swatch.label);
        y += 30;
    }

    if (scene.markers) {
        Cross(cr, x + 14, y - 5);
        SetColour(cr, kInk);
        Text(cr, x + 40, y, 15, "reference point");
        y += 30;

        DashedBox(cr, x, y - 14, 28, 18);
        SetColour(cr, kInk);
        Text(cr, x + 40, y, 15, "placement box: where the centres of the copies land");
        y += 38;
    }

    const double units = ScaleBarUnits(map, panel, scene.scale.value);
    const double length = units * scene.scale.value * map.scale;
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, x, y - 5);
    cairo_line_to(cr, x + length, y - 5);
    cairo_move_to(cr, x, y - 11);
    cairo_line_to(cr, x, y + 1);
    cairo_move_to(cr, x + length, y - 11);
    cairo_line_to(cr, x + length, y + 1);
    cairo_stroke(cr);
    Text(cr, x + length + 12, y, 15,
         PlainDoubleText(units) + " displayed unit" + (units == 1 ? "" : "s") + " (all views)");
    y += 40;
    y = DrawMethod(cr, x, y, amount, shading);

    for (const std::string& note : scene.notes) {
        Text(cr, x, y, 15, note, false, kWidth - kMargin - x);
        y += 24;
    }
}

cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
    FILE* stream = static_cast<FILE*>(closure);
    return std::fwrite(data, 1, length, stream) == length ? CAIRO_STATUS_SUCCESS
                                                          : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

bool WritePreviewPng(FILE* stream, const PreviewScene& scene, std::string* error) {
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight), cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> context(cairo_create(surface.get()),
                                                         cairo_destroy);
    cairo_t* cr = context.get();
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.95);
    cairo_paint(cr);

    const double panelWidth = (kWidth - 3 * kMargin) / 2;
    const double panelHeight = (kHeight - kTitleHeight - 3 * kMargin) / 2;
    const double left = kMargin, right = 2 * kMargin + panelWidth;
    const double upper = kTitleHeight + kMargin, lower = upper + panelHeight + kMargin;
    const View views[3] = {
        {"Top (looking down Z)", 0, 1, left, upper, panelWidth, panelHeight},
        {"Front (looking along Y)", 0, 2, left, lower, panelWidth, panelHeight},
        {"Side (looking along X)", 1, 2, right, lower, panelWidth, panelHeight},
    };
    const View legend = {"", 0, 0, right, upper, panelWidth, panelHeight};

    SetColour(cr, kInk);
    Text(cr, kMargin, 30, 20, scene.title, true, kWidth - 2 * kMargin);

    const ModelFacts facts = GatherFacts(scene);
    const Mapping map = FitScene(scene, views[0]);
    const Amount amount = facts.All(*scene.copies);
    std::unique_ptr<Shading> shading;
    if (!DrawnOneByOne(amount)) shading.reset(new Shading(ShadeScene(scene, facts, views, map)));
    for (int v = 0; v < 3; ++v)
        DrawView(cr, scene, facts, views[v], v, map, shading.get());
    DrawLegend(cr, scene, legend, map, amount, shading.get());

    cairo_status_t status = cairo_status(cr);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png_stream(surface.get(), WriteToStream, stream);
    if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = std::string("cannot draw the preview: ") + cairo_status_to_string(status);
        return false;
    }
    return true;
}
