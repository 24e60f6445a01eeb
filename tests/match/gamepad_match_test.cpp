// Gamepads in matches, on SDL's virtual joysticks: a pad plugged mid-match
// drives its player's bat, a stick inside the dead zone does not, a pulled pad
// leaves no request behind, each player has the pad the settings give, Start
// pauses and B leaves, and a match played from a pad is the same match as one
// played with the same inputs from the keyboard.

#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/Random.h"
#include "match/MatchTestUtil.h"
#include "match/uAI_1.h"
#include "match/uTwoPlayer.h"
#include "support/DisplayFixture.h"
#include "support/VirtualPad.h"

namespace rkt2::test {
namespace {

// The top of SDL's axis range; its negation, -32767, still fits in an int16_t.
constexpr int16_t kFull = 32767;

// Tests queue steps on a host and then call the session's Run, which works through them. Idle
// passes advance the match, and calls placed between them move a virtual pad or copy bat state
// into the test's locals. The expectations stand after Run, once those copies have been taken. A
// key step with Escape usually closes the script so that Run returns.
class PadMatchTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        TCourtOptions o;
        o.sounds = false;
        world.WriteCourt("Test", o);
        // A fatal failure in SetUp keeps the test body from running without working virtual pads.
        ASSERT_TRUE(layer.ok());
    }
    // `n` idle passes, 16 ms apart, continuing the host's clock.
    void Frames(TFakeHost& host, int n)
    {
        host.AddIdleRun(n, tick_, 16);
        // The next run goes on where this one stopped: after ten passes from 1000 it starts at
        // 1160, so the match sees no jump in time.
        tick_ += uint32_t(n) * 16;
    }
    // Runs `f` between two passes.
    static void Then(TFakeHost& host, std::function<void()> f) { host.script.push_back(CallStep(std::move(f))); }

    TTestDisplay display{32};
    TMatchWorld world;
    // Pads are locals of the test bodies, so they are gone before this layer is destroyed.
    TPadLayer layer;

  private:
    uint32_t tick_ = 1000;
};

// A bat's place and requests at one moment.
struct TBatLook {
    float y = 0;
    uint8_t input = 0;
};
// Returns a copy, because the bat moves on while the script runs and the values are compared only
// after Run.
TBatLook Look(const TBat& b)
{
    return {b.Position.y, b.Input};
}

TEST_F(PadMatchTest, APadPluggedMidMatchDrivesItsBatUntilPulled)
{
    RandSeed(7);
    TPadPumpHost host;
    T2PlayerSession s;
    // Empty at first, so the match starts and plays ten passes with no pad plugged in.
    std::unique_ptr<TVirtualPad> pad;
    TBatLook start, drift, pushed, pulled, later;

    Frames(host, 10);
    Then(host, [&] {
        start = Look(*s.RightBat);
        pad = std::make_unique<TVirtualPad>("Mid-match Pad");
        // Resting at a third of the travel (32767 / 3 = 10922.33, written out):
        // just inside the dead zone.
        pad->Stick(10922, -10922);
    });
    Frames(host, 30);
    Then(host, [&] {
        drift = Look(*s.RightBat);
        pad->Stick(0, kFull);
    });
    Frames(host, 30);
    Then(host, [&] {
        pushed = Look(*s.RightBat);
        pad.reset(); // pulled with the stick held down
    });
    // Gives the bat time to come to rest; the two looks that follow, 30 passes apart, must then
    // show the same height.
    Frames(host, 60);
    Then(host, [&] { pulled = Look(*s.RightBat); });
    Frames(host, 30);
    Then(host, [&] { later = Look(*s.RightBat); });
    host.script.push_back(KeyDownStep(vk::Escape));
    EXPECT_EQ(s.Run(), result::Exit);

    // Exact equality is meant: the bat may not creep at all.
    EXPECT_EQ(drift.y, start.y) << "a stick inside the dead zone does nothing";
    EXPECT_EQ(drift.input, 0);
    EXPECT_EQ(pushed.input, brDown);
    EXPECT_GT(pushed.y, start.y + 20) << "the right player's bat follows the first pad";
    EXPECT_EQ(pulled.input, 0) << "no held request stays";
    EXPECT_EQ(later.y, pulled.y) << "the bat has stopped";
    EXPECT_EQ(s.LeftBat->Input, 0);
}

