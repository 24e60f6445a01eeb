// The network match with the rollback protocol: two sessions in one process
// over the real transport on loopback (the network match fixture), and a
// session told the transport's events directly where another machine's
// bytes must be forged.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/Version.h"
#include "match/NetMatchFixture.h"
#include "match/NetTestUtil.h"
#include "net/RollbackWire.h"

namespace rkt2::test {
namespace {

using namespace std::chrono_literals;

class RollbackMatchTest : public NetMatchTest {
  protected:
    void SetUp() override
    {
        NetMatchTest::SetUp();
        hostSettings.NetRollback = 1;
        hostSettings.Keys1.fire = 'P';
        clientSettings.Keys1.fire = 'Q';
    }
    // Steps until both machines said hello and play, for at most ten seconds.
    bool StepUntilBothPlay()
    {
        return StepUntil([&] { return host->NetState == nsPlaying && client->NetState == nsPlaying; }, 600);
    }
    // Host and client, stepped until both said hello and play.
    void StartRollback(bool isDouble)
    {
        host = Host(isDouble);
        client = Client();
        ASSERT_TRUE(StepUntilBothPlay()) << "host in state " << int(host->NetState) << " (" << LastLine(*host)
                                         << "), client in state " << int(client->NetState) << " (" << LastLine(*client)
                                         << ")" << (host->RollbackPlay ? ", host began" : "")
                                         << (client->RollbackPlay ? ", client began" : "");
        ASSERT_TRUE(host->RollbackPlay && client->RollbackPlay);
    }
    // The same over a lossy line, where the join itself may fail: the
    // transport gives a join up once one message goes unanswered for 2 s
    // (three tries), which two losses in a row of it or its acknowledgement
    // do about once in a few dozen joins at 5-10 % loss. The player then
    // joins again; so does this, on a fresh port, at most three times.
    void StartRollbackOverLossyLine(bool isDouble)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            host = Host(isDouble);
            client = Client();
            if (StepUntilBothPlay())
                break;
            ASSERT_EQ(client->NetState, nsFailed) << "only the join may fail: " << LastLine(*client);
            client.reset();
            host.reset();
            port = FreeUdpPort();
            hostSettings.NetPort = clientSettings.NetPort = port;
            clientSettings.NetHost = "127.0.0.1:" + std::to_string(port);
        }
        ASSERT_TRUE(host && client && host->RollbackPlay && client->RollbackPlay);
    }
    static std::string LastLine(const TNetSession& s) { return s.StatusLog.empty() ? "" : s.StatusLog.back(); }
    bool Desynced() const { return host->RollbackPlay->DesyncFrame() || client->RollbackPlay->DesyncFrame(); }
};

// The host's setting decides the protocol of both machines.
TEST_F(RollbackMatchTest, TheHostsSettingChoosesTheProtocolOfBoth)
{
    for (const int32_t setting : {0, 1}) {
        SCOPED_TRACE(setting);
        hostSettings.NetRollback = setting;
        port = FreeUdpPort();
        hostSettings.NetPort = clientSettings.NetPort = port;
        clientSettings.NetHost = "127.0.0.1:" + std::to_string(port);
        // The joining machine's own setting plays no part.
        clientSettings.NetRollback = 1 - setting;
        host = Host(false);
        client = Client();
        ASSERT_TRUE(StepUntilBothPlay());
        EXPECT_EQ(host->Rollback, setting == 1);
        EXPECT_EQ(client->Rollback, setting == 1);
        EXPECT_EQ(bool(host->RollbackPlay), setting == 1);
        EXPECT_EQ(bool(client->RollbackPlay), setting == 1);
        // The classic match sends its state messages; the rollback one none.
        Step(30);
        EXPECT_EQ(host->StateMessagesSent > 0, setting == 0);
        client.reset();
        host.reset();
    }
}

