// Two rollback matches in one process over the real transport on loopback,
// each machine with RKT2_NETSIM conditions of its own once joined, driven by
// players who watch their own (possibly guessed) court: whatever the delays,
// jitter and losses, the connection holds and both machines end the match in
// the same confirmed state. Time is the transport's injected clock, moved one
// frame per pass, so the delays are exact and the test never waits for them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>

#include "match/uMatchSim.h"
#include "net/NetTestKit.h"
#include "net/NetTransport.h"

namespace rkt2 {
namespace {

using nettest::FreePort;
using nettest::TManualNetClock;
using namespace std::chrono_literals;

// One machine: its simulation, its engine, and the transport's events,
// which hand every input message straight to the engine.
struct TMachine : INetSessionEvents {
    TMachine(bool isHost, bool isDouble, uint32_t delay)
        : sim(Setup(isDouble), 4242), game(sim, isHost), engine(game, isDouble ? 2 : 1, delay), host(isHost),
          rng(isHost ? 1 : 2)
    {
    }
    static TMatchSetup Setup(bool isDouble)
    {
        TMatchSetup s;
        s.IsDouble = isDouble;
        s.Config.PointsToWin = 99;
        return s;
    }
    void OnNetMessage(uint32_t type, TNetMessage*, int32_t&) override { left += type == nmDestroyPlayer ? 1 : 0; }
    void OnNetReceive(const uint8_t* data, uint32_t size, int32_t&) override
    {
        if (const auto m = DecodeInput(data, size, sim.IsDouble() ? 2 : 1))
            engine.Receive(*m);
        else
            ++refused;
    }
    // This machine's players follow the ball as they see it here.
    TFrameButtons Buttons()
    {
        TFrameButtons out{};
        const TBall& ball = sim.Ball();
        const int32_t first = host ? 1 : 0, second = host ? 2 : 3;
        for (int32_t k = 0; k < (sim.IsDouble() ? 2 : 1); ++k) {
            const TBat& bat = sim.Field().Bat(k == 0 ? first : second);
            const float dy = (ball.Position.y + ball.Height / 2.0f) - (bat.Position.y + bat.Height / 2.0f);
            uint8_t b = ibFire;
            if (rng() % 4 != 0)
                b |= dy > 8 ? ibDown : dy < -8 ? ibUp : 0;
            if (rng() % 7 == 0)
                b |= ibLeft << (rng() % 2);
            out[size_t(k)] = b;
        }
        return out;
    }
    void Send(TNetPeer& peer)
    {
        if (const auto m = engine.InputMessage()) {
            const TInputBytes b = EncodeInput(*m);
            peer.SendToAllUnordered(b.Bytes.data(), b.Size); // as the session sends them
        }
    }

