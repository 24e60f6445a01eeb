// Two network matches in one process, a host and a client, talking through
// the real transport on the loopback network. Both are stepped frame by frame
// with a fixed step; the host is serviced while the client's search and
// connection wait. Keys come from the scripted host (each machine has keys of
// its own), and each machine plays with settings of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Random.h"
#include "match/MatchTestUtil.h"
#include "match/NetMatchFixture.h"
#include "match/NetTestUtil.h"
#include "net/NetTestKit.h"
#include "support/DisplayFixture.h"
#include "support/MessageBoxLog.h"
#include "support/VirtualPad.h"

namespace rkt2::test {
namespace {

// Consecutive repeats collapsed: a search asks a few times, and every query
// shows the same line again.
std::vector<std::string> Lines(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    for (const std::string& s : log)
        if (out.empty() || out.back() != s)
            out.push_back(s);
    return out;
}

int HolderIndex(const TNetSession& s)
{
    for (int32_t i = 0; i < s.PlayField->BatCount(); ++i)
        if (s.PlayField->Bat(i).HeldBall != nullptr)
            return i;
    return -1;
}

TEST_F(NetMatchTest, SingleMatchStatusLinesAndStart)
{
    Start(false);
    EXPECT_EQ(Lines(host->StatusLog), (std::vector<std::string>{"Starting Network", "Waiting for client..",
                                                                "Client Found..", "Client Accepted..", "Starting.."}));
    EXPECT_EQ(Lines(client->StatusLog), (std::vector<std::string>{"Starting Network", "Looking for Host..",
                                                                  "Joining Single Match..", "Starting.."}));
    ASSERT_EQ(host->PlayField->BatCount(), 2);
    ASSERT_EQ(client->PlayField->BatCount(), 2);
    EXPECT_EQ(client->LeftBat2, nullptr);
    EXPECT_EQ(host->RightBat2, nullptr);
    EXPECT_EQ(client->PlayField->Config.PointsToWin, 99); // the host's setup

    // The host's score message gives the ball to the same bat on both machines,
    // and the client's setup names the host's left board.
    ASSERT_TRUE(StepUntil([&] { return HolderIndex(*client) >= 0 && host->LeftScore->Text == "CLEO"; }, 60));
    EXPECT_EQ(HolderIndex(*client), HolderIndex(*host));
    EXPECT_EQ(host->RightScore->Text, "ANN");
    EXPECT_EQ(client->RightScore->Text, "ANN");
    EXPECT_EQ(client->LeftScore->Text, "CLEO");
}

TEST_F(NetMatchTest, DoubleMatchStartBatOrderAndNames)
{
    Start(true);
    EXPECT_EQ(Lines(client->StatusLog)[2], "Joining Double Match..");
    for (TNetSession* s : {host.get(), client.get()}) {
        ASSERT_EQ(s->PlayField->BatCount(), 4);
        EXPECT_EQ(&s->PlayField->Bat(0), s->LeftBat1);
        EXPECT_EQ(&s->PlayField->Bat(1), s->RightBat1);
        EXPECT_EQ(&s->PlayField->Bat(2), s->RightBat2);
        EXPECT_EQ(&s->PlayField->Bat(3), s->LeftBat2);
        const TGameConfig& c = s->PlayField->Config;
        EXPECT_EQ(s->LeftBat1->Position.y, float(c.LeftArea.Top));
        EXPECT_EQ(s->RightBat1->Position.y, float(c.RightArea.Top));
        EXPECT_EQ(s->LeftBat2->Position.y, float(c.LeftArea.Bottom - s->LeftBat2->Height));
        EXPECT_EQ(s->RightBat2->Position.y, float(c.RightArea.Bottom - s->RightBat2->Height));
        EXPECT_EQ(c.ServeLock, TNetSession::kServeLock);
    }
    ASSERT_TRUE(StepUntil([&] { return HolderIndex(*client) >= 0 && host->LeftScore->Text == "CLEO&DAN"; }, 60));
    EXPECT_EQ(host->RightScore->Text, "ANN&BOB");
    EXPECT_EQ(client->RightScore->Text, "ANN&BOB");
    EXPECT_EQ(client->LeftScore->Text, "CLEO&DAN");
    EXPECT_EQ(HolderIndex(*client), HolderIndex(*host));
}

// The serve key of whichever bat holds the ball, on the machine that owns it.
uint16_t ServeKey(const TNetSession& host, const TSettings& hs, const TSettings& cs)
{
    const int i = HolderIndex(host);
    switch (i) {
    case 0:
        return cs.Keys1.fire; // LeftBat1, the client's first
    case 1:
        return hs.Keys1.fire; // RightBat1
    case 2:
        return hs.Keys2.fire; // RightBat2
    default:
        return cs.Keys2.fire; // LeftBat2
    }
}

TEST_F(NetMatchTest, AServeOnOneMachineReleasesTheBallOnTheOther)
{
    for (const bool isDouble : {false, true}) {
        SCOPED_TRACE(isDouble ? "double" : "single");
        TearDown();
        port = FreeUdpPort();
        hostSettings.NetPort = clientSettings.NetPort = port;
        clientSettings.NetHost = "127.0.0.1:" + std::to_string(port);
        Start(isDouble);
        ASSERT_TRUE(StepUntil([&] { return HolderIndex(*client) >= 0; }, 60));
        const int holder = HolderIndex(*host);
        const bool hostServes = host->PlayField->Bat(holder).Side == 1;
        TNetSession& server = hostServes ? *host : *client;
        TNetSession& other = hostServes ? *client : *host;
        const uint16_t key = ServeKey(*host, hostSettings, clientSettings);
        keys.held.insert(key);
        ASSERT_TRUE(StepUntil([&] { return !server.Ball->Held; }, 200)); // the serve delay runs out
        keys.held.erase(key);
        ASSERT_TRUE(StepUntil([&] { return !other.Ball->Held; }, 5));
        EXPECT_EQ(HolderIndex(other), -1);
    }
}

TEST_F(NetMatchTest, OnlyTheHostCountsAPoint)
{
    RandSeed(7);
    Start(false);
    ASSERT_TRUE(StepUntil([&] { return HolderIndex(*client) >= 0; }, 60));
    // Nobody returns the serve: the server's side wins the point.
    const uint16_t key = ServeKey(*host, hostSettings, clientSettings);
    keys.held.insert(key);
    ASSERT_TRUE(StepUntil([&] { return !host->Ball->Held && !client->Ball->Held; }, 200));
    keys.held.erase(key);

    // The client alone sees its ball pass the end: it counts nothing.
    for (int i = 0; i < 300 && client->PlayField->RallyCount == 0 && client->Ball->Position.x > -50 &&
                    client->Ball->Position.x < 690;
         ++i)
        Pass(client.get());
    EXPECT_EQ(client->LeftScore->Value + client->RightScore->Value, 0);

    // The host counts it and tells the client, with the winner's bat to serve.
    ASSERT_TRUE(StepUntil([&] { return client->LeftScore->Value + client->RightScore->Value == 1; }, 300));
    EXPECT_EQ(host->LeftScore->Value, client->LeftScore->Value);
    EXPECT_EQ(host->RightScore->Value, client->RightScore->Value);
    const uint8_t winnerSide = host->RightScore->Value == 1 ? 1 : 0;
    EXPECT_EQ(client->PlayField->Bat(HolderIndex(*client)).Side, winnerSide);
    EXPECT_EQ(HolderIndex(*client), HolderIndex(*host));
}

TEST_F(NetMatchTest, ServeTargetsOfASingleMatchCountAsTheFirstBats)
{
    Start(false);
    ASSERT_TRUE(StepUntil([&] { return HolderIndex(*client) >= 0; }, 60));
    struct TCase {
        uint8_t target;
        int bat; // index in the bat list: 0 LeftBat1, 1 RightBat1
    };
    for (const TCase c : {TCase{2, 0}, TCase{4, 1}, TCase{1, 0}, TCase{3, 1}}) {
        host->SendScore(c.target);
        host->ServeTo(c.target);
        ASSERT_TRUE(StepUntil([&] { return HolderIndex(*client) == c.bat; }, 10)) << int(c.target);
        EXPECT_EQ(HolderIndex(*host), c.bat);
    }
}

TEST_F(NetMatchTest, InADoubleMatchTheWinnersSideServesWithEitherBat)
{
    RandSeed(11);
    Start(true);
    ASSERT_TRUE(StepUntil([&] { return HolderIndex(*client) >= 0; }, 60));
    std::set<TBat*> servers[2]; // by the side that won
    for (int point = 0; point < 40; ++point) {
        const bool rightWins = point % 2 == 0;
        const int before = client->LeftScore->Value + client->RightScore->Value;
        host->PointScored(rightWins ? psRightWon : psLeftWon);
        ASSERT_TRUE(StepUntil([&] { return client->LeftScore->Value + client->RightScore->Value == before + 1; }, 10));
        TBat* bat = client->Ball->Held ? &client->PlayField->Bat(HolderIndex(*client)) : nullptr;
        ASSERT_NE(bat, nullptr);
        EXPECT_EQ(bat->Side, rightWins ? 1 : 0);
        servers[rightWins ? 1 : 0].insert(bat);
    }
    EXPECT_EQ(servers[1], (std::set<TBat*>{client->RightBat1, client->RightBat2}));
    EXPECT_EQ(servers[0], (std::set<TBat*>{client->LeftBat1, client->LeftBat2}));
    EXPECT_EQ(client->LeftScore->Value, 20);
    EXPECT_EQ(client->RightScore->Value, 20);
}

TEST_F(NetMatchTest, StateMessagesFollowNetPacketsPerSecond)
{
    struct TCase {
        int32_t rate;
        int minSent, maxSent; // in 600 frames of 1/60 s
    };
    for (const TCase c : {TCase{0, 600, 600}, TCase{10, 600 / 8, 100}}) {
        SCOPED_TRACE(c.rate);
        TearDown();
        port = FreeUdpPort();
        hostSettings.NetPort = clientSettings.NetPort = port;
        clientSettings.NetHost = "127.0.0.1:" + std::to_string(port);
        hostSettings.NetPacketsPerSecond = clientSettings.NetPacketsPerSecond = c.rate;
        Start(false);
        Step(600);
        for (TNetSession* s : {host.get(), client.get()}) {
            EXPECT_GE(s->StateMessagesSent, c.minSent);
            EXPECT_LE(s->StateMessagesSent, c.maxSent);
        }
    }
}

TEST_F(NetMatchTest, TheClientsBatMovesOnTheHost)
{
    Start(false);
    Step(10);
    const float y0 = host->LeftBat1->Position.y;
    keys.held.insert(clientSettings.Keys1.down);
    Step(30);
    keys.held.clear();
    EXPECT_GT(client->LeftBat1->Position.y, y0 + 20);
    EXPECT_GT(host->LeftBat1->Position.y, y0 + 20);
    Step(30); // at rest again: both machines agree
    EXPECT_NEAR(host->LeftBat1->Position.y, client->LeftBat1->Position.y, 1.0f);
}

// Each machine's pads drive its own players: in a double match the first pad
// plays the first local bat and the second pad the second.
TEST_F(NetMatchTest, InADoubleMatchTheTwoLocalPlayersAreTheTwoPads)
{
    TPadLayer layer;
    ASSERT_TRUE(layer.ok());
    // Both machines run in this one process and would read the same pads:
    // the client has none.
    clientSettings.Pad1 = clientSettings.Pad2 = -1;
    Start(true);
    Step(10);
    const float first0 = host->RightBat1->Position.y, second0 = host->RightBat2->Position.y;
    const float left0 = host->LeftBat1->Position.y;
    TVirtualPad first("First"), second("Second");
    first.Stick(0, 32767);
    second.Press(SDL_CONTROLLER_BUTTON_DPAD_UP);
    Step(20);
    EXPECT_EQ(host->RightBat1->Input, brDown);
    EXPECT_EQ(host->RightBat2->Input, brUp);
    first.Unplug();
    second.Unplug();
    Step(40);
    EXPECT_EQ(host->RightBat1->Input, 0) << "pulled pads leave no request";
    EXPECT_GT(host->RightBat1->Position.y, first0 + 20);
    EXPECT_LT(host->RightBat2->Position.y, second0 - 20);
    EXPECT_EQ(host->LeftBat1->Position.y, left0) << "the other machine's bats are not ours to move";
    // The other machine sees the same.
    EXPECT_NEAR(client->RightBat1->Position.y, host->RightBat1->Position.y, 1.0f);
    EXPECT_NEAR(client->RightBat2->Position.y, host->RightBat2->Position.y, 1.0f);
}

// Paused, the host neither simulates nor sends, the client plays on with the
// last state, and the connection outlives the timeout of a vanished machine.
TEST_F(NetMatchTest, PauseOnTheHost)
{
    UseManualClock();
    Start(false);
    Step(10);
    host->KeyDown(vk::Pause);
    ASSERT_TRUE(host->IsPaused());
    const int sent = host->StateMessagesSent;
    const TMatchDigest frozen = Digest(*host);
    const float clientY = client->LeftBat1->Position.y;
    keys.held.insert(clientSettings.Keys1.down);
    // 2.6 s on the transport's (and ENet's) clock: more than the time-out of
    // a vanished machine.
    const auto start = clock->Elapsed();
    while (clock->Elapsed() - start < 2600ms)
        Step();
    keys.held.clear();
    EXPECT_EQ(host->StateMessagesSent, sent);
    const TMatchDigest now = Digest(*host);
    EXPECT_EQ(now.ball, frozen.ball);
    EXPECT_EQ(now.left, frozen.left);
    EXPECT_GT(client->LeftBat1->Position.y, clientY + 20); // the client went on
    EXPECT_EQ(client->RunState, TRunState::Running);
    EXPECT_EQ(client->StatusLog.back(), "Starting..");

    host->KeyDown(vk::Pause);
    Step(5);
    EXPECT_GT(host->StateMessagesSent, sent);
    EXPECT_NEAR(host->LeftBat1->Position.y, client->LeftBat1->Position.y, 1.0f);
}

class NetQuitTest : public NetMatchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NetQuitTest, EscapeOnOneMachineEndsBoth)
{
    const bool hostQuits = GetParam();
    Start(true);
    Step(10);
    std::unique_ptr<TNetSession>& quitter = hostQuits ? host : client;
    std::unique_ptr<TNetSession>& other = hostQuits ? client : host;
    quitter->KeyDown(vk::Escape);
    EXPECT_EQ(quitter->RunState, TRunState::Terminated);
    EXPECT_EQ(quitter->ResultCode, result::Exit);
    quitter.reset(); // as the top-level loop frees the ended session
    // The other machine says so, and goes back to its menu two seconds later.
    ASSERT_TRUE(StepUntil([&] { return other->StatusLog.back() == "The other player left the match"; }, 60));
    EXPECT_EQ(other->NetState, nsConnecting);
    EXPECT_EQ(other->RunState, TRunState::Running);
    const int frames = FramesUntilEnd(*other, 600);
    EXPECT_EQ(other->RunState, TRunState::Terminated);
    EXPECT_EQ(other->ResultCode, result::Exit);
    EXPECT_GE(frames, 115) << "the line stays about two seconds (120 frames)";
    EXPECT_LE(frames, 125);
    EXPECT_EQ(other->StatusLog.back(), "The other player left the match");
}

INSTANTIATE_TEST_SUITE_P(Quitter, NetQuitTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Host" : "Client"; });

// A join that comes to nothing says why for two seconds of frames, then
// goes back to the menu.
TEST_F(NetMatchTest, AJoinThatFindsNoHostSaysWhyThenReturns)
{
    const int32_t nobody = FreeUdpPort();
    const std::string there = "127.0.0.1:" + std::to_string(nobody);
    struct TCase {
        int32_t port;
        std::string address;
        std::string said;
    } const cases[] = {
        {nobody, "", "No game found on the local network"},
        {nobody, there, "Cannot reach " + there},
        {nobody, "my host", "\"my host\" is not a computer's name or address"},
        {nobody, "127.0.0.1:99999", "Port \"99999\" is not a port number (1 to 65535)"},
        {0, "", "Port 0 is not a port number (1 to 65535)"},
    };
    UseManualClock();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.address);
        clientSettings.NetPort = c.port;
        clientSettings.NetHost = c.address;
        ::testing::internal::CaptureStderr();
        client = Client();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(client->NetState, nsFailed);
        EXPECT_EQ(client->StatusLog, (std::vector<std::string>{"Starting Network", "Looking for Host..", c.said}));
        // 1.9 s of frames: still saying it; by 2.1 s back at the menu.
        for (int i = 0; i < 114; ++i)
            client->Frame(kDt);
        EXPECT_EQ(client->RunState, TRunState::Running);
        EXPECT_EQ(client->StatusLog.back(), c.said);
        for (int i = 0; i < 12; ++i)
            client->Frame(kDt);
        EXPECT_EQ(client->RunState, TRunState::Terminated);
        EXPECT_EQ(client->ResultCode, result::JoinFailed);
    }
}

