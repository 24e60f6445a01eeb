/*
 * Runs the display from start to shutdown on hidden windows and checks what the window really
 * shows. CreateDisplay sets up the shared BackBuffer and PixelBits, ClearBackBuffer and direct
 * fills draw into the former, and Present brings it to the window, where ReadShownPixel reads it
 * back. Shutdown must return the shared state to no back buffer and 32 bits, because later tests
 * start from there. Most tests hold the display in a TTestDisplay, whose scope ends it.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <tuple>

#include "gfx/Display.h"
#include "gfx/Surfaces.h"
#include "support/DisplayFixture.h"

namespace rkt2 {
namespace {

using test::CloseHiddenWindow;
using test::OpenHiddenWindow;
using test::ReadPixel;
using test::ReadRawPixel;

// What the window shows at (x, y), 0x00RRGGBB: read from the renderer when the
// display presents through one, else from the window's own framebuffer.
bool ReadShownPixel(SDL_Window* window, int x, int y, uint32_t& color)
{
    // The renderer is asked for first because SDL does not allow a window surface and a renderer
    // on the same window.
    if (SDL_Renderer* renderer = SDL_GetRenderer(window)) {
        uint32_t shown = 0;
        const SDL_Rect at{x, y, 1, 1};
        // The pitch is 4 because the rectangle is one pixel of four bytes.
        if (SDL_RenderReadPixels(renderer, &at, SDL_PIXELFORMAT_RGB888, &shown, 4) != 0)
            return false;
        // The top byte of this format is unused and may hold anything, so it is masked off before
        // comparing.
        color = shown & 0xFFFFFF;
        return true;
    }
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    if (!shown || x < 0 || y < 0 || x >= shown->w || y >= shown->h)
        return false;
    color = ReadPixel(shown, x, y);
    return true;
}

// The depth asked for and the depth obtained differ in one row: asking for 24 bits gives a 16-bit
// display.
struct TDepthCase {
    int32_t askedBits;
    int32_t bits;
    uint32_t format;
};

class DisplayDepthTest : public ::testing::TestWithParam<TDepthCase> {};

TEST_P(DisplayDepthTest, BackBufferHasTheDepthsFormat)
{
    const TDepthCase& c = GetParam();
    test::TTestDisplay display(c.askedBits);
    ASSERT_NE(BackBuffer, nullptr);
    EXPECT_EQ(BackBuffer->w, 640);
    EXPECT_EQ(BackBuffer->h, 480);
    EXPECT_EQ(BackBuffer->format->format, c.format);
    EXPECT_EQ(PixelBits, c.bits);

    // Off-screen pictures follow the display.
    TSurface s;
    // CreateSurface is given no depth, so the format checked next can only come from the open
    // display.
    ASSERT_TRUE(CreateSurface(s, 8, 8));
    EXPECT_EQ(s.get()->format->format, c.format);
    EXPECT_FALSE(s.ColorKeyed);
    EXPECT_EQ(SDL_HasColorKey(s.get()), SDL_FALSE);
}

INSTANTIATE_TEST_SUITE_P(Depths, DisplayDepthTest,
                         ::testing::Values(TDepthCase{32, 32, SDL_PIXELFORMAT_RGB888},
                                           TDepthCase{16, 16, SDL_PIXELFORMAT_RGB565},
                                           TDepthCase{24, 16, SDL_PIXELFORMAT_RGB565}));

TEST(Display, NoWindowRaisesAndLeavesNothingStarted)
{
    // The window brings up SDL's video system, so the null window passed below is the only thing
    // wrong with the call.
    SDL_Window* w = OpenHiddenWindow();
    ASSERT_NE(w, nullptr);
    try {
        CreateDisplay(nullptr, 640, 480, 32, false, doNoVSync);
        FAIL() << "no error raised";
    } catch (const EDDrawError& e) {
        EXPECT_STREQ(e.what(), "Error creating Directdraw");
    }
    EXPECT_EQ(BackBuffer, nullptr);
    // Without a back buffer both calls report false instead of raising.
    EXPECT_FALSE(ClearBackBuffer(0));
    EXPECT_FALSE(Present());
    ShutdownDisplay(); // harmless after a failed start
    CloseHiddenWindow(w);
}

TEST(Display, NoVideoSystemRaises)
{
    // Holds only if the tests before this one in the same process have closed the video system
    // again.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // A pointer that is never dereferenced: the video check comes first.
    auto* fake = reinterpret_cast<SDL_Window*>(uintptr_t{0x10});
    EXPECT_THROW(CreateDisplay(fake, 640, 480, 32, false, 0), EDDrawError);
}

TEST(Display, StartsAgainAfterShutdown)
{
    // The depth goes up and back down, so a value left over from the previous round would show.
    // Each display is closed at the end of its round, before the next one opens.
    for (int32_t bits : {16, 32, 16}) {
        test::TTestDisplay display(bits);
        ASSERT_NE(BackBuffer, nullptr);
        EXPECT_EQ(PixelBits, bits);
        EXPECT_TRUE(ClearBackBuffer(0x00FF00));
        EXPECT_TRUE(Present());
    }
    EXPECT_EQ(BackBuffer, nullptr);
    // The last display had 16 bits, so 32 here means that shutdown resets the depth.
    EXPECT_EQ(PixelBits, 32);
}

TEST(Display, FullScreenUsesTheDesktopAndShutdownLeavesIt)
{
    SDL_Window* w = OpenHiddenWindow();
    ASSERT_NE(w, nullptr);
    CreateDisplay(w, 640, 480, 16, true, doBlit | doNoVSync);
    // The desktop flag contains the plain full-screen bit as well as its own, so the whole mask is
    // compared; a test for non-zero would also accept real full screen.
    EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP, uint32_t(SDL_WINDOW_FULLSCREEN_DESKTOP));
    ASSERT_NE(BackBuffer, nullptr);
    EXPECT_EQ(BackBuffer->w, 640); // the picture stays 640 x 480; presenting scales it
    EXPECT_TRUE(ClearBackBuffer(0xFFFFFF));
    EXPECT_TRUE(Present());
    // The desktop shows the picture centred at a whole-number scale, 4:3, with black bars.
    int dw = 0, dh = 0;
    SDL_GetWindowSize(w, &dw, &dh);
    const TPictureLayout l = FitPicture(640, 480, dw, dh);
    ASSERT_GT(l.w, 0);
    // 4:3 checked by cross-multiplying, without a division: 1280 * 3 and 960 * 4 are both 3840.
    EXPECT_EQ(l.w * 3, l.h * 4);
    uint32_t shown = 0;
    ASSERT_TRUE(ReadShownPixel(w, dw / 2, dh / 2, shown));
    EXPECT_EQ(shown, 0xFFFFFFu);
    // The last pixel inside the layout, which catches a picture drawn too small or shifted up or
    // left.
    ASSERT_TRUE(ReadShownPixel(w, l.x + l.w - 1, l.y + l.h - 1, shown));
    EXPECT_EQ(shown, 0xFFFFFFu);
    // Bars exist only where the desktop is larger than the scaled picture, so each side is checked
    // only if it has one. The probe is the first pixel outside the edge.
    if (l.x > 0) {
        ASSERT_TRUE(ReadShownPixel(w, l.x - 1, dh / 2, shown));
        EXPECT_EQ(shown, 0u);
    }
    if (l.y > 0) {
        ASSERT_TRUE(ReadShownPixel(w, dw / 2, l.y - 1, shown));
        EXPECT_EQ(shown, 0u);
    }
    ShutdownDisplay();
    // Both kinds of full screen share this bit, so zero means the window has left either.
    EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(BackBuffer, nullptr);
    CloseHiddenWindow(w);
}

TEST(Display, WithVSyncRequestedStillPresents)
{
    // Flags of 0 leave out doNoVSync, which is how synchronised presenting is asked for.
    test::TTestDisplay display(32, 0);
    EXPECT_TRUE(ClearBackBuffer(0x102030));
    EXPECT_TRUE(Present());
}

struct TClearCase {
    int32_t bits;
    uint32_t color;
    uint32_t raw; // the pixel value the back buffer must hold
};

class ClearBackBufferTest : public ::testing::TestWithParam<TClearCase> {};

TEST_P(ClearBackBufferTest, FillsEveryPixel)
{
    const TClearCase& c = GetParam();
    test::TTestDisplay display(c.bits);
    ASSERT_TRUE(ClearBackBuffer(c.color));
    // The four corners and the middle stand for the whole 640 x 480 area; a wrong pitch or a size
    // one too small would miss a corner.
    for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 240}})
        EXPECT_EQ(ReadRawPixel(BackBuffer, x, y), c.raw) << x << "," << y;
    EXPECT_TRUE(Present());
    // Presenting leaves the back buffer as it was.
    EXPECT_EQ(ReadRawPixel(BackBuffer, 320, 240), c.raw);
}

class PresentTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(PresentTest, TheWindowShowsTheBackBuffer)
{
    test::TTestDisplay display(GetParam());
    ASSERT_TRUE(ClearBackBuffer(0xFF0000));
    // The left half stays red and the right half turns blue. The probes below keep five pixels
    // away from the seam at x = 320, at 315 and 325.
    SDL_Rect right{320, 0, 320, 480};
    SDL_FillRect(BackBuffer, &right, ColorToPixel(0x0000FF));
    ASSERT_TRUE(Present());

    // Pure red and pure blue survive 5-6-5 and back without loss, so one list of expected colours
    // serves both depths.
    for (auto [x, y, color] :
         {std::tuple{5, 5, 0xFF0000u}, {315, 470, 0xFF0000u}, {325, 5, 0x0000FFu}, {634, 474, 0x0000FFu}}) {
        uint32_t shown = 0;
        ASSERT_TRUE(ReadShownPixel(display.Window(), x, y, shown)) << SDL_GetError();
        EXPECT_EQ(shown, color) << x << "," << y;
    }
}

TEST_P(PresentTest, WithoutAGpuTheWindowsOwnFramebufferShowsIt)
{
    // The dummy driver has no GL: the display must not have made a renderer.
    test::TTestDisplay display(GetParam());
    EXPECT_EQ(PresentPath(), TPresentPath::WindowSurface);
    EXPECT_EQ(SDL_GetRenderer(display.Window()), nullptr);
    ASSERT_TRUE(ClearBackBuffer(0x00FF00));
    ASSERT_TRUE(Present());
    // Reading the window surface directly, not through ReadShownPixel, ties the result to this one
    // way of presenting.
    SDL_Surface* shown = SDL_GetWindowSurface(display.Window());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(ReadPixel(shown, 320, 240), 0x00FF00u);
}

INSTANTIATE_TEST_SUITE_P(Depths, PresentTest, ::testing::Values(16, 32));

// The last row rounds each channel separately: 0x0F gives 2, 0x07 gives 2 and 0xF8 gives 30. The
// first row has a top byte of 0xFF that must not reach the pixel.
INSTANTIATE_TEST_SUITE_P(Colors, ClearBackBufferTest,
                         ::testing::Values(TClearCase{32, 0xFF336699, 0x336699}, TClearCase{16, 0xFFFFFF, 0xFFFF},
                                           TClearCase{16, 0x0F07F8, 2u << 11 | 2u << 5 | 30u}));

} // namespace
} // namespace rkt2
