// The window system's pieces that need no X server: where the game's message
// box goes and how its text is wrapped, trying a display again, and the quit
// signals reaching the pump.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppWindow.h"
#include "app/QuitSignals.h"
#include "app/Retry.h"
#include "app/WindowSystem.h"

namespace rkt2 {
namespace {

// --- where the box goes ---------------------------------------------------------

struct TPlaceCase {
    const char* name;
    int32_t boxW, boxH;
    bool hasWindow;
    TScreenRect window;
    TScreenRect screen;
    TScreenRect expected;
    friend void PrintTo(const TPlaceCase& c, std::ostream* os) { *os << c.name; }
};

class BoxPlacement : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(BoxPlacement, OverTheWindowAndInsideTheScreen)
{
    const TPlaceCase& c = GetParam();
    const TScreenRect at = PlaceMessageBox(c.boxW, c.boxH, c.hasWindow ? &c.window : nullptr, c.screen);
    EXPECT_EQ(at, c.expected);
    EXPECT_EQ(at.w, c.boxW);
    EXPECT_EQ(at.h, c.boxH);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoxPlacement,
    ::testing::Values(
        // The game's window at the desktop's corner, as it opens.
        TPlaceCase{"WindowAtTheCorner", 300, 100, true, {0, 0, 640, 480}, {0, 0, 1024, 768}, {170, 190, 300, 100}},
        // A window moved right: the box follows it (not twice its x).
        TPlaceCase{"WindowMovedRight", 300, 100, true, {350, 40, 640, 480}, {0, 0, 1024, 768}, {520, 230, 300, 100}},
        // Half off the right edge of the screen: pulled back inside.
        TPlaceCase{
            "WindowPartlyOffRight", 300, 100, true, {700, 100, 640, 480}, {0, 0, 1024, 768}, {724, 290, 300, 100}},
        // Off the top-left: pulled back to the screen's corner.
        TPlaceCase{
            "WindowPartlyOffTopLeft", 300, 100, true, {-600, -400, 640, 480}, {0, 0, 1024, 768}, {0, 0, 300, 100}},
        // No window yet (the data folder is missing): the screen's middle.
        TPlaceCase{"NoWindow", 400, 120, false, {}, {0, 0, 800, 600}, {200, 240, 400, 120}},
        // A window with no size (not mapped): as if there were none.
        TPlaceCase{"WindowWithoutSize", 400, 120, true, {500, 500, 0, 0}, {0, 0, 800, 600}, {200, 240, 400, 120}},
        // A full-screen window on a second screen area that starts at 1024.
        TPlaceCase{
            "ScreenNotAtTheOrigin", 200, 80, true, {1024, 0, 1280, 1024}, {1024, 0, 1280, 1024}, {1564, 472, 200, 80}},
        // Larger than the screen: its top-left corner stays on it.
        TPlaceCase{"LargerThanTheScreen", 1100, 700, true, {0, 0, 640, 480}, {0, 0, 800, 600}, {0, 0, 1100, 700}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- wrapping -------------------------------------------------------------------

// Every character 7 px wide: what a fixed font measures.
int32_t Fixed7(std::string_view s)
{
    return int32_t(s.size()) * 7;
}

struct TWrapCase {
    const char* name;
    const char* text;
    int32_t maxWidth;
    std::vector<std::string> lines;
    friend void PrintTo(const TWrapCase& c, std::ostream* os) { *os << c.name; }
};

class BoxText : public ::testing::TestWithParam<TWrapCase> {};

TEST_P(BoxText, WrapsToFit)
{
    const TWrapCase& c = GetParam();
    const std::vector<std::string> lines = WrapText(c.text, c.maxWidth, Fixed7);
    EXPECT_EQ(lines, c.lines);
    for (const auto& l : lines)
        EXPECT_LE(Fixed7(l), c.maxWidth) << l;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoxText,
    ::testing::Values(
        TWrapCase{"FitsOnOneLine", "Unknown Error", 700, {"Unknown Error"}},
        TWrapCase{"BrokenBetweenWords", "one two three four", 70, {"one two", "three four"}},
        TWrapCase{"ExactlyTheWidth", "abcde fghij", 35, {"abcde", "fghij"}},
        TWrapCase{
            "OwnLineBreaksKept", "Unknown Error\nPort 4000 is in use", 700, {"Unknown Error", "Port 4000 is in use"}},
        TWrapCase{"EmptyLineKept", "a\n\nb", 700, {"a", "", "b"}},
        TWrapCase{"LongWordCut", "abcdefghij", 28, {"abcd", "efgh", "ij"}},
        TWrapCase{"SpacesDoNotMakeLines", "  a   b  ", 700, {"a b"}},
        // The missing data folder's message, one line of ~1100 px, on a
        // 640 px wide screen's share.
        TWrapCase{"DataFolderMessage",
                  "The game's data folder \"/opt/games/rkt2/Data/\" is missing, empty or unreadable: RKT2 cannot "
                  "start without it.",
                  560,
                  {"The game's data folder \"/opt/games/rkt2/Data/\" is missing, empty or unreadable:",
                   "RKT2 cannot start without it."}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- trying a display again -----------------------------------------------------------

TEST(Retry, TriesUntilOneSucceedsPausingBetween)
{
    struct TCase {
        int tries;
        int succeedsAt; // the attempt (1-based) that succeeds, 0 never
        bool result;
        int attempts;
        std::vector<uint32_t> pauses;
    };
    for (const TCase& c : {TCase{5, 1, true, 1, {}}, TCase{5, 3, true, 3, {200, 200}},
                           TCase{5, 0, false, 5, {200, 200, 200, 200}}, TCase{1, 0, false, 1, {}}}) {
        int attempts = 0;
        std::vector<uint32_t> pauses;
        const bool ok = Retry(
            c.tries, 200, [&] { return ++attempts == c.succeedsAt; }, [&](uint32_t ms) { pauses.push_back(ms); });
        EXPECT_EQ(ok, c.result) << c.tries << " " << c.succeedsAt;
        EXPECT_EQ(attempts, c.attempts) << c.tries << " " << c.succeedsAt;
        EXPECT_EQ(pauses, c.pauses) << c.tries << " " << c.succeedsAt;
    }
    // The display's tries span about a second, as the game has always waited.
    EXPECT_EQ(kDisplayTries, 5);
    EXPECT_EQ(kDisplayRetryPauseMs, 200u);
}

// --- the quit signals -----------------------------------------------------------------

class QuitSignalTest : public ::testing::TestWithParam<int> {
  protected:
    void TearDown() override
    {
        ClearQuitSignal();
        // The rest of the test program ends on these as any program does.
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            std::signal(sig, SIG_DFL);
    }
};

// Each of the three, raised for real: noted, the pump answers the quit message
// from then on, and a message box neither opens nor waits.
TEST_P(QuitSignalTest, EndsThePumpAndNoBoxWaits)
{
    InstallQuitSignals();
    ASSERT_FALSE(QuitSignalled());
    TMessage msg;
    bool idle = false;
    ASSERT_EQ(raise(GetParam()), 0);
    EXPECT_EQ(QuitSignal(), GetParam());
    EXPECT_FALSE(PumpMessage(msg, idle));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_FALSE(PumpMessage(msg, idle)) << "the quit message again, for every loop on the way out";
    ShowMessageBox("RKT2", "nobody is asked to close this"); // returns at once
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

} // namespace
} // namespace rkt2