// The first frame after a long search may carry most of the search as its
// step: the line is still shown for the frames after it. Escape skips it.
TEST_F(NetMatchTest, AFailedJoinsLineOutlastsALongFirstStepAndEscapeSkipsIt)
{
    UseManualClock();
    client = Client();
    ASSERT_EQ(client->StatusLog.back(), "Cannot reach " + clientSettings.NetHost);
    client->Frame(1.5f);
    client->Frame(1.5f);
    EXPECT_EQ(client->RunState, TRunState::Running);
    EXPECT_GE(FramesUntilEnd(*client, 600), 100);
    EXPECT_EQ(client->ResultCode, result::JoinFailed);

    client.reset();
    client = Client();
    client->Frame(kDt);
    client->KeyDown(vk::Pause);
    EXPECT_EQ(client->RunState, TRunState::Running) << "nothing to pause";
    client->KeyDown(vk::Escape);
    EXPECT_EQ(client->RunState, TRunState::Terminated);
    EXPECT_EQ(client->ResultCode, result::JoinFailed);
}

TEST_F(NetMatchTest, AHostWithAnUnusableSetupIsNotJoined)
{
    world.WriteConfig("match", "[GameConfig]\nPointsToWin=0\n");
    host = Host(false);
    client = Client();
    EXPECT_EQ(client->NetState, nsFailed);
    EXPECT_EQ(Lines(client->StatusLog), (std::vector<std::string>{"Starting Network", "Looking for Host..",
                                                                  "The host's match setup is not usable"}));
    FramesUntilEnd(*client, 600);
    EXPECT_EQ(client->ResultCode, result::JoinFailed);
    EXPECT_EQ(host->NetState, nsConnecting);
}