// A served point reaches both boards alike, once, with both machines'
// confirmed states compared every simulated second.
TEST_F(RollbackMatchTest, AServedPointReachesBothBoardsAlike)
{
    StartRollback(false);
    keys.held = {'P', 'Q'}; // both serve keys: whoever holds the ball serves
    ASSERT_TRUE(StepUntil([&] { return host->LeftScore->Value + host->RightScore->Value == 1; }, 1200));
    keys.held.clear();
    ASSERT_TRUE(StepUntil([&] { return client->LeftScore->Value + client->RightScore->Value == 1; }, 60));
    EXPECT_EQ(host->LeftScore->Value, client->LeftScore->Value);
    EXPECT_EQ(host->RightScore->Value, client->RightScore->Value);
    // A second of frames later nothing more was counted (no point twice).
    Step(60);
    EXPECT_EQ(host->LeftScore->Value + host->RightScore->Value, 1);
    EXPECT_EQ(client->LeftScore->Value + client->RightScore->Value, 1);
    EXPECT_GE(host->RollbackPlay->HashesCompared(), 2u);
    EXPECT_GE(client->RollbackPlay->HashesCompared(), 2u);
    EXPECT_FALSE(Desynced());
}

// Random play over bad networks: the two machines keep the same confirmed
// state (full state hashes compared every second) and the boards agree.
TEST_F(RollbackMatchTest, RandomPlayOverBadNetworksStaysInStep)
{
    struct TCase {
        const char* conditions;
        bool isDouble;
        int32_t inputDelay;
    } const cases[] = {
        {"delay=25ms jitter=10ms", false, -1},
        {"delay=75ms jitter=10ms loss=5%", true, 2},
        {"delay=50ms jitter=10ms loss=10%", false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.conditions);
        setenv("RKT2_NETSIM", c.conditions, 1);
        port = FreeUdpPort();
        hostSettings.NetPort = clientSettings.NetPort = port;
        clientSettings.NetHost = "127.0.0.1:" + std::to_string(port);
        hostSettings.NetInputDelay = clientSettings.NetInputDelay = c.inputDelay;
        UseManualClock();
        StartRollbackOverLossyLine(c.isDouble);
        std::mt19937 rng(7);
        const std::vector<uint16_t> all = {vk::Up, vk::Down, vk::Left, vk::Right, 'P', 'I', 'K', 'J', 'L', 'U',
                                           'W',    'S',      'A',      'D',       'Q', 'T', 'G', 'F', 'H', 'R'};
        for (int frame = 0; frame < 20 * 60; ++frame) {
            if (frame % 6 == 0) {
                keys.held.clear();
                for (const uint16_t k : all)
                    if (rng() % 3 == 0)
                        keys.held.insert(k);
            }
            Step();
            ASSERT_EQ(host->NetState, nsPlaying);
            ASSERT_EQ(client->NetState, nsPlaying);
        }
        keys.held.clear();
        EXPECT_FALSE(Desynced());
        EXPECT_GE(host->RollbackPlay->HashesCompared(), 15u);
        EXPECT_GE(client->RollbackPlay->HashesCompared(), 15u);
        EXPECT_GT(host->RollbackPlay->Engine()->Stats().Rollbacks + client->RollbackPlay->Engine()->Stats().Rollbacks,
                  0u)
            << "the delays made nobody guess wrong: the test shows nothing";
        if (c.inputDelay >= 0) {
            EXPECT_EQ(host->RollbackPlay->InputDelay(), uint32_t(c.inputDelay));
        }
        // Once both confirmed the same frames, the boards read alike.
        ASSERT_TRUE(StepUntil(
            [&] { return host->RollbackPlay->Confirmed().Frame() == client->RollbackPlay->Confirmed().Frame(); }, 60));
        EXPECT_EQ(host->LeftScore->Value, client->LeftScore->Value);
        EXPECT_EQ(host->RightScore->Value, client->RightScore->Value);
        EXPECT_EQ(host->RollbackPlay->Confirmed().FullHash(), client->RollbackPlay->Confirmed().FullHash());
        client.reset();
        host.reset();
        clock.reset();
        unsetenv("RKT2_NETSIM");
    }
}

// A machine that stops stepping holds the other at the window's edge, with
// a status line; both go on in step when it comes back.
TEST_F(RollbackMatchTest, WaitsAtTheWindowsEdgeWithAStatusLine)
{
    StartRollback(false);
    Step(60);
    const uint32_t before = host->RollbackPlay->Engine()->Frame();
    for (int i = 0; i < 60; ++i) {
        Pass(host.get());
        client->Peer.Service(0); // the client's machine answers the transport, but its match stands still
    }
    const TRollbackEngine& e = *host->RollbackPlay->Engine();
    EXPECT_LE(e.Frame() - e.ConfirmedFrames(), TRollbackEngine::kWindow);
    EXPECT_LE(e.Frame() - before, TRollbackEngine::kWindow + 2);
    EXPECT_EQ(host->StatusLog.back(), TNetSession::kWaitingLine);
    Step(120);
    EXPECT_GT(host->RollbackPlay->Engine()->Frame(), before + 100);
    EXPECT_FALSE(host->RollbackPlay->Waiting());
    EXPECT_FALSE(Desynced());
}

