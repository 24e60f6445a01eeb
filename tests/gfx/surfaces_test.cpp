/*
 * Draws small solid-coloured pictures and reads pixels back to check colour keys, placement,
 * clipping, stretching, filling and composing. The fixture opens a display and clears the back
 * buffer to one known colour before each test; a test then draws and compares single pixels, or
 * the bounding box of everything that changed. Expected colours on the back buffer pass through
 * the same conversion as the drawn ones, because 16 bits cannot hold every 24-bit colour exactly.
 * The plain tests at the end use no fixture and so open no display.
 */
#include <gtest/gtest.h>

#include <vector>

#include <SDL.h>

#include "app/utils.h"
#include "gfx/Surfaces.h"
#include "support/DisplayFixture.h"

namespace rkt2 {
namespace {

using test::ReadPixel;

// Must stay different from the colours drawn, at 16 bits too: a drawn pixel of this colour would
// count as untouched.
constexpr uint32_t kClear = 0x203040;

// Runs every drawing case at both depths: the 16-bit path converts colours
// and keys differently.
class DrawTest : public test::DisplayTest, public ::testing::WithParamInterface<int32_t> {
  protected:
    int32_t Bits() const override { return GetParam(); }
    void SetUp() override
    {
        // The display comes first, as there is no back buffer to clear without it. A failed
        // assertion here keeps the test body from running.
        test::DisplayTest::SetUp();
        ASSERT_TRUE(ClearBackBuffer(kClear));
    }
    // The colour as the back buffer stores it, read back as 0x00RRGGBB.
    uint32_t Stored(uint32_t color) const
    {
        // Fills a single pixel and reads it back, which gives the right answer only while
        // CreateSurface uses the back buffer's pixel format.
        TSurface probe;
        EXPECT_TRUE(CreateSurface(probe, 1, 1));
        FillSurface(probe, color);
        return ReadPixel(probe.get(), 0, 0);
    }
    // A w x h sprite: black with a `color` square of side w/2 in the middle.
    static TSurface Sprite(int32_t w, int32_t h, uint32_t color)
    {
        TSurface s;
        EXPECT_TRUE(CreateSurface(s, w, h));
        FillSurface(s, 0x000000);
        // For 40 x 40 the square covers 10..29 both ways, so (0, 0) is black and (20, 20) has the
        // colour.
        FillSurface(s, color, TRect{w / 4, h / 4, w / 4 + w / 2, h / 4 + h / 2});
        return s;
    }
    // Bounding box of pixels of the back buffer that differ from the clear colour.
    SDL_Rect Drawn() const
    {
        const uint32_t clear = Stored(kClear);
        // The box starts inside out; x1 is still -1 after the scan if no pixel differed, and the
        // result is then an empty rectangle.
        int x0 = 640, y0 = 480, x1 = -1, y1 = -1;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (ReadPixel(BackBuffer, x, y) != clear) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        // x1 and y1 are inclusive, hence the + 1: columns 10..109 are 100 wide.
        return x1 < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
};

TEST_P(DrawTest, ColorKeySkipsKeyPixelsUntilCleared)
{
    TSurface s = Sprite(40, 40, 0xFF0000);
    SetColorKey(s, 0x000000);
    EXPECT_TRUE(s.ColorKeyed);
    ASSERT_EQ(DrawSurface(s, 100, 100), 0);
    EXPECT_EQ(ReadPixel(BackBuffer, 100, 100), Stored(kClear)) << "key pixel drawn";
    EXPECT_EQ(ReadPixel(BackBuffer, 120, 120), Stored(0xFF0000));

    // Clearing the key leaves the sprite's pixels as they were, so the second draw puts the black
    // corner over the clear colour.
    ClearColorKey(s);
    EXPECT_FALSE(s.ColorKeyed);
    ASSERT_EQ(DrawSurface(s, 100, 100), 0);
    EXPECT_EQ(ReadPixel(BackBuffer, 100, 100), Stored(0x000000));
    EXPECT_EQ(ReadPixel(BackBuffer, 120, 120), Stored(0xFF0000));
}

TEST_P(DrawTest, NonBlackKeyIsHonouredToo)
{
    TSurface s;
    ASSERT_TRUE(CreateSurface(s, 10, 10));
    FillSurface(s, 0xFF00FF);
    // Columns 0..4 turn green and 5..9 keep the key colour, so x = 2 must be drawn and x = 7
    // skipped.
    FillSurface(s, 0x00FF00, TRect{0, 0, 5, 10});
    SetColorKey(s, 0xFF00FF);
    DrawSurface(s, 0, 0);
    EXPECT_EQ(ReadPixel(BackBuffer, 2, 2), Stored(0x00FF00));
    EXPECT_EQ(ReadPixel(BackBuffer, 7, 2), Stored(kClear));
}

struct TPlacement {
    const char* name;
    int32_t x, y, width, height; // DrawSurface arguments for a 100 x 60 picture
    SDL_Rect expected;           // where pixels end up on the 640 x 480 back buffer
};

// A suite of its own with the same fixture; it needs its own INSTANTIATE_TEST_SUITE_P line below.
class PlacementTest : public DrawTest {};

TEST_P(PlacementTest, DrawsWhereAsked)
{
    // In "right", 600 + 100 passes 640 by 60 and 450 + 60 passes 480 by 30, which leaves 40 x 30.
    for (const TPlacement& c : {
             TPlacement{.name = "natural", .x = 10, .y = 20, .width = 0, .height = 0, .expected = {10, 20, 100, 60}},
             // Either side 0 means the natural size: not 50 high.
             TPlacement{.name = "width0", .x = 10, .y = 20, .width = 0, .height = 50, .expected = {10, 20, 100, 60}},
             TPlacement{.name = "height0", .x = 10, .y = 20, .width = 30, .height = 0, .expected = {10, 20, 100, 60}},
             TPlacement{.name = "stretched", .x = 5, .y = 6, .width = 200, .height = 30, .expected = {5, 6, 200, 30}},
             // Clipped at the left edge: 250 of 100 are off screen -> nothing.
             TPlacement{.name = "left-250", .x = -250, .y = 0, .width = 300, .height = 60, .expected = {0, 0, 50, 60}},
             TPlacement{.name = "right", .x = 600, .y = 450, .width = 0, .height = 0, .expected = {600, 450, 40, 30}},
             TPlacement{.name = "offscreen", .x = 700, .y = 0, .width = 0, .height = 0, .expected = {0, 0, 0, 0}},
         }) {
        SCOPED_TRACE(c.name);
        // All cases share one back buffer, and Drawn would also count what the previous case left.
        ASSERT_TRUE(ClearBackBuffer(kClear));
        TSurface s;
        ASSERT_TRUE(CreateSurface(s, 100, 60));
        FillSurface(s, 0xFFFFFF);
        DrawSurface(s, c.x, c.y, c.width, c.height);
        const SDL_Rect got = Drawn();
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.w, c.expected.w);
        EXPECT_EQ(got.h, c.expected.h);
    }
}

TEST_P(DrawTest, SpriteAtMinus250IsDrawnInPart)
{
    // 300 wide: columns 250..299 of the sprite land on 0..49.
    TSurface s;
    ASSERT_TRUE(CreateSurface(s, 300, 40));
    FillSurface(s, 0x0000FF);
    // Only the last 50 columns are visible through the key. Clipping that restarted at the
    // sprite's column 0 would draw nothing but key pixels.
    FillSurface(s, 0xFFFF00, TRect{250, 0, 300, 40});
    SetColorKey(s, 0x0000FF);
    DrawSurface(s, -250, 10);
    const SDL_Rect got = Drawn();
    EXPECT_EQ(got.x, 0);
    EXPECT_EQ(got.w, 50);
    EXPECT_EQ(got.y, 10);
    EXPECT_EQ(got.h, 40);
    EXPECT_EQ(ReadPixel(BackBuffer, 0, 10), Stored(0xFFFF00));
}

TEST_P(DrawTest, PicturesPutTogetherOnAPageDrawAsTheyWouldOneByOne)
{
    // A keyed sprite, a plain one and one hanging over the page's edges.
    TSurface keyed = Sprite(40, 40, 0xFF0000);
    SetColorKey(keyed, 0x000000);
    TSurface plain = Sprite(60, 30, 0x00FF00);
    TSurface over = Sprite(100, 100, 0x0000FF);
    // Order matters: the keyed sprite overlaps the plain one. The last two entries cross the right
    // and top edges, then the left and bottom ones.
    struct TPlaced {
        const TSurface* s;
        int32_t x, y;
    } const placed[] = {{&plain, 30, 30}, {&keyed, 50, 40}, {&over, 590, -20}, {&over, -70, 420}};

    ASSERT_TRUE(ClearBackBuffer(kClear));
    for (const TPlaced& p : placed)
        ASSERT_EQ(DrawSurface(*p.s, p.x, p.y), 0);
    // Row by row, so (x, y) is at y * 640 + x. It has to be taken before the back buffer is
    // cleared again.
    std::vector<uint32_t> oneByOne;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            oneByOne.push_back(ReadPixel(BackBuffer, x, y));

    TSurface page;
    ASSERT_TRUE(CreateSurface(page, 640, 480));
    FillSurface(page, kClear);
    for (const TPlaced& p : placed)
        ASSERT_EQ(DrawSurfaceOnto(page, *p.s, p.x, p.y), 0);
    // White instead of kClear, so that a pixel the page fails to cover shows up as a difference.
    ASSERT_TRUE(ClearBackBuffer(0xFFFFFF));
    ASSERT_EQ(DrawSurface(page, 0, 0), 0);
    // Counted and checked once, since a check per pixel could report 307200 failures.
    size_t differ = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            differ += ReadPixel(BackBuffer, x, y) != oneByOne[size_t(y) * 640 + size_t(x)];
    EXPECT_EQ(differ, 0u);
    // This is the keyed sprite's black corner and the plain sprite's (20, 10), inside its green
    // square of columns 15..44 and rows 7..21.
    EXPECT_EQ(ReadPixel(BackBuffer, 50, 40), Stored(0x00FF00)) << "the keyed sprite's key shows what is under it";

    TSurface empty;
    // An empty source counts as success with nothing to do, while an empty target is an error.
    EXPECT_EQ(DrawSurfaceOnto(page, empty, 0, 0), 0);
    EXPECT_NE(DrawSurfaceOnto(empty, plain, 0, 0), 0);
}

TEST_P(DrawTest, EmptySurfaceIsIgnoredEverywhere)
{
    TSurface empty;
    EXPECT_EQ(DrawSurface(empty, 0, 0), 0);
    FillSurface(empty, 0xFFFFFF);
    FillSurface(empty, 0xFFFFFF, TRect{0, 0, 5, 5});
    SetColorKey(empty, 0);
    EXPECT_FALSE(empty.ColorKeyed);
    ClearColorKey(empty);
    WriteText(empty, "x", 0, 0, 0xFFFFFF, AlignLeft);
    EXPECT_EQ(Drawn().w, 0);
}

TEST_P(DrawTest, FillRectFillsOnlyTheRectangle)
{
    TSurface s;
    ASSERT_TRUE(CreateSurface(s, 20, 20));
    FillSurface(s, 0x000000);
    FillSurface(s, 0xFFFFFF, TRect{5, 6, 15, 16}); // right and bottom are exclusive
    EXPECT_EQ(ReadPixel(s.get(), 5, 6), Stored(0xFFFFFF));
    EXPECT_EQ(ReadPixel(s.get(), 14, 15), Stored(0xFFFFFF));
    // Black reads back as 0 at both depths, so it needs no Stored.
    EXPECT_EQ(ReadPixel(s.get(), 15, 15), 0u);
    EXPECT_EQ(ReadPixel(s.get(), 14, 16), 0u);
    EXPECT_EQ(ReadPixel(s.get(), 4, 6), 0u);
    // An inverted rectangle fills nothing.
    FillSurface(s, 0xFFFFFF, TRect{10, 10, 2, 2});
    // Swapping the corners would fill 2..9 both ways and turn this pixel white; the first fill
    // began at row 6 and left it black.
    EXPECT_EQ(ReadPixel(s.get(), 5, 5), 0u);
}

INSTANTIATE_TEST_SUITE_P(Depths, DrawTest, ::testing::Values(16, 32));
INSTANTIATE_TEST_SUITE_P(Depths, PlacementTest, ::testing::Values(16, 32));

TEST(Surfaces, CreateReplacesAndReleaseEmpties)
{
    TSurface s;
    ASSERT_TRUE(CreateSurface(s, 10, 10));
    SetColorKey(s, 0);
    EXPECT_TRUE(s.ColorKeyed);
    // The new surface must not inherit the key, neither in the flag nor in SDL's own state.
    ASSERT_TRUE(CreateSurface(s, 30, 20));
    EXPECT_EQ(s.get()->w, 30);
    EXPECT_FALSE(s.ColorKeyed);
    EXPECT_EQ(SDL_HasColorKey(s.get()), SDL_FALSE);
    // A zero side fails and also drops the surface held before, so a caller cannot go on using the
    // old one.
    EXPECT_FALSE(CreateSurface(s, 0, 10));
    EXPECT_FALSE(s);
    ASSERT_TRUE(CreateSurface(s, 1, 1));
    ReleaseSurface(s);
    EXPECT_FALSE(s);
}

TEST(Surfaces, DrawWithoutDisplayFails)
{
    TSurface s;
    // Creating a surface works without a display; only drawing, which needs the back buffer,
    // reports an error.
    ASSERT_TRUE(CreateSurface(s, 4, 4));
    EXPECT_NE(DrawSurface(s, 0, 0), 0);
}

} // namespace
} // namespace rkt2