TEST_F(NetMatchTest, AThirdMachineIsRefusedWhileAMatchRuns)
{
    Start(false);
    Step(10);
    const std::vector<std::string> hostLines = host->StatusLog;
    auto third = Client();
    EXPECT_EQ(third->NetState, nsFailed);
    // A host with its client answers no search: to the third it is not there.
    EXPECT_EQ(third->StatusLog.back(), "Cannot reach 127.0.0.1:" + std::to_string(port));
    third->KeyDown(vk::Return);
    EXPECT_EQ(third->ResultCode, result::JoinFailed);
    third.reset();
    EXPECT_EQ(host->StatusLog, hostLines);
    EXPECT_EQ(host->PlayField->BatCount(), 2);
    // The match goes on between the first two.
    keys.held.insert(clientSettings.Keys1.down);
    const float y0 = host->LeftBat1->Position.y;
    Step(30);
    EXPECT_GT(host->LeftBat1->Position.y, y0 + 20);
    EXPECT_EQ(host->RunState, TRunState::Running);
    EXPECT_EQ(client->RunState, TRunState::Running);
}

// The transport gives up on a silent machine after about 2 s: ENet's time-out
// of 2 s counts from its first unanswered message, and ENet looks at it only
// when it would send that message again, so it is noticed between 2 and about
// 3.5 s on the (moved) clock.
TEST_F(NetMatchTest, AVanishedClientIsNoticed)
{
    UseManualClock();
    Start(false);
    Step(10);
    // The client's machine stops answering: it is simply no longer serviced.
    const auto start = clock->Elapsed();
    while (host->NetState == nsPlaying && clock->Elapsed() - start < 6000ms) {
        Pass(host.get());
        clock->Advance(kFrameTime);
    }
    EXPECT_GE(clock->Elapsed() - start, 500ms);
    EXPECT_LE(clock->Elapsed() - start, 4000ms);
    EXPECT_EQ(host->StatusLog.back(), "The other player left the match");
    EXPECT_EQ(host->RunState, TRunState::Running) << "the line stays a while";
    EXPECT_GE(FramesUntilEnd(*host, 600), 115);
    EXPECT_EQ(host->RunState, TRunState::Terminated);
    EXPECT_EQ(host->ResultCode, result::Exit);
}

