// RKT2_NETSIM on real sockets: what it does to the datagrams of a match.

#include "NetTestKit.h"
#include "net/NetTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace rkt2 {
namespace {

using nettest::FreePort;
using nettest::ServiceFor;
using nettest::ServiceUntil;
using nettest::TManualNetClock;
using nettest::TRecorder;
using namespace std::chrono_literals;

class NetSimEffect : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ::unsetenv("RKT2_NETSIM");
        port = FreePort();
    }
    void TearDown() override
    {
        SetNetWaitHook({});
        ::unsetenv("RKT2_NETSIM");
    }
    // The host and the client are connected; the one named starts with the
    // conditions given, the other without any. With a clock, the connection's
    // waits move it on.
    void Connect(const char* hostSim, const char* clientSim, TManualNetClock* clock = nullptr)
    {
        auto init = [](TNetPeer& p, TRecorder& r, const char* sim) {
            if (sim != nullptr)
                ::setenv("RKT2_NETSIM", sim, 1);
            ::testing::internal::CaptureStderr();
            const bool ok = p.InitNetwork(&r);
            const std::string said = ::testing::internal::GetCapturedStderr();
            ::unsetenv("RKT2_NETSIM");
            EXPECT_EQ(said.find("RKT2_NETSIM") != std::string::npos, sim != nullptr) << said;
            return ok;
        };
        ASSERT_TRUE(init(host, hr, hostSim));
        ASSERT_TRUE(host.HostSession(port));
        ASSERT_TRUE(init(client, cr, clientSim));
        SetNetWaitHook([this, clock] {
            host.Service(0);
            if (clock != nullptr)
                clock->Advance(5ms);
        });
        THostNode node;
        node.Address = 0x7F000001;
        node.Port = port;
        ASSERT_TRUE(client.ConnectToHost(&node, nullptr, 0));
        SetNetWaitHook({});
    }
    uint16_t port = 0;
    TNetPeer host, client;
    TRecorder hr, cr;
};

TEST_F(NetSimEffect, LostUnreliableMessagesStayLostReliableOnesComeThrough)
{
    ASSERT_NO_FATAL_FAILURE(Connect("loss=0%", nullptr));
    ASSERT_TRUE(host.SetNetSim("loss=100%"));
    const std::vector<uint8_t> state(52, 1), served = {3, 1};
    for (int i = 0; i < 10; ++i)
        host.SendToAll(state.data(), uint32_t(state.size()), false);
    host.SendToAll(served.data(), uint32_t(served.size()), true);
    ServiceFor({&host, &client}, 300ms);
    EXPECT_TRUE(cr.Received.empty());

    // The network heals: the reliable message is sent again by ENet, the
    // unreliable ones are gone for good.
    ASSERT_TRUE(host.SetNetSim("loss=0%"));
    ASSERT_TRUE(ServiceUntil({&host, &client}, [&] { return !cr.Received.empty(); }));
    ServiceFor({&host, &client}, 100ms);
    ASSERT_EQ(cr.Received.size(), 1u);
    EXPECT_EQ(cr.Received[0], served);
    EXPECT_EQ(cr.Count(nmDestroyPlayer), 0u);
    EXPECT_EQ(hr.Count(nmDestroyPlayer), 0u);

    // Unreliable messages flow again.
    host.SendToAll(state.data(), uint32_t(state.size()), false);
    ASSERT_TRUE(ServiceUntil({&host, &client}, [&] { return cr.Received.size() == 2; }));
    EXPECT_EQ(cr.Received[1], state);
}

// The delay is measured on the transport's clock, which the test moves: a
// millisecond short of the delay nothing has come, at the delay it has.
TEST_F(NetSimEffect, DelayHoldsTheClientsMessagesBack)
{
    TManualNetClock clock;
    // The client's side: its connection runs through the tap from the start.
    ASSERT_NO_FATAL_FAILURE(Connect(nullptr, "delay=250ms", &clock));
    ServiceFor({&host, &client}, 20ms); // the connection's last words are through
    const size_t before = hr.Received.size();
    const std::vector<uint8_t> msg = {3, 1};
    client.SendToAll(msg.data(), 2, true);
    ServiceFor({&host, &client}, 20ms);
    clock.Advance(249ms);
    ServiceFor({&host, &client}, 20ms);
    EXPECT_EQ(hr.Received.size(), before) << "arrived before its delay";
    clock.Advance(1ms);
    ASSERT_TRUE(ServiceUntil(
        {&host, &client}, [&] { return hr.Received.size() > before; }, 1000ms));
    EXPECT_EQ(hr.Received.back(), msg);

    // The host's messages are not delayed (only what a machine sends is).
    host.SendToAll(msg.data(), 2, true);
    ASSERT_TRUE(ServiceUntil(
        {&host, &client}, [&] { return !cr.Received.empty(); }, 100ms));
}

