// The menu's list of replays: "Replays" on the options page opens it; it lists
// the replays folder newest first (date, kind, names, final score), scrolls,
// watches the chosen one, shows why a file cannot be played, and Escape or
// "Back" returns to the menu.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/VirtualKeys.h"
#include "app/uConsts.h"
#include "match/uReplay.h"
#include "match/uReplayTape.h"
#include "menu/MenuTestUtil.h"
#include "menu/uMenuSession.h"
#include "menu/uReplayList.h"
#include "support/DisplayFixture.h"
#include "support/FakeHost.h"

namespace rkt2 {
namespace {

using test::KeyDownStep;
using test::TFakeHost;
using test::TMenuWorld;

// A list that notes what it would watch instead of watching it.
class TNotingList : public TReplayListSession {
public:
    using TReplayListSession::TReplayListSession;
    std::vector<std::string> watched;

protected:
    int32_t Watch(const std::string& file) override
    {
        watched.push_back(file);
        return result::Exit;
    }
};

class ReplayList : public test::DisplayTest {
protected:
    // A recorded replay of the set, saved with a date of our choosing.
    std::string Save(const std::string& recorded, int64_t date)
    {
        TReplay r;
        std::string error;
        EXPECT_TRUE(ReadReplayFile(std::string(RKT2_SOURCE_DIR) + "/tests/replays/" + recorded, r, error)) << error;
        r.Start.Date = date;
        return SaveReplay(r, ReplaysFolder());
    }
    TMenuWorld world{TMenuWorld::Shipped};
    static constexpr int64_t kDay = 24 * 3600;
    static constexpr int64_t kDate = 1767268800; // 2026-01-01 12:00 UTC
};

TEST_F(ReplayList, ListsTheFolderNewestFirstAndWatchesTheChosenOne)
{
    const std::string old = Save("computer-2.rkr", kDate);
    const std::string mid = Save("two-players.rkr", kDate + kDay);
    const std::string young = Save("net-single-client.rkr", kDate + 2 * kDay);
    TNotingList list(ReplaysFolder(), {});
    ASSERT_EQ(list.Entries.size(), 3u);
    EXPECT_EQ(list.Entries[0].File, young);
    EXPECT_EQ(list.Entries[1].File, mid);
    EXPECT_EQ(list.Entries[2].File, old);
    TReplay r;
    std::string error;
    ASSERT_TRUE(ReadReplayFile(mid, r, error));
    EXPECT_EQ(list.Entries[1].Line, ReplayListLine(r));
    EXPECT_NE(list.Entries[1].Line.find("two players  LEFTY 0 : 15 RIGHTY"), std::string::npos)
        << list.Entries[1].Line;
    EXPECT_NE(list.Entries[0].Line.find("network single, client  CLEO 0 : 6 ANN"), std::string::npos)
        << list.Entries[0].Line;
    ASSERT_EQ(list.List.Count(), 4u) << "three replays and Back";
    EXPECT_EQ(dynamic_cast<TLabel&>(list.List[3]).Caption, "Back");

    TFakeHost host;
    host.script = {KeyDownStep(vk::Down), KeyDownStep(vk::Return), KeyDownStep(vk::Up), KeyDownStep(vk::Return),
                   KeyDownStep(vk::Escape), KeyDownStep(vk::Return)};
    EXPECT_EQ(list.Run(), result::Exit);
    EXPECT_EQ(list.watched, (std::vector<std::string>{mid, young}));
    EXPECT_EQ(host.script.size(), 1u) << "Escape ended the list";
}

TEST_F(ReplayList, AFileThatCannotBePlayedSaysWhyAndIsNotWatched)
{
    Save("computer-1.rkr", kDate);
    std::filesystem::create_directories(ReplaysFolder());
    std::filesystem::copy_file(std::string(RKT2_SOURCE_DIR) + "/tests/replays/bad/corrupt.rkr",
                               ReplaysFolder() + "99999999-broken.rkr");
    TNotingList list(ReplaysFolder(), {});
    ASSERT_EQ(list.Entries.size(), 2u);
    EXPECT_FALSE(list.Entries[0].Playable);
    EXPECT_EQ(list.Entries[0].Line, "99999999-broken.rkr: corrupt: the checksum does not match");
    EXPECT_TRUE(list.Entries[1].Playable);
    list.KeyDown(vk::Return);
    EXPECT_TRUE(list.watched.empty());
    EXPECT_NE(list.RunState, TRunState::Terminated);
}

// Twenty replays: nine lines show; the focused one always does.
TEST_F(ReplayList, TheListScrollsWithTheFocus)
{
    for (int i = 0; i < 20; ++i)
        Save("computer-3.rkr", kDate + i * kDay);
    TNotingList list(ReplaysFolder(), {});
    ASSERT_EQ(list.Entries.size(), 20u);
    const auto shown = [&] {
        std::vector<int> rows;
        for (int i = 0; i < 20; ++i)
            if (list.List[size_t(i)].Position.y >= 0)
                rows.push_back(i);
        return rows;
    };
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (int i = 0; i < 12; ++i)
        list.KeyDown(vk::Down);
    EXPECT_EQ(list.List.FocusIndex, 12);
    EXPECT_EQ(shown(), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(list.List[12].Position.y, TReplayListSession::kFirstLineY + 8 * TReplayListSession::kLineStep);
    for (int i = 0; i < 5; ++i)
        list.KeyDown(vk::Up);
    EXPECT_EQ(list.List.FocusIndex, 7);
    EXPECT_EQ(shown().front(), 4) << "moving up inside the window does not scroll";
    for (int i = 0; i < 5; ++i)
        list.KeyDown(vk::Up);
    EXPECT_EQ(list.List.FocusIndex, 2);
    EXPECT_EQ(shown().front(), 2);
    for (int i = 0; i < 3; ++i)
        list.KeyDown(vk::Up);
    EXPECT_EQ(list.List.FocusIndex, 20) << "wrapped round to Back";
    EXPECT_EQ(shown().front(), 0) << "Back is not a line of the list: the window stays";
}

TEST_F(ReplayList, AnEmptyFolderOffersOnlyBack)
{
    TNotingList list(ReplaysFolder(), {});
    EXPECT_TRUE(list.Entries.empty());
    ASSERT_EQ(list.List.Count(), 1u);
    EXPECT_EQ(dynamic_cast<TLabel&>(list.List[0]).Caption, "Back  (no replays yet)");
    list.KeyDown(vk::Return);
    EXPECT_EQ(list.RunState, TRunState::Terminated);
    EXPECT_EQ(list.ResultCode, result::Exit);
}

// From the menu: Options, down to "Replays", Enter opens the list screen.
class TScreenNotingMenu : public TMenuSession {
public:
    TScreenNotingMenu() : TMenuSession(1) {}
    std::vector<TMenuScreen> screens;

protected:
    int32_t RunScreen(TMenuScreen screen) override
    {
        screens.push_back(screen);
        return result::Exit;
    }
};

TEST_F(ReplayList, ReplaysOnTheOptionsPageOpensTheList)
{
    TScreenNotingMenu menu;
    for (uint16_t k : {vk::Down, vk::Down, vk::Down, vk::Return}) // "Options"
        menu.KeyDown(k);
    ASSERT_EQ(menu.Page, 1);
    for (uint16_t k : {vk::Up, vk::Up, vk::Return}) // from "Physics Setup" up past "Back"
        menu.KeyDown(k);
    EXPECT_EQ(menu.screens, (std::vector<TMenuScreen>{TMenuScreen::Replays}));
    EXPECT_EQ(menu.Page, 1) << "back on the options page afterwards";
}

// The real list screen, run until Escape.
TEST_F(ReplayList, TheRealListScreenRunsUntilEscape)
{
    Save("computer-4.rkr", kDate);
    TFakeHost host;
    host.AddIdleRun(5, 1000, 16);
    host.script.push_back(KeyDownStep(vk::Escape));
    host.AddIdleRun(3, 2000, 16);
    TReplayListSession list(ReplaysFolder(), [] {});
    EXPECT_EQ(list.Run(), result::Exit);
    EXPECT_GE(host.presents, 4);
}

} // namespace
} // namespace rkt2
