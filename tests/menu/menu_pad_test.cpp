// The menu and the screens it starts, driven by a gamepad on SDL's virtual
// joysticks through the real window pump: the d-pad and the stick move the
// focus and change selectors, A is Enter, B is Escape, and any button ends the
// demo and the scripted screens as a key does.

#include <gtest/gtest.h>

#include <SDL.h>

#include <ostream>
#include <string>
#include <vector>

#include "menu/MenuTestUtil.h"
#include "menu/uMenuSession.h"
#include "support/DisplayFixture.h"
#include "support/VirtualPad.h"

namespace rkt2 {
namespace {

using test::CallStep;
using test::IdleStep;
using test::TPadLayer;
using test::TPadPumpHost;
using test::TVirtualPad;

// One thing done on the pad: a button tapped, or the left stick moved.
struct TPadStep {
    SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_INVALID; // tapped unless INVALID
    int16_t x = 0;                                                   // else the stick goes here
    int16_t y = 0;
};
TPadStep Tap(SDL_GameControllerButton b)
{
    return {.button = b};
}
TPadStep Stick(int16_t x, int16_t y)
{
    return {.x = x, .y = y};
}

// Each step between two frames.
void ScriptPad(TPadPumpHost& host, TVirtualPad& pad, const std::vector<TPadStep>& steps, uint32_t& tick)
{
    host.script.push_back(IdleStep(tick));
    for (const TPadStep& s : steps) {
        host.script.push_back(CallStep([&pad, s] {
            if (s.button != SDL_CONTROLLER_BUTTON_INVALID)
                pad.Tap(s.button);
            else
                pad.Stick(s.x, s.y);
        }));
        host.script.push_back(IdleStep(tick += 20));
    }
}

class MenuPadTest : public test::DisplayTest {
  protected:
    TPadLayer layer;
};

struct TMenuPadCase {
    const char* name;
    std::vector<TPadStep> steps;
    int32_t result;
    friend void PrintTo(const TMenuPadCase& c, std::ostream* os) { *os << c.name; }
};

class MenuByPad : public MenuPadTest, public ::testing::WithParamInterface<TMenuPadCase> {
  protected:
    test::TMenuWorld world;
};

TEST_P(MenuByPad, ButtonsAndStickChooseAsTheKeysDo)
{
    ASSERT_TRUE(layer.ok());
    TPadPumpHost host;
    TVirtualPad pad;
    uint32_t tick = 1000;
    ScriptPad(host, pad, GetParam().steps, tick);
    TMenuSession menu;
    EXPECT_EQ(menu.Run(), GetParam().result);
}

constexpr int16_t kFull = 32767;

INSTANTIATE_TEST_SUITE_P(
    Table, MenuByPad,
    ::testing::Values(
        TMenuPadCase{"AOnTheFirstOpponent", {Tap(SDL_CONTROLLER_BUTTON_A)}, 16},
        TMenuPadCase{
            "DPadRightChangesTheOpponent", {Tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), Tap(SDL_CONTROLLER_BUTTON_A)}, 17},
        TMenuPadCase{"DPadDownMovesTheFocus", {Tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN), Tap(SDL_CONTROLLER_BUTTON_A)}, 12},
        TMenuPadCase{"DPadUpToExit", {Tap(SDL_CONTROLLER_BUTTON_DPAD_UP), Tap(SDL_CONTROLLER_BUTTON_A)}, 0},
        TMenuPadCase{"StickDownThenRight",
                     {Stick(0, kFull), Stick(0, 0), Stick(kFull, 0), Stick(0, 0), Tap(SDL_CONTROLLER_BUTTON_A)},
                     13},
        TMenuPadCase{"StickHeldDownMovesOnce",
                     {Stick(0, kFull), Stick(0, 25000), Stick(0, kFull), Tap(SDL_CONTROLLER_BUTTON_A)},
                     12},
        TMenuPadCase{
            "StickInsideTheDeadZoneDoesNothing", {Stick(0, 9000), Stick(-9000, 0), Tap(SDL_CONTROLLER_BUTTON_A)}, 16},
        TMenuPadCase{"BLeaves", {Tap(SDL_CONTROLLER_BUTTON_B)}, 0},
        TMenuPadCase{"OtherButtonsDoNothingHere", {Tap(SDL_CONTROLLER_BUTTON_X), Tap(SDL_CONTROLLER_BUTTON_Y)}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The menu's own screen runner, opened up.
class TScreenRunner : public TMenuSession {
  public:
    TScreenRunner() : TMenuSession(1) {}
    using TMenuSession::RunScreen;
};

struct TScreenCase {
    const char* name;
    TMenuScreen screen;
    SDL_GameControllerButton button;
    friend void PrintTo(const TScreenCase& c, std::ostream* os) { *os << c.name; }
};

class ScreenByPad : public MenuPadTest, public ::testing::WithParamInterface<TScreenCase> {
  protected:
    test::TMenuWorld world{test::TMenuWorld::Shipped};
};

TEST_P(ScreenByPad, AnyButtonEndsIt)
{
    ASSERT_TRUE(layer.ok());
    TPadPumpHost host;
    TVirtualPad pad;
    TScreenRunner menu;
    uint32_t tick = 1000;
    for (int i = 0; i < 5; ++i)
        host.script.push_back(IdleStep(tick += 20));
    ScriptPad(host, pad, {Tap(GetParam().button)}, tick);
    constexpr size_t kLeft = 500; // frames that would follow: the screen must not need them
    for (size_t i = 0; i < kLeft; ++i)
        host.script.push_back(IdleStep(tick += 20));
    EXPECT_EQ(menu.RunScreen(GetParam().screen), result::Exit);
    EXPECT_GE(host.script.size(), kLeft - 1) << "ended by the button, not by its own end";
    EXPECT_EQ(host.quitAnswers, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScreenByPad,
    ::testing::Values(TScreenCase{"DemoByX", TMenuScreen::Demo, SDL_CONTROLLER_BUTTON_X},
                      TScreenCase{"DemoByA", TMenuScreen::Demo, SDL_CONTROLLER_BUTTON_A},
                      TScreenCase{"BackstageByY", TMenuScreen::Backstage, SDL_CONTROLLER_BUTTON_Y},
                      TScreenCase{"ChampionByShoulder", TMenuScreen::Champion, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
                      TScreenCase{"CreditsByStart", TMenuScreen::Credits, SDL_CONTROLLER_BUTTON_START},
                      TScreenCase{"CreditsByDPad", TMenuScreen::Credits, SDL_CONTROLLER_BUTTON_DPAD_LEFT}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rkt2