TEST_F(NetSimEffect, LeavingIsHeardThroughTheTaps)
{
    ASSERT_NO_FATAL_FAILURE(Connect("delay=20ms", nullptr));
    host.ShutdownNetwork();
    ASSERT_TRUE(ServiceUntil(
        {&client}, [&] { return cr.Count(nmDestroyPlayer) == 1; }, 500ms));
}

TEST_F(NetSimEffect, ConditionsChangeOnlyWhereTheyWereAskedFor)
{
    ASSERT_NO_FATAL_FAILURE(Connect(nullptr, nullptr));
    EXPECT_FALSE(host.SetNetSim("loss=5%")) << "off stays off: no taps to change";
    TNetPeer p;
    TRecorder r;
    ::setenv("RKT2_NETSIM", "delay=fast", 1);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(p.InitNetwork(&r));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("not understood"), std::string::npos);
    EXPECT_FALSE(p.SetNetSim("loss=5%")) << "a malformed variable leaves the network alone";
}

// A match's traffic on the moved clock, one frame per pass: each machine
// still in play is serviced and sends one unreliable message, the frame's
// number (as a match sends its state or its inputs every frame).
class MatchTraffic : public NetSimEffect {
  protected:
    // Joined on a clean line (the join has tests of its own); then each
    // machine's sends meet the conditions.
    void Join(const char* hostSim, const char* clientSim)
    {
        ASSERT_NO_FATAL_FAILURE(Connect("loss=0%", "loss=0%", &clock));
        ASSERT_TRUE(host.SetNetSim(hostSim));
        ASSERT_TRUE(client.SetNetSim(clientSim));
        hr.Received.clear();
        cr.Received.clear();
    }
    void Frame(bool hostOn = true, bool clientOn = true)
    {
        clock.Advance(frame % 3 == 0 ? 17ms : 16ms);
        for (auto [peer, on] : {std::pair{&host, hostOn}, std::pair{&client, clientOn}})
            if (on) {
                peer->Service(0);
                peer->SendToAll(&frame, sizeof frame, false);
            }
        ++frame;
    }
    // How many machines heard that the other is gone.
    size_t Gone() const { return hr.Count(nmDestroyPlayer) + cr.Count(nmDestroyPlayer); }
    // Both machines play on to the frame given, unless one is given up.
    void PlayTo(uint32_t until)
    {
        while (frame < until && Gone() == 0)
            Frame();
    }
    // How many of the frames' messages arrived (each counted once).
    static uint32_t Delivered(const TRecorder& r, uint32_t frames)
    {
        std::vector<bool> seen(frames);
        for (const auto& m : r.Received) {
            uint32_t n = 0;
            if (m.size() == sizeof n) {
                std::memcpy(&n, m.data(), sizeof n);
                if (n < frames)
                    seen[n] = true;
            }
        }
        return uint32_t(std::count(seen.begin(), seen.end(), true));
    }
    TManualNetClock clock; // moved a frame per pass
    uint32_t frame = 0;
};

// The client's messages of one frame each over a line that delays them 50 ms
// and loses 30 %, with a reliable message every 20 frames among them: the
// most frames one took from being sent to reaching the host.
class HeldBack : public MatchTraffic {
  protected:
    uint32_t MostFramesLate(bool unordered)
    {
        Join("loss=0%", "delay=50ms loss=30%");
        uint32_t most = 0;
        size_t seen = 0;
        for (uint32_t f = 0; f < 1200 && Gone() == 0; ++f) {
            clock.Advance(f % 3 == 0 ? 17ms : 16ms);
            host.Service(0);
            client.Service(0);
            for (; seen < hr.Received.size(); ++seen) {
                uint32_t n = 0;
                if (hr.Received[seen].size() == sizeof n) {
                    std::memcpy(&n, hr.Received[seen].data(), sizeof n);
                    most = std::max(most, f - n);
                }
            }
            if (f % 20 == 0) {
                const uint8_t hash[16] = {};
                client.SendToAll(hash, sizeof hash, true);
            }
            if (unordered)
                client.SendToAllUnordered(&f, sizeof f);
            else
                client.SendToAll(&f, sizeof f, false);
        }
        EXPECT_EQ(Gone(), 0u);
        return most;
    }
};

// A rollback match's inputs go unordered: a reliable message lost on the
// way holds up none of them (50 ms is 3 frames; 6 leaves room for the
// passes). Sent in order, they wait behind its resend, which is why they
// are not.
TEST_F(HeldBack, UnorderedMessagesAreNotHeldBehindALostReliableOne)
{
    EXPECT_LE(MostFramesLate(true), 6u);
}

TEST_F(HeldBack, MessagesInOrderWaitBehindALostReliableOne)
{
    EXPECT_GT(MostFramesLate(false), 6u);
}

