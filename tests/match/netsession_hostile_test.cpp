// The network match against what a broken or hostile other machine may send:
// every message is handed to the receive path as the transport would, and a
// message that is refused must change nothing of the match (the sanitizer
// build runs these too, so a byte read out of bounds fails them).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gfx/Display.h"
#include "match/MatchTestUtil.h"
#include "match/NetTestUtil.h"
#include "support/DisplayFixture.h"

namespace rkt2::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct THostile {
    std::string what;
    std::vector<uint8_t> bytes;
};

void PutF32(std::vector<uint8_t>& b, size_t off, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i)
        b[off + size_t(i)] = uint8_t(u >> (8 * i));
}

TMatchSetup GoodSetup(bool isDouble)
{
    TMatchSetup m;
    m.IsDouble = isDouble;
    m.Court = "Test";
    m.Name1 = "Cleo";
    m.Name2 = "Dan";
    return m;
}

// Every message a match must refuse, whichever machine receives it.
std::vector<THostile> HostileMessages(bool isDouble)
{
    std::vector<THostile> list;
    const uint32_t sizes[] = {kMatchSetupSize, kStateMsgSize, kScoreMsgSize, kServedMsgSize};
    for (uint8_t type = 0; type < 4; ++type) {
        const uint32_t n = sizes[type];
        for (const uint32_t size : {0u, 1u, n - 1, n + 1, 65536u}) {
            if (size == n)
                continue;
            std::vector<uint8_t> b(size, 0xFF);
            if (size > 0)
                b[0] = type;
            list.push_back({"type " + std::to_string(type) + " size " + std::to_string(size), b});
        }
    }
    for (const uint8_t type : {uint8_t(4), uint8_t(99), uint8_t(255)})
        for (const uint32_t size : {2u, 16u, 52u, 536u}) {
            std::vector<uint8_t> b(size, 0);
            b[0] = type;
            list.push_back({"unknown type " + std::to_string(type) + " size " + std::to_string(size), b});
        }

    // Setups of the right size with unusable numbers (all 0xFF: NaN everywhere).
    std::vector<uint8_t> nanSetup(kMatchSetupSize, 0xFF);
    nanSetup[0] = mtSetup;
    list.push_back({"setup full of NaN", nanSetup});
    const auto spoiled = [&](const char* what, auto spoil) {
        TMatchSetup m = GoodSetup(isDouble);
        spoil(m.Config);
        list.push_back({what, Bytes(EncodeSetup(m))});
    };
    spoiled("setup BallMaxSpeed NaN", [](TGameConfig& c) { c.BallMaxSpeed = kNaN; });
    spoiled("setup BatAccel huge", [](TGameConfig& c) { c.BatAccel = 1e35f; });
    spoiled("setup PointsToWin 0", [](TGameConfig& c) { c.PointsToWin = 0; });
    spoiled("setup bat wider than the court", [](TGameConfig& c) { c.BatWidth = 100000; });
    spoiled("setup area outside the court", [](TGameConfig& c) { c.RightArea.Right = 4000; });

    // States with positions and speeds no bat or ball can have.
    const auto state = [&](const char* what, auto spoil) {
        TStateMsg m;
        m.A.Position = {10, 100};
        m.B.Position = {10, 300};
        m.BallPosition = {320, 240};
        spoil(m);
        list.push_back({what, Bytes(EncodeState(m))});
    };
    state("state bat A x NaN", [](TStateMsg& m) { m.A.Position.x = kNaN; });
    state("state bat A y infinite", [](TStateMsg& m) { m.A.Position.y = kInf; });
    state("state bat A far away", [](TStateMsg& m) { m.A.Position.x = 3e38f; });
    state("state bat A speed NaN", [](TStateMsg& m) { m.A.Velocity.y = kNaN; });
    state("state bat A speed huge", [](TStateMsg& m) { m.A.Velocity.x = -1e20f; });
    if (isDouble) {
        state("state bat B NaN", [](TStateMsg& m) { m.B.Position.y = kNaN; });
        state("state bat B speed infinite", [](TStateMsg& m) { m.B.Velocity.y = kInf; });
    }
    std::vector<uint8_t> nanState(kStateMsgSize, 0xFF);
    nanState[0] = mtState;
    list.push_back({"state full of NaN", nanState});
    std::vector<uint8_t> halfNan = Bytes(EncodeState({}));
    PutF32(halfNan, 5, kNaN); // bat A's y only
    list.push_back({"state bat A y NaN written raw", halfNan});
    return list;
}

