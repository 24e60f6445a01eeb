#include <gtest/gtest.h>

#include <SDL.h>

#include <set>

#include "app/utils.h"
#include "gfx/Display.h"
#include "gfx/SdlPtrs.h"
#include "gfx/Surfaces.h"
#include "support/DisplayFixture.h"

namespace rkt2 {
namespace {

using test::ReadPixel;
using test::ReadRawPixel;

// Bounding box of pixels that are not `background` (0x00RRGGBB).
SDL_Rect InkBox(const SDL_Surface* s, uint32_t background)
{
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (ReadPixel(s, x, y) != background) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    return x1 < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

class TextTest : public test::DisplayTest, public ::testing::WithParamInterface<int32_t> {
  protected:
    int32_t Bits() const override { return GetParam(); }
    void SetUp() override
    {
        test::DisplayTest::SetUp();
        saved = TextFont;
        TextFont = TTextFont{.Name = "Arial", .Size = 14, .Bold = true};
    }
    void TearDown() override
    {
        TextFont = saved;
        test::DisplayTest::TearDown();
    }
    TTextFont saved;
};

struct TAlignCase {
    const char* name;
    int32_t alignment;
    int32_t x;
    // Where the ink must lie relative to x: left edge, centre or right edge.
};

TEST_P(TextTest, AlignmentPlacesTheText)
{
    const std::string text = "Player Two wins the match";
    int32_t w = 0, h = 0;
    TextExtent(TextFont, text, w, h);
    ASSERT_GT(w, 100);
    for (const TAlignCase& c : {TAlignCase{"left", AlignLeft, 20}, TAlignCase{"centre", AlignCenter, 250},
                                TAlignCase{"right", AlignRight, 480}}) {
        SCOPED_TRACE(c.name);
        TSurface s;
        ASSERT_TRUE(CreateSurface(s, 500, 40));
        FillSurface(s, 0x000000);
        WriteText(s, text, c.x, 5, 0xFFFFFF, c.alignment);
        const SDL_Rect ink = InkBox(s.get(), 0);
        ASSERT_GT(ink.w, 0) << "nothing drawn";
        // Glyph side bearings leave a pixel or two between the box and the ink.
        const int tolerance = 3;
        switch (c.alignment) {
        case AlignLeft:
            EXPECT_NEAR(ink.x, c.x, tolerance);
            break;
        case AlignRight:
            EXPECT_NEAR(ink.x + ink.w, c.x, tolerance);
            break;
        default:
            EXPECT_NEAR(ink.x + ink.w / 2.0, c.x, tolerance);
            break;
        }
        EXPECT_NEAR(ink.w, w, 2 * tolerance);
        EXPECT_GE(ink.y, 5) << "y is the top of the text";
        EXPECT_LE(ink.y + ink.h, 5 + h);
    }
}

TEST_P(TextTest, ColorKeyedTargetGetsNoHalo)
{
    TSurface s;
    ASSERT_TRUE(CreateSurface(s, 300, 40));
    FillSurface(s, 0x000000);
    SetColorKey(s, 0x000000);
    WriteText(s, "Score 15 : 30", 10, 5, 0x00FFFF, AlignLeft); // GDI order: yellow

    std::set<uint32_t> values;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
            values.insert(ReadRawPixel(s.get(), x, y));
    TSurface yellow;
    ASSERT_TRUE(CreateSurface(yellow, 1, 1));
    FillSurface(yellow, 0xFFFF00);
    EXPECT_EQ(values, (std::set<uint32_t>{0u, ReadRawPixel(yellow.get(), 0, 0)}));
}

TEST_P(TextTest, OpaqueTargetIsAntiAliasedInTheGdiColour)
{
    TSurface s;
    ASSERT_TRUE(CreateSurface(s, 300, 40));
    FillSurface(s, 0x000000);
    WriteText(s, "Score 15 : 30", 10, 5, 0x0000FF, AlignLeft); // GDI order: red
    std::set<uint32_t> colors;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
            colors.insert(ReadPixel(s.get(), x, y));
    EXPECT_TRUE(colors.contains(0xFF0000u)) << "full red core";
    EXPECT_GT(colors.size(), 3u) << "edges are blended";
    for (uint32_t c : colors)
        EXPECT_EQ(c & 0x00FFFF, 0u) << std::hex << c << " is not a shade of red";
}

TEST_P(TextTest, WriteTextFontUsesTheFontsOwnColour)
{
    TSurface s;
    ASSERT_TRUE(CreateSurface(s, 200, 40));
    FillSurface(s, 0x000000);
    SetColorKey(s, 0x000000);
    const TTextFont font{.Name = "Tahoma", .Size = 12, .Bold = false, .Italic = false, .Color = 0xFF0000}; // blue
    WriteTextFont(s, "Blue", 5, 5, font, AlignLeft);
    TSurface blue;
    ASSERT_TRUE(CreateSurface(blue, 1, 1));
    FillSurface(blue, 0x0000FF);
    bool found = false;
    for (int y = 0; y < 40 && !found; ++y)
        for (int x = 0; x < 200 && !found; ++x)
            found = ReadRawPixel(s.get(), x, y) == ReadRawPixel(blue.get(), 0, 0);
    EXPECT_TRUE(found);
}

TEST_P(TextTest, WritesOntoTheBackBuffer)
{
    ASSERT_TRUE(ClearBackBuffer(0x000000));
    WriteText(BackBuffer, "Menu", 320, 200, 0xFFFFFF, AlignCenter);
    const SDL_Rect ink = InkBox(BackBuffer, 0);
    EXPECT_GT(ink.w, 10);
    EXPECT_NEAR(ink.x + ink.w / 2.0, 320, 3);
}

// A text drawn at one place frame after frame is kept and copied; what lies
// under it may change between frames (another backdrop colour, something
// drawn first), and each frame must still show the text blended over what is
// under it now. Each frame is compared with the same text blended onto a
// separate picture holding the same background.
struct TKeptFrame {
    uint32_t background; // 0x00RRGGBB
    int32_t x;
    bool square; // a square drawn under part of the text first
};

TEST_P(TextTest, AStillTextShowsWhatIsUnderItEveryFrame)
{
    const TKeptFrame frames[] = {
        {0x204060, 100, false}, {0x204060, 100, false}, {0x204060, 100, false}, // kept, then copied
        {0x602040, 100, false}, {0x602040, 100, false},                         // another backdrop under it
        {0x602040, 100, true},  {0x602040, 100, false},                         // a square under part of it
        {0x602040, 101, false}, {0x204060, 100, false}, {0x204060, 100, false}, // moved, and back
    };
    OwnedSurface reference(SDL_CreateRGBSurfaceWithFormat(
        0, BackBuffer->w, BackBuffer->h, BackBuffer->format->BitsPerPixel, BackBuffer->format->format));
    ASSERT_TRUE(reference);
    SDL_SetSurfaceBlendMode(reference.get(), SDL_BLENDMODE_NONE);
    TSurface square;
    ASSERT_TRUE(CreateSurface(square, 12, 12));
    SDL_FillRect(square.get(), nullptr, SDL_MapRGB(square.get()->format, 0xE0, 0xC0, 0x20));
    int frameNo = 0;
    for (const TKeptFrame& f : frames) {
        ASSERT_TRUE(ClearBackBuffer(f.background));
        const auto mapped = [&](uint32_t rgb) {
            return SDL_MapRGB(BackBuffer->format, Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb));
        };
        SDL_FillRect(reference.get(), nullptr, mapped(f.background));
        if (f.square) {
            ASSERT_EQ(DrawSurface(square, f.x + 5, 195), 0);
            SDL_Rect at{f.x + 5, 195, 12, 12};
            SDL_BlitSurface(square.get(), nullptr, reference.get(), &at);
        }
        WriteTextHalo(BackBuffer, "Advantage", f.x, 200, 0x40E0FF, 0x000000, 2, AlignLeft);
        WriteTextHalo(reference.get(), "Advantage", f.x, 200, 0x40E0FF, 0x000000, 2, AlignLeft);
        int32_t differing = 0;
        for (int32_t y = 180; y < 240; ++y)
            for (int32_t x = 80; x < 260; ++x)
                differing += ReadRawPixel(BackBuffer, x, y) != ReadRawPixel(reference.get(), x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "frame " << frameNo;
        EXPECT_NE(InkBox(BackBuffer, f.background).w, 0) << "frame " << frameNo;
        Present();
        ++frameNo;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, TextTest, ::testing::Values(16, 32));

TEST(TextMetrics, PointsAreAt96Dpi)
{
    // 12 pt at 96 dpi is an em of 16 px: the line height of a sans face is a
    // little more than the em, and doubling the size doubles it.
    int32_t w12 = 0, h12 = 0, w24 = 0, h24 = 0;
    TextExtent(TTextFont{.Name = "Arial", .Size = 12}, "Hello", w12, h12);
    TextExtent(TTextFont{.Name = "Arial", .Size = 24}, "Hello", w24, h24);
    EXPECT_GE(h12, 16);
    EXPECT_LE(h12, 20);
    // Hinting rounds each glyph's advance, so widths scale only roughly.
    EXPECT_NEAR(w24, 2 * w12, 0.06 * w24);
    EXPECT_NEAR(h24, 2 * h12, 2);
}

TEST(TextMetrics, FontHeightIsThePointSizeAt96DpiRounded)
{
    struct TCase {
        int32_t points;
        int32_t pixels;
    };
    // 10 pt is 13.33 px, 8 pt 10.67 px, 14 pt 18.67 px; 3 pt is exactly 4; a
    // negative size (set by height) counts by its magnitude.
    for (const TCase& c : {TCase{12, 16}, TCase{10, 13}, TCase{8, 11}, TCase{14, 19}, TCase{40, 53}, TCase{3, 4},
                           TCase{-12, 16}, TCase{0, 0}}) {
        TTextFont font{.Name = "Tahoma", .Size = c.points};
        EXPECT_EQ(FontHeightPixels(font), c.pixels) << c.points << " pt";
    }
}

TEST(TextMetrics, EveryGameFaceIsFound)
{
    int32_t base = 0, h = 0;
    TextExtent(TTextFont{.Name = "Arial", .Size = 12}, "Wimbledon", base, h);
    ASSERT_GT(base, 0);
    for (const char* face : {"Arial", "arial", "Arial Black", "Tahoma", "FixedSys", "No Such Face At All"}) {
        int32_t w = 0;
        TextExtent(TTextFont{.Name = face, .Size = 12}, "Wimbledon", w, h);
        EXPECT_GT(w, 0) << face;
        EXPECT_GT(h, 0) << face;
    }
    // The black face is heavier and wider than the plain one.
    int32_t black = 0;
    TextExtent(TTextFont{.Name = "Arial Black", .Size = 12}, "Wimbledon", black, h);
    EXPECT_GT(black, base);
}

TEST(TextMetrics, Latin1BytesAreCharacters)
{
    // "\xE9" is é in Latin-1; as UTF-8 it would be an invalid byte.
    const TTextFont font{.Name = "Arial", .Size = 12};
    int32_t e = 0, accented = 0, h = 0;
    TextExtent(font, "e", e, h);
    TextExtent(font, "\xE9", accented, h);
    EXPECT_EQ(accented, e);
    int32_t two = 0;
    TextExtent(font, "\xE9\xE9", two, h);
    EXPECT_EQ(two, 2 * e);
}

TEST(TextMetrics, NullTargetAndEmptyTextDrawNothing)
{
    WriteText(nullptr, "x", 0, 0, 0xFFFFFF, AlignLeft);
    TSurface s;
    ASSERT_TRUE(CreateSurface(s, 20, 20));
    FillSurface(s, 0);
    WriteText(s, "", 0, 0, 0xFFFFFF, AlignLeft);
    EXPECT_EQ(InkBox(s.get(), 0).w, 0);
}

} // namespace
} // namespace rkt2

namespace rkt2 {
namespace {

TEST(TextMetrics, GlyphTestKnowsWhatTheFaceCanDraw)
{
    struct Case {
        uint8_t ch;
        bool drawable;
    };
    const TTextFont font{.Name = "Arial", .Size = 10, .Bold = true};
    for (const Case& c : {Case{'A', true}, Case{' ', true}, Case{'|', true}, Case{0xE9, true}, // é
                          Case{0, false}, Case{8, false}, Case{27, false}, Case{127, false},   // controls
                          Case{0x85, false}}) {                                                // a C1 control
        EXPECT_EQ(FontHasGlyph(font, c.ch), c.drawable) << int(c.ch);
    }
}

} // namespace
} // namespace rkt2
