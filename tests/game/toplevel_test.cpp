#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/VirtualKeys.h"
#include "game/uTopLevel.h"
#include "match/uAI_1.h"
#include "match/uAI_2.h"
#include "match/uAI_3.h"
#include "match/uAI_4.h"
#include "match/uAI_5.h"
#include "match/uNetSession.h"
#include "match/uTwoPlayer.h"
#include "menu/MenuTestUtil.h"
#include "menu/uMenuSession.h"
#include "replay/uReplayFolder.h"
#include "replay/uReplayTape.h"
#include "support/DisplayFixture.h"
#include "support/FakeHost.h"

namespace rkt2 {
namespace {

using test::IdleStep;
using test::KeyDownStep;
using test::QuitStep;
using test::TFakeHost;
using test::TMenuWorld;

// --- the loop's decisions -----------------------------------------------------------

// Stands for a menu or a match whose result is given: it ends at its first frame.
class TEndsWith : public TSession {
  public:
    // The code is kept until the first frame and then handed to Terminate, so the session passes
    // through the normal way of running and ending.
    explicit TEndsWith(int32_t code) : code_(code) {}
    void Frame(float) override { Terminate(code_); }

  private:
    int32_t code_;
};

struct TLoopCase {
    const char* name;
    std::vector<int32_t> menuResults;  // one per menu visit
    std::vector<int32_t> matchResults; // one per match run
    std::vector<int32_t> matchesMade;  // the codes the loop asked matches for
    // Test names show the row, not its bytes.
    friend void PrintTo(const TLoopCase& c, std::ostream* os) { *os << c.name; }
};

class LoopDecisions : public ::testing::TestWithParam<TLoopCase> {};

// Feeds the loop the row's results one after another and records what it asks for. Each session
// raises alive when it is made and lowers it when it is freed, so the makers can tell whether the
// loop still holds the one before.
TEST_P(LoopDecisions, FollowTheTableOfResultCodes)
{
    const TLoopCase& c = GetParam();
    TFakeHost host;
    host.AddIdleRun(200, 1000, 16);
    std::deque<int32_t> menus(c.menuResults.begin(), c.menuResults.end());
    std::deque<int32_t> matches(c.matchResults.begin(), c.matchResults.end());
    std::vector<int32_t> made;
    int visits = 0;
    int alive = 0;
    // A local struct cannot use the test's variables directly, so it is given a reference to the
    // counter. The counter has to outlive the sessions, which it does as a local of the test.
    struct TCounted : TEndsWith {
        TCounted(int32_t code, int& alive) : TEndsWith(code), alive_(alive) { ++alive_; }
        ~TCounted() override { --alive_; }
        int& alive_;
    };
    const TSessionMaker make{
        .menu = [&]() -> std::unique_ptr<TSession> {
            EXPECT_EQ(alive, 0) << "the previous session is freed first";
            ++visits;
            EXPECT_FALSE(menus.empty()) << "more menu visits than expected";
            // An unexpected visit gets 0, which ends the loop, so a wrong decision fails the test
            // instead of keeping it running for ever.
            const int32_t r = menus.empty() ? 0 : menus.front();
            if (!menus.empty())
                menus.pop_front();
            return std::make_unique<TCounted>(r, alive);
        },
        .match = [&](int32_t code) -> std::unique_ptr<TSession> {
            EXPECT_EQ(alive, 0) << "the menu is freed before its match is made";
            // Refused codes are not recorded in made. A row such as {2, 11, 0} therefore expects
            // an empty list of matches and three menu visits.
            if (code < 12 || code > 20)
                return nullptr; // as the game's table (checked below) answers
            made.push_back(code);
            const int32_t r = matches.empty() ? 0 : matches.front();
            if (!matches.empty())
                matches.pop_front();
            return std::make_unique<TCounted>(r, alive);
        },
    };
    TopLevelLoop(make);
    EXPECT_EQ(visits, int(c.menuResults.size()));
    EXPECT_TRUE(menus.empty());
    EXPECT_EQ(made, c.matchesMade);
    EXPECT_EQ(alive, 0);
}

// In these rows a menu result of 0 or 1 ends the loop, 12 to 20 run a match, and the other codes
// show the menu again. After a match only 1 ends the loop: {17, 18, 0} with match results {5, -1}
// makes three menu visits and two matches.
INSTANTIATE_TEST_SUITE_P(
    Table, LoopDecisions,
    ::testing::Values(TLoopCase{"MenuExitEnds", {0}, {}, {}}, TLoopCase{"MenuClosedEnds", {1}, {}, {}},
                      TLoopCase{"Code21ShowsTheMenuAgain", {21, 0}, {}, {}},
                      TLoopCase{"CodeMinus1ShowsTheMenuAgain", {-1, 0}, {}, {}},
                      TLoopCase{"Codes2To11AreNoMatches", {2, 11, 0}, {}, {}},
                      TLoopCase{"EveryMatchCodeRunsItsMatch",
                                {12, 13, 14, 15, 16, 17, 18, 19, 20, 0},
                                {0, 0, 0, -2, 0, 0, 0, 0, 0},
                                {12, 13, 14, 15, 16, 17, 18, 19, 20}},
                      TLoopCase{"MatchEscapedShowsAFreshMenu", {16, 0}, {0}, {16}},
                      TLoopCase{"MatchClosedEnds", {12}, {1}, {12}},
                      TLoopCase{"AnyOtherMatchResultShowsTheMenu", {17, 18, 0}, {5, -1}, {17, 18}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the table of match sessions ------------------------------------------------------

class MatchTable : public test::DisplayTest {
  protected:
    TMenuWorld world{TMenuWorld::Shipped};
};

TEST_F(MatchTable, EachCodeMakesItsSession)
{
    Settings.court = "Classic";
    struct Row {
        int32_t code;
        // A reference, because type_info objects cannot be copied.
        const std::type_info& type;
    } const rows[] = {
        {12, typeid(T2PlayerSession)},
        {13, typeid(TNetSession)},
        {14, typeid(TNetSession)},
        {15, typeid(TNetSession)},
        {16, typeid(TAI1)},
        {17, typeid(TAI2)},
        {18, typeid(TAI3)},
        {19, typeid(TAI4)},
        {20, typeid(TAI5)},
    };
    for (const Row& r : rows) {
        const std::unique_ptr<TSession> s = CreateMatchSession(r.code);
        ASSERT_TRUE(s) << r.code;
        // typeid on the object gives its exact class. A dynamic_cast would also accept a class
        // derived from the expected one.
        EXPECT_EQ(typeid(*s), r.type) << r.code;
    }
    // Codes 13 to 15 share one class, so the type alone does not tell them apart. What differs is
    // who hosts and, for a host, whether doubles are played.
    struct Net {
        int32_t code;
        bool host, isDouble;
    } const nets[] = {{13, true, true}, {14, true, false}, {15, false, true}};
    for (const Net& n : nets) {
        const std::unique_ptr<TSession> s = CreateMatchSession(n.code);
        auto* net = dynamic_cast<TNetSession*>(s.get());
        ASSERT_NE(net, nullptr);
        EXPECT_EQ(net->IsHost, n.host) << n.code;
        // For code 15, the joining side, the isDouble of the table is not compared.
        if (n.host) {
            EXPECT_EQ(net->IsDouble(), n.isDouble) << n.code;
        }
    }
    // 11 and 21 are the neighbours of the valid range 12 to 20, where a limit that is off by one
    // would show.
    for (int32_t code : {-2, -1, 0, 1, 2, 11, 21})
        EXPECT_FALSE(CreateMatchSession(code)) << code;
}

// The menu's five opponents, each under its own name on the board.
TEST_F(MatchTable, EachOpponentPlaysUnderItsOwnName)
{
    Settings.court = "Classic";
    struct Row {
        int32_t code;
        int32_t level;
        const char* board;
    } const rows[] = {
        {16, 1, "GRANNY BOT"},   {17, 2, "HECTOR VOLLEY"},  {18, 3, "GRETA TOPSPIN"},
        {19, 4, "AXEL ANDROID"}, {20, 5, "VIRTUAL QUASAR"},
    };
    for (const Row& r : rows) {
        const std::unique_ptr<TSession> s = CreateMatchSession(r.code);
        // Casting to the common base lets one loop check all five opponents;
        // EachCodeMakesItsSession already covers their exact classes.
        auto* ai = dynamic_cast<TAISession*>(s.get());
        ASSERT_NE(ai, nullptr) << r.code;
        EXPECT_EQ(ai->Level, r.level) << r.code;
        EXPECT_EQ(ai->LeftScore->Text, r.board) << r.code;
        EXPECT_EQ(ai->RightScore->Text, "YOU") << r.code;
    }
}

// The menu's single-player list and the matches made from it agree: choice i
// ends the menu with the code of opponent i, and that code plays level i + 1
// under the name the line starts with; one code past the list makes nothing.
TEST_F(MatchTable, TheMenusOpponentsAreTheOpponentsItsCodesPlay)
{
    Settings.court = "Classic";
    TMenuSession menu;
    const std::vector<std::string>& lines = menu.SinglePlayer->Choices;
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // A line is the name, two spaces and a remark in brackets. Cutting at the two spaces
        // leaves "Hector Volley", which in capitals is the name on the board.
        const size_t cut = lines[i].find("  (");
        ASSERT_NE(cut, std::string::npos);
        // The list position is added to the first opponent's code, so the opponents' codes must
        // stay consecutive and in the order of the menu. Position 1 must give level 2.
        const std::unique_ptr<TSession> s = CreateMatchSession(result::Opponent1 + int32_t(i));
        auto* ai = dynamic_cast<TAISession*>(s.get());
        ASSERT_NE(ai, nullptr);
        EXPECT_EQ(ai->Level, int32_t(i + 1));
        EXPECT_EQ(ai->LeftScore->Text, UpperAscii(lines[i].substr(0, cut)));
    }
    EXPECT_FALSE(CreateMatchSession(result::Opponent1 + int32_t(lines.size())));
}

// --- the real menu and a real match -------------------------------------------------------

class RealLoop : public test::DisplayTest {
  protected:
    void SetUp() override
    {
        test::DisplayTest::SetUp();
        Settings.court = "Classic";
    }
    // The game's sessions, counted on the way.
    TSessionMaker Counted()
    {
        // The menu comes from the game's own table and the match from the factory, so nothing is
        // replaced; the lambdas only count the visits and note the codes. They hold this, so the
        // maker must not outlive the fixture.
        return TSessionMaker{
            .menu =
                [this] {
                    ++menus;
                    return GameSessions().menu();
                },
            .match =
                [this](int32_t code) {
                    matches.push_back(code);
                    return CreateMatchSession(code);
                },
        };
    }
    // Adds n idle steps, 16 ticks apart. The tick lives in the fixture, so time goes on across
    // calls: three frames give 1016, 1032 and 1048, and the next call starts at 1064.
    void Frames(TFakeHost& host, int n)
    {
        for (int i = 0; i < n; ++i)
            host.script.push_back(IdleStep(tick += 16));
    }
    TMenuWorld world{TMenuWorld::Shipped};
    int menus = 0;
    std::vector<int32_t> matches;
    uint32_t tick = 1000;
};

TEST_F(RealLoop, EscapeInAMatchGivesAFreshMenuAndExitEnds)
{
    TFakeHost host;
    Frames(host, 3);
    host.script.push_back(KeyDownStep(vk::Right)); // Hector Volley
    host.script.push_back(KeyDownStep(vk::Return));
    Frames(host, 30); // the match plays
    host.script.push_back(KeyDownStep(vk::Escape));
    Frames(host, 3);                            // a fresh menu, on the first page, on the opponent last played
    host.script.push_back(KeyDownStep(vk::Up)); // "Exit"
    host.script.push_back(KeyDownStep(vk::Return));
    TopLevelLoop(Counted());
    // One visit before the match and one after it.
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(matches, (std::vector<int32_t>{17}));
    EXPECT_EQ(host.quitAnswers, 0) << "ended by Exit, not by running out of script";
    // An empty script shows that every step was used, so the loop did not end early either.
    EXPECT_TRUE(host.script.empty());
    // The saved opponent counts from 0, so 1 is the second in the list, the one that code 17
    // plays.
    EXPECT_EQ(world.SavedSettings().AI, 1);
}

// A match played from the menu leaves one replay in the replays folder beside
// the settings, and the replay ends where the match ended; RecordReplays=0
// leaves none.
TEST_F(RealLoop, AMatchLeavesAReplayUnlessRecordingIsOff)
{
    for (const bool record : {true, false}) {
        SCOPED_TRACE(record);
        // Both rounds share one folder. Without this, the replay of the first round would still be
        // there when the second expects none.
        std::filesystem::remove_all(ReplaysFolder());
        Settings.RecordReplays = record;
        TFakeHost host;
        Frames(host, 3);
        host.script.push_back(KeyDownStep(vk::Right)); // Hector Volley
        host.script.push_back(KeyDownStep(vk::Return));
        host.script.push_back(test::HoldStep(vk::Up));
        Frames(host, 100); // the match plays, the player's bat moves
        host.script.push_back(test::ReleaseStep(vk::Up));
        Frames(host, 100);
        host.script.push_back(KeyDownStep(vk::Escape));
        Frames(host, 3);
        host.script.push_back(KeyDownStep(vk::Up)); // "Exit"
        host.script.push_back(KeyDownStep(vk::Return));
        // Binds the first key set's up to the key the script holds. The script only runs once
        // TopLevelLoop is called, so setting this after filling it is early enough.
        Settings.Keys1.up = vk::Up;
        TopLevelLoop(Counted());
        const std::vector<std::string> kept = ListReplays(ReplaysFolder());
        if (!record) {
            EXPECT_TRUE(kept.empty());
            continue;
        }
        ASSERT_EQ(kept.size(), 1u);
        // The end of the name tells which opponent was played, here the one of level 2.
        EXPECT_NE(kept[0].find("-cpu2.rkr"), std::string::npos) << kept[0];
        TReplay r;
        std::string error;
        ASSERT_TRUE(ReadReplayFile(ReplaysFolder() + kept[0], r, error)) << error;
        // The match gets 100 + 100 idle steps, and the first of them adds no frame, which leaves
        // 199.
        EXPECT_EQ(r.FrameCount, 199u) << "the match's first pass only starts its clock";
        // Up was held for the first 99 frames of the match, and then not.
        TFrameCursor cursor(r.Frames, r.Start.LocalBats());
        TReplayFrame f;
        std::vector<bool> up;
        while (cursor.Next(f))
            up.push_back((f.Input[0] & ibUp) != 0);
        // The first hundred steps, with the key held, lose the one that starts the clock, so 99
        // frames have up set and the remaining 100 do not.
        std::vector<bool> want(199, false);
        std::fill(want.begin(), want.begin() + 99, true);
        EXPECT_EQ(up, want);
        EXPECT_EQ(r.Start.Setup.Court, "Classic");
        EXPECT_EQ(r.End.LeftName, "HECTOR VOLLEY");
        std::string report;
        // The recorded match must also pass the replay check, which answers 0 for a good file and
        // otherwise explains itself in report.
        EXPECT_EQ(VerifyReplayFile(ReplaysFolder() + kept[0], report), 0) << report;
    }
}

TEST_F(RealLoop, ClosingTheWindowDuringAMatchEnds)
{
    TFakeHost host;
    Frames(host, 3);
    host.script.push_back(KeyDownStep(vk::Down));
    host.script.push_back(KeyDownStep(vk::Return)); // two players
    Frames(host, 10);
    host.script.push_back(QuitStep());
    host.script.push_back(KeyDownStep(vk::Escape)); // never reached
    TopLevelLoop(Counted());
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(matches, (std::vector<int32_t>{12}));
    // The one step left is the Escape after the quit. It shows that the loop stopped at once,
    // without another menu or frame reading input.
    EXPECT_EQ(host.script.size(), 1u);
}

// The same ending without a match: the Return left in the script would otherwise have started one.
TEST_F(RealLoop, ClosingTheWindowAtTheMenuEnds)
{
    TFakeHost host;
    Frames(host, 3);
    host.script.push_back(QuitStep());
    host.script.push_back(KeyDownStep(vk::Return)); // never reached
    TopLevelLoop(Counted());
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(matches.empty());
    EXPECT_EQ(host.script.size(), 1u);
}

} // namespace
} // namespace rkt2
