// RKT2_NETSIM on real sockets: what it does to the datagrams of a match.

#include "NetTestKit.h"
#include "net/NetTransport.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

} // namespace
} // namespace rkt2