// Messages only a client reads (the host ignores them anyway): ball and score.
std::vector<THostile> HostileForClient()
{
    std::vector<THostile> list;
    const auto state = [&](const char* what, auto spoil) {
        TStateMsg m;
        m.A.Position = {600, 100};
        m.B.Position = {600, 300};
        m.BallPosition = {320, 240};
        spoil(m);
        list.push_back({what, Bytes(EncodeState(m))});
    };
    state("state ball NaN", [](TStateMsg& m) { m.BallPosition.x = kNaN; });
    state("state ball infinite speed", [](TStateMsg& m) { m.BallVelocity.y = -kInf; });
    state("state ball far below", [](TStateMsg& m) { m.BallPosition.y = 1e7f; });
    for (const TScoreMsg& s : {TScoreMsg{-1, 0, 1}, TScoreMsg{0, -3, 3}, TScoreMsg{0, 0, 0}, TScoreMsg{0, 0, 5},
                               TScoreMsg{1, 1, 255}, TScoreMsg{std::numeric_limits<int32_t>::min(), 2, 4}})
        list.push_back({"score " + std::to_string(s.LeftPoints) + ":" + std::to_string(s.RightPoints) + " target " +
                            std::to_string(s.ServeTarget),
                        Bytes(EncodeScore(s))});
    std::vector<uint8_t> ffScore(kScoreMsgSize, 0xFF);
    ffScore[0] = mtScore;
    list.push_back({"score all 0xFF", ffScore});
    return list;
}

struct TMachineKind {
    bool isHost;
    bool isDouble;
};

class NetHostileTest : public ::testing::TestWithParam<TMachineKind> {
  protected:
    void SetUp() override
    {
        TCourtOptions o;
        o.sounds = false;
        world.WriteCourt("Test", o);
        Settings.NetPort = FreeUdpPort();
        Settings.NetHost = "127.0.0.1"; // a client asks there only, and finds nobody
        Settings.NetRollback = 0;       // the classic match's messages
        Settings.DoubleName1 = "Ann";
        Settings.DoubleName2 = "Bob";
    }

    std::unique_ptr<TNetSession> BuiltMatch()
    {
        const TMachineKind k = GetParam();
        auto s = std::make_unique<TNetSession>(k.isHost, k.isDouble);
        if (k.isHost)
            ArrivePlayers(*s);
        else
            JoinWithoutHost(*s, GoodSetup(k.isDouble));
        return s;
    }

    TTestDisplay display{32};
    TMatchWorld world;
    TFakeHost host;
};

TEST_P(NetHostileTest, RefusedMessagesChangeNothing)
{
    const TMachineKind k = GetParam();
    auto s = BuiltMatch();
    ASSERT_EQ(s->NetState, nsPlaying);
    ASSERT_EQ(s->PlayField->BatCount(), k.isDouble ? 4 : 2);
    // Give the bats some motion, so a stray write would show.
    s->PlayField->Bat(0).Velocity = {0, 120};
    s->PlayField->Bat(1).Position.y = 222;

    std::vector<THostile> list = HostileMessages(k.isDouble);
    if (!k.isHost) {
        const auto more = HostileForClient();
        list.insert(list.end(), more.begin(), more.end());
    }
    const TMatchDigest before = Digest(*s);
    for (const THostile& h : list) {
        Receive(*s, h.bytes);
        ASSERT_EQ(Digest(*s), before) << h.what;
    }
    // The same path takes a usable message: the other machine's first bat moves.
    TStateMsg ok;
    ok.A.Position = {k.isHost ? 5.0f : 600.0f, 123.0f};
    ok.B.Position = {k.isHost ? 5.0f : 600.0f, 333.0f};
    ok.BallPosition = {320, 240};
    Receive(*s, Bytes(EncodeState(ok)));
    const TBat& remote = k.isHost ? *s->LeftBat1 : *s->RightBat1;
    EXPECT_EQ(remote.Position.y, 123.0f);
    EXPECT_NE(Digest(*s), before);

    // The match still plays on with finite numbers.
    for (int i = 0; i < 30; ++i)
        s->Frame(1.0f / 60);
    for (int32_t i = 0; i < s->PlayField->BatCount(); ++i)
        EXPECT_TRUE(std::isfinite(s->PlayField->Bat(i).Position.y));
    EXPECT_TRUE(std::isfinite(s->Ball->Position.x));
}

