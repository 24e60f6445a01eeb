#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "app/Random.h"
#include "app/VirtualKeys.h"
#include "menu/MenuTestUtil.h"
#include "menu/uMenuSession.h"
#include "support/DisplayFixture.h"
#include "support/FakeHost.h"

namespace rkt2 {
namespace {

using test::IdleStep;
using test::KeyDownStep;
using test::QuitStep;
using test::TFakeHost;
using test::TMenuWorld;

// A menu that notes which screen it starts, and when, before running it for
// real (or, where only the choice matters, instead of running it).
class TWatchedMenu : public TMenuSession {
  public:
    explicit TWatchedMenu(TFakeHost* host, bool runReal = false) : TMenuSession(1), host_(host), runReal_(runReal) {}
    struct TStart {
        TMenuScreen screen;
        uint32_t tick;
    };
    std::vector<TStart> starts;
    // When set, every screen started is this one (to run each kind for real).
    std::optional<TMenuScreen> force;

  protected:
    int32_t RunScreen(TMenuScreen screen) override
    {
        if (force && screen != TMenuScreen::Credits)
            screen = *force;
        starts.push_back({screen, host_ ? host_->tick : 0});
        return runReal_ ? TMenuSession::RunScreen(screen) : result::Exit;
    }

  private:
    TFakeHost* host_;
    bool runReal_;
};

class MenuExtras : public test::DisplayTest {
  protected:
    TMenuWorld world{TMenuWorld::Shipped};
};

// Idle passes every `stepMs` from tick 1000 up to (not including) `until`.
void IdleUntil(TFakeHost& host, uint32_t from, uint32_t until, uint32_t stepMs = 100)
{
    for (uint32_t t = from; t < until; t += stepMs)
        host.script.push_back(IdleStep(t));
}

TEST_F(MenuExtras, TenIdleSecondsStartAScreen)
{
    TFakeHost host;
    IdleUntil(host, 1000, 12000); // the first pass only starts the clock
    host.script.push_back(KeyDownStep(vk::Escape));
    TWatchedMenu menu(&host);
    EXPECT_EQ(menu.Run(), 0);
    ASSERT_EQ(menu.starts.size(), 1u);
    // 100 frames of 0.1 s make ten seconds; the frame after them starts it.
    EXPECT_GE(menu.starts[0].tick, 11000u);
    EXPECT_LE(menu.starts[0].tick, 11200u);
    EXPECT_LT(menu.IdleTime, 1.0f) << "the count starts again after the screen";
}

TEST_F(MenuExtras, AKeyAt9Point9SecondsRestartsTheCount)
{
    TFakeHost host;
    IdleUntil(host, 1000, 10901); // 9.9 s of frames
    host.script.push_back(KeyDownStep(vk::Shift));
    IdleUntil(host, 11000, 21300);
    host.script.push_back(KeyDownStep(vk::Escape));
    TWatchedMenu menu(&host);
    EXPECT_EQ(menu.Run(), 0);
    ASSERT_EQ(menu.starts.size(), 1u);
    // Ten seconds from the key, not from the start.
    EXPECT_GE(menu.starts[0].tick, 21000u);
    EXPECT_LE(menu.starts[0].tick, 21100u);
}

TEST_F(MenuExtras, SpaceStartsOneAtTheNextFrame)
{
    TFakeHost host;
    IdleUntil(host, 1000, 1500);
    host.script.push_back(KeyDownStep(vk::Space));
    host.script.push_back(IdleStep(1520));
    host.script.push_back(IdleStep(1540));
    host.script.push_back(KeyDownStep(vk::Escape));
    TWatchedMenu menu(&host);
    EXPECT_EQ(menu.Run(), 0);
    ASSERT_EQ(menu.starts.size(), 1u);
    EXPECT_EQ(menu.starts[0].tick, 1520u);
}

TEST_F(MenuExtras, EachScreenComesAboutAThirdOfTheTime)
{
    TWatchedMenu menu(nullptr);
    RandSeed(20261215);
    constexpr int kPeriods = 3000;
    for (int i = 0; i < kPeriods; ++i)
        menu.RunIdleScreen();
    std::array<int, 3> counts{};
    for (const auto& s : menu.starts) {
        ASSERT_NE(s.screen, TMenuScreen::Credits);
        ++counts[size_t(s.screen)];
    }
    for (int n : counts) {
        EXPECT_GE(n, kPeriods * 30 / 100);
        EXPECT_LE(n, kPeriods * 37 / 100);
    }
}

// Each nested screen for real: a key ends it and the menu goes on; a closed
// window inside it ends the menu with 1.
struct TNestedCase {
    const char* name;
    TMenuScreen screen;
    // Test names show the row, not its bytes.
    friend void PrintTo(const TNestedCase& c, std::ostream* os) { *os << c.name; }
};

class NestedScreen : public MenuExtras, public ::testing::WithParamInterface<TNestedCase> {
  protected:
    // The keys that start the screen from the main page.
    void Start(TFakeHost& host, uint32_t& tick)
    {
        if (GetParam().screen == TMenuScreen::Credits) {
            for (int i = 0; i < 4; ++i)
                host.script.push_back(KeyDownStep(vk::Down));
            host.script.push_back(KeyDownStep(vk::Return));
        } else {
            host.script.push_back(KeyDownStep(vk::Space));
            host.script.push_back(IdleStep(tick += 20)); // the menu's frame starts it
        }
        // The screen's own frames.
        for (int i = 0; i < 5; ++i)
            host.script.push_back(IdleStep(tick += 20));
    }
};

TEST_P(NestedScreen, AKeyEndsItAndTheMenuGoesOn)
{
    TFakeHost host;
    uint32_t tick = 1000;
    host.script.push_back(IdleStep(tick));
    Start(host, tick);
    host.script.push_back(KeyDownStep('A')); // ends the screen
    host.script.push_back(IdleStep(tick += 20));
    host.script.push_back(IdleStep(tick += 20));
    host.script.push_back(KeyDownStep(vk::Escape)); // the menu's own key again
    TWatchedMenu menu(&host, true);
    menu.force = GetParam().screen;
    EXPECT_EQ(menu.Run(), 0);
    ASSERT_EQ(menu.starts.size(), 1u);
    EXPECT_EQ(menu.starts[0].screen, GetParam().screen);
    EXPECT_EQ(host.quitAnswers, 0);
}

TEST_P(NestedScreen, ClosingTheWindowInsideEndsTheMenuWith1)
{
    TFakeHost host;
    uint32_t tick = 1000;
    host.script.push_back(IdleStep(tick));
    Start(host, tick);
    host.script.push_back(QuitStep());
    host.script.push_back(KeyDownStep(vk::Escape)); // never reached
    TWatchedMenu menu(&host, true);
    menu.force = GetParam().screen;
    EXPECT_EQ(menu.Run(), 1);
    ASSERT_EQ(menu.starts.size(), 1u);
    EXPECT_EQ(host.script.size(), 1u) << "the menu ended without another message";
}

INSTANTIATE_TEST_SUITE_P(Screens, NestedScreen,
                         ::testing::Values(TNestedCase{"Demo", TMenuScreen::Demo},
                                           TNestedCase{"Backstage", TMenuScreen::Backstage},
                                           TNestedCase{"Champion", TMenuScreen::Champion},
                                           TNestedCase{"Credits", TMenuScreen::Credits}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rkt2