struct TSidesCase {
    const char* name;
    // A slot number, or -1 for no pad. A slot with nothing plugged in, such as 2 here, gives no
    // requests either.
    int32_t pad1;  // the setting of the right player
    int32_t pad2;  // the setting of the left player
    uint8_t right; // what the right bat requests with pad 0 up, pad 1 down
    uint8_t left;
    // Makes gtest print the case's name instead of its raw bytes.
    friend void PrintTo(const TSidesCase& c, std::ostream* os) { *os << c.name; }
};

class PadSides : public PadMatchTest, public ::testing::WithParamInterface<TSidesCase> {};

TEST_P(PadSides, EachPlayerHasThePadTheSettingsGive)
{
    const TSidesCase& c = GetParam();
    Settings.Pad1 = c.pad1;
    Settings.Pad2 = c.pad2;
    TPadPumpHost host;
    T2PlayerSession s;
    // The order matters: the first pad made takes slot 0, the second slot 1.
    TVirtualPad first("First");
    TVirtualPad second("Second");
    // The pads ask for opposite directions, so each bat's request tells which pad it follows. One
    // uses the stick and the other the d-pad, which covers both ways of steering.
    first.Stick(0, -kFull);
    second.Press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    // No case expects 0xFF, so a call that never ran fails even where 0 is expected.
    uint8_t right = 0xFF, left = 0xFF;
    Frames(host, 5);
    Then(host, [&] {
        right = s.RightBat->Input;
        left = s.LeftBat->Input;
    });
    host.script.push_back(KeyDownStep(vk::Escape));
    s.Run();
    EXPECT_EQ(right, c.right);
    EXPECT_EQ(left, c.left);
}

