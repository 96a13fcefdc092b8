// The preview picture: what the pixels show where copies, the selection, the reference point and
// nothing lie, drawn element by element and shaded by coverage; and the coverage counts beneath
// the shading.
#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "preview/preview.h"
#include "preview/raster.h"

namespace {

// Internal units: the selection is a square of half-size kHalf about the origin; copies of it
// stand at x = -kApart and x = +kApart in turn.
const int32_t kHalf = 10000, kApart = 60000;

// The model: a selected square face, repeated faces times over the same four vertices.
Scene SquareScene(int faces) {
    Scene scene;
    scene.positions = {-kHalf, -kHalf, 0, kHalf, -kHalf, 0, kHalf, kHalf, 0, -kHalf, kHalf, 0};
    scene.vertexCount = 4;
    for (int f = 0; f < faces; ++f) {
        scene.cornerVertex.insert(scene.cornerVertex.end(), {0, 1, 2, 3});
        scene.start.push_back(static_cast<uint32_t>(scene.cornerVertex.size()));
    }
    scene.runs.push_back(ElementRun());
    return scene;
}

// count copies of the square, in blocks of at most 1000 copies, alternately left and right.
Copies SquareCopies(int64_t count) {
    Copies copies;
    copies.count = count;
    copies.selection = {0, 1, 2, 3};
    copies.forEachBlock = [count](const CopyBlockVisitor& visit) {
        const int64_t perBlock = 1000;
        std::vector<int32_t> xyz;
        std::vector<CopyPose> poses(perBlock);
        for (int64_t first = 0; first < count; first += perBlock) {
            CopyBlock block;
            block.firstCopy = first;
            block.count = std::min(perBlock, count - first);
            xyz.clear();
            for (int64_t j = first; j < first + block.count; ++j) {
                const int32_t x = j % 2 ? kApart : -kApart;
                xyz.insert(xyz.end(), {x - kHalf, -kHalf, 0, x + kHalf, -kHalf, 0, x + kHalf, kHalf,
                                       0, x - kHalf, kHalf, 0});
            }
            block.poses = poses.data();
            block.xyz = xyz.data();
            if (!visit(block)) return false;
        }
        return true;
    };
    return copies;
}

struct Rgb {
    int r, g, b;
};

// A decoded PNG.
struct Picture {
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface{nullptr,
                                                                         cairo_surface_destroy};
    int Width() const { return cairo_image_surface_get_width(surface.get()); }
    int Height() const { return cairo_image_surface_get_height(surface.get()); }
    Rgb At(int x, int y) const {
        const unsigned char* row = cairo_image_surface_get_data(surface.get()) +
                                   y * cairo_image_surface_get_stride(surface.get());
        const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
        return {int(pixel >> 16 & 255), int(pixel >> 8 & 255), int(pixel & 255)};
    }
};

struct PngBytes {
    std::string bytes;
    size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    PngBytes* png = static_cast<PngBytes*>(closure);
    if (png->bytes.size() - png->at < length) return CAIRO_STATUS_READ_ERROR;
    png->bytes.copy(reinterpret_cast<char*>(data), length, png->at);
    png->at += length;
    return CAIRO_STATUS_SUCCESS;
}

// The preview of the square model (modelFaces faces) and count copies, under title, decoded.
void DrawSquares(int modelFaces, int64_t count, Picture* picture,
                 const std::string& title = "test") {
    const Scene scene = SquareScene(modelFaces);
    const Copies copies = SquareCopies(count);
    PreviewScene preview;
    preview.scene = &scene;
    preview.copies = &copies;
    preview.title = title;
    char* data = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&data, &size);
    ASSERT_NE(stream, nullptr);
    std::string error;
    EXPECT_TRUE(WritePreviewPng(stream, preview, &error)) << error;
    std::fclose(stream);
    PngBytes png = {std::string(data, size)};
    std::free(data);
    picture->surface.reset(cairo_image_surface_create_from_png_stream(ReadPng, &png));
    ASSERT_EQ(cairo_surface_status(picture->surface.get()), CAIRO_STATUS_SUCCESS);
}

bool OrangeIsh(Rgb c) {
    return c.r > c.g && c.g > c.b && c.r - c.b > 25;
}
bool BlueIsh(Rgb c) {
    return c.b > c.g && c.g > c.r && c.b - c.r > 25;
}
bool Red(Rgb c) {
    return c.r > 150 && c.g < 80 && c.b < 80;
}
bool White(Rgb c) {
    return c.r == 255 && c.g == 255 && c.b == 255;
}

// Pixels of the top view (panel from (16, 60), 726 x 504, the scene centred on (379, 312)): the
// right-hand copies about x = 379 + 274, the selection about the centre, the reference cross's
// arm, and a corner far from all of them.
const int kCopyX = 653, kCopyY = 332, kSelectionX = 404, kSelectionY = 337;
const int kCrossX = 384, kCrossY = 312, kEmptyX = 716, kEmptyY = 540;