TEST_P(NetHostileTest, MessagesBeforeTheMatchIsBuiltAreIgnored)
{
    const TMachineKind k = GetParam();
    TNetSession s(k.isHost, k.isDouble);
    if (!k.isHost)
        Event(s, nmEnumHostsResponse, AnswerMsg(EncodeSetup(GoodSetup(k.isDouble)).data(), kMatchSetupSize));
    Event(s, nmCreatePlayer, PlayerMsg(1)); // this machine only: no match yet
    const std::vector<std::vector<uint8_t>> valid = {Bytes(EncodeSetup(GoodSetup(k.isDouble))), Bytes(EncodeState({})),
                                                     Bytes(EncodeScore({3, 4, 1})), Bytes(EncodeServed())};
    for (const auto& b : valid)
        Receive(s, b);
    EXPECT_FALSE(s.PlayField);
    EXPECT_EQ(s.NetState, k.isHost ? nsConnecting : nsFailed);
}

INSTANTIATE_TEST_SUITE_P(Machines, NetHostileTest,
                         ::testing::Values(TMachineKind{true, false}, TMachineKind{true, true},
                                           TMachineKind{false, false}, TMachineKind{false, true}),
                         [](const auto& info) {
                             return std::string(info.param.isHost ? "Host" : "Client") +
                                    (info.param.isDouble ? "Double" : "Single");
                         });

class NetSetupTest : public NetHostileTest {};

// A client whose host answers with an unusable setup ends the join with -2
// after one status line, without connecting.
TEST_F(NetSetupTest, AClientRefusesAnUnusableSetup)
{
    TMatchSetup bad = GoodSetup(true);
    bad.Config.BallMinSpeed = kNaN;
    TNetSession s(false, true);
    const std::vector<std::string> before = s.StatusLog;
    const TSetupBytes answer = EncodeSetup(bad);
    Event(s, nmEnumHostsResponse, AnswerMsg(answer.data(), kMatchSetupSize));
    EXPECT_EQ(s.StatusLog, before); // no "Joining" for it
    EXPECT_TRUE(std::isfinite(s.Setup.Config.BallMinSpeed));
}

// The host takes only the names of its client's setup, and only from a
// usable record; a court name that is a path is never used as one.
TEST_F(NetSetupTest, TheHostTakesTheClientsNamesFromAUsableSetupOnly)
{
    TNetSession s(true, true);
    ArrivePlayers(s);
    const std::string before = s.LeftScore->Text;
    TMatchSetup bad = GoodSetup(true);
    bad.Config.PointsToWin = -1;
    Receive(s, Bytes(EncodeSetup(bad)));
    EXPECT_EQ(s.LeftScore->Text, before);

    TMatchSetup good = GoodSetup(true);
    good.Court = "../../../../tmp";
    good.Name1 = std::string(300, 'e');
    Receive(s, Bytes(EncodeSetup(good)));
    EXPECT_EQ(s.LeftScore->Text, std::string(128, 'E') + "&DAN");
}

TEST_F(NetSetupTest, AClientNeverBuildsTheCourtFromAPath)
{
    TMatchSetup m = GoodSetup(false);
    m.Court = "../Test";
    TNetSession s(false, false);
    JoinWithoutHost(s, m);
    EXPECT_EQ(s.Setup.Court, "Classic");
    EXPECT_EQ(s.NetState, nsPlaying);
}

// A status line is drawn at once: the back buffer cleared to black, the
// 500 x 100 picture with the white line at (70, 190), presented.
TEST_F(NetSetupTest, StatusLinesAreDrawnAndPresentedAtOnce)
{
    TNetSession s(true, false);
    EXPECT_EQ(s.StatusLog, (std::vector<std::string>{"Starting Network", "Waiting for client.."}));
    EXPECT_EQ(host.presents, 2);
    EXPECT_EQ(host.clears, 2);
    int inside = 0, outside = 0;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2) {
            const bool lit = ReadPixel(BackBuffer, x, y) != 0;
            const bool in = x >= 70 && x < 570 && y >= 190 && y < 290;
            (in ? inside : outside) += lit;
        }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
    // Waiting, each frame shows the last line again.
    ClearBackBuffer(0);
    s.Frame(1.0f / 60);
    int lit = 0;
    for (int x = 70; x < 570; ++x)
        for (int y = 190; y < 290; ++y)
            lit += ReadPixel(BackBuffer, x, y) != 0;
    EXPECT_GT(lit, 50);
}

} // namespace
} // namespace rkt2::test
