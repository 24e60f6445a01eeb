// The window's framebuffer in X shared memory, on a real X server (run by
// under_xvfb.sh; skipped on the headless drivers): what is sent reaches the
// window and nothing else does, the server's answer is taken without a round
// trip, a new size makes a new image, and a window destroyed from outside
// neither blocks a send nor ends the process.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "app/AppWindow.h"
#include "app/SharedFramebuffer.h"
#include "app/WindowSystem.h"

namespace rkt2 {
namespace {

constexpr int32_t kW = 200, kH = 150;
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

class SharedFramebuffer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const char* driver = SDL_getenv("SDL_VIDEODRIVER");
        if (driver == nullptr || std::strcmp(driver, "x11") != 0)
            GTEST_SKIP() << "needs an X server (tests/support/under_xvfb.sh)";
        ASSERT_EQ(CreateAppWindow(kW, kH, true), 0);
        window_ = WindowHandle;
        ASSERT_TRUE(ShownWithin(2000));
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window_, &info));
        xwindow_ = info.info.x11.window;
        // The checks read the window back on a connection of their own.
        reader_ = XOpenDisplay(nullptr);
        ASSERT_NE(reader_, nullptr);
    }
    void TearDown() override
    {
        fb_.Close();
        if (reader_ != nullptr)
            XCloseDisplay(reader_);
        if (window_ != nullptr)
            DestroyAppWindow();
    }

    // The window is on screen (a picture can be read from it).
    bool ShownWithin(uint32_t ms)
    {
        const uint32_t end = SDL_GetTicks() + ms;
        while (SDL_GetTicks() < end) {
            SDL_PumpEvents();
            if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0) {
                SDL_SysWMinfo info;
                SDL_VERSION(&info.version);
                XWindowAttributes a{};
                if (SDL_GetWindowWMInfo(window_, &info) &&
                    XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a) != 0 &&
                    a.map_state == IsViewable)
                    return true;
            }
            SDL_Delay(10);
        }
        return false;
    }

    void Fill(uint32_t rgb, const SDL_Rect* r = nullptr)
    {
        SDL_Surface* s = fb_.Surface();
        ASSERT_NE(s, nullptr);
        SDL_FillRect(s, r, rgb);
    }

    uint32_t WindowPixel(int x, int y)
    {
        XImage* img = XGetImage(reader_, xwindow_, x, y, 1, 1, AllPlanes, ZPixmap);
        if (img == nullptr)
            return 0xDEADBEEF;
        const uint32_t p = uint32_t(XGetPixel(img, 0, 0)) & 0xFFFFFF;
        XDestroyImage(img);
        return p;
    }

    SDL_Window* window_ = nullptr;
    Window xwindow_ = 0;
    Display* reader_ = nullptr;
    TSharedFramebuffer fb_;
};

TEST_F(SharedFramebuffer, WhatIsSentReachesTheWindowAndNothingElse)
{
    ASSERT_TRUE(fb_.Open(window_, kW, kH));
    Fill(kRed);
    const SDL_Rect whole{0, 0, kW, kH};
    ASSERT_TRUE(fb_.Send(&whole, 1));
    fb_.WaitUntilRead();
    EXPECT_EQ(WindowPixel(100, 70), kRed);

    // Blue everywhere in memory, but only two rectangles sent.
    Fill(kBlue);
    const SDL_Rect sent[] = {{10, 10, 20, 20}, {150, 100, 30, 30}};
    ASSERT_TRUE(fb_.Send(sent, 2));
    fb_.WaitUntilRead();
    EXPECT_EQ(WindowPixel(15, 15), kBlue);
    EXPECT_EQ(WindowPixel(29, 29), kBlue);
    EXPECT_EQ(WindowPixel(160, 120), kBlue);
    EXPECT_EQ(WindowPixel(30, 30), kRed); // just outside the first
    EXPECT_EQ(WindowPixel(100, 70), kRed);
    EXPECT_EQ(WindowPixel(149, 99), kRed);
}

TEST_F(SharedFramebuffer, TheServersAnswerIsTakenWithoutARoundTrip)
{
    ASSERT_TRUE(fb_.Open(window_, kW, kH));
    const SDL_Rect part{0, 0, 50, 50};
    int answered = 0;
    for (int frame = 0; frame < 5; ++frame) {
        fb_.WaitUntilRead();
        Fill(frame % 2 ? kGreen : kBlue);
        ASSERT_TRUE(fb_.Send(&part, 1));
        // A frame later, as a game's next present comes: the answer is there.
        const uint64_t before = fb_.Waits();
        SDL_Delay(100);
        fb_.WaitUntilRead();
        answered += fb_.Waits() == before ? 1 : 0;
    }
    // An idle private server answers within 100 ms; one slow answer among five
    // is allowed for a busy machine, not a framebuffer that never hears back.
    EXPECT_GE(answered, 4);
    EXPECT_EQ(WindowPixel(10, 10), kBlue);
}

TEST_F(SharedFramebuffer, ANewSizeMakesANewImage)
{
    ASSERT_TRUE(fb_.Open(window_, kW, kH));
    const uint32_t first = fb_.Images();
    ASSERT_TRUE(fb_.Open(window_, kW, kH));
    EXPECT_EQ(fb_.Images(), first);
    ASSERT_TRUE(fb_.Open(window_, 320, 240));
    EXPECT_EQ(fb_.Images(), first + 1);
    ASSERT_NE(fb_.Surface(), nullptr);
    EXPECT_EQ(fb_.Surface()->w, 320);
    EXPECT_EQ(fb_.Surface()->h, 240);
    EXPECT_EQ(fb_.Surface()->format->format, Uint32(SDL_PIXELFORMAT_RGB888));
    // Drawing into the larger image and sending it works as before.
    Fill(kGreen);
    const SDL_Rect whole{0, 0, kW, kH};
    ASSERT_TRUE(fb_.Send(&whole, 1));
    fb_.WaitUntilRead();
    EXPECT_EQ(WindowPixel(100, 70), kGreen);
}

TEST_F(SharedFramebuffer, AWindowDestroyedFromOutsideIsLostNotFatal)
{
    ASSERT_TRUE(fb_.Open(window_, kW, kH));
    Fill(kRed);
    XDestroyWindow(reader_, xwindow_);
    XSync(reader_, False);
    const SDL_Rect whole{0, 0, kW, kH};
    fb_.Send(&whole, 1);
    // No answer comes for a put that failed: the wait ends with a round trip.
    fb_.WaitUntilRead();
    EXPECT_GE(fb_.Waits(), 1u);
    EXPECT_TRUE(WindowLost());
}

} // namespace
} // namespace rkt2
