// The timed pieces of the scripted screens: fade fractions and text colours,
// the eased motion, the frame's clock and order, removal, line spacing and
// pending pictures. Pieces draw onto the real back buffer of the dummy display.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <filesystem>

#include "app/uConsts.h"
#include "app/utils.h"
#include "gfx/Display.h"
#include "screens/uScreenPieces.h"
#include "support/DisplayFixture.h"
#include "support/TempFolder.h"

namespace rkt2 {
namespace {

using test::ReadPixel;

// Sets the timed pieces and their frame to chosen moments, then compares state, clock, position
// and font colour, and often the pixels left on the shared back buffer. The piece cases write
// State and Timer by hand and mostly call Update(0), so one instant is checked on its own. The
// frame cases append pieces to a TFrame and step it, which exercises the whole path from waiting
// to removal. Pixel checks rely on a white buffer, so the fixture clears it before each test and
// cases clear again where old drawing would mislead.
constexpr uint32_t kWhite = 0xFFFFFF;

// The darkest pixel (smallest sum of channels) in a rectangle of the back
// buffer, as 0x00RRGGBB; white when the rectangle holds no ink.
uint32_t DarkestPixel(int x0, int y0, int x1, int y1)
{
    uint32_t darkest = kWhite;
    // 765 is the sum for pure white, and the comparison below is strict, so an all-white rectangle
    // falls through to kWhite.
    int best = 3 * 255;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = ReadPixel(BackBuffer, x, y);
            const int sum = int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF);
            if (sum < best)
                best = sum, darkest = p;
        }
    return darkest;
}

// First and last rows (from y0) of the back buffer that hold non-white pixels in [x0, x1).
std::pair<int, int> InkRows(int x0, int x1, int y0, int y1)
{
    // -1 means no ink: a blank strip returns {-1, -1}, which callers must rule out before they use
    // the rows.
    int first = -1, last = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (ReadPixel(BackBuffer, x, y) != kWhite) {
                if (first < 0)
                    first = y;
                last = y;
                // One inked pixel settles the row; the break leaves only the column loop, so later
                // rows can still move `last`.
                break;
            }
    return {first, last};
}

