// The window layer on SDL's dummy video driver: events pushed into SDL's queue
// come out of PumpMessage one per step, translated.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/AppWindow.h"

namespace rkt2 {
namespace {

class AppWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateAppWindow(640, 480, true), 0);
        Drain();
    }
    void TearDown() override { DestroyAppWindow(); }

    static void Drain()
    {
        TMessage m;
        bool idle = false;
        for (int i = 0; i < 1000 && !idle; ++i)
            PumpMessage(m, idle);
    }
    // SDL marks the end of each poll round with a sentinel, so an event pushed
    // right after an idle step can take one more step to come out.
    static bool PumpUntilMessage(TMessage& m)
    {
        bool idle = true;
        for (int i = 0; i < 3 && idle; ++i)
            PumpMessage(m, idle);
        return !idle;
    }
    static void PushKey(SDL_Scancode sc)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = sc;
        e.key.state = SDL_PRESSED;
        SDL_PushEvent(&e);
    }
    static void PushText(const char* text)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    static void PushWindowEvent(SDL_WindowEventID id)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = id;
        e.window.windowID = SDL_GetWindowID(WindowHandle);
        SDL_PushEvent(&e);
    }
};

// Players, task bars and the desktop entry know the game as RKT2.
TEST_F(AppWindowTest, TheWindowIsTitledRKT2)
{
    EXPECT_STREQ(SDL_GetWindowTitle(WindowHandle), "RKT2");
}

TEST_F(AppWindowTest, ClientAreaIs640By480)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(WindowHandle, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(AppWindowTest, OneMessagePerStepKeyDownThenCharacter)
{
    PushKey(SDL_SCANCODE_A);
    PushText("a");
    PushKey(SDL_SCANCODE_F1);
    TMessage m;
    bool idle = true;
    ASSERT_TRUE(PumpUntilMessage(m));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.wParam, 65u);
    ASSERT_TRUE(PumpMessage(m, idle));
    EXPECT_EQ(m.message, WM_CHAR);
    EXPECT_EQ(m.wParam, 97u);
    ASSERT_TRUE(PumpMessage(m, idle));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.wParam, 112u); // F1: no character follows
    ASSERT_TRUE(PumpMessage(m, idle));
    EXPECT_TRUE(idle);
    EXPECT_EQ(m.message, WM_NULL);
}

TEST_F(AppWindowTest, SeveralCharactersOfOneInputComeOnePerStepAndNonAsciiIsSkipped)
{
    PushText("x\xC3\xA9y"); // x, e-acute (two UTF-8 bytes), y
    TMessage m;
    bool idle = true;
    ASSERT_TRUE(PumpUntilMessage(m));
    EXPECT_EQ(m.wParam, uint32_t('x'));
    PumpMessage(m, idle);
    EXPECT_EQ(m.message, WM_CHAR);
    EXPECT_EQ(m.wParam, uint32_t('y'));
    PumpMessage(m, idle);
    EXPECT_TRUE(idle);
}

TEST_F(AppWindowTest, QuitAnswersFalse)
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    TMessage m;
    bool idle = true;
    bool answer = true;
    for (int i = 0; i < 3 && idle; ++i)
        answer = PumpMessage(m, idle);
    EXPECT_FALSE(answer);
    EXPECT_FALSE(idle);
    EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(AppWindowTest, ActiveFlagFollowsFocusAndMinimising)
{
    struct {
        SDL_WindowEventID event;
        bool active;
    } const steps[] = {{SDL_WINDOWEVENT_FOCUS_LOST, false}, {SDL_WINDOWEVENT_FOCUS_GAINED, true},
                       {SDL_WINDOWEVENT_MINIMIZED, false},  {SDL_WINDOWEVENT_RESTORED, true},
                       {SDL_WINDOWEVENT_FOCUS_LOST, false}, {SDL_WINDOWEVENT_MAXIMIZED, true}};
    for (const auto& s : steps) {
        PushWindowEvent(s.event);
        TMessage m;
        EXPECT_TRUE(PumpUntilMessage(m));
        EXPECT_EQ(AppActive, s.active) << int(s.event);
    }
}

} // namespace
} // namespace rkt2

namespace rkt2 {
namespace {

// With no display, SDL falls back to drivers that show nothing; the game must
// not run on unseen forever, unless SDL_VIDEODRIVER asked for such a driver.
TEST(AppWindowStart, NoDisplayGivesNoWindowUnlessAnInvisibleDriverWasAsked)
{
    struct Saved {
        std::string name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? v : "", v != nullptr});
        unsetenv(name);
    }
    EXPECT_EQ(CreateAppWindow(640, 480, true), -1);
    EXPECT_EQ(WindowHandle, nullptr);
    DestroyAppWindow();

    // A display that is named but cannot be reached is asked again, then
    // named in the message with the reason its driver gave.
    setenv("DISPLAY", ":65000", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CreateAppWindow(640, 480, true), -1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no display to open a window on (DISPLAY=:65000: "), std::string::npos) << said;
    EXPECT_EQ(WindowHandle, nullptr);
    DestroyAppWindow();
    unsetenv("DISPLAY");

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(CreateAppWindow(640, 480, true), 0);
    EXPECT_NE(WindowHandle, nullptr);
    DestroyAppWindow();
    for (const Saved& s : saved) {
        if (s.set)
            setenv(s.name.c_str(), s.value.c_str(), 1);
        else
            unsetenv(s.name.c_str());
    }
}

TEST(AppWindowStart, InvisibleDrivers)
{
    EXPECT_TRUE(IsHeadlessDriver("offscreen"));
    EXPECT_TRUE(IsHeadlessDriver("Dummy"));
    EXPECT_TRUE(IsHeadlessDriver("evdev"));
    EXPECT_FALSE(IsHeadlessDriver("x11"));
    EXPECT_FALSE(IsHeadlessDriver("wayland"));
    EXPECT_FALSE(IsHeadlessDriver("KMSDRM"));
    EXPECT_FALSE(IsHeadlessDriver(nullptr));
}

} // namespace
} // namespace rkt2
