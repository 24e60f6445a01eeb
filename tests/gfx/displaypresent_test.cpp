/*
 * Checks the separate steps of presenting, mostly without opening a display. First comes the
 * choice between a texture and the window's own framebuffer, then where the picture lies on a
 * larger or smaller target, then the copy that widens and scales its pixels. On top of that copy,
 * TChangedRowCopier compares each frame with the one before and copies only the bands of rows that
 * differ. The last part covers pacing: TPresentPacer is driven by plain numbers, and then whole
 * displays run on a fake clock.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "gfx/Display.h"
#include "gfx/DisplayPresent.h"
#include "gfx/SdlPtrs.h"
#include "support/DisplayFixture.h"

namespace rkt2 {
namespace {

using test::ReadPixel;

// --- the way of presenting ------------------------------------------------------

struct TPathCase {
    const char* what;
    // What is known about the driver, GPU, renderer and GL, together with any forced choice.
    TPresentFacts facts;
    // Whether it is worth making a renderer to find out what it is.
    bool probe;
    TPresentPath path;
};

class PresentPathTest : public ::testing::TestWithParam<TPathCase> {};

TEST_P(PresentPathTest, FollowsWhatIsThere)
{
    // Both functions get the same complete facts, so a row also shows that the two answers fit
    // together: a path of Texture goes only with a probe of true.
    const TPathCase& c = GetParam();
    EXPECT_EQ(WorthProbingRenderer(c.facts), c.probe) << c.what;
    EXPECT_EQ(ChoosePresentPath(c.facts), c.path) << c.what;
}

constexpr auto kTex = TPresentPath::Texture;
constexpr auto kSurf = TPresentPath::WindowSurface;

// The arguments are passed on by position, so their order must stay that of the members of
// TPresentFacts. The defaults let a row name only the facts it is about.
TPresentFacts F(const char* driver, bool gpu, const char* renderer = "", const char* gl = "", const char* forced = "")
{
    return TPresentFacts{driver, gpu, renderer, gl, forced};
}

// The rows follow the order of decision. A headless driver or a missing GPU ends it without a
// probe; otherwise the renderer decides, and software GL, the software renderer or a GL that gives
// no name all lead to the window surface. A forced surface skips the probe. A forced texture is
// probed even without a GPU and accepts the software renderer, but still falls back to the surface
// when no renderer could be made.
INSTANTIATE_TEST_SUITE_P(
    Facts, PresentPathTest,
    ::testing::Values(
        TPathCase{"headless driver", F("dummy", true), false, kSurf},
        TPathCase{"offscreen driver", F("offscreen", true), false, kSurf},
        TPathCase{"X without a GPU device", F("x11", false), false, kSurf},
        TPathCase{"GPU, llvmpipe", F("x11", true, "opengl", "llvmpipe (LLVM 15.0.6, 256 bits)"), true, kSurf},
        TPathCase{"GPU, softpipe", F("x11", true, "opengles2", "softpipe"), true, kSurf},
        TPathCase{"GPU, swrast", F("wayland", true, "opengl", "Mesa DRI SWRAST"), true, kSurf},
        TPathCase{"GPU, GL that does not say", F("x11", true, "opengl"), true, kSurf},
        TPathCase{"GPU, only the software renderer", F("x11", true, "software"), true, kSurf},
        TPathCase{"GPU, no renderer at all", F("x11", true), true, kSurf},
        TPathCase{"GPU, hardware GL", F("x11", true, "opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"), true, kTex},
        TPathCase{"GPU, hardware GLES", F("wayland", true, "opengles2", "NVIDIA GeForce GTX 1060/PCIe/SSE2"), true,
                  kTex},
        TPathCase{"GPU, a non-GL accelerated renderer", F("x11", true, "vulkan"), true, kTex},
        TPathCase{"forced surface on a GPU", F("x11", true, "opengl", "AMD Radeon", "surface"), false, kSurf},
        TPathCase{"forced texture without a GPU", F("dummy", false, "software", "", "texture"), true, kTex},
        TPathCase{"forced texture, no renderer could be made", F("x11", false, "", "", "texture"), true, kSurf}));

TEST(PresentPath, SoftwareGlNamesAreRecognisedWhateverTheirCase)
{
    for (const char* s : {"llvmpipe (LLVM 15.0.6, 256 bits)", "LLVMPIPE", "softpipe", "Software Rasterizer",
                          "Mesa X11 swrast", "Google SwiftShader"})
        EXPECT_TRUE(IsSoftwareGl(s)) << s;
    // The AMD name contains "LLVM" although it is hardware, so matching on that word alone would
    // be wrong; llvmpipe must be matched as a whole.
    for (const char* s : {"", "Mesa Intel(R) Xe Graphics", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6)", "Apple M1"})
        EXPECT_FALSE(IsSoftwareGl(s)) << s;
}

// --- the layout on a larger framebuffer -----------------------------------------

struct TFitCase {
    int32_t dstW, dstH;
    // Given as x, y, w, h and scale. A scale of 0 means that the size is not a whole multiple of
    // the picture.
    TPictureLayout layout;
};

class FitPictureTest : public ::testing::TestWithParam<TFitCase> {};

TEST_P(FitPictureTest, CentresTheLargestWholeMultiple)
{
    const TFitCase& c = GetParam();
    // With the last argument left out, FitPicture keeps to whole multiples: 1024 x 768 gets a 640
    // x 480 picture with margins, not one that fills it.
    const TPictureLayout l = FitPicture(640, 480, c.dstW, c.dstH);
    EXPECT_EQ(l.x, c.layout.x);
    EXPECT_EQ(l.y, c.layout.y);
    EXPECT_EQ(l.w, c.layout.w);
    EXPECT_EQ(l.h, c.layout.h);
    EXPECT_EQ(l.scale, c.layout.scale);
}

// For 1920 x 1080 the width allows 3 and the height 2, so the scale is 2, the size 1280 x 960 and
// the margins (1920 - 1280) / 2 = 320 and (1080 - 960) / 2 = 60. A target too small for scale 1
// gets a shrunken picture instead: 800 x 400 takes the full height, 400 * 4 / 3 = 533 wide, and
// starts at (800 - 533) / 2 = 133.
INSTANTIATE_TEST_SUITE_P(
    Desktops, FitPictureTest,
    ::testing::Values(TFitCase{640, 480, {0, 0, 640, 480, 1}}, TFitCase{1024, 768, {192, 144, 640, 480, 1}},
                      TFitCase{1920, 1080, {320, 60, 1280, 960, 2}}, TFitCase{1280, 960, {0, 0, 1280, 960, 2}},
                      TFitCase{2560, 1440, {320, 0, 1920, 1440, 3}}, TFitCase{3840, 2160, {640, 120, 2560, 1920, 4}},
                      TFitCase{320, 480, {0, 120, 320, 240, 0}}, TFitCase{800, 400, {133, 0, 533, 400, 0}}));

// A window of any size: the largest 4:3 picture that fits, or (whole numbers
// only) the largest whole multiple; smaller windows shrink it either way.
struct TWindowFitCase {
    int32_t dstW, dstH;
    // The answers for the same window without and with the whole-number rule; they are equal when
    // the window is an exact multiple or smaller than the picture.
    TPictureLayout fitted, whole;
};

class WindowFitTest : public ::testing::TestWithParam<TWindowFitCase> {};

TEST_P(WindowFitTest, FillsOrKeepsWholeNumbers)
{
    const TWindowFitCase& c = GetParam();
    // One row serves both modes, and the trace names the mode that failed.
    for (const bool wholeOnly : {false, true}) {
        SCOPED_TRACE(wholeOnly ? "whole numbers only" : "fitted");
        const TPictureLayout want = wholeOnly ? c.whole : c.fitted;
        const TPictureLayout l = FitPicture(640, 480, c.dstW, c.dstH, wholeOnly);
        EXPECT_EQ(l.x, want.x);
        EXPECT_EQ(l.y, want.y);
        EXPECT_EQ(l.w, want.w);
        EXPECT_EQ(l.h, want.h);
        EXPECT_EQ(l.scale, want.scale);
    }
}

// Divisions round down, which the odd sizes pin. In 1000 x 500 the fitted width is 500 * 4 / 3 =
// 666 and the left margin (1000 - 666) / 2 = 167. In 1300 x 2000 the width is the limit: the
// height is 1300 * 3 / 4 = 975 and the top margin 1025 / 2 = 512. A fitted picture that happens to
// be an exact multiple still reports its scale, as 1280 x 960 does with 2.
INSTANTIATE_TEST_SUITE_P(Windows, WindowFitTest,
                         ::testing::Values(TWindowFitCase{640, 480, {0, 0, 640, 480, 1}, {0, 0, 640, 480, 1}},
                                           TWindowFitCase{1280, 960, {0, 0, 1280, 960, 2}, {0, 0, 1280, 960, 2}},
                                           TWindowFitCase{1000, 500, {167, 0, 666, 500, 0}, {180, 10, 640, 480, 1}},
                                           TWindowFitCase{300, 200, {17, 0, 266, 200, 0}, {17, 0, 266, 200, 0}},
                                           TWindowFitCase{1920, 1080, {240, 0, 1440, 1080, 0}, {320, 60, 1280, 960, 2}},
                                           TWindowFitCase{
                                               1300, 2000, {0, 512, 1300, 975, 0}, {10, 520, 1280, 960, 2}}));

// --- the pixel copy -------------------------------------------------------------

// Channel extremes, single channels, every bit of each channel, and mixtures.
const uint16_t kPixels565[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0800, 0x0020, 0x0001, 0x8000, 0x0400,
                               0x0010, 0x7BEF, 0x8410, 0xF81F, 0x07FF, 0xFFE0, 0x1234, 0xABCD, 0x4208, 0xC618};

// Source depth and whole-number scale of one copy.
struct TScaleCase {
    int32_t bits;
    int32_t scale;
};

class CopyPictureTest : public ::testing::TestWithParam<TScaleCase> {};

TEST_P(CopyPictureTest, EveryPixelIsExactAndCoversItsBlock)
{
    const auto [bits, k] = GetParam();
    constexpr int w = 10, h = 4; // the table, ten pixels a row
    OwnedSurface src(SDL_CreateRGBSurfaceWithFormat(0, w, h, bits, PixelFormatForBits(bits)));
    ASSERT_NE(src, nullptr);
    // The picture has 40 pixels and the table 20 values, so the lower two rows repeat the upper
    // two in the 16-bit case.
    for (int i = 0; i < w * h; ++i) {
        const uint16_t p = kPixels565[i % std::size(kPixels565)];
        // The row address is taken in bytes, because SDL may pad rows and the pitch need not be
        // the width times the pixel size.
        auto* row = static_cast<uint8_t*>(src->pixels) + (i / w) * src->pitch;
        if (bits == 16) {
            reinterpret_cast<uint16_t*>(row)[i % w] = p;
        } else {
            // 32 bits: arbitrary colours built from the same table.
            reinterpret_cast<uint32_t*>(row)[i % w] = uint32_t(p) << 8 ^ uint32_t(kPixels565[(i + 7) % 20]);
        }
    }
    // A window-sized framebuffer with a margin that must stay untouched.
    OwnedSurface dst(SDL_CreateRGBSurfaceWithFormat(0, w * k + 4, h * k + 4, 32, SDL_PIXELFORMAT_RGB888));
    ASSERT_NE(dst, nullptr);
    SDL_FillRect(dst.get(), nullptr, 0x123456);
    // The copy starts at pixel (2, 2): two rows down and two four-byte pixels in. As the target is
    // 4 larger each way, a margin of 2 is left on all sides.
    auto* at = static_cast<uint8_t*>(dst->pixels) + 2 * dst->pitch + 2 * 4;
    CopyPictureToXrgb(src->pixels, src->pitch, src->format->BytesPerPixel, w, h, at, dst->pitch, k);

    for (int y = 0; y < dst->h; ++y)
        for (int x = 0; x < dst->w; ++x) {
            // Undoes the margin and the scale. At scale 3, x = 5, 6 and 7 all lead back to source
            // column 1. In the margin these values mean nothing and are not used.
            const int sx = (x - 2) / k, sy = (y - 2) / k;
            const bool inside = x >= 2 && y >= 2 && x < 2 + w * k && y < 2 + h * k;
            // SDL's own reading of the source pixel is the truth.
            const uint32_t want = inside ? ReadPixel(src.get(), sx, sy) : 0x123456u;
            // The margin is compared along with the picture, so a copy that runs past its area
            // fails here as well.
            ASSERT_EQ(ReadPixel(dst.get(), x, y), want) << x << "," << y << " scale " << k << " bits " << bits;
        }
}

INSTANTIATE_TEST_SUITE_P(Scales, CopyPictureTest,
                         ::testing::Values(TScaleCase{16, 1}, TScaleCase{16, 2}, TScaleCase{16, 3}, TScaleCase{32, 1},
                                           TScaleCase{32, 2}, TScaleCase{32, 3}));

TEST(CopyPicture, Every16BitValueWidensAsSdlReadsIt)
{
    OwnedSurface src(SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 16, SDL_PIXELFORMAT_RGB565));
    ASSERT_NE(src, nullptr);
    // Each possible value appears once: v sits in column v % 256 of row v / 256, so 0x1234 is at
    // column 0x34, row 0x12.
    for (int v = 0; v < 65536; ++v)
        reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(src->pixels) + (v / 256) * src->pitch)[v % 256] = uint16_t(v);
    OwnedSurface ours(SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_RGB888));
    ASSERT_NE(ours, nullptr);
    // Scale 1 keeps the positions, so a difference can only come from widening 5 and 6 bits to 8.
    CopyPictureToXrgb(src->pixels, src->pitch, 2, 256, 256, ours->pixels, ours->pitch, 1);
    for (int v = 0; v < 65536; ++v)
        ASSERT_EQ(ReadPixel(ours.get(), v % 256, v / 256), ReadPixel(src.get(), v % 256, v / 256)) << std::hex << v;
}

// Nearest-pixel copies to sizes that are not whole multiples: each pixel of the
// area shows source pixel (x * w / dstW, y * h / dstH), and nothing outside it
// is written.
struct TFittedCase {
    // Source depth and the target size, which need not keep the shape of the 10 x 4 source.
    int32_t bits, dstW, dstH;
};

class FittedCopyTest : public ::testing::TestWithParam<TFittedCase> {};

TEST_P(FittedCopyTest, EveryPixelShowsItsNearestSourcePixel)
{
    const auto [bits, dw, dh] = GetParam();
    constexpr int w = 10, h = 4;
    OwnedSurface src(SDL_CreateRGBSurfaceWithFormat(0, w, h, bits, PixelFormatForBits(bits)));
    ASSERT_NE(src, nullptr);
    // In the 32-bit case each pixel gets a colour of its own, from 0x010203 up to 40 times that,
    // 0x285078, with no carry between channels. A pixel taken from the wrong row or column
    // therefore always shows.
    for (int i = 0; i < w * h; ++i) {
        auto* row = static_cast<uint8_t*>(src->pixels) + (i / w) * src->pitch;
        if (bits == 16)
            reinterpret_cast<uint16_t*>(row)[i % w] = kPixels565[i % std::size(kPixels565)];
        else
            reinterpret_cast<uint32_t*>(row)[i % w] = 0x010203u * uint32_t(i + 1);
    }
    OwnedSurface dst(SDL_CreateRGBSurfaceWithFormat(0, dw + 4, dh + 4, 32, SDL_PIXELFORMAT_RGB888));
    ASSERT_NE(dst, nullptr);
    SDL_FillRect(dst.get(), nullptr, 0x123456);
    auto* at = static_cast<uint8_t*>(dst->pixels) + 2 * dst->pitch + 2 * 4;
    // In two pieces, as changed bands come: rows 0-1, then 2-3.
    CopyPictureRowsFitted(src->pixels, src->pitch, bits / 8, w, h, 0, 2, at, dst->pitch, dw, dh);
    // Both calls pass the same target corner; the copy itself finds where its rows belong. With a
    // target height of 9, source rows 0-1 fill target rows 0-4 and rows 2-3 fill rows 5-8, so a
    // gap or overlap at the join would show.
    CopyPictureRowsFitted(src->pixels, src->pitch, bits / 8, w, h, 2, 2, at, dst->pitch, dw, dh);
    for (int y = 0; y < dst->h; ++y)
        for (int x = 0; x < dst->w; ++x) {
            const bool inside = x >= 2 && y >= 2 && x < 2 + dw && y < 2 + dh;
            // Multiplying before dividing keeps the fraction: in a width of 23, target column 7
            // shows source column 7 * 10 / 23 = 3.
            const uint32_t want = inside ? ReadPixel(src.get(), (x - 2) * w / dw, (y - 2) * h / dh) : 0x123456u;
            ASSERT_EQ(ReadPixel(dst.get(), x, y), want) << x << "," << y << " to " << dw << "x" << dh;
        }
}

// 7 x 3 shrinks the source so that some pixels drop out, 10 x 4 keeps its size, and the others
// enlarge it by uneven steps.
INSTANTIATE_TEST_SUITE_P(Sizes, FittedCopyTest,
                         ::testing::Values(TFittedCase{16, 23, 9}, TFittedCase{16, 7, 3}, TFittedCase{32, 23, 9},
                                           TFittedCase{32, 10, 4}, TFittedCase{16, 31, 13}));

TEST(FittedRows, SourceRowsCoverTheAreaOnceInOrder)
{
    // Growing, slightly growing, shrinking, equal and very small heights. For 4 rows on 9 the
    // spans have 3, 2, 2 and 2 rows.
    for (const auto& [h, dstH] : {std::pair{480, 1080}, {480, 500}, {480, 200}, {480, 480}, {4, 9}}) {
        // The first target row that no source row has claimed yet.
        int32_t next = 0;
        for (int32_t y = 0; y < h; ++y) {
            const TRowSpan r = FittedRows(y, 1, h, dstH);
            // Must hold for empty spans too. When 480 rows shrink to 200, many source rows show
            // nowhere, yet their span still has to start at the next free row.
            ASSERT_EQ(r.first, next) << "row " << y << " of " << h << " to " << dstH;
            for (int32_t d = r.first; d < r.first + r.count; ++d)
                ASSERT_EQ(int64_t(d) * h / dstH, y);
            next = r.first + r.count;
        }
        // Together with the check on each start, this proves that no target row is left out or
        // claimed twice.
        EXPECT_EQ(next, dstH);
        // The whole picture as one band must give the same area as its rows taken one by one.
        const TRowSpan all = FittedRows(0, h, h, dstH);
        EXPECT_EQ(all.first, 0);
        EXPECT_EQ(all.count, dstH);
    }
}

TEST(ChangedRows, FittedCopiesOnlyTheRowsOfChangedBands)
{
    constexpr int w = 16, h = 40, dw = 37, dh = 91;
    OwnedSurface src(SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565));
    OwnedSurface dst(SDL_CreateRGBSurfaceWithFormat(0, dw, dh, 32, SDL_PIXELFORMAT_RGB888));
    ASSERT_TRUE(src && dst);
    SDL_FillRect(src.get(), nullptr, 0xF800);
    TChangedRowCopier copier;
    // The copier has no earlier frame to compare with, so the whole picture arrives as one band.
    ASSERT_EQ(copier.CopyFitted(src->pixels, src->pitch, 2, w, h, dst->pixels, dst->pitch, dw, dh).size(), 1u);
    // Spoil the framebuffer: only rows of a changed band may be written again.
    SDL_FillRect(dst.get(), nullptr, 0x000000);
    // Only source row 20 changes, and only two pixels of it; the row is still copied at full
    // width.
    SDL_Rect r{3, 20, 2, 1};
    SDL_FillRect(src.get(), &r, 0x07E0);
    const auto& bands = copier.CopyFitted(src->pixels, src->pitch, 2, w, h, dst->pixels, dst->pitch, dw, dh);
    ASSERT_EQ(bands.size(), 1u);
    // Bands count source rows, not framebuffer rows, even though the target is larger.
    EXPECT_EQ(bands[0].y, 20);
    EXPECT_EQ(bands[0].h, 1);
    // Target rows 46 and 47, since 46 * 40 / 91 and 47 * 40 / 91 both give 20, while 45 gives 19
    // and 48 gives 21.
    const TRowSpan rows = FittedRows(20, 1, h, dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const bool copied = y >= rows.first && y < rows.first + rows.count;
            // Rows outside the span must keep the black they were spoiled with, which shows that
            // they were not written.
            const uint32_t want = copied ? ReadPixel(src.get(), x * w / dw, y * h / dh) : 0u;
            ASSERT_EQ(ReadPixel(dst.get(), x, y), want) << x << "," << y;
        }
}

TEST(ChangedRows, OnlyChangedRowsAreCopiedAndTheFramebufferMatchesThePicture)
{
    constexpr int w = 16, h = 40, k = 2;
    OwnedSurface src(SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565));
    OwnedSurface dst(SDL_CreateRGBSurfaceWithFormat(0, w * k, h * k, 32, SDL_PIXELFORMAT_RGB888));
    ASSERT_TRUE(src && dst);
    SDL_FillRect(src.get(), nullptr, 0xF800);
    TChangedRowCopier copier;
    using TBands = std::vector<std::pair<int32_t, int32_t>>;
    // Runs one frame and returns its bands as pairs of first row and row count, so that they
    // compare with a plain list.
    auto copy = [&] {
        TBands got;
        for (const auto& b : copier.Copy(src->pixels, src->pitch, 2, w, h, dst->pixels, dst->pitch, k))
            got.emplace_back(b.y, b.h);
        return got;
    };
    // Looks at the whole framebuffer, including rows the last copy skipped; those must still be
    // right from earlier frames.
    auto matches = [&] {
        for (int y = 0; y < h * k; ++y)
            for (int x = 0; x < w * k; ++x)
                if (ReadPixel(dst.get(), x, y) != ReadPixel(src.get(), x / k, y / k))
                    return false;
        return true;
    };
    EXPECT_EQ(copy(), (TBands{{0, h}})); // the first copy takes everything
    EXPECT_TRUE(matches());
    EXPECT_EQ(copy(), TBands{}); // nothing changed
    // Row 3, rows 6-7 (within the joining gap of row 3), and row 30 far away.
    for (SDL_Rect r : {SDL_Rect{5, 3, 1, 1}, SDL_Rect{0, 6, w, 2}, SDL_Rect{15, 30, 1, 1}})
        SDL_FillRect(src.get(), &r, 0x07E0);
    // Rows 3 to 7 come as one band of 5: the unchanged rows 4 and 5 are copied along because the
    // gap is small. Row 30 is too far away to join.
    EXPECT_EQ(copy(), (TBands{{3, 5}, {30, 1}}));
    EXPECT_TRUE(matches());
    // Changing a pixel back is a change too.
    SDL_Rect back{15, 30, 1, 1};
    // Row 30 now equals the first frame again but not the latest one, so the comparison has to be
    // with the frame last copied.
    SDL_FillRect(src.get(), &back, 0xF800);
    EXPECT_EQ(copy(), (TBands{{30, 1}}));
    EXPECT_TRUE(matches());
    // Makes the copier forget the earlier frame, so the next copy takes everything although the
    // picture has not changed.
    copier.Invalidate();
    EXPECT_EQ(copy(), (TBands{{0, h}}));
    // Rows ten apart are bands of their own.
    for (int y = 0; y < h; y += 10) {
        SDL_Rect r{0, y, 1, 1};
        SDL_FillRect(src.get(), &r, 0x001F);
    }
    EXPECT_EQ(copy(), (TBands{{0, 1}, {10, 1}, {20, 1}, {30, 1}}));
    EXPECT_TRUE(matches());
}

// A frame that changes many separate bands of rows (a court full of
// scattered specks, every other line of a screen): however many there are,
// every changed row reaches the framebuffer and lies inside a band that is
// sent, for both ways of copying.
TEST(ChangedRows, MoreSeparateBandsThanTheLimitStillAllArrive)
{
    constexpr int w = 16, h = 480, k = 1, dw = 23, dh = 701;
    // Forty changed rows lie at 5, 17, 29 and so on; the last is 5 + 39 * 12 = 473, still inside
    // the 480 rows.
    constexpr int kBands = 40, kApart = 12; // further apart than any joining gap
    for (const bool fitted : {false, true}) {
        SCOPED_TRACE(fitted ? "fitted" : "whole scale");
        OwnedSurface src(SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565));
        OwnedSurface dst(
            SDL_CreateRGBSurfaceWithFormat(0, fitted ? dw : w, fitted ? dh : h, 32, SDL_PIXELFORMAT_RGB888));
        ASSERT_TRUE(src && dst);
        SDL_FillRect(src.get(), nullptr, 0xF800);
        TChangedRowCopier copier;
        // The reference return type is written out because a lambda would otherwise return a copy
        // of the vector.
        auto copy = [&]() -> const std::vector<TChangedRowCopier::TBand>& {
            return fitted ? copier.CopyFitted(src->pixels, src->pitch, 2, w, h, dst->pixels, dst->pitch, dw, dh)
                          : copier.Copy(src->pixels, src->pitch, 2, w, h, dst->pixels, dst->pitch, k);
        };
        // Gives the copier its first frame, so that later only the specks count as changes.
        copy();
        // Spoil the framebuffer: a row arrives only when the copier copies it.
        SDL_FillRect(dst.get(), nullptr, 0x000000);
        std::vector<int> changed;
        for (int i = 0; i < kBands; ++i) {
            const int y = 5 + i * kApart;
            // The speck moves one column per band and wraps at 16, so finding a change does not
            // depend on one fixed column.
            SDL_Rect r{i % w, y, 1, 1};
            SDL_FillRect(src.get(), &r, 0x001F);
            changed.push_back(y);
        }
        const auto bands = copy();
        for (int y : changed) {
            // The number of bands is left open: the copier may join them to stay within its limit,
            // as long as each changed row lies in one.
            const bool sent =
                std::any_of(bands.begin(), bands.end(), [&](const auto& b) { return y >= b.y && y < b.y + b.h; });
            EXPECT_TRUE(sent) << "row " << y << " is in no band that is sent";
            // The framebuffer rows that show source row y.
            const TRowSpan rows = fitted ? FittedRows(y, 1, h, dh) : TRowSpan{y * k, k};
            // The fitted target is taller than the source, so each source row has at least one row
            // here; row 5, for example, shows at row 8. At whole scale the target is as wide as
            // the source and the column formula below reduces to dx.
            for (int dy = rows.first; dy < rows.first + rows.count; ++dy)
                for (int dx = 0; dx < dst->w; ++dx)
                    ASSERT_EQ(ReadPixel(dst.get(), dx, dy), ReadPixel(src.get(), dx * w / dst->w, y))
                        << "source row " << y << " did not reach the framebuffer (" << dx << "," << dy << ")";
        }
    }
}

// --- pacing ---------------------------------------------------------------------

constexpr uint64_t kMs = 1'000'000;

// One run of the pacer. The two lists go together: entry i of one is the time of present i, entry
// i of the other the answer to it.
struct TPaceCase {
    const char* what;
    int32_t rate;
    std::vector<uint64_t> now;   // ns before each present
    std::vector<uint64_t> sleep; // the deadline answered (0 = present at once)
};

class PacerTest : public ::testing::TestWithParam<TPaceCase> {};

TEST_P(PacerTest, SleepsToAnEvenGrid)
{
    const TPaceCase& c = GetParam();
    // One pacer serves the whole row, because each answer depends on the presents before it.
    TPresentPacer p;
    p.SetRate(c.rate);
    // Stops here if a row is uneven, since the loop indexes both lists by the length of the first.
    ASSERT_EQ(c.now.size(), c.sleep.size());
    for (size_t i = 0; i < c.now.size(); ++i)
        EXPECT_EQ(p.Next(c.now[i]), c.sleep[i]) << c.what << ", present " << i;
}

const uint64_t P60 = 1'000'000'000ull / 60; // 16 666 666 ns
// Starting far from 0 keeps real deadlines apart from the answer 0.
const uint64_t T = 5'000 * kMs;             // any start time

// The first present always goes at once and starts the grid. Being 3 ms late for T + P60 answers
// 0, but the next deadline is still T + 2 * P60, not a period after the late frame. Arriving at T
// + 3 * P60, two periods after the deadline, starts a new grid there, so the next deadline is T +
// 4 * P60 and missed frames are not made up.
INSTANTIATE_TEST_SUITE_P(Steps, PacerTest,
                         ::testing::Values(TPaceCase{"a fast loop waits a whole period each time",
                                                     60,
                                                     {T, T + 1 * kMs, T + P60 + 1 * kMs},
                                                     {0, T + P60, T + 2 * P60}},
                                           TPaceCase{"frames that take part of a period wait for the rest",
                                                     60,
                                                     {T, T + 10 * kMs, T + P60 + 5 * kMs, T + 2 * P60 + 16 * kMs},
                                                     {0, T + P60, T + 2 * P60, T + 3 * P60}},
                                           TPaceCase{"a little late: at once, and the grid is kept",
                                                     60,
                                                     {T, T + P60 + 3 * kMs, T + P60 + 4 * kMs},
                                                     {0, 0, T + 2 * P60}},
                                           TPaceCase{"more than a period late: a new grid, no hurrying",
                                                     60,
                                                     {T, T + 3 * P60, T + 3 * P60 + 1 * kMs},
                                                     {0, 0, T + 4 * P60}},
                                           TPaceCase{
                                               "the display's own rate", 75, {T, T}, {0, T + 1'000'000'000ull / 75}},
                                           TPaceCase{"an unknown rate gives 60 Hz", 0, {T, T}, {0, T + P60}},
                                           TPaceCase{"a negative rate gives 60 Hz", -1, {T, T}, {0, T + P60}}));

// The display's presents, on a clock of the test's own: nothing really sleeps.
class TFakeClock final : public TPacingClock {
  public:
    uint64_t now = 1'000 * kMs;
    // The deadlines asked for, in order, for the tests to compare.
    std::vector<uint64_t> sleeps;
    uint64_t NowNs() override { return now; }
    // Jumps straight to the deadline, so the caller next sees the time it would see after sleeping
    // exactly that long.
    void SleepUntil(uint64_t ns) override
    {
        sleeps.push_back(ns);
        now = ns;
    }
};

TEST(DisplayPacing, VSyncAskedWithoutRealSyncPacesToTheRefresh)
{
    TFakeClock clock;
    // The display code keeps only a pointer, so the clock must outlive its use; the inner block
    // closes the display before the clock is taken away.
    SetPacingClock(&clock);
    {
        test::TTestDisplay display(16, 0);
        ASSERT_TRUE(PresentIsPaced());
        // The rate comes from the display, so the test does not assume 60 Hz.
        const uint64_t period = 1'000'000'000ull / uint64_t(PacedRate());
        EXPECT_GT(PacedRate(), 0);
        const uint64_t start = clock.now;
        ASSERT_TRUE(Present()); // the first is shown at once
        clock.now += 4 * kMs;   // a frame's work
        ASSERT_TRUE(Present());
        clock.now += 4 * kMs;
        ASSERT_TRUE(Present());
        // The first present adds no entry. The second comes 4 ms after the start and waits for
        // start + period; the third comes 4 ms after that and waits for start + 2 * period, so the
        // frame's work is not added to the period. This needs a period longer than 4 ms, a rate
        // below 250 Hz.
        EXPECT_EQ(clock.sleeps, (std::vector<uint64_t>{start + period, start + 2 * period}));
    }
    // Takes the local clock out before it goes out of scope.
    SetPacingClock(nullptr);
}

TEST(DisplayPacing, VSyncOffNeverWaitsOnTheClock)
{
    TFakeClock clock;
    SetPacingClock(&clock);
    {
        test::TTestDisplay display(32, doNoVSync);
        EXPECT_FALSE(PresentIsPaced());
        // The fake time does not move between these presents, so a paced display would have to
        // sleep from the second one on.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(Present());
        EXPECT_TRUE(clock.sleeps.empty());
    }
    SetPacingClock(nullptr);
}

} // namespace
} // namespace rkt2