    TMatchSim sim;
    TSimRollbackGame game;
    TRollbackEngine engine;
    bool host;
    std::mt19937 rng;
    uint32_t refused = 0;
    uint32_t left = 0; // the other machine left or was lost
};

struct TNetCase {
    const char* name;
    const char* hostSim; // what the host's sends meet
    const char* clientSim;
    uint32_t delay; // input delay, frames
    bool isDouble;
};

class RollbackLoopback : public ::testing::TestWithParam<TNetCase> {
  protected:
    void TearDown() override
    {
        SetNetWaitHook({});
        ::unsetenv("RKT2_NETSIM");
    }
};

TEST_P(RollbackLoopback, BothMachinesEndInTheSameState)
{
    const TNetCase& c = GetParam();
    constexpr uint32_t kFrames = 1800; // 30 s of play
    TManualNetClock clock;
    TMachine hm(true, c.isDouble, c.delay), cm(false, c.isDouble, c.delay);
    TNetPeer host, client;
    const uint16_t port = FreePort();
    // The join goes over a clean line (it has tests of its own); the match
    // then meets the row's conditions.
    auto simAtJoin = [](const char* sim) { return *sim != '\0' ? "loss=0%" : ""; };
    ::setenv("RKT2_NETSIM", simAtJoin(c.hostSim), 1);
    ::testing::internal::CaptureStderr(); // the simulator says it is on
    ASSERT_TRUE(host.InitNetwork(&hm));
    ASSERT_TRUE(host.HostSession(port));
    ::setenv("RKT2_NETSIM", simAtJoin(c.clientSim), 1);
    ASSERT_TRUE(client.InitNetwork(&cm));
    ::unsetenv("RKT2_NETSIM");
    SetNetWaitHook([&] {
        host.Service(0);
        clock.Advance(1ms);
    });
    THostNode node;
    node.Address = 0x7F000001;
    node.Port = port;
    ASSERT_TRUE(client.ConnectToHost(&node, nullptr, 0));
    SetNetWaitHook({});
    ::testing::internal::GetCapturedStderr();
    for (auto [peer, sim] : {std::pair{&host, c.hostSim}, std::pair{&client, c.clientSim}}) {
        if (*sim != '\0') {
            ASSERT_TRUE(peer->SetNetSim(sim)) << sim;
        }
    }

    // A pass is one frame's time: deliver what is due, step, send.
    uint32_t passes = 0;
    auto pass = [&](bool step) {
        clock.Advance(std::chrono::milliseconds(passes % 3 == 0 ? 17 : 16));
        host.Service(0);
        client.Service(0);
        for (TMachine* m : {&hm, &cm})
            if (step && m->engine.Frame() < kFrames)
                m->engine.Advance(m->Buttons());
        hm.Send(host);
        cm.Send(client);
        ++passes;
    };
    while ((hm.engine.Frame() < kFrames || cm.engine.Frame() < kFrames) && passes < 4 * kFrames)
        pass(true);
    auto said = [](const TMachine& m) {
        const auto& e = m.engine;
        return "frame " + std::to_string(e.Frame()) + " confirmed " + std::to_string(e.ConfirmedFrames()) + " known " +
               std::to_string(e.RemoteKnown()) + " ahead " + std::to_string(e.FramesAhead()) + " first sent " +
               std::to_string(e.InputMessage() ? e.InputMessage()->FirstFrame : 0) + " lost " + std::to_string(m.left);
    };
    EXPECT_EQ(hm.left + cm.left, 0u) << "the connection was lost";
    ASSERT_EQ(hm.engine.Frame(), kFrames) << "the host stalled: " << said(hm) << "; client " << said(cm);
    ASSERT_EQ(cm.engine.Frame(), kFrames) << "the client stalled";
    // The last inputs come through; then one step settles every guess.
    for (uint32_t i = 0; i < 120 && (hm.engine.ConfirmedFrames() < kFrames || cm.engine.ConfirmedFrames() < kFrames);
         ++i)
        pass(false);
    ASSERT_EQ(hm.engine.ConfirmedFrames(), kFrames);
    ASSERT_EQ(cm.engine.ConfirmedFrames(), kFrames);
    ASSERT_TRUE(hm.engine.Advance({}));
    ASSERT_TRUE(cm.engine.Advance({}));

    const TMatchSnapshot& a = hm.game.SnapshotOf(kFrames);
    const TMatchSnapshot& b = cm.game.SnapshotOf(kFrames);
    ASSERT_EQ(a.Frame, kFrames);
    EXPECT_EQ(SnapshotHash(a), SnapshotHash(b));
    EXPECT_EQ(a.LeftPoints, b.LeftPoints);
    EXPECT_EQ(a.RightPoints, b.RightPoints);
    EXPECT_GT(a.LeftPoints + a.RightPoints, 0) << "the match must have been played";
    EXPECT_EQ(hm.refused + cm.refused, 0u);
    // What it took, for whoever reads the log.
    const TRollbackStats& hs = hm.engine.Stats();
    const TRollbackStats& cs = cm.engine.Stats();
    std::printf("%s: %u passes; rollbacks %u/%u, deepest %u/%u, waits %u/%u\n", c.name, passes, hs.Rollbacks,
                cs.Rollbacks, hs.MaxDepth, cs.MaxDepth, hs.WaitingFrames, cs.WaitingFrames);
    EXPECT_LE(std::max(hs.MaxDepth, cs.MaxDepth), TRollbackEngine::kWindow);
}

// Round trips of 0 to 200 ms with 10 ms jitter and 0, 5 or 10 % loss, single
// and double, input delays 0 to 3: a spread of rows rather than every
// combination, one way only in two of them.
INSTANTIATE_TEST_SUITE_P(
    Conditions, RollbackLoopback,
    ::testing::Values(TNetCase{"clean", "", "", 0, false},
                      TNetCase{"delay30_jitter10", "delay=30ms jitter=10ms", "delay=30ms jitter=10ms", 2, false},
                      TNetCase{"delay50_jitter10_loss5_double", "delay=50ms jitter=10ms loss=5%",
                               "delay=50ms jitter=10ms loss=5%", 1, true},
                      TNetCase{"delay100_jitter10", "delay=100ms jitter=10ms", "delay=100ms jitter=10ms", 3, false},
                      TNetCase{"one_way_120ms", "delay=120ms", "", 0, true},
                      TNetCase{"delay75_loss5", "delay=75ms loss=5%", "delay=75ms loss=5%", 2, false},
                      TNetCase{"delay20_loss10_double", "delay=20ms loss=10%", "delay=20ms loss=10%", 1, true},
                      TNetCase{"jitter10_loss10_double", "jitter=10ms loss=10%", "jitter=10ms loss=10%", 0, true},
                      TNetCase{"delay25_jitter10_loss10", "delay=25ms jitter=10ms loss=10%",
                               "delay=25ms jitter=10ms loss=10%", 1, false},
                      TNetCase{"delay50_jitter10_loss10_double", "delay=50ms jitter=10ms loss=10%",
                               "delay=50ms jitter=10ms loss=10%", 2, true},
                      TNetCase{"delay75_jitter10_loss5_double", "delay=75ms jitter=10ms loss=5%",
                               "delay=75ms jitter=10ms loss=5%", 3, true},
                      TNetCase{"delay75_jitter10_loss10", "delay=75ms jitter=10ms loss=10%",
                               "delay=75ms jitter=10ms loss=10%", 2, false},
                      TNetCase{"delay100_jitter10_loss5", "delay=100ms jitter=10ms loss=5%",
                               "delay=100ms jitter=10ms loss=5%", 3, false},
                      TNetCase{"delay100_jitter10_loss10_double", "delay=100ms jitter=10ms loss=10%",
                               "delay=100ms jitter=10ms loss=10%", 3, true},
                      TNetCase{"one_way_delay100_jitter10_loss10_double", "delay=100ms jitter=10ms loss=10%",
                               "jitter=10ms", 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rkt2
