/*
 * Checks how a court's look is loaded and drawn: the background from a rectangle file or a
 * picture, and the colours, sound and other settings from an ini file. Tests write small files
 * into a temporary folder, load them, then read pixels or fields back. Surfaces are first filled
 * with a known colour, so that a pixel shows whether loading really cleared or painted it. Broken
 * or missing input is covered as well: settings fall back to defaults, and a background turns
 * black with one line on stderr.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "GfxTestFiles.h"
#include "app/utils.h"
#include "gfx/Surfaces.h"
#include "gfx/uGraphicDef.h"
#include "support/DisplayFixture.h"

namespace rkt2 {
namespace {

using test::ReadPixel;
using test::TTempFolder;

void WriteFile(const std::string& file, const std::string& text)
{
    test::WriteBytes(file, {text.begin(), text.end()});
}

// The colour as a surface of the display's depth stores it, as 0x00RRGGBB.
uint32_t Stored(uint32_t color)
{
    // Expected colours go through the same fill and read as the real ones. At 16 bits a channel
    // has fewer than eight bits, so comparing with the raw value could fail on rounding alone.
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    TSurface probe;
    EXPECT_TRUE(CreateSurface(probe, 1, 1));
    FillSurface(probe, color);
    return ReadPixel(probe.get(), 0, 0);
}

struct Probe {
    int x, y;
    uint32_t color; // 0x00RRGGBB as filled
};

// Runs each test at the display depth given by the parameter, with a 640 x 480 court ready to load
// into.
class CourtTest : public test::DisplayTest, public ::testing::WithParamInterface<int32_t> {
  protected:
    int32_t Bits() const override { return GetParam(); }
    void SetUp() override
    {
        // The display has to be set up first, as the court is created in its depth.
        test::DisplayTest::SetUp();
        ASSERT_TRUE(CreateSurface(court, 640, 480));
        FillSurface(court, 0x123456); // so a test sees that loading clears it
    }
    void ExpectPixels(const std::vector<Probe>& probes)
    {
        for (const Probe& p : probes)
            EXPECT_EQ(ReadPixel(court.get(), p.x, p.y), Stored(p.color)) << "at " << p.x << "," << p.y;
    }
    TTempFolder dir{"gfx"};
    TSurface court;
};

TEST_P(CourtTest, RectangleFileGivesGreenCourtWithWhiteBand)
{
    // Each line is left, top, right, bottom and colour, with right and bottom exclusive. The band
    // thus covers rows 238 to 241, and the probes at 237 and 242 catch an error of one row at
    // either edge.
    WriteFile(dir / "court.rct", "0 0 640 480 $008000\n0 238 640 242 $FFFFFF\n");
    // The name differs in case from the file written above, so both the lookup and the choice by
    // extension must ignore case.
    ASSERT_TRUE(LoadBackground(dir / "Court.RCT", court));
    ExpectPixels({{0, 0, 0x008000},
                  {639, 479, 0x008000},
                  {320, 237, 0x008000},
                  {0, 238, 0xFFFFFF},
                  {320, 240, 0xFFFFFF},
                  {639, 241, 0xFFFFFF},
                  {320, 242, 0x008000}});
}

INSTANTIATE_TEST_SUITE_P(Depths, CourtTest, ::testing::Values(16, 32));

// --- the lines of a ".rct" ---------------------------------------------------------

struct RectCase {
    const char* name;
    std::string text;
    std::vector<Probe> probes; // on a surface that starts black
};

// Paints the lines of one case straight from text, with no file involved.
class RectLines : public test::DisplayTest, public ::testing::WithParamInterface<RectCase> {};

// The surface sits inside a larger buffer whose border must stay untouched:
// whatever the numbers, nothing is written outside 640 x 480.
TEST_P(RectLines, PaintOnlyWhatLiesOnTheSurface)
{
    constexpr int kW = 640, kH = 480, kGuard = 16;
    // Each row has 16 guard pixels on both sides: 640 + 32 = 672 pixels. A write past the right
    // edge then lands in the guard instead of in the next visible row.
    constexpr int kPitchPixels = kW + 2 * kGuard;
    constexpr uint8_t kGuardByte = 0xA5;
    // Taking the back buffer's format keeps these pixels comparable with Stored(). The buffer
    // holds four bytes a pixel, so the format must be a 32-bit one.
    const uint32_t format = BackBuffer->format->format;
    std::vector<uint32_t> buffer(size_t(kPitchPixels) * (kH + 2 * kGuard));
    std::memset(buffer.data(), kGuardByte, buffer.size() * 4);
    TSurface s;
    // SDL does not copy the pixels, so the buffer must outlive the surface; it is declared first
    // and so destroyed last. The surface starts 16 rows down and 16 pixels in, at index 16 * 672 +
    // 16 = 10768.
    s.Surface.reset(SDL_CreateRGBSurfaceWithFormatFrom(buffer.data() + kGuard * kPitchPixels + kGuard, kW, kH, 32,
                                                       kPitchPixels * 4, format));
    ASSERT_TRUE(s);
    // Fills only the inner area, leaving the guard bytes as set. A probe colour of 0 then means
    // that nothing was painted there.
    FillSurface(s, 0x000000);

    PaintRectangles(GetParam().text, s);

    for (const Probe& p : GetParam().probes)
        EXPECT_EQ(ReadPixel(s.get(), p.x, p.y), Stored(p.color)) << "at " << p.x << "," << p.y;
    for (int y = 0; y < kH + 2 * kGuard; ++y)
        for (int x = 0; x < kPitchPixels; ++x) {
            const bool inside = y >= kGuard && y < kGuard + kH && x >= kGuard && x < kGuard + kW;
            if (!inside) {
                // ASSERT stops at the first damaged pixel; otherwise one bad fill could report up
                // to 36864 guard pixels.
                ASSERT_EQ(buffer[size_t(y) * kPitchPixels + size_t(x)], 0xA5A5A5A5u) << "written at " << x << "," << y;
            }
        }
}

// The extreme rows guard the arithmetic: from -2147483648 to 2147483647 the width is 4294967295,
// too large for 32 bits, so corners must be clipped before they are subtracted. Inversion on one
// axis is enough to paint nothing, as in 100 300 300 100, where only top and bottom are swapped.
// Unreadable text after four numbers acts like a missing colour, while a line that starts with a
// word is dropped even if numbers follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectLines,
    ::testing::Values(RectCase{.name = "EmptyLineSkipped",
                               .text = "0 0 10 10 $FF0000\n\n20 20 30 30 $0000FF\n",
                               .probes = {{5, 5, 0xFF0000}, {25, 25, 0x0000FF}, {15, 15, 0}}},
                      RectCase{.name = "WindowsLineEnds",
                               .text = "0 0 10 10 $FF0000\r\n\r\n20 20 30 30 $0000FF\r\n",
                               .probes = {{5, 5, 0xFF0000}, {25, 25, 0x0000FF}}},
                      RectCase{
                          .name = "RightAndBottomExclusive",
                          .text = "10 10 20 20 $FFFFFF",
                          .probes = {{10, 10, 0xFFFFFF}, {19, 19, 0xFFFFFF}, {20, 19, 0}, {19, 20, 0}, {9, 10, 0}}},
                      RectCase{.name = "LaterLinesPaintOver",
                               .text = "0 0 100 100 $FF0000\n50 50 100 100 $00FF00",
                               .probes = {{10, 10, 0xFF0000}, {60, 60, 0x00FF00}}},
                      // Deliberate: four numbers keep the previous line's colour; a first
                      // line without one paints black.
                      RectCase{.name = "MissingColourKeepsThePreviousOne",
                               .text = "0 0 10 10\n0 0 5 5 $FFFF00\n20 20 30 30\n",
                               .probes = {{7, 7, 0}, {2, 2, 0xFFFF00}, {25, 25, 0xFFFF00}}},
                      RectCase{.name = "NegativeCornersClipped",
                               .text = "-100 -100 50 50 $FF0000",
                               .probes = {{0, 0, 0xFF0000}, {49, 49, 0xFF0000}, {50, 50, 0}}},
                      RectCase{.name = "HugeCornersClipped",
                               .text = "600 400 2147483647 2147483647 $0000FF",
                               .probes = {{639, 479, 0x0000FF}, {600, 400, 0x0000FF}, {599, 479, 0}}},
                      RectCase{.name = "WholeIntegerRange",
                               .text = "-2147483648 -2147483648 2147483647 2147483647 $00FF00",
                               .probes = {{0, 0, 0x00FF00}, {639, 479, 0x00FF00}}},
                      RectCase{.name = "InvertedPaintsNothing",
                               .text = "300 300 100 100 $FFFFFF\n100 300 300 100 $FFFFFF",
                               .probes = {{200, 200, 0}}},
                      RectCase{.name = "WhollyOffTheSurface",
                               .text = "700 0 900 480 $FFFFFF\n0 -50 640 -1 $FFFFFF\n-2147483648 0 -1 480 $FFFFFF",
                               .probes = {{639, 0, 0}, {0, 0, 0}}},
                      RectCase{.name = "MissingNumbersPaintNothing",
                               .text = "10 10 $FFFFFF\n10\nabc 0 0 640 480 $FFFFFF",
                               .probes = {{11, 11, 0}, {300, 300, 0}}},
                      RectCase{.name = "JunkAfterTheRectangle",
                               .text = "0 0 10 10 $FF0000\n20 20 30 30 junk",
                               .probes = {{25, 25, 0xFF0000}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- "Court.ini" ---------------------------------------------------------------------

TEST(CourtDef, MissingOrJunkFileGivesDefaults)
{
    TTempFolder dir{"gfx"};
    std::string junk;
    // A fixed formula gives the same junk on every run. It begins with a zero byte and goes on
    // through control characters and bytes above 127.
    for (int i = 0; i < 5000; ++i)
        junk.push_back(char((i * 131) ^ (i >> 2)));
    WriteFile(dir / "Court.ini", junk);

    const TGraphicDef defaults;
    EXPECT_EQ(defaults.BatColor, 0xFFFFFFu);
    // In hex this is 0xEEEEEE, and the 65280 below is 0x00FF00.
    EXPECT_EQ(defaults.BatAltColor, 15658734u);
    EXPECT_EQ(defaults.BallSpincolor, 65280u);
    EXPECT_EQ(defaults.MusicVolume, 40);
    EXPECT_FALSE(defaults.BatTransparent);
    // Three ways to have no settings: a file of junk, a missing file in an existing folder, and a
    // missing folder.
    for (const std::string& file : {dir / "Court.ini", dir / "none.ini", dir / "nowhere/Court.ini"}) {
        TGraphicDef def;
        def.BatColor = 1; // whatever def held before is replaced
        def.Background = "old.bmp";
        LoadCourtDef(file, def);
        // Compares the whole struct, so the stale colour and background set above must both be
        // gone.
        EXPECT_EQ(def, defaults) << file;
    }
}

TEST(CourtDef, ReadsEveryKeyInBothColourOrders)
{
    TTempFolder dir{"gfx"};
    // Colours appear as $ hex, 0x hex and plain decimal. Section and key names vary in case, and
    // BatTransparent=7 shows that the flag need not be exactly 1.
    WriteFile(dir / "Court.ini", "[graphics]\n"
                                 "Background=Court.rct\n"
                                 "BatColor=$0000FF\n"
                                 "BatAltColor=0x00FF00\n"
                                 "BatEdgeColor=255\n"
                                 "BatAltEdgeColor=$123456\n"
                                 "BatTransparent=7\n"
                                 "BallColor=$FF0000\n"
                                 "BallSpincolor=not a number\n"
                                 "GUIFontColor=$0000FF\n"
                                 "DefaultConfig=fast\n"
                                 "[SOUND]\n"
                                 "gamemusic=Theme.mp3\n"
                                 "MusicVolume=75\n");
    TGraphicDef def;
    LoadCourtDef(dir / "court.INI", def); // the name is matched without regard to case
    EXPECT_EQ(def.Background, "Court.rct");
    EXPECT_EQ(def.BatColor, 0x0000FFu);
    EXPECT_EQ(def.BatAltColor, 0x00FF00u);
    EXPECT_EQ(def.BatEdgeColor, 255u);
    EXPECT_EQ(def.BatAltEdgeColor, 0x123456u);
    EXPECT_TRUE(def.BatTransparent);
    EXPECT_EQ(def.BallColor, 0xFF0000u);
    EXPECT_EQ(def.BallSpincolor, 0x00FF00u); // not a number: the default
    // Loading keeps the number as written for both colour orders; the difference arises only when
    // it is drawn.
    EXPECT_EQ(def.GUIFontColor, 0x0000FFu);
    EXPECT_EQ(def.GameMusic, "Theme.mp3");
    EXPECT_EQ(def.MusicVolume, 75);
    EXPECT_EQ(def.DefaultConfig, "fast");
}

// $0000FF is a blue bat (filled, 0x00RRGGBB) but red scoreboard text (0x00BBGGRR).
using ThemeDraw = test::DisplayTest;

TEST_F(ThemeDraw, ColourOrdersAsDrawn)
{
    TTempFolder dir{"gfx"};
    WriteFile(dir / "Court.ini", "[Graphics]\nBatColor=$0000FF\nGUIFontColor=$0000FF\n");
    TGraphicDef def;
    LoadCourtDef(dir / "Court.ini", def);

    TSurface bat;
    ASSERT_TRUE(CreateSurface(bat, 8, 8));
    FillSurface(bat, def.BatColor);
    // Compared directly, without Stored(), as pure blue has to come back unchanged at this
    // fixture's depth.
    EXPECT_EQ(ReadPixel(bat.get(), 4, 4), 0x0000FFu);

    TSurface board;
    ASSERT_TRUE(CreateSurface(board, 200, 60));
    FillSurface(board, 0x000000);
    TTextFont font;
    // Large bold letters have strokes thick enough to contain fully coloured pixels, not just
    // blended edges.
    font.Size = 36;
    font.Bold = true;
    font.Color = def.GUIFontColor;
    WriteTextFont(board.get(), "MMM", 0, 0, font, AlignLeft);
    // Taking the strongest value over the whole board avoids depending on where the glyphs fall.
    // ReadPixel gives 0x00RRGGBB, so red is the third byte up.
    int reddest = 0, bluest = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint32_t c = ReadPixel(board.get(), x, y);
            reddest = std::max(reddest, int(c >> 16 & 0xFF));
            bluest = std::max(bluest, int(c & 0xFF));
        }
    EXPECT_GT(reddest, 200);
    // The board is black, so even one pixel with some blue would show that the text was drawn in
    // the wrong byte order.
    EXPECT_EQ(bluest, 0);
}

// --- pictures and failures ---------------------------------------------------------

TEST_P(CourtTest, PicturesAreStretchedAndExtensionsCompareInLowerCase)
{
    ASSERT_TRUE(test::WriteJpeg(dir / "Court.JPG", 64, 48, [](int x, int) { return x < 32 ? 0xFF0000u : 0x0000FFu; }));
    ASSERT_TRUE(LoadBackground(dir / "court.jpg", court));
    // The 64 x 48 picture grows tenfold, so the colours meet at x = 320; x = 100 comes from source
    // column 10 and x = 540 from column 54. JPEG is lossy, hence the tolerance.
    EXPECT_LE(test::ColorDistance(ReadPixel(court.get(), 100, 240), 0xFF0000), 24);
    EXPECT_LE(test::ColorDistance(ReadPixel(court.get(), 540, 240), 0x0000FF), 24);

    // A BMP is lossless, so exact colours are expected. Each source row becomes 120 rows, putting
    // the change at y = 240, and the probes at 100 and 400 stay clear of any blending there.
    ASSERT_TRUE(test::WriteBmp(dir / "court.bmp", 4, 4, [](int, int y) { return y < 2 ? 0x00FF00u : 0xFFFFFFu; }));
    ASSERT_TRUE(LoadBackground(dir / "COURT.Bmp", court));
    ExpectPixels({{320, 100, 0x00FF00}, {320, 400, 0xFFFFFF}});
}

TEST_P(CourtTest, NoBackgroundNamedIsABlackCourtWithoutComplaint)
{
    testing::internal::CaptureStderr();
    // A folder without a file name and an empty string both count as no background, which is a
    // success, unlike a named file that is missing.
    EXPECT_TRUE(LoadBackground(dir.Dir(), court));
    EXPECT_TRUE(LoadBackground("", court));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Loading must have painted the black itself, since SetUp left the court in another colour.
    ExpectPixels({{0, 0, 0}, {320, 240, 0}});
}

struct BrokenCase {
    const char* name;
    const char* file;
    std::string content; // nullptr-like: empty means the file is not written
};

class BrokenBackground : public test::DisplayTest, public ::testing::WithParamInterface<BrokenCase> {};

// A background that cannot be shown leaves a black court, is reported to the
// caller and names the file on one line of stderr; the match goes on.
TEST_P(BrokenBackground, BlackCourtAndOneLineNamingTheFile)
{
    TTempFolder dir{"gfx"};
    const std::string file = dir / GetParam().file;
    // Skipping the write is what makes the missing-file cases; the folder exists but the file does
    // not.
    if (!GetParam().content.empty())
        WriteFile(file, GetParam().content);
    TSurface court;
    ASSERT_TRUE(CreateSurface(court, 640, 480));
    // White, so the black pixels below can only come from the failed load.
    FillSurface(court, 0xFFFFFF);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadBackground(file, court));
    const std::string err = testing::internal::GetCapturedStderr();
    // The path must appear exactly as it was passed in, folder included.
    EXPECT_NE(err.find(file), std::string::npos) << err;
    // Counting line ends proves that one failure gives one message, even when several steps of
    // loading could each complain.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(ReadPixel(court.get(), 0, 0), 0u);
    EXPECT_EQ(ReadPixel(court.get(), 320, 240), 0u);
}

// The rows fail at different points: no file, contents that do not decode, an unsupported
// extension, and no extension. The last one begins with BM, the mark of a BMP file, yet is
// refused, so the extension decides the type and not the contents.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenBackground,
    ::testing::Values(BrokenCase{.name = "MissingBmp", .file = "court.bmp", .content = ""},
                      BrokenCase{.name = "MissingJpg", .file = "court.jpg", .content = ""},
                      BrokenCase{.name = "GarbageJpg", .file = "court.jpg", .content = "this is no picture"},
                      BrokenCase{.name = "TruncatedBmp", .file = "court.bmp", .content = "BM\x10\x00"},
                      BrokenCase{.name = "MissingRct", .file = "court.rct", .content = ""},
                      BrokenCase{.name = "OtherType", .file = "court.png", .content = "\x89PNG"},
                      BrokenCase{.name = "NoExtension", .file = "court", .content = "BM"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rkt2
