// The menu's list of replays: "Replays" on the options page opens it; it lists
// the replays folder newest first (date, kind, names, final score), scrolls,
// watches the chosen one, shows why a file cannot be played, and Escape or
// "Back" returns to the menu.

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/VirtualKeys.h"
#include "app/uConsts.h"
#include "audio/Audio.h"
#include "gfx/Surfaces.h"
#include "menu/MenuTestUtil.h"
#include "menu/uMenuSession.h"
#include "menu/uReplayList.h"
#include "replay/uReplayFile.h"
#include "replay/uReplayFolder.h"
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
    EXPECT_NE(list.Entries[1].Line.find("two players  LEFTY 0 : 15 RIGHTY"), std::string::npos) << list.Entries[1].Line;
    EXPECT_NE(list.Entries[0].Line.find("network single, client  CLEO 0 : 6 ANN"), std::string::npos)
        << list.Entries[0].Line;
    ASSERT_EQ(list.List.Count(), 4u) << "three replays and Back";
    EXPECT_EQ(dynamic_cast<TLabel&>(list.List[3]).Caption, "Back");

    TFakeHost host;
    host.script = {KeyDownStep(vk::Down),   KeyDownStep(vk::Return), KeyDownStep(vk::Up),
                   KeyDownStep(vk::Return), KeyDownStep(vk::Escape), KeyDownStep(vk::Return)};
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
    EXPECT_TRUE(list.Entries[0].Playable);
    EXPECT_FALSE(list.Entries[1].Playable) << "what cannot be played comes last";
    EXPECT_EQ(list.Entries[1].Line, "99999999-broken.rkr: corrupt");
    list.KeyDown(vk::Down);
    list.KeyDown(vk::Return);
    EXPECT_TRUE(list.watched.empty());
    EXPECT_NE(list.RunState, TRunState::Terminated);
}

// A fixture folder: replays named in any way are listed by the date they
// hold, newest first (not by name); the files that cannot be played follow,
// by name, each with a short reason, in a line that ends left of the menu's
// picture of the bats (x 455), measured in the font its label draws in.
TEST_F(ReplayList, TheOrderIsTheRecordedDateAndUnplayableFilesComeLastInAShortLine)
{
    const std::string folder = ReplaysFolder();
    std::filesystem::create_directories(folder);
    const auto put = [&](const std::string& recorded, const std::string& name, int64_t date) {
        TReplay r;
        std::string error;
        ASSERT_TRUE(ReadReplayFile(std::string(RKT2_SOURCE_DIR) + "/tests/replays/" + recorded, r, error)) << error;
        r.Start.Date = date;
        const std::vector<uint8_t> bytes = EncodeReplay(r);
        std::ofstream(folder + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const std::string bad = std::string(RKT2_SOURCE_DIR) + "/tests/replays/bad/";
    const std::string longName = std::string(180, 'x') + "-the-end.rkr";
    put("computer-2.rkr", "20260105-000000-cpu2.rkr", kDate); // its name says later
    put("two-players.rkr", "a final.rkr", kDate + 2 * kDay);
    put("computer-5.rkr", "20250101-000000-cpu5.rkr", kDate + kDay); // its name says earlier
    std::filesystem::copy_file(bad + "corrupt.rkr", folder + "20990101-000000-cpu1.rkr");
    std::filesystem::copy_file(bad + "wrong-version.rkr", folder + "0-old.rkr");
    std::filesystem::copy_file(bad + "bad-step.rkr", folder + longName);
    test::WriteFile(folder + "notes.rkr", std::string(200, 'n'));

    TNotingList list(folder, {});
    std::vector<std::string> files;
    for (const auto& e : list.Entries)
        files.push_back(e.File.substr(folder.size()));
    EXPECT_EQ(files, (std::vector<std::string>{"a final.rkr", "20250101-000000-cpu5.rkr", "20260105-000000-cpu2.rkr",
                                               "0-old.rkr", "20990101-000000-cpu1.rkr", "notes.rkr", longName}));
    ASSERT_EQ(list.Entries.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(list.Entries[i].Playable, i < 3) << files[i];
    EXPECT_EQ(list.Entries[3].Line, "0-old.rkr: replay format version 9");
    EXPECT_EQ(list.Entries[4].Line, "20990101-000000-cpu1.rkr: corrupt");
    EXPECT_EQ(list.Entries[5].Line, "notes.rkr: not a replay file");
    const std::string& shortened = list.Entries[6].Line;
    EXPECT_EQ(shortened.substr(0, 8), std::string(8, 'x')) << shortened;
    EXPECT_NE(shortened.find("x..."), std::string::npos) << shortened;
    const std::string tail = "-the-end.rkr: corrupt frame data at frame 0";
    ASSERT_GT(shortened.size(), tail.size());
    EXPECT_EQ(shortened.substr(shortened.size() - tail.size()), tail) << shortened;
    for (size_t i = 3; i < 7; ++i) {
        const auto& label = dynamic_cast<TLabel&>(list.List[i]);
        EXPECT_EQ(label.Caption, list.Entries[i].Line);
        TTextFont font;
        font.Name = label.FontName;
        font.Size = label.FontSize;
        font.Bold = label.FontStyle.Bold;
        font.Italic = label.FontStyle.Italic;
        int32_t w = 0, h = 0;
        TextExtent(font, label.Caption, w, h);
        EXPECT_GT(w, 0);
        EXPECT_LE(int32_t(label.Position.x) + w, 455) << label.Caption;
    }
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

// The menu's track, taken over by the court's music while a replay from the
// list plays, plays again when the player is back on the menu.
class ReplayListMusic : public ReplayList {
  protected:
    void SetUp() override
    {
        ReplayList::SetUp();
        ASSERT_TRUE(AudioInit(44100)) << SDL_GetError();
    }
    void TearDown() override
    {
        AudioFree();
        ReplayList::TearDown();
    }
};

TEST_F(ReplayListMusic, TheMenusMusicPlaysAgainAfterWatchingAReplay)
{
    Save("two-players.rkr", kDate); // on Classic, which has music of its own
    Settings.music = "Centre Court";
    TFakeHost host;
    TMenuSession menu;
    const TAudioHandle track = menu.MusicChannel;
    const int32_t playing = menu.PlayingTrack;
    ASSERT_NE(track, 0u);
    ASSERT_TRUE(MusicIsPlaying(track));
    bool watched = false;
    host.AddIdleRun(3, 1000, 16);                   // the list
    host.script.push_back(KeyDownStep(vk::Return)); // watch the replay
    host.AddIdleRun(60, 2000, 16);
    host.script.push_back(test::CallStep([&] {
        watched = true;
        EXPECT_FALSE(MusicIsPlaying(track)) << "the court's music plays instead";
        EXPECT_TRUE(AudioMusicSounding());
    }));
    host.script.push_back(KeyDownStep(vk::Escape)); // ends the replay
    host.AddIdleRun(3, 4000, 16);
    host.script.push_back(KeyDownStep(vk::Escape));                                           // ends the list
    for (uint16_t k : {vk::Down, vk::Down, vk::Down, vk::Return, vk::Up, vk::Up, vk::Return}) // Options, Replays
        menu.KeyDown(k);
    EXPECT_TRUE(watched);
    EXPECT_TRUE(host.script.empty());
    EXPECT_EQ(host.quitAnswers, 0);
    EXPECT_EQ(menu.Page, 1);
    EXPECT_EQ(menu.PlayingTrack, playing);
    EXPECT_NE(menu.MusicChannel, 0u);
    EXPECT_TRUE(MusicIsPlaying(menu.MusicChannel)) << "the menu is not left silent";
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