// Two 0x00RRGGBB colours whose channels differ by at most `tolerance`.
bool SameColour(uint32_t a, uint32_t b, int tolerance)
{
    // Channels are compared one by one and as signed ints: an unsigned difference would wrap, and
    // 0x00FF00 against 0x010000 differs by 1 as a number but by 255 in green.
    for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

// 0x00BBGGRR (text) to 0x00RRGGBB (pixels).
uint32_t GdiToRgb(uint32_t c)
{
    // Swaps the outer bytes and keeps green: 0x00204080 becomes 0x00804020.
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

class PieceTest : public test::DisplayTest {
  protected:
    void SetUp() override
    {
        test::DisplayTest::SetUp();
        // White is what the pixel helpers take for no ink, so every test must start from it.
        ClearBackBuffer(kWhite);
    }
};

// ------------------------------------------------------------ fades and colour

struct TFadeCase {
    const char* name;
    TPieceState state;
    float timer;
    float fadeIn, fadeOut;
    float fraction;
};

TEST(PieceFade, FractionIsTheTimerOverTheCurrentFadeClamped)
{
    // Most rows use unequal fades so that dividing by the wrong one shows: 0.25 / 0.5 gives 0.5,
    // while 0.25 / 2 would give 0.125. An overshoot of 0.6 / 0.5 = 1.2 is held at 1, and a fade of
    // zero length must give 0 instead of a division by zero.
    for (const TFadeCase& c : {
             TFadeCase{"fade-in start", psFadingIn, 0.0f, 0.5f, 2.0f, 0.0f},
             TFadeCase{"fade-in middle", psFadingIn, 0.25f, 0.5f, 2.0f, 0.5f},
             TFadeCase{"fade-in end", psFadingIn, 0.5f, 0.5f, 2.0f, 1.0f},
             TFadeCase{"fade-in overshoot", psFadingIn, 0.6f, 0.5f, 2.0f, 1.0f},
             TFadeCase{"fade-out start", psFadingOut, 2.0f, 0.5f, 2.0f, 1.0f},
             TFadeCase{"fade-out quarter", psFadingOut, 0.5f, 0.5f, 2.0f, 0.25f},
             TFadeCase{"fade-out below zero", psFadingOut, -0.01f, 0.5f, 2.0f, 0.0f},
             TFadeCase{"zero fade-in", psFadingIn, 0.3f, 0.0f, 0.5f, 0.0f},
             TFadeCase{"zero fade-out", psFadingOut, 0.3f, 0.5f, 0.0f, 0.0f},
         }) {
        TPiece p(0, 1);
        p.State = c.state;
        p.Timer = c.timer;
        p.FadeIn = c.fadeIn;
        p.FadeOut = c.fadeOut;
        EXPECT_FLOAT_EQ(p.FadeFraction(), c.fraction) << c.name;
    }
}

TEST_F(PieceTest, TextColourBlendsFromWhiteAtTheFadeEdges)
{
    // Three different channels, so a mix-up of red and blue cannot pass unnoticed.
    const uint32_t color = 0x00204080; // 0x00BBGGRR
    struct TCase {
        const char* name;
        TPieceState state;
        float timer;
        float fraction;
    };
    for (const TCase& c :
         {TCase{"fade-in start", psFadingIn, 0.0f, 0.0f}, TCase{"fade-in middle", psFadingIn, 0.25f, 0.5f},
          TCase{"fade-in almost done", psFadingIn, 0.49f, 0.98f}, TCase{"fade-out start", psFadingOut, 0.5f, 1.0f},
          TCase{"fade-out middle", psFadingOut, 0.25f, 0.5f}, TCase{"fade-out end", psFadingOut, 0.0f, 0.0f}}) {
        // All cases write at the same spot; ink left by a darker case would win in DarkestPixel.
        ClearBackBuffer(kWhite);
        TTextPiece t(0, 10);
        t.SetText("WWWW");
        t.Font.Size = 20;
        t.TextColor = color;
        t.SetPosition(320, 200);
        t.State = c.state;
        t.Timer = c.timer;
        t.Update(0); // a zero step keeps the clock where the case put it
        // The fraction is written by hand but the blend is the program's own, so this checks which
        // fraction and which end colour the piece uses, not the arithmetic of BlendColors.
        const uint32_t expected = BlendColors(color, 0xFFFFFF, c.fraction);
        EXPECT_EQ(t.Font.Color, expected) << c.name;
        EXPECT_EQ(TextFont.Size, 20) << c.name << ": the shared font takes the piece's font";
        // The core of the glyphs carries the blended colour (the blitter's
        // alpha blend may be a step off); white text leaves no visible ink.
        EXPECT_TRUE(SameColour(DarkestPixel(260, 195, 380, 235), GdiToRgb(expected), 3)) << c.name;
    }
}

TEST_F(PieceTest, ShownTextKeepsTheColourLastSet)
{
    TTextPiece t(0, 10);
    t.SetText("x");
    t.TextColor = 0x000000FF;
    t.State = psFadingIn;
    t.Timer = 0.25f;
    t.Update(0);
    const uint32_t half = t.Font.Color;
    // Going straight to psShown skips the rest of the fade, so the half-blended colour survives
    // only if Update leaves Font.Color alone while the piece is shown.
    t.State = psShown;
    t.Update(0.1f);
    EXPECT_EQ(t.Font.Color, half);
}

// ------------------------------------------------------------------- motion

struct TMotionCase {
    const char* name;
    TPieceState state;
    float timer;
    TVector2D expected;
};

TEST(PieceMotion, CubicEaseInAndOutBetweenThePositions)
{
    // Entry 80 px left and 160 px above the rest, exit 800 px right.
    const TVector2D shown{100, 200}, entry{20, 40}, exit{900, 200};
    // The distance left is the cube of one minus the fraction. At three quarters of the fade-in it
    // is 0.25^3 = 1/64, so x = 100 - 80/64 = 98.75 and y = 200 - 160/64 = 197.5. The fade-out
    // mirrors this: halfway it has covered 1/8 of 800 px, giving x = 200.
    for (const TMotionCase& c : {
             TMotionCase{"fade-in start", psFadingIn, 0.0f, entry},
             // (1 - 0.5)^3 = 1/8 of the way left to go: 87.5 % covered.
             TMotionCase{"fade-in half", psFadingIn, 0.25f, {90, 180}},
             TMotionCase{"fade-in three quarters", psFadingIn, 0.375f, {98.75f, 197.5f}},
             TMotionCase{"shown", psShown, 0.0f, shown},
             TMotionCase{"fade-out start", psFadingOut, 0.5f, shown},
             TMotionCase{"fade-out half", psFadingOut, 0.25f, {200, 200}},
             TMotionCase{"fade-out end", psFadingOut, 0.0f, exit},
         }) {
        TPiece p(0, 10);
        p.SetPosition(shown.x, shown.y);
        // Entry and exit must be set after SetPosition, which overwrites both with the rest
        // position.
        p.EntryPos = entry;
        p.ExitPos = exit;
        p.State = c.state;
        p.Timer = c.timer;
        p.Update(0);
        EXPECT_FLOAT_EQ(p.Position.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(p.Position.y, c.expected.y) << c.name;
    }
}

TEST(PieceMotion, SetPositionSetsAllThree)
{
    TPiece p(1.5f, 2.0f);
    EXPECT_EQ(p.State, psWaiting);
    // The second constructor argument is a duration, not an end time: 1.5 + 2.0 = 3.5.
    EXPECT_FLOAT_EQ(p.EndTime, 3.5f);
    EXPECT_FLOAT_EQ(p.FadeIn, 0.5f);
    EXPECT_FLOAT_EQ(p.FadeOut, 0.5f);
    p.SetPosition(7, 9);
    EXPECT_EQ(p.ShownPos, (TVector2D{7, 9}));
    EXPECT_EQ(p.EntryPos, (TVector2D{7, 9}));
    EXPECT_EQ(p.ExitPos, (TVector2D{7, 9}));
}

// ------------------------------------------------------------- frame clock

// A 10 x 10 solid picture at (x, y) in colour, appended to the frame.
TPicture& AddBlock(TFrame& f, float start, float duration, float x, float y, uint32_t color)
{
    // The piece lives in the frame, so tests that run on until it is removed stop using this
    // reference once Count() may have dropped.
    TPicture& p = f.Append<TPicture>(start, duration);
    p.MakeSolid(10, 10, color);
    p.SetPosition(x, y);
    return p;
}

TEST_F(PieceTest, FadeInAtSixtyHertzReachesShownAfterThirtyOneFrames)
{
    TFrame f;
    TPicture& p = AddBlock(f, 0, 100, 300, 200, 0xFF0000);
    p.EntryPos = TVector2D{300, 480};
    const float dt = 1.0f / 60;
    f.Update(dt);
    ASSERT_EQ(p.State, psFadingIn);
    EXPECT_EQ(ReadPixel(BackBuffer, 305, 205), kWhite) << "not drawn in the frame the fade-in begins";
    int frames = 0;
    // The cap turns a fade that never ends into a failed count instead of a hang.
    while (p.State == psFadingIn && frames < 100) {
        // The block climbs from y = 480; without clearing, its earlier positions would stay on the
        // buffer.
        ClearBackBuffer(kWhite);
        f.Update(dt);
        ++frames;
    }
    // Thirty steps of 1/60 s make about the default 0.5 s, and one more is expected. The update
    // that started the fade is not counted, as it leaves the timer at 0.
    EXPECT_EQ(frames, 31);
    EXPECT_EQ(p.State, psShown);
    EXPECT_EQ(p.Position, p.ShownPos);
    EXPECT_EQ(ReadPixel(BackBuffer, 300, 200), 0xFF0000u);
    EXPECT_EQ(ReadPixel(BackBuffer, 309, 209), 0xFF0000u);
    EXPECT_EQ(ReadPixel(BackBuffer, 300, 210), kWhite);
}

TEST_F(PieceTest, ZeroFadeOutJumpsToTheExitAndIsRemovedTwoFramesLater)
{
    TFrame f;
    TPicture& p = AddBlock(f, 0, 1, 100, 100, 0x0000FF);
    p.ExitPos = TVector2D{400, 300};
    p.FadeOut = 0;
    const float dt = 0.125f; // exact in binary, so the end passes at 1.125
    // The last pass lands on exactly 1.0 and must still not fade out: the end has to be passed,
    // not just reached.
    while (f.Elapsed < 1.0f) {
        f.Update(dt);
        ASSERT_NE(p.State, psFadingOut) << "at " << f.Elapsed;
    }
    ClearBackBuffer(kWhite);
    f.Update(dt); // 1.125: the end has passed
    EXPECT_EQ(p.State, psFadingOut);
    // A fade-out of zero length has fraction 0, which places the piece at its exit in the very
    // update that starts the fade.
    EXPECT_EQ(p.Position, p.ExitPos);
    EXPECT_EQ(ReadPixel(BackBuffer, 405, 305), 0x0000FFu);
    EXPECT_EQ(ReadPixel(BackBuffer, 105, 105), kWhite);

    ClearBackBuffer(kWhite);
    f.Update(dt);
    EXPECT_EQ(p.State, psDone);
    EXPECT_EQ(ReadPixel(BackBuffer, 405, 305), 0x0000FFu) << "drawn in the frame it is done";
    ASSERT_EQ(f.Count(), 1u);

    ClearBackBuffer(kWhite);
    f.Update(dt);
    // From here only the count and the pixels are checked, since `p` refers to a piece that is
    // gone.
    EXPECT_EQ(f.Count(), 0u);
    EXPECT_EQ(ReadPixel(BackBuffer, 405, 305), kWhite);
}

TEST_F(PieceTest, TextWithZeroFadeOutTurnsWhiteAtOnce)
{
    TFrame f;
    TTextPiece& t = f.Append<TTextPiece>(0.0f, 0.5f);
    t.SetText("Gone");
    t.FadeIn = 0;
    t.FadeOut = 0;
    t.SetPosition(320, 100);
    const float dt = 0.125f;
    while (t.State != psFadingOut)
        f.Update(dt);
    // The loop stops right after the update that changed the state, so the colour must already be
    // white in that same update.
    EXPECT_EQ(t.Font.Color, 0xFFFFFFu);
}

TEST_F(PieceTest, DurationEndingDuringTheFadeInTurnsBackFromWhereItWas)
{
    TFrame f;
    TPicture& p = AddBlock(f, 0, 0.25f, 100, 100, 0x00FF00);
    p.EntryPos = TVector2D{100, 400};
    // With the same entry and exit, and equal fades, a given timer value means the same place in
    // both directions, so turning back causes no jump.
    p.ExitPos = TVector2D{100, 400};
    p.FadeIn = 1;
    p.FadeOut = 1;
    const float dt = 1.0f / 16;
    for (int i = 0; i < 4; ++i) // 1/16 .. 4/16: fading in, three steps on the clock
        f.Update(dt);
    ASSERT_EQ(p.State, psFadingIn);
    // Four updates give only three steps, because the first one just starts the fade.
    ASSERT_FLOAT_EQ(p.Timer, 3.0f / 16);
    f.Update(dt); // 5/16: past the end
    EXPECT_EQ(p.State, psFadingOut);
    // 3/16 less this update's own 1/16.
    EXPECT_FLOAT_EQ(p.Timer, 2.0f / 16) << "the clock goes on from the fade-in, not from FadeOut";
    // Still near the entry: 1 - (1 - 1/8)^3 of the way up from y = 400.
    EXPECT_NEAR(p.Position.y, 100 + 300 * std::pow(7.0 / 8, 3), 1e-3);
    int frames = 0;
    while (f.Count() > 0 && frames < 40) {
        f.Update(dt);
        ++frames;
    }
    // The timer goes 1/16, 0, -1/16; the fade-out is over only once it has dropped below zero,
    // then one update marks the piece done and another removes it.
    EXPECT_EQ(frames, 5) << "three more steps down, done, removed";
}

TEST_F(PieceTest, PieceStartingAtZeroIsFirstDrawnAtTheSecondUpdate)
{
    TFrame f;
    TPicture& p = AddBlock(f, 0, 10, 50, 50, 0xFF0000);
    // With no fade at all the first update still draws nothing, so the delay comes from the change
    // of state and not from the fade's length.
    p.FadeIn = 0;
    f.Update(0.01f);
    EXPECT_EQ(p.State, psFadingIn);
    EXPECT_EQ(ReadPixel(BackBuffer, 55, 55), kWhite);
    f.Update(0.01f);
    EXPECT_EQ(ReadPixel(BackBuffer, 55, 55), 0xFF0000u);
}

TEST_F(PieceTest, PieceAppendedFirstIsDrawnOnTop)
{
    TFrame f;
    // Red goes in first and must cover blue, so a background has to be appended after whatever
    // stands on it.
    AddBlock(f, 0, 10, 200, 200, 0xFF0000);
    AddBlock(f, 0, 10, 200, 200, 0x0000FF);
    for (int i = 0; i < 3; ++i)
        f.Update(0.5f);
    EXPECT_EQ(f[0].State, psShown);
    EXPECT_EQ(f[1].State, psShown);
    EXPECT_EQ(ReadPixel(BackBuffer, 205, 205), 0xFF0000u);
}

// ------------------------------------------------------------- line spacing

struct TSpacingCase {
    int32_t points;
    float y;
    int32_t lines[3];
};

TEST(TextLines, SpacingIsOneAndAHalfFontHeightsRoundedHalfToEven)
{
    for (const TSpacingCase& c : {
             TSpacingCase{12, 100, {100, 124, 148}},    // 16 px high, 24 apart
             TSpacingCase{10, 100, {100, 120, 139}},    // 13 px: 119.5 -> 120, 139
             TSpacingCase{10, 101, {101, 120, 140}},    // 120.5 -> 120
             TSpacingCase{10, 100.5f, {100, 120, 140}}, // 100.5 -> 100, 139.5 -> 140
             TSpacingCase{8, 420, {420, 436, 453}},     // 11 px: 436.5 -> 436, 453
             TSpacingCase{8, 421, {421, 438, 454}},     // 437.5 -> 438
         }) {
        TTextPiece t(0, 1);
        t.Font.Size = c.points;
        t.SetPosition(10, c.y);
        // No Update runs here to work out Position, so the rest position is copied in before LineY
        // is asked.
        t.Position = t.ShownPos;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(t.LineY(i), c.lines[i]) << c.points << " pt at " << c.y << ", line " << i;
    }
}

TEST_F(PieceTest, LinesAreDrawnAtTheirSpacing)
{
    TTextPiece t(0, 10);
    t.SetText("HHH\nHHH\nHHH");
    t.Font.Size = 10;
    // With -1 the text starts at x = 100, so the strip from 100 to 100 + w covers it.
    t.Alignment = -1;
    t.SetPosition(100, 100);
    t.State = psShown;
    t.Update(0.01f);
    int32_t w = 0, h = 0;
    TextExtent(t.Font, "HHH", w, h);
    // The tops of the three capitals' ink are as far apart as their lines.
    const auto first = InkRows(100, 100 + w, 100, 119);
    // The strips follow the line tops 100, 120 and 139 from the spacing table. All lines hold the
    // same letters, so the gap between a line's top and its ink cancels out in the differences.
    const auto second = InkRows(100, 100 + w, 120, 139);
    const auto third = InkRows(100, 100 + w, 139, 160);
    // Only the first strip needs this guard: a blank later one returns -1, which makes the
    // difference negative and fails the comparison.
    ASSERT_GE(first.first, 0);
    EXPECT_EQ(second.first - first.first, 20);
    EXPECT_EQ(third.first - first.first, 39);
}

TEST(TextLines, TextIsSplitAtLineBreaks)
{
    TTextPiece t(0, 1);
    t.SetText("one\n\ntwo ");
    // The empty line must stay, or the text after it would move up, and the trailing space is kept
    // as well.
    EXPECT_EQ(t.Lines, (std::vector<std::string>{"one", "", "two "}));
}

// ----------------------------------------------------------------- pictures

class PictureFileTest : public PieceTest {
  protected:
    void SetUp() override
    {
        PieceTest::SetUp();
        // MenuPath is global, so it is saved before anything here can fail; TearDown also runs
        // after a failed SetUp and would otherwise restore an empty path.
        oldMenu = MenuPath;
        MenuPath = folder.Dir();
        TSurface s;
        // Unequal sides, so that swapped width and height would be noticed.
        ASSERT_TRUE(CreateSurface(s, 24, 16));
        FillSurface(s, 0x00FF00);
        ASSERT_TRUE(test::SaveSurfaceBmp(s.get(), folder / "Block.bmp"));
    }
    void TearDown() override
    {
        MenuPath = oldMenu;
        PieceTest::TearDown();
    }
    test::TTempFolder folder{"pieces"};
    std::string oldMenu;
};

TEST_F(PictureFileTest, PendingPictureIsLoadedWhenItsFadeInBegins)
{
    TFrame f;
    TPicture& p = f.Append<TPicture>(1.0f, 5.0f, "block.bmp", false); // name matched without regard to case
    p.SetPosition(40, 40);
    EXPECT_FALSE(p.Image);
    EXPECT_EQ(p.PendingFile, "block.bmp");
    f.Update(0.5f);
    EXPECT_EQ(p.State, psWaiting);
    EXPECT_FALSE(p.Image) << "still waiting: nothing loaded";
    // 0.5 + 0.6 = 1.1 passes the start at 1.0, and the file is read within this update.
    f.Update(0.6f);
    ASSERT_EQ(p.State, psFadingIn);
    ASSERT_TRUE(p.Image);
    EXPECT_EQ(p.Image.get()->w, 24);
    EXPECT_EQ(p.Image.get()->h, 16);
    EXPECT_TRUE(p.PendingFile.empty());
    f.Update(0.6f);
    EXPECT_EQ(ReadPixel(BackBuffer, 50, 50), 0x00FF00u);
}

TEST_F(PictureFileTest, MissingPictureFailsAtConstructionOrAtFadeIn)
{
    // With `true` the constructor reads the file and throws itself; with `false` the error comes
    // out of the frame's Update, so whoever runs the frame must expect it there.
    EXPECT_THROW(TPicture(0, 1, "nothere.bmp", true), EPictureError);
    TFrame f;
    TPicture& p = f.Append<TPicture>(0.0f, 1.0f, "nothere.jpg", false);
    EXPECT_FALSE(p.Image);
    EXPECT_THROW(f.Update(0.1f), EPictureError);
}

TEST_F(PictureFileTest, PictureLoadedAtOnceKeepsItsColourKey)
{
    TFrame f;
    TPicture& p = f.Append<TPicture>(0.0f, 5.0f, "Block.bmp", true);
    ASSERT_TRUE(p.Image);
    // This works only because the picture was loaded at once: a pending one has no Image yet to
    // carry the key.
    SetColorKey(p.Image, 0x00FF00);
    p.SetPosition(10, 10);
    f.Update(0.1f);
    // The second update is the first that draws; after just one, a white pixel would prove nothing
    // about the key.
    f.Update(0.1f);
    EXPECT_EQ(ReadPixel(BackBuffer, 15, 15), kWhite) << "the key colour is not drawn";
}

} // namespace
} // namespace rkt2