// A host whose port is taken shows the error and waits at its status line
// until the player leaves.
TEST_F(NetMatchTest, AHostThatCannotHostWaitsUntilEscape)
{
    host = Host(false);
    auto second = Host(false); // the same port
    EXPECT_EQ(second->StatusLog, (std::vector<std::string>{"Starting Network", "Waiting for client.."}));
    EXPECT_FALSE(second->Peer.Active());
    second->Frame(kDt);
    EXPECT_EQ(second->RunState, TRunState::Running);
    EXPECT_EQ(second->NetState, nsConnecting);
    second->KeyDown(vk::Escape);
    EXPECT_EQ(second->RunState, TRunState::Terminated);
    EXPECT_EQ(second->ResultCode, result::Exit);
}

// The transport leaves the box to the match that owns it: the player still
// reads why hosting failed.
TEST_F(NetMatchTest, AHostThatCannotHostShowsWhyInAMessageBox)
{
    test::TMessageBoxLog box; // headless: SDL logs the box's text
    host = Host(false);
    ::testing::internal::CaptureStderr();
    auto second = Host(false); // the same port
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(second->Peer.Active());
    EXPECT_EQ(box.Logged(),
              "Unknown Error\nPort " + std::to_string(hostSettings.NetPort) + " is in use by another program");
}