TEST(Preview, ShowsCopiesSelectionAndReferenceDrawnOrShaded) {
    const struct {
        const char* name;
        int modelFaces;
        int64_t copies;
    } cases[] = {
        {"few copies, drawn one by one", 1, 4},
        {"many copies, shaded", 1, 20000},
        {"large model, shaded with its copies", 20000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        DrawSquares(c.modelFaces, c.copies, &picture);
        ASSERT_EQ(picture.Width(), 1500);
        ASSERT_EQ(picture.Height(), 1100);
        EXPECT_TRUE(OrangeIsh(picture.At(kCopyX, kCopyY)));
        EXPECT_TRUE(BlueIsh(picture.At(kSelectionX, kSelectionY)));
        EXPECT_TRUE(Red(picture.At(kCrossX, kCrossY)));
        EXPECT_TRUE(White(picture.At(kEmptyX, kEmptyY)));
    }
}

TEST(Preview, DrawsWithoutCopies) {
    Picture picture;
    DrawSquares(1, 0, &picture);
    ASSERT_EQ(picture.Width(), 1500);
    ASSERT_EQ(picture.Height(), 1100);
    EXPECT_TRUE(BlueIsh(picture.At(kSelectionX, kSelectionY)));
    EXPECT_TRUE(Red(picture.At(kCrossX, kCrossY)));
    EXPECT_TRUE(White(picture.At(kCopyX, kCopyY)));
}

TEST(Preview, ALongTitleIsDrawnSmallerToFitThePicture) {
    Picture picture;
    DrawSquares(1, 4, &picture, "spindrove: " + std::string(300, 'W'));
    bool ink = false, inkInTheMargin = false; // the margin: the last 16 columns
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < picture.Width(); ++x)
            if (picture.At(x, y).r < 128) {
                ink = true;
                inkInTheMargin = inkInTheMargin || x >= picture.Width() - 16;
            }
    EXPECT_TRUE(ink) << "the title is drawn";
    EXPECT_FALSE(inkInTheMargin) << "and ends before the picture's margin";
}

// The count at pixel (x, y) after adding faces, each a list of x, y corners in panel pixels.
int32_t CountAt(const std::vector<std::vector<float>>& faces, int x, int y) {
    Coverage coverage;
    ResetCoverage(&coverage, 12, 12);
    for (const std::vector<float>& face : faces) {
        std::vector<int32_t> corners;
        for (size_t c = 0; c < face.size() / 2; ++c)
            corners.push_back(static_cast<int32_t>(c));
        AddFace(&coverage, face.data(), corners.data(), static_cast<uint32_t>(corners.size()));
    }
    std::vector<int32_t> counts;
    CountCoverage(coverage, &counts);
    return counts[size_t(y) * 12 + x];
}

TEST(Coverage, CountsFacesOverPixelCentres) {
    const std::vector<float> square = {2, 2, 7, 2, 7, 7, 2, 7};
    const std::vector<float> turned = {2, 2, 2, 7, 7, 7, 7, 2};
    const std::vector<float> ell = {0, 0, 8, 0, 8, 4, 4, 4, 4, 8, 0, 8};
    const std::vector<float> speck = {5.1f, 5.1f, 5.4f, 5.2f, 5.2f, 5.4f};
    const std::vector<float> edgeOn = {1, 3.6f, 10, 3.62f, 10, 3.63f, 1, 3.61f};
    const struct {
        const char* name;
        std::vector<std::vector<float>> faces;
        int x, y;
        int32_t count;
    } cases[] = {
        {"inside", {square}, 4, 4, 1},
        {"inside, turning the other way", {turned}, 4, 4, 1},
        {"outside", {square}, 8, 4, 0},
        {"two over one pixel", {square, turned}, 6, 6, 2},
        {"in the arm of an L", {ell}, 6, 2, 1},
        {"in the notch of an L", {ell}, 6, 6, 0},
        {"a face within one pixel", {speck}, 5, 5, 1},
        {"beside it", {speck}, 6, 5, 0},
        {"a face seen edge-on", {edgeOn}, 5, 3, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountAt(c.faces, c.x, c.y), c.count) << c.name;
}

TEST(Coverage, CopiesCountTheSameOnOneThreadOrMany) {
    const Copies copies = SquareCopies(2500);
    ElementList list;
    const int32_t corners[] = {0, 1, 2, 3};
    AppendElement(&list, ElementKind::kFace, corners, 4);
    // Half a pixel per 1,000 internal units, the origin at the middle of a 100 x 80 panel.
    const PanelProjection view = {0, 1, 50, 40, 0.0005};
    std::vector<int32_t> counts[2];
    for (int threads : {1, 3}) {
        Coverage coverage;
        ResetCoverage(&coverage, 100, 80);
        AddCopies(copies, list, &view, 1, threads, &coverage);
        CountCoverage(coverage, &counts[threads / 2]);
    }
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(counts[0][40 * 100 + 50 + 30], 1250); // right-hand copies about x = 50 + 30
}

} // namespace