// Pause on one machine shows "PAUSED" on the other, which waits.
TEST_F(RollbackMatchTest, PauseOnOneMachineHoldsBoth)
{
    StartRollback(false);
    Step(30);
    host->KeyDown(vk::Pause);
    ASSERT_TRUE(host->IsPaused());
    for (int i = 0; i < 60; ++i) {
        Pass(host.get());
        Pass(client.get());
    }
    EXPECT_TRUE(client->RollbackPlay->RemotePaused());
    const uint32_t held = client->RollbackPlay->Engine()->Frame();
    Step(30);
    EXPECT_LE(client->RollbackPlay->Engine()->Frame(), held + 1);
    host->KeyDown(vk::Pause);
    Step(60);
    EXPECT_FALSE(client->RollbackPlay->RemotePaused());
    EXPECT_GT(client->RollbackPlay->Engine()->Frame(), held + 30);
}

class RollbackQuitTest : public RollbackMatchTest, public ::testing::WithParamInterface<bool> {};

// Escape on either machine: the other says so and goes back to its menu.
TEST_P(RollbackQuitTest, EscapeOnOneMachineEndsBoth)
{
    const bool hostQuits = GetParam();
    StartRollback(true);
    Step(10);
    std::unique_ptr<TNetSession>& quitter = hostQuits ? host : client;
    std::unique_ptr<TNetSession>& other = hostQuits ? client : host;
    quitter->KeyDown(vk::Escape);
    EXPECT_EQ(quitter->ResultCode, result::Exit);
    quitter.reset();
    ASSERT_TRUE(StepUntil([&] { return other->StatusLog.back() == "The other player left the match"; }, 60));
    FramesUntilEnd(*other, 600);
    EXPECT_EQ(other->RunState, TRunState::Terminated);
    EXPECT_EQ(other->ResultCode, result::Exit);
}