// In "Swapped" the right player has slot 1, whose pad holds down, and the left player slot 0,
// whose stick is up: brDown and brUp.
INSTANTIATE_TEST_SUITE_P(
    Table, PadSides,
    ::testing::Values(TSidesCase{"Defaults", 0, 1, brUp, brDown}, TSidesCase{"Swapped", 1, 0, brDown, brUp},
                      TSidesCase{"BothOnOnePad", 1, 1, brDown, brDown}, TSidesCase{"RightWithoutPad", -1, 1, 0, brDown},
                      TSidesCase{"NoPads", -1, -1, 0, 0}, TSidesCase{"ASlotWithoutAPad", 2, 0, 0, brUp}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PadMatchTest, TheKeyboardKeepsWorkingBesideThePad)
{
    TPadPumpHost host;
    T2PlayerSession s;
    TVirtualPad pad;
    // The pad asks for left and the key below for up; both bits must arrive together, neither
    // source replacing the other.
    pad.Stick(-kFull, 0);
    uint8_t right = 0;
    host.script.push_back(HoldStep(Settings.Keys1.up));
    Frames(host, 3);
    Then(host, [&] { right = s.RightBat->Input; });
    host.script.push_back(KeyDownStep(vk::Escape));
    s.Run();
    EXPECT_EQ(right, brUp | brLeft);
}

TEST_F(PadMatchTest, AnInactiveGameIgnoresThePadsHeldState)
{
    TPadPumpHost host;
    T2PlayerSession s;
    TVirtualPad pad;
    // The stick stays down for the whole script. The request has to vanish while the game is
    // inactive and come back afterwards without any new movement of the stick.
    pad.Stick(0, kFull);
    uint8_t inactive = 0xFF, active = 0xFF;
    Frames(host, 2);
    host.script.push_back({TScriptStep::Deactivate});
    Frames(host, 3);
    Then(host, [&] { inactive = s.RightBat->Input; });
    host.script.push_back({TScriptStep::Activate});
    Frames(host, 3);
    Then(host, [&] { active = s.RightBat->Input; });
    host.script.push_back(KeyDownStep(vk::Escape));
    s.Run();
    EXPECT_EQ(inactive, 0);
    EXPECT_EQ(active, brDown);
}

TEST_F(PadMatchTest, StartPausesAndBLeaves)
{
    TPadPumpHost host;
    T2PlayerSession s;
    TVirtualPad pad;
    bool pausedAfterStart = false, runningAfterSecondStart = false;
    Frames(host, 2);
    // A tap is made between passes, so the two passes after it give the session time to act on it
    // before the state is read.
    Then(host, [&] { pad.Tap(SDL_CONTROLLER_BUTTON_START); });
    Frames(host, 2);
    Then(host, [&] {
        pausedAfterStart = s.IsPaused();
        pad.Tap(SDL_CONTROLLER_BUTTON_START);
    });
    Frames(host, 2);
    Then(host, [&] {
        runningAfterSecondStart = !s.IsPaused();
        pad.Tap(SDL_CONTROLLER_BUTTON_B);
    });
    // There is no Escape in this script: only B should end the match, and it must do so with more
    // than 900 of these passes still unplayed.
    Frames(host, 1000);
    EXPECT_EQ(s.Run(), result::Exit);
    EXPECT_TRUE(pausedAfterStart);
    EXPECT_TRUE(runningAfterSecondStart);
    EXPECT_GT(host.script.size(), 900u) << "B ended the match at once";
}

TEST_F(PadMatchTest, APadServesAndDrivesTheHumanAgainstTheComputer)
{
    // The run without A is the control: it shows that the ball doesn't leave the bat by itself and
    // that the stick alone doesn't serve.
    for (const bool pressA : {false, true}) {
        SCOPED_TRACE(pressA ? "A held" : "A not pressed");
        RandSeed(3);
        TPadPumpHost host;
        TAI1 s;
        TVirtualPad pad;
        bool heldAtStart = false, served = false;
        uint8_t input = 0;
        Frames(host, 2);
        Then(host, [&] {
            heldAtStart = s.HumanBat->HeldBall != nullptr;
            if (pressA)
                pad.Press(SDL_CONTROLLER_BUTTON_A);
            pad.Stick(0, -kFull);
        });
        // Well past the delay before a serve is allowed.
        for (int i = 0; i < 300; ++i) {
            Frames(host, 1);
            Then(host, [&] {
                // Once true it stays true, because the ball may be back in the person's hold after
                // a later point.
                served = served || s.HumanBat->HeldBall == nullptr;
                input = s.HumanBat->Input;
            });
        }
        host.script.push_back(KeyDownStep(vk::Escape));
        s.Run();
        EXPECT_TRUE(heldAtStart) << "the person serves first";
        EXPECT_EQ(served, pressA);
        EXPECT_EQ(input, brUp);
    }
}

// --- the same inputs from keyboard and pad --------------------------------------

// One player's wish in one frame, as bat request bits plus serve.
struct TWish {
    uint8_t requests = 0;
    bool serve = false;
};

// A fixed, seeded recording: each player's wish changes every few frames.
std::vector<std::array<TWish, 2>> Recording(int frames)
{
    // A generator of its own, with a sequence fixed by the C++ standard, so the recording doesn't
    // draw from the random numbers the match uses.
    std::mt19937 gen(1234);
    std::vector<std::array<TWish, 2>> rec(static_cast<size_t>(frames));
    std::array<TWish, 2> now{};
    for (int f = 0; f < frames; ++f) {
        // Each player changes with a chance of 1 in 8 per frame, independently of the other.
        for (TWish& w : now)
            if (gen() % 8 == 0) {
                const uint32_t r = gen();
                w.requests = uint8_t(r & 0x0F);
                // Serve needs both bits 4 and 5, a chance of 1 in 4. For r = 0x35 the requests are
                // 5 and serve is on; for r = 0x25 the requests are the same but serve is off.
                w.serve = (r & 0x30) == 0x30;
            }
        // Stores the full wish for each frame, also when nothing changed.
        rec[size_t(f)] = now;
    }
    return rec;
}

struct TFinal {
    std::vector<float> numbers;
    int32_t left = 0;
    int32_t right = 0;
    // Compares the floats exactly, so two matches count as the same only without any drift between
    // them.
    friend bool operator==(const TFinal&, const TFinal&) = default;
};

TFinal FinalState(const T2PlayerSession& s)
{
    TFinal f;
    // The casts give the braced list one element type, which the loop needs since bats and ball
    // are different classes.
    for (const TGameObject* o : {static_cast<const TGameObject*>(s.LeftBat),
                                 static_cast<const TGameObject*>(s.RightBat), static_cast<const TGameObject*>(s.Ball)})
        f.numbers.insert(f.numbers.end(), {o->Position.x, o->Position.y, o->Velocity.x, o->Velocity.y});
    f.left = s.LeftScore->Value;
    f.right = s.RightScore->Value;
    return f;
}

// Nothing matches neither input branch below, so the match runs with the same passes but no input.
enum class TInputFrom { Keyboard, Pads, Nothing };

TFinal PlayRecording(TInputFrom from, const std::vector<std::array<TWish, 2>>& rec)
{
    // The same seed for each run leaves the inputs as the only difference between matches.
    RandSeed(99);
    TPadPumpHost host;
    T2PlayerSession s;
    // Both pads are plugged in for the keyboard and idle runs too, so the setup is the same in all
    // three.
    TVirtualPad rightPad("Right"), leftPad("Left"); // slots 0 and 1: Pad1 and Pad2
    // Index 0 is the right player and index 1 the left, here, in the pads and in the recording.
    const std::array<const TKeySet*, 2> keys{&Settings.Keys1, &Settings.Keys2};
    const std::array<TVirtualPad*, 2> pads{&rightPad, &leftPad};
    uint32_t tick = 1000;
    // Starts with nothing requested, so a pad gets its first step only when a wish differs from
    // rest.
    std::array<TWish, 2> was{};
    for (const auto& frame : rec) {
        for (size_t p = 0; p < 2; ++p) {
            const TWish w = frame[p];
            if (from == TInputFrom::Keyboard) {
                const std::array<std::pair<uint16_t, bool>, 5> held{{{keys[p]->up, (w.requests & brUp) != 0},
                                                                     {keys[p]->down, (w.requests & brDown) != 0},
                                                                     {keys[p]->left, (w.requests & brLeft) != 0},
                                                                     {keys[p]->right, (w.requests & brRight) != 0},
                                                                     {keys[p]->fire, w.serve}}};
                // Keys are set anew in every frame, held or released, whereas the pads are touched
                // only on a change; the outcome must be the same.
                for (auto [key, on] : held)
                    host.script.push_back(on ? HoldStep(key) : ReleaseStep(key));
            } else if (from == TInputFrom::Pads && (w.requests != was[p].requests || w.serve != was[p].serve)) {
                TVirtualPad* pad = pads[p];
                // Pad and wish are captured by value because the step runs later, inside Run, when
                // these loop variables are gone.
                host.script.push_back(CallStep([pad, w] {
                    const std::array<std::pair<SDL_GameControllerButton, bool>, 5> held{
                        {{SDL_CONTROLLER_BUTTON_DPAD_UP, (w.requests & brUp) != 0},
                         {SDL_CONTROLLER_BUTTON_DPAD_DOWN, (w.requests & brDown) != 0},
                         {SDL_CONTROLLER_BUTTON_DPAD_LEFT, (w.requests & brLeft) != 0},
                         {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, (w.requests & brRight) != 0},
                         {SDL_CONTROLLER_BUTTON_A, w.serve}}};
                    for (auto [button, on] : held)
                        on ? pad->Press(button) : pad->Release(button);
                }));
            }
            was[p] = w;
        }
        // The pass comes after the steps of both players, so their wishes take effect in the same
        // frame.
        host.script.push_back(IdleStep(tick));
        tick += 16;
    }
    host.script.push_back(KeyDownStep(vk::Escape));
    s.Run();
    return FinalState(s);
}

TEST_F(PadMatchTest, TheSameInputsFromKeyboardAndPadsPlayTheSameMatch)
{
    const auto rec = Recording(1500);
    const TFinal keyboard = PlayRecording(TInputFrom::Keyboard, rec);
    const TFinal pads = PlayRecording(TInputFrom::Pads, rec);
    // Guards the comparison: if both devices were ignored, the first two matches would be equal as
    // well.
    const TFinal idle = PlayRecording(TInputFrom::Nothing, rec);
    EXPECT_EQ(pads, keyboard);
    EXPECT_NE(idle, keyboard) << "the inputs changed the match";
    EXPECT_GT(keyboard.left + keyboard.right, 0) << "the recording serves and plays points";
}

} // namespace
} // namespace rkt2::test
