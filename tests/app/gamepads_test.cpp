// Gamepads on SDL's virtual joysticks: what the window's pump makes of their
// buttons and sticks, their held state with the dead zone, the slots in
// connection order through hot-plugging, and the optional mapping file.

#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/AppWindow.h"
#include "app/VirtualKeys.h"
#include "app/uGamepads.h"
#include "support/TempFolder.h"
#include "support/VirtualPad.h"

namespace rkt2 {
namespace {

using test::TPadLayer;
using test::TVirtualPad;

// The key-downs the pump hands out until it runs idle.
std::vector<uint16_t> PumpKeys()
{
    // The result keeps the order in which the pump gave the keys and keeps repeats, so callers can
    // compare the whole list and fail on a doubled, missing or swapped key.
    std::vector<uint16_t> keys;
    TMessage m;
    bool idle = false;
    // SDL ends each poll round with a sentinel: one idle step may come before
    // the events of the last update, so two in a row end it.
    int idles = 0;
    // The count of idles restarts at any pass that is not idle: idle, key, idle, idle counts 1, 0,
    // 1, 2 and stops there with the key collected. The limit of 1000 passes makes a pump that
    // never settles end in a failed comparison instead of a hang.
    for (int i = 0; i < 1000 && idles < 2; ++i) {
        PumpMessage(m, idle);
        idles = idle ? idles + 1 : 0;
        if (m.message == WM_KEYDOWN)
            keys.push_back(uint16_t(m.wParam));
    }
    return keys;
}

// The game's window on the dummy driver, its pads started as the game starts them.
class PadPumpTest : public ::testing::Test {
  protected:
    // The window comes first, then the pads, and a failure of either ends the setup there.
    // AppActive has to be true because the pump drops pad input for an inactive window. The last
    // PumpKeys drains whatever the start itself queued, so a test begins with an empty list.
    void SetUp() override
    {
        ASSERT_EQ(CreateAppWindow(640, 480, true), 0);
        ASSERT_TRUE(StartGamepads());
        AppActive = true;
        PumpKeys();
    }
    // GoogleTest calls this after the test body has returned, so a pad that is a local of the test
    // is already unplugged when the window goes. It also runs when SetUp stopped at a failed
    // assertion.
    void TearDown() override { DestroyAppWindow(); }
};

struct TPressCase {
    const char* name;
    SDL_GameControllerButton button;
    uint16_t key;
    // GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
    // instead of the bytes of the struct.
    friend void PrintTo(const TPressCase& c, std::ostream* os) { *os << c.name; }
};

class PadButtonKeys : public PadPumpTest, public ::testing::WithParamInterface<TPressCase> {};

TEST_P(PadButtonKeys, APressGivesOneKeyDownAndTheReleaseNone)
{
    TVirtualPad pad;
    PumpKeys(); // the pad's arrival
    pad.Press(GetParam().button);
    // Comparing with a list of one key also rules out repeats while the button stays down, since
    // PumpKeys runs until the pump is idle.
    EXPECT_EQ(PumpKeys(), std::vector<uint16_t>{GetParam().key});
    pad.Release(GetParam().button);
    EXPECT_EQ(PumpKeys(), std::vector<uint16_t>{});
}

// The last function turns each row's name into part of the test's name, so names must be unique
// and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, PadButtonKeys,
                         ::testing::Values(TPressCase{"DPadUp", SDL_CONTROLLER_BUTTON_DPAD_UP, vk::Up},
                                           TPressCase{"DPadDown", SDL_CONTROLLER_BUTTON_DPAD_DOWN, vk::Down},
                                           TPressCase{"DPadLeft", SDL_CONTROLLER_BUTTON_DPAD_LEFT, vk::Left},
                                           TPressCase{"DPadRight", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, vk::Right},
                                           TPressCase{"AIsEnter", SDL_CONTROLLER_BUTTON_A, vk::Return},
                                           TPressCase{"BIsEscape", SDL_CONTROLLER_BUTTON_B, vk::Escape},
                                           TPressCase{"StartIsPause", SDL_CONTROLLER_BUTTON_START, vk::Pause},
                                           TPressCase{"XIsSomeKey", SDL_CONTROLLER_BUTTON_X, kPadOtherButtonKey},
                                           TPressCase{"YIsSomeKey", SDL_CONTROLLER_BUTTON_Y, kPadOtherButtonKey},
                                           TPressCase{"BackIsSomeKey", SDL_CONTROLLER_BUTTON_BACK, kPadOtherButtonKey},
                                           TPressCase{"ShoulderIsSomeKey", SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                      kPadOtherButtonKey}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TStickCase {
    const char* name;
    std::vector<std::pair<int16_t, int16_t>> moves; // left stick positions, one update each
    std::vector<uint16_t> keys;                     // the key-downs they give
    friend void PrintTo(const TStickCase& c, std::ostream* os) { *os << c.name; }
};

class PadStickKeys : public PadPumpTest, public ::testing::WithParamInterface<TStickCase> {};

TEST_P(PadStickKeys, LeavingTheDeadZoneGivesOneKeyDown)
{
    TVirtualPad pad;
    PumpKeys();
    std::vector<uint16_t> keys;
    for (auto [x, y] : GetParam().moves) {
        // Each position is pumped before the next one is set, so the pump gets to see a short
        // return to the middle between two pushes. The keys of all positions are gathered in one
        // list, which lets a row check their order as well.
        pad.Stick(x, y);
        for (uint16_t k : PumpKeys())
            keys.push_back(k);
    }
    EXPECT_EQ(keys, GetParam().keys);
}

// The positive end of the int16_t range. Its negation, -32767, also fits the type, one short of
// the lowest value -32768, so the rows can use the same constant for both directions.
constexpr int16_t kFull = 32767;
// A third of the stick's travel, 32767 / 3 = 10922.33, written out rather than
// taken from the dead zone under test: the last raw value inside it is still
// drift, the next one a push.
constexpr int16_t kInside = 10922;
constexpr int16_t kOutside = 10923;

// The dead zone applies to each axis by itself: (-10922, 10922) lies about 15446 from the middle
// and still gives nothing. A push counts once until its axis comes back or changes sides: 10923,
// 20000, 32767 on y is one Down, while -32767 straight to 32767 on x is Left, then Right. When
// both axes leave the zone in one update, the x key comes before the y key.
INSTANTIATE_TEST_SUITE_P(
    Table, PadStickKeys,
    ::testing::Values(
        TStickCase{"Left", {{-kFull, 0}}, {vk::Left}}, TStickCase{"Right", {{kFull, 0}}, {vk::Right}},
        TStickCase{"UpIsNegativeY", {{0, -kFull}}, {vk::Up}}, TStickCase{"Down", {{0, kFull}}, {vk::Down}},
        TStickCase{"InsideTheDeadZoneNothing", {{kInside, 0}, {-kInside, kInside}, {0, -kInside}}, {}},
        TStickCase{"JustOutside", {{kOutside, 0}}, {vk::Right}},
        TStickCase{"HeldOverIsNotAStream", {{0, kOutside}, {0, 20000}, {0, kFull}, {1000, kFull}}, {vk::Down}},
        TStickCase{"BackToTheMiddleAndOutAgain", {{-kFull, 0}, {0, 0}, {-kFull, 0}}, {vk::Left, vk::Left}},
        TStickCase{"StraightAcross", {{-kFull, 0}, {kFull, 0}}, {vk::Left, vk::Right}},
        TStickCase{"DiagonalGivesBothAxes", {{kFull, -kFull}}, {vk::Right, vk::Up}}),
    [](const auto& info) { return std::string(info.param.name); });

// Input that arrives while the window is inactive is used up, not saved: once the window is active
// again, only the later B press shows. The stick is still held fully left at that point and gives
// no late Left either.
TEST_F(PadPumpTest, AnInactiveWindowGetsNoKeysFromThePad)
{
    TVirtualPad pad;
    PumpKeys();
    AppActive = false;
    pad.Tap(SDL_CONTROLLER_BUTTON_A);
    pad.Stick(-kFull, 0);
    EXPECT_EQ(PumpKeys(), std::vector<uint16_t>{});
    AppActive = true;
    pad.Tap(SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(PumpKeys(), std::vector<uint16_t>{vk::Escape});
}

TEST_F(PadPumpTest, APadPluggedWhileThePumpRunsIsOpenedAndAPulledOneDropped)
{
    EXPECT_FALSE(PadConnected(0));
    // Held by pointer so that the test can unplug the pad halfway through with reset.
    auto pad = std::make_unique<TVirtualPad>("Late Pad");
    PumpKeys();
    EXPECT_TRUE(PadConnected(0));
    EXPECT_EQ(PadName(0), "Late Pad");
    pad->Press(SDL_CONTROLLER_BUTTON_A);
    PumpKeys();
    EXPECT_TRUE(PadHeld(0).fire);
    pad.reset(); // pulled with A held
    PumpKeys();
    EXPECT_FALSE(PadConnected(0));
    EXPECT_EQ(PadHeld(0), TPadState{}) << "no held request stays";
}

std::string GuidText(SDL_JoystickGUID g)
{
    // A GUID is 16 bytes, written as 32 hex digits, and the extra place is for the terminating
    // zero.
    char text[33] = {};
    SDL_JoystickGetGUIDString(g, text, sizeof text);
    return text;
}

// The mapping line that makes the plain test joystick a pad (button 0 is A).
std::string PlainStickMapping(SDL_JoystickGUID g)
{
    // An SDL mapping line is the GUID, a name, then pairs of control and source, where b is a
    // button number and a an axis number. The button numbers equal SDL's own SDL_CONTROLLER_BUTTON
    // values, such as 11 for d-pad up, so Press with such a constant hits the mapped button. SDL's
    // mapping file loader takes only lines whose platform is the one it runs on.
    return GuidText(g) + ",Plain Stick,a:b0,b:b1,x:b2,y:b3,back:b4,start:b6,dpup:b11,dpdown:b12,"
                         "dpleft:b13,dpright:b14,leftx:a0,lefty:a1,platform:Linux,";
}

// --- held state -------------------------------------------------------------

struct THeldCase {
    const char* name;
    // The defaults here and on the stick let a row name only what it changes. Designated
    // initializers must follow the order of declaration, so moving a field means reordering the
    // rows.
    std::vector<SDL_GameControllerButton> buttons = {};
    int16_t x = 0;
    int16_t y = 0;
    TPadState held;
    friend void PrintTo(const THeldCase& c, std::ostream* os) { *os << c.name; }
};

class PadHeldState : public ::testing::TestWithParam<THeldCase> {};

TEST_P(PadHeldState, ButtonsAndStickGiveTheFiveKeys)
{
    // Declared before the pad and so destroyed after it: the pad is unplugged while the layer is
    // still running.
    TPadLayer layer;
    ASSERT_TRUE(layer.ok());
    TVirtualPad pad;
    for (SDL_GameControllerButton b : GetParam().buttons)
        pad.Press(b);
    // The state is read straight after the input, with no window and no message pump involved.
    pad.Stick(GetParam().x, GetParam().y);
    EXPECT_EQ(PadHeld(0), GetParam().held);
}

// Direction limits match those of the key-downs: 10922 holds nothing, 10923 holds. Only A sets
// fire; B, X and Start give key-downs in the pump but no held state. D-pad and stick are combined,
// so up on both is simply up.
INSTANTIATE_TEST_SUITE_P(
    Table, PadHeldState,
    ::testing::Values(
        THeldCase{.name = "Nothing", .held = {}},
        THeldCase{.name = "StickInsideTheDeadZone", .x = kInside, .y = -kInside, .held = {}},
        THeldCase{.name = "StickUpLeft", .x = -kOutside, .y = -kFull, .held = {.up = true, .left = true}},
        THeldCase{.name = "StickDownRight", .x = kFull, .y = kOutside, .held = {.down = true, .right = true}},
        THeldCase{.name = "DPad",
                  .buttons = {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
                  .held = {.down = true, .left = true}},
        THeldCase{.name = "AServes", .buttons = {SDL_CONTROLLER_BUTTON_A}, .held = {.fire = true}},
        THeldCase{.name = "OtherButtonsHoldNothing",
                  .buttons = {SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_START},
                  .held = {}},
        THeldCase{.name = "DPadAndStickTogether",
                  .buttons = {SDL_CONTROLLER_BUTTON_DPAD_UP},
                  .y = -kFull,
                  .held = {.up = true}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first check has to come before the layer is created. After that no slot has a pad, and an
// index such as -1 must give the empty state too.
TEST(PadSlots, NoPadOrNoLayerHoldsNothing)
{
    EXPECT_EQ(PadHeld(0), TPadState{}) << "layer not started";
    TPadLayer layer;
    ASSERT_TRUE(layer.ok());
    for (int32_t slot : {-1, 0, 1, 7})
        EXPECT_EQ(PadHeld(slot), TPadState{}) << slot;
}

// First takes slot 0 and Second slot 1. Pulling First frees 0 without moving Second, whose held A
// survives, and Third then goes to 0 instead of 2. Slots therefore stay tied to a player, and code
// that walks them must expect gaps.
TEST(PadSlots, SlotsFollowConnectionOrderAndAPulledPadLeavesAGap)
{
    TPadLayer layer;
    ASSERT_TRUE(layer.ok());
    auto first = std::make_unique<TVirtualPad>("First");
    TVirtualPad second("Second");
    EXPECT_EQ(PadName(0), "First");
    EXPECT_EQ(PadName(1), "Second");
    second.Press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_FALSE(PadHeld(0).fire);
    EXPECT_TRUE(PadHeld(1).fire);

    first.reset();
    EXPECT_FALSE(PadConnected(0));
    EXPECT_EQ(PadName(1), "Second") << "the other player keeps their pad";
    EXPECT_TRUE(PadHeld(1).fire);

    TVirtualPad third("Third");
    EXPECT_EQ(PadName(0), "Third") << "a new pad takes the lowest free slot";
    EXPECT_EQ(PadName(1), "Second");
    EXPECT_FALSE(PadConnected(2));
}

// --- the mapping file -------------------------------------------------------

struct TMappingCase {
    const char* name;
    // When false, no file is created and the mapping and junk settings have no effect.
    bool writeFile;
    bool withMapping; // a line for the test joystick's GUID
    std::string junk; // further lines
    bool isPad;
    friend void PrintTo(const TMappingCase& c, std::ostream* os) { *os << c.name; }
};

class PadMappingFile : public ::testing::TestWithParam<TMappingCase> {};

// Runs two layers in turn. The first only learns the joystick's GUID and shows that it is no pad
// by default; its block ends so that stick and layer are gone before the second layer starts with
// the folder.
TEST_P(PadMappingFile, AMappingBesideTheProgramMakesAJoystickAPad)
{
    const TMappingCase& c = GetParam();
    std::string mapping;
    {
        // The plain joystick's GUID, from the same description as below.
        TPadLayer probe;
        TVirtualPad stick("Plain Stick", false);
        mapping = PlainStickMapping(stick.Guid());
        EXPECT_FALSE(PadConnected(0)) << "SDL itself has no mapping for it";
    }
    test::TTempFolder dir("pads");
    // The file name is appended directly, so the folder has to end in a slash.
    const std::string folder = dir.Path() + "/";
    if (c.writeFile) {
        std::ofstream f(folder + kPadMappingFile, std::ios::binary);
        // Junk goes in front of the mapping, so a reader that gave up at the first bad line would
        // miss the good one and fail the MappingAmongJunk row.
        f << c.junk;
        if (c.withMapping)
            f << mapping << "\n";
    }
    // Created only after the file is written and closed, and before the joystick is plugged in, so
    // the mapping can be known when the device arrives.
    TPadLayer layer(folder);
    ASSERT_TRUE(layer.ok()) << "a missing or malformed file is not an error";
    TVirtualPad stick("Plain Stick", false);
    EXPECT_EQ(PadConnected(0), c.isPad);
    if (c.isPad) {
        stick.Press(SDL_CONTROLLER_BUTTON_A); // joystick button 0, mapped to A
        EXPECT_TRUE(PadHeld(0).fire);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PadMappingFile,
    ::testing::Values(TMappingCase{"NoFile", false, false, "", false},
                      TMappingCase{"EmptyFile", true, false, "", false},
                      TMappingCase{"Malformed", true, false, "not,a mapping\n\x01\x02\xff garbage\n,,,\n", false},
                      TMappingCase{"Mapping", true, true, "", true},
                      TMappingCase{"MappingAmongJunk", true, true, "# comment\nnot,a mapping\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rkt2