struct TLossyLine {
    const char* name;
    const char* conditions; // what both machines' sends meet
    uint32_t seconds;       // of play on the moved clock
    uint32_t leastPercent;  // of the messages that must arrive each way
};

class LossyLine : public MatchTraffic, public ::testing::WithParamInterface<TLossyLine> {};

// A stream of one unreliable message a frame loses what the line loses and
// hardly more, and the connection holds however long the play. Before, ENet's
// packet throttle thinned it by 5 to 8 % even on a clean line, and its 2 s
// time-out gave a line with 10 % loss and 200 ms round trip up within a
// minute or two. Each row's least share is the line's own (1 - loss) less 2
// points (more than 5 standard deviations at these numbers of messages);
// jitter also reorders a few, and an unreliable message that arrives after a
// newer one is dropped, so the jittery row allows 5.
TEST_P(LossyLine, AMatchStreamLosesOnlyWhatTheLineLosesAndTheConnectionHolds)
{
    const TLossyLine& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Join(c.conditions, c.conditions));
    const uint32_t frames = c.seconds * 60;
    PlayTo(frames);
    PlayTo(frame + 30); // the last ones come through
    EXPECT_EQ(hr.Count(nmDestroyPlayer), 0u) << "the host gave the client up after " << frame << " frames";
    EXPECT_EQ(cr.Count(nmDestroyPlayer), 0u) << "the client gave the host up after " << frame << " frames";
    const uint32_t toHost = Delivered(hr, frames), toClient = Delivered(cr, frames);
    EXPECT_GE(toHost * 100, frames * c.leastPercent) << toHost << " of " << frames;
    EXPECT_GE(toClient * 100, frames * c.leastPercent) << toClient << " of " << frames;
    std::printf("%s: delivered %.1f %% to the host, %.1f %% to the client\n", c.name, 100.0 * toHost / frames,
                100.0 * toClient / frames);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, LossyLine,
    ::testing::Values(TLossyLine{"clean_line", "loss=0%", 60, 98}, TLossyLine{"short_line_loss10", "loss=10%", 120, 88},
                      TLossyLine{"long_line_loss10", "delay=100ms loss=10%", 180, 88},
                      TLossyLine{"long_jittery_line_loss10", "delay=100ms jitter=10ms loss=10%", 180, 85}),
    [](const auto& info) { return std::string(info.param.name); });

struct TSilence {
    const char* name;
    const char* line;            // what both machines' sends meet
    bool hostStops, clientStops; // no longer serviced: the machine vanished
    bool hostUnheard;            // or every datagram the host sends is lost
};

class SilentMachine : public MatchTraffic, public ::testing::WithParamInterface<TSilence> {};

// A machine that vanishes, or whose every datagram is lost, is given up
// after about 2 s of silence, on a lossy line too, and a machine that can
// still be heard learns of it as well.
TEST_P(SilentMachine, IsGivenUpWithinThreeAndAHalfSeconds)
{
    const TSilence& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Join(c.line, c.line));
    PlayTo(180); // 3 s of play first: ENet knows the line's round trip
    ASSERT_EQ(Gone(), 0u);
    if (c.hostUnheard) {
        ASSERT_TRUE(host.SetNetSim("loss=100%"));
    }
    const auto start = clock.Elapsed();
    std::chrono::milliseconds hostHeard{-1}, clientHeard{-1}; // when each heard the other was gone
    while (clock.Elapsed() - start < 6000ms &&
           ((!c.hostStops && hostHeard.count() < 0) || (!c.clientStops && clientHeard.count() < 0))) {
        Frame(!c.hostStops, !c.clientStops);
        if (hostHeard.count() < 0 && hr.Count(nmDestroyPlayer) == 1)
            hostHeard = clock.Elapsed() - start;
        if (clientHeard.count() < 0 && cr.Count(nmDestroyPlayer) == 1)
            clientHeard = clock.Elapsed() - start;
    }
    for (const auto& [stops, heard, who] :
         {std::tuple{c.hostStops, hostHeard, "host"}, std::tuple{c.clientStops, clientHeard, "client"}})
        if (!stops) {
            EXPECT_GE(heard, 1500ms) << "the " << who << " gave up too soon";
            EXPECT_LE(heard, 3500ms) << "the " << who << " noticed late or never (-1)";
        }
}

INSTANTIATE_TEST_SUITE_P(Conditions, SilentMachine,
                         ::testing::Values(TSilence{"client_vanishes", "delay=100ms jitter=10ms loss=10%", false, true,
                                                    false},
                                           TSilence{"host_vanishes", "delay=50ms loss=10%", true, false, false},
                                           TSilence{"host_cannot_be_heard", "delay=30ms", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rkt2