TEST_F(NetMatchTest, IpxSettingsPlayOverIpAndSaySoOnce)
{
    hostSettings.NetProtocol = "ipx";
    clientSettings.NetProtocol = "IPX";
    Start(false);
    for (TNetSession* s : {host.get(), client.get()}) {
        int said = 0;
        for (const std::string& line : s->StatusLog)
            said += line == "IPX is not available, using TCP/IP";
        EXPECT_EQ(said, 1);
    }
}

// The joiner's names against the host's: rows differ where a wrong rule would hide.
TEST(JoinerNamesTest, TheJoinersNamesNeverReadAsTheHostsShownNames)
{
    const std::string long128(128, 'z');
    struct TCase {
        const char* name;
        bool isDouble;
        TNamePair host, own, expected;
    } const cases[] = {
        {"single, both shipped", false, {"Player1", "Player2"}, {"Player1", "Player2"}, {"Player2", "Player2"}},
        {"double, both shipped", true, {"Player1", "Player2"}, {"Player1", "Player2"}, {"Player3", "Player4"}},
        {"single, the host's second name is not shown",
         false,
         {"Ann", "Player1"},
         {"Player1", "Bob"},
         {"Player1", "Bob"}},
        {"double, one default taken", true, {"Player2", "Ann"}, {"Player1", "Player2"}, {"Player1", "Player3"}},
        {"shipped name in other letters", false, {"PLAYER1", "x"}, {"player1", "y"}, {"Player2", "y"}},
        {"single, both set the same", false, {"Ann", "Bob"}, {"Ann", "Dan"}, {"Ann2", "Dan"}},
        {"the same in other letters", false, {"Ann", "Bob"}, {"ANN", "Dan"}, {"ANN2", "Dan"}},
        {"double, own first is the host's second", true, {"Ann", "Bob"}, {"Bob", "Cleo"}, {"Bob2", "Cleo"}},
        {"double, own second is the host's first", true, {"Ann", "Bob"}, {"Cleo", "Ann"}, {"Cleo", "Ann2"}},
        {"the next number is taken", true, {"Ann", "Ann2"}, {"Ann", "Dan"}, {"Ann3", "Dan"}},
        {"own names are not compared with each other", true, {"Ann", "Bob"}, {"Cleo", "Cleo"}, {"Cleo", "Cleo"}},
        {"nothing in common", true, {"Ann", "Bob"}, {"Cleo", "Dan"}, {"Cleo", "Dan"}},
        {"a full-length name stays within its field",
         false,
         {long128, "b"},
         {long128, "d"},
         {std::string(124, 'z') + "2", "d"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(JoinerNames(c.host, c.own, c.isDouble), c.expected) << c.name;
}

// Two machines with the settings as shipped: the joiner plays as Player2, so
// the two boards never read alike; names a player set stand.
TEST_F(NetMatchTest, TwoDefaultMachinesShowTwoNames)
{
    const TSettings shipped;
    struct TCase {
        bool isDouble;
        std::string host1, host2, client1, client2;
        std::string hostBoard, clientBoard; // as both machines show them
    } const cases[] = {
        {false, shipped.DoubleName1, shipped.DoubleName2, shipped.DoubleName1, shipped.DoubleName2, "PLAYER1",
         "PLAYER2"},
        {true, shipped.DoubleName1, shipped.DoubleName2, shipped.DoubleName1, shipped.DoubleName2, "PLAYER1&PLAYER2",
         "PLAYER3&PLAYER4"},
        {false, "Ann", "Bob", shipped.DoubleName1, shipped.DoubleName2, "ANN", "PLAYER1"},
        {false, "Ann", "Bob", "ann", "Dan", "ANN", "ANN2"},
    };
    UseManualClock();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.hostBoard + " / " + c.clientBoard);
        TearDown();
        port = FreeUdpPort();
        hostSettings.NetPort = clientSettings.NetPort = port;
        clientSettings.NetHost = "127.0.0.1:" + std::to_string(port);
        hostSettings.DoubleName1 = c.host1;
        hostSettings.DoubleName2 = c.host2;
        clientSettings.DoubleName1 = c.client1;
        clientSettings.DoubleName2 = c.client2;
        Start(c.isDouble);
        ASSERT_TRUE(StepUntil([&] { return host->LeftScore->Text == c.clientBoard; }, 60));
        EXPECT_EQ(host->RightScore->Text, c.hostBoard);
        EXPECT_EQ(client->RightScore->Text, c.hostBoard);
        EXPECT_EQ(client->LeftScore->Text, c.clientBoard);
    }
    EXPECT_EQ(Settings.DoubleName1, "ann") << "the player's setting is not changed";
}

// Without a host address the client searches the local network by broadcast.
TEST_F(NetMatchTest, TheLanSearchFindsTheHost)
{
    clientSettings.NetHost.clear();
    Start(false);
    EXPECT_EQ(Lines(client->StatusLog)[2], "Joining Single Match..");
}

} // namespace
} // namespace rkt2::test