INSTANTIATE_TEST_SUITE_P(Quitter, RollbackQuitTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Host" : "Client"; });

TEST_F(RollbackMatchTest, AVanishedMachineIsNoticed)
{
    UseManualClock();
    StartRollback(false);
    Step(10);
    const auto start = clock->Elapsed();
    while (host->NetState == nsPlaying && clock->Elapsed() - start < 6000ms) {
        Pass(host.get());
        clock->Advance(kFrameTime);
    }
    EXPECT_LE(clock->Elapsed() - start, 4000ms);
    EXPECT_EQ(host->StatusLog.back(), "The other player left the match");
}

// Another version is refused before anything is played: by the hello's
// version on either side, and a joining machine that plays the classic match
// only (its setup comes first).
TEST_F(RollbackMatchTest, AnotherVersionIsRefused)
{
    THelloMsg other;
    other.Bats = 1;
    other.Seed = 5;
    other.GameVersion = std::string(kGameVersion) + ".1";
    const auto otherHello = EncodeHello(other);

    struct TCase {
        bool isHost;
        std::vector<uint8_t> first;
        const char* line;
        int32_t result;
    } const cases[] = {
        {false, Bytes(otherHello), TNetSession::kOtherVersionJoining, result::JoinFailed},
        {true, Bytes(otherHello), TNetSession::kOtherVersionHosting, result::Exit},
        {true, Bytes(EncodeSetup(TMatchSetup{})), TNetSession::kOtherVersionHosting, result::Exit},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::unique_ptr<TNetSession> s;
        if (c.isHost) {
            s = Host(false);
            ArrivePlayers(*s);
        } else {
            Settings = clientSettings;
            Settings.NetHost = "127.0.0.1:" + std::to_string(FreeUdpPort()); // nobody there
            s = std::make_unique<TNetSession>(false, false);
            TMatchSetup answer;
            answer.Protocol = kProtocolRollback;
            answer.VersionTag = VersionTag(kGameVersion);
            s->Rollback = true; // as an answer of this version made it
            JoinWithoutHost(*s, answer);
        }
        ASSERT_TRUE(s->Rollback);
        Receive(*s, c.first);
        EXPECT_EQ(s->StatusLog.back(), c.line);
        EXPECT_FALSE(s->RollbackPlay);
        FramesUntilEnd(*s, 600);
        EXPECT_EQ(s->ResultCode, c.result);
    }
}

// The joining side of the refusal by the answer's tag, through a real
// search: a host that announces another version is not joined.
TEST_F(RollbackMatchTest, AHostOfAnotherVersionIsNotJoined)
{
    host = Host(false);
    host->Setup.VersionTag = uint8_t(host->Setup.VersionTag + 1); // what another version would announce
    client = Client();
    EXPECT_EQ(client->NetState, nsFailed);
    EXPECT_EQ(client->StatusLog.back(), TNetSession::kOtherVersionJoining);
    EXPECT_EQ(host->NetState, nsConnecting) << "never connected";
    FramesUntilEnd(*client, 600);
    EXPECT_EQ(client->ResultCode, result::JoinFailed);
}

// What a machine's replay of the match keeps: every bat's buttons of each
// confirmed frame, the same start on both machines; played back alone, each
// ends in the state both machines confirmed.
class TTapeRecorder : public IReplayRecorder {
  public:
    void Buttons(uint8_t b) override { frame.push_back(b); }
    void Received(const uint8_t*, uint32_t) override { ++received; }
    void EndFrame(float dt, const TGameSession& match) override
    {
        frames.push_back(frame);
        frame.clear();
        dts.push_back(dt);
        end = match.ReplayEnd();
    }
    std::vector<uint8_t> frame;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<float> dts;
    TReplayEnd end;
    int received = 0;
};

TEST_F(RollbackMatchTest, BothMachinesKeepTheSameReplayAndItPlaysBack)
{
    world.WriteConfig("match", "[GameConfig]\nPointsToWin=2\n");
    // Recorded from the start, as the game does it.
    auto* hostTape = new TTapeRecorder;
    auto* clientTape = new TTapeRecorder;
    host = Host(true);
    host->StartRecording(std::unique_ptr<IReplayRecorder>(hostTape));
    client = Client();
    client->StartRecording(std::unique_ptr<IReplayRecorder>(clientTape));
    ASSERT_TRUE(StepUntilBothPlay());
    keys.held = {'P', 'Q', 'U', 'R'};
    ASSERT_TRUE(StepUntil([&] { return host->Over && client->Over; }, 60 * 60));
    Step(30);
    ASSERT_FALSE(hostTape->frames.empty());
    EXPECT_EQ(hostTape->frames, clientTape->frames);
    EXPECT_EQ(hostTape->end.Hash, clientTape->end.Hash);
    EXPECT_EQ(hostTape->received, 0);
    for (const auto& f : hostTape->frames)
        ASSERT_EQ(f.size(), 4u) << "all four bats' buttons";
    const TReplayStart hs = host->ReplayStart(), cs = client->ReplayStart();
    EXPECT_EQ(hs.Kind, TReplayKind::NetRollback);
    EXPECT_EQ(hs.Random.Seed, cs.Random.Seed);
    EXPECT_EQ(hs.OwnName1, cs.OwnName1);
    EXPECT_EQ(hs.Setup.Name1, cs.Setup.Name1);
    EXPECT_EQ(hs.LocalBats(), 4);

    // Played back from the start alone, frame by frame.
    TNetSession replay(cs);
    TReplayFeed feed;
    replay.Feed = &feed;
    std::vector<TReplayFrame> frames(clientTape->frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        for (size_t b = 0; b < 4; ++b)
            frames[i].Input[b] = clientTape->frames[i][b];
        frames[i].Dt = clientTape->dts[i];
        feed.Begin(frames[i]);
        replay.Frame(frames[i].Dt);
    }
    const TReplayEnd end = replay.ReplayEnd();
    EXPECT_EQ(end.Hash, hostTape->end.Hash);
    EXPECT_EQ(end.LeftPoints, host->LeftScore->Value);
    EXPECT_EQ(end.RightPoints, host->RightScore->Value);
    EXPECT_TRUE(replay.Over);
}

} // namespace
} // namespace rkt2::test
