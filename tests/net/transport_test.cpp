// The transport on real sockets on the loopback network: two (or three) peers
// in this one thread, each serviced by the other's synchronous calls through
// the wait hook, as two machines of a match would be.

#include "NetTestKit.h"
#include "app/AppWindow.h"
#include "net/NetTransport.h"
#include "net/NetWire.h"
#include "support/MessageBoxLog.h"

#include <SDL.h>
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace rkt2 {
namespace {

using nettest::FreePort;
using nettest::ServiceFor;
using nettest::ServiceUntil;
using nettest::TManualNetClock;
using nettest::TRecorder;
using namespace std::chrono_literals;

class NetTransport : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ::unsetenv("RKT2_NETSIM");
        port = FreePort();
    }
    void TearDown() override
    {
        SetNetWaitHook({});
        SetNetBroadcastTargets({});
        ::unsetenv("RKT2_NETSIM");
    }
    // The host serviced while the client's synchronous calls wait.
    void HookHost(TNetPeer& h)
    {
        SetNetWaitHook([&h] { h.Service(0); });
    }

    // Host and client through to a made connection.
    void Connect(TNetPeer& h, TRecorder& hr, TNetPeer& c, TRecorder& cr)
    {
        ASSERT_TRUE(h.InitNetwork(&hr));
        ASSERT_TRUE(h.HostSession(port));
        ASSERT_TRUE(c.InitNetwork(&cr));
        HookHost(h);
        // The search has tests of its own; a node made here saves its 1.5 s.
        THostNode node;
        node.Address = 0x7F000001;
        node.Port = port;
        const uint8_t data[3] = {7, 8, 9};
        ASSERT_TRUE(c.ConnectToHost(&node, data, sizeof data));
        SetNetWaitHook({});
    }

    uint16_t port = 0;
};

TEST_F(NetTransport, HostAnswersALoopbackSearchWithItsRecord)
{
    TNetPeer host, client;
    TRecorder hr(10), cr;
    ASSERT_TRUE(host.InitNetwork(&hr));
    ASSERT_TRUE(host.HostSession(port));
    ASSERT_TRUE(client.InitNetwork(&cr));
    HookHost(host);
    EXPECT_TRUE(client.EnumerateHosts(&cr, port));

    // The plain broadcast search: 127.255.255.255 reaches the host on this
    // machine (255.255.255.255 may reach it too, from another address).
    ASSERT_FALSE(client.HostList().empty());
    bool viaLoopback = false;
    for (const THostNode& n : client.HostList()) {
        EXPECT_EQ(n.Port, port);
        EXPECT_EQ(n.Answer, hr.Answer);
        viaLoopback |= n.Address == 0x7F000001;
    }
    EXPECT_TRUE(viaLoopback);
    ASSERT_GE(cr.Count(nmEnumHostsResponse), 1u);
    EXPECT_EQ(cr.Log.back().Type, nmEnumHostsResponse);
    EXPECT_EQ(cr.Log.back().Data, std::vector<uint8_t>(hr.Answer.begin(), hr.Answer.end()));
    EXPECT_EQ(cr.Log.front().Type, nmStarted);
    EXPECT_FALSE(cr.Log.front().HasMessage);
    EXPECT_EQ(hr.Types().front(), nmStarted);
    EXPECT_GE(hr.Count(nmEnumHostsQuery), 1u);
}

TEST_F(NetTransport, TwoHostsAnswerOneSearchTheLaterAtTheHead)
{
    // One machine cannot bind two hosts to one port: the search goes to two
    // ports instead of the broadcast addresses; everything else is as on a LAN.
    const uint16_t portB = FreePort();
    TNetPeer hostA, hostB, client;
    TRecorder ra(1), rb(2), cr;
    ASSERT_TRUE(hostA.InitNetwork(&ra));
    ASSERT_TRUE(hostA.HostSession(port));
    ASSERT_TRUE(hostB.InitNetwork(&rb));
    ASSERT_TRUE(hostB.HostSession(portB));
    ASSERT_TRUE(client.InitNetwork(&cr));
    SetNetBroadcastTargets({"127.0.0.1:" + std::to_string(port), "127.0.0.1:" + std::to_string(portB)});
    // A answers every round first, B after it: B's answer is the latest.
    SetNetWaitHook([&] {
        hostA.Service(0);
        hostB.Service(0);
    });
    client.EnumerateHosts(&cr, port);

    ASSERT_EQ(client.HostList().size(), 2u); // each listed once, though both answered every retry
    EXPECT_EQ(client.HostList()[0].Port, portB);
    EXPECT_EQ(client.HostList()[0].Answer, rb.Answer);
    EXPECT_EQ(client.HostList()[1].Port, port);
    EXPECT_EQ(client.HostList()[1].Answer, ra.Answer);
    EXPECT_GE(ra.Count(nmEnumHostsQuery), 2u) << "the search is retried";
    EXPECT_EQ(cr.Log.back().Data, std::vector<uint8_t>(rb.Answer.begin(), rb.Answer.end()));

    // Connecting to the head joins the host that answered last.
    ASSERT_TRUE(client.ConnectToHost(&client.HostList().front(), nullptr, 0));
    EXPECT_EQ(rb.Count(nmIndicateConnect), 1u);
    EXPECT_EQ(ra.Count(nmIndicateConnect), 0u);
}

TEST_F(NetTransport, JoinByAddressAsksThatHostAlone)
{
    TNetPeer host, client;
    TRecorder hr(5), cr;
    ASSERT_TRUE(host.InitNetwork(&hr));
    ASSERT_TRUE(host.HostSession(port));
    ASSERT_TRUE(client.InitNetwork(&cr));
    HookHost(host);

    client.EnumerateHosts(&cr, 1, "  localhost:" + std::to_string(port) + " ");
    ASSERT_EQ(client.HostList().size(), 1u);
    EXPECT_EQ(client.HostList()[0].Address, 0x7F000001u);
    EXPECT_EQ(client.HostList()[0].Port, port);
    EXPECT_EQ(client.HostList()[0].Answer, hr.Answer);

    // Without a port the search's own port is used.
    client.EnumerateHosts(&cr, port, "127.0.0.1");
    ASSERT_EQ(client.HostList().size(), 1u);

    // Nobody there, or no address at all: an empty list, and no crash.
    client.EnumerateHosts(&cr, FreePort(), "127.0.0.1");
    EXPECT_TRUE(client.HostList().empty());
    for (const char* bad : {"", "host:0", "host:65536", "a/b", "host:x", ":5"}) {
        if (*bad == '\0')
            continue; // empty means the LAN search
        EXPECT_TRUE(client.EnumerateHosts(&cr, port, bad));
        EXPECT_TRUE(client.HostList().empty()) << bad;
    }
}

TEST_F(NetTransport, NoHostGivesAnEmptyListAndConnectToNothingFails)
{
    TNetPeer client;
    TRecorder cr;
    ASSERT_TRUE(client.InitNetwork(&cr));
    EXPECT_TRUE(client.EnumerateHosts(&cr, port));
    EXPECT_TRUE(client.HostList().empty());
    EXPECT_EQ(cr.Types(), std::vector<uint32_t>{nmStarted});
    EXPECT_FALSE(client.ConnectToHost(nullptr, nullptr, 0));

    // A node where nobody listens: refused within ENet's shortened time-out.
    THostNode nobody;
    nobody.Address = 0x7F000001;
    nobody.Port = FreePort();
    EXPECT_FALSE(client.ConnectToHost(&nobody, nullptr, 0));
    EXPECT_EQ(cr.Types(), std::vector<uint32_t>{nmStarted});
}

TEST_F(NetTransport, InitNetworkTwiceIsRefusedAndChangesNothing)
{
    TNetPeer host, client;
    TRecorder hr, other, cr;
    ASSERT_TRUE(host.InitNetwork(&hr));
    ASSERT_TRUE(host.HostSession(port));
    EXPECT_FALSE(host.InitNetwork(&other));
    EXPECT_TRUE(other.Log.empty());
    EXPECT_TRUE(host.Active());
    // Still hosting, still telling the first events.
    ASSERT_TRUE(client.InitNetwork(&cr));
    HookHost(host);
    client.EnumerateHosts(&cr, port, "127.0.0.1");
    EXPECT_EQ(client.HostList().size(), 1u);
    EXPECT_GE(hr.Count(nmEnumHostsQuery), 1u);
    EXPECT_TRUE(other.Log.empty());
}

TEST_F(NetTransport, ConnectTellsBothSidesTheirEventsInOrder)
{
    TNetPeer host, client;
    TRecorder hr, cr;
    Connect(host, hr, client, cr);

    // The host's events so far, queries left out.
    EXPECT_EQ(hr.TypesWithout(nmEnumHostsQuery),
              (std::vector<uint32_t>{nmStarted, nmIndicateConnect, nmCreatePlayer, nmCreatePlayer}));
    const std::vector<uint32_t> hostPlayers = hr.Players();
    ASSERT_EQ(hostPlayers.size(), 2u);
    EXPECT_NE(hostPlayers[0], hostPlayers[1]);
    EXPECT_NE(hostPlayers[0], 0u);
    EXPECT_NE(hostPlayers[1], 0u);
    // The connect data rides with the indication.
    for (const auto& e : hr.Log) {
        if (e.Type == nmIndicateConnect) {
            EXPECT_EQ(e.Data, (std::vector<uint8_t>{7, 8, 9}));
        }
    }

    EXPECT_EQ(cr.TypesWithout(nmEnumHostsResponse), (std::vector<uint32_t>{nmStarted, nmCreatePlayer, nmCreatePlayer}));
    const std::vector<uint32_t> clientPlayers = cr.Players();
    // Each machine: its own player first, then the other's, with ids both agree on.
    EXPECT_EQ(clientPlayers, (std::vector<uint32_t>{hostPlayers[1], hostPlayers[0]}));
}

TEST_F(NetTransport, PayloadsArriveIntactBothWays)
{
    TNetPeer host, client;
    TRecorder hr, cr;
    Connect(host, hr, client, cr);

    std::vector<uint8_t> big(536);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> state(52, 0xAB);
    state[0] = 1;
    const std::vector<uint8_t> served = {3, 1};

    client.SendToAll(big.data(), uint32_t(big.size()), true);
    client.SendToAll(state.data(), uint32_t(state.size()), false);
    host.SendToAll(served.data(), uint32_t(served.size()), true);
    host.SendToAll(state.data(), uint32_t(state.size()), false);
    ASSERT_TRUE(ServiceUntil({&host, &client}, [&] { return hr.Received.size() == 2 && cr.Received.size() == 2; }));
    EXPECT_EQ(hr.Received[0], big);
    EXPECT_EQ(hr.Received[1], state);
    EXPECT_EQ(cr.Received[0], served);
    EXPECT_EQ(cr.Received[1], state);
    // Each payload is told as nmReceive from the other's player, then handed over.
    ASSERT_EQ(hr.Count(nmReceive), 2u);
    EXPECT_EQ(hr.Log.back().Type, nmReceive);
    EXPECT_EQ(hr.Log.back().Data, state);
    EXPECT_EQ(hr.Log.back().PlayerId, hr.Players()[1]);
    EXPECT_EQ(cr.Log.back().PlayerId, cr.Players()[1]);
}

TEST_F(NetTransport, AMatchStartThatSendsAtOnceReachesTheClientInOrder)
{
    // The host's session sends its score message as soon as the second
    // player is created; the client must get it after its own players.
    TNetPeer host, client;
    TRecorder hr, cr;
    int created = 0;
    const std::vector<uint8_t> score(16, 2);
    hr.OnCreatePlayer = [&] {
        if (++created == 2)
            host.SendToAll(score.data(), uint32_t(score.size()), true);
    };
    Connect(host, hr, client, cr);
    ASSERT_TRUE(ServiceUntil({&host, &client}, [&] { return cr.Received.size() == 1; }));
    EXPECT_EQ(cr.Received[0], score);
    EXPECT_EQ(cr.TypesWithout(nmEnumHostsResponse),
              (std::vector<uint32_t>{nmStarted, nmCreatePlayer, nmCreatePlayer, nmReceive}));
}

TEST_F(NetTransport, LeavingTellsTheOtherAtOnce)
{
    for (bool hostLeaves : {false, true}) {
        SCOPED_TRACE(hostLeaves ? "host leaves" : "client leaves");
        port = FreePort();
        TNetPeer host, client;
        TRecorder hr, cr;
        Connect(host, hr, client, cr);
        TNetPeer& leaver = hostLeaves ? host : client;
        TNetPeer& stayer = hostLeaves ? client : host;
        TRecorder& stays = hostLeaves ? cr : hr;
        leaver.ShutdownNetwork();
        EXPECT_FALSE(leaver.Active());
        leaver.ShutdownNetwork(); // twice is harmless
        ASSERT_TRUE(ServiceUntil(
            {&stayer}, [&] { return stays.Count(nmDestroyPlayer) == 1; }, std::chrono::milliseconds(500)));
        EXPECT_EQ(stays.Log.back().Type, nmDestroyPlayer);
        EXPECT_EQ(stays.Log.back().PlayerId, stays.Log[stays.Log.size() - 2].PlayerId);
    }
}

// The silent machine is given up; the transport's clock (and ENet's with
// it) is moved on instead of waiting seconds of real time.
TEST_F(NetTransport, AVanishedClientIsNoticedWithinThreeSeconds)
{
    TNetPeer host, client;
    TRecorder hr, cr;
    Connect(host, hr, client, cr);
    TManualNetClock clock;
    // The client simply stops being serviced: no goodbye, no answers.
    while (hr.Count(nmDestroyPlayer) == 0 && clock.Elapsed() < 4000ms) {
        clock.Advance(10ms);
        host.Service(0);
    }
    ASSERT_EQ(hr.Count(nmDestroyPlayer), 1u);
    EXPECT_GE(clock.Elapsed(), 500ms) << "not before the time-out";
    EXPECT_LE(clock.Elapsed(), 3000ms);
    // And the host does not take anyone else afterwards: one match per peer.
    TNetPeer late;
    TRecorder lr;
    ASSERT_TRUE(late.InitNetwork(&lr));
    SetNetWaitHook([&] {
        host.Service(0);
        clock.Advance(5ms);
    });
    late.EnumerateHosts(&lr, port, "127.0.0.1");
    EXPECT_TRUE(late.HostList().empty());
}

// A search or join that comes to nothing says why, in words for the player.
TEST_F(NetTransport, ASearchThatFindsNothingSaysWhy)
{
    TManualNetClock clock;
    SetNetWaitHook([&] { clock.Advance(5ms); });
    const uint16_t nobody = FreePort();
    const std::string there = "127.0.0.1:" + std::to_string(nobody);
    struct TCase {
        int32_t port;
        std::string address;
        std::string said;
    } const cases[] = {
        {nobody, "", "No game found on the local network"},
        {nobody, "127.0.0.1", "Cannot reach " + there},
        {1, "  " + there + " ", "Cannot reach " + there},
        {nobody, "a/b", "\"a/b\" is not a computer's name or address"},
        {nobody, "host:", "\"host:\" is not a computer's name or address"},
        {nobody, "127.0.0.1:70000", "Port \"70000\" is not a port number (1 to 65535)"},
        {nobody, "host:4x", "Port \"4x\" is not a port number (1 to 65535)"},
        {0, "", "Port 0 is not a port number (1 to 65535)"},
        {70000, "127.0.0.1", "Port 70000 is not a port number (1 to 65535)"},
        {nobody, "a-very-long-name-that-goes-on/and-on",
         "\"a-very-long-name-that-goes-o..\" is not a computer's name or address"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.address);
        TNetPeer client;
        TRecorder cr;
        ASSERT_TRUE(client.InitNetwork(&cr));
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(client.EnumerateHosts(&cr, c.port, c.address));
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(client.HostList().empty());
        EXPECT_EQ(client.FailureReason(), c.said);
        // Joining nothing keeps the search's reason.
        EXPECT_FALSE(client.ConnectToHost(nullptr, nullptr, 0));
        EXPECT_EQ(client.FailureReason(), c.said);
    }
    // A host that answers leaves nothing to say.
    TNetPeer host, client;
    TRecorder hr, cr;
    ASSERT_TRUE(host.InitNetwork(&hr));
    ASSERT_TRUE(host.HostSession(port));
    ASSERT_TRUE(client.InitNetwork(&cr));
    SetNetWaitHook([&] {
        host.Service(0);
        clock.Advance(5ms);
    });
    client.EnumerateHosts(&cr, port, "127.0.0.1");
    ASSERT_EQ(client.HostList().size(), 1u);
    EXPECT_EQ(client.FailureReason(), "");
    ASSERT_TRUE(client.ConnectToHost(&client.HostList().front(), nullptr, 0));
    EXPECT_EQ(client.FailureReason(), "");
}

// A node that answered once but where nobody listens now: ENet's connect
// time-out, on the moved clock.
TEST_F(NetTransport, AJoinWhereNobodyListensSaysItCannotReachTheHost)
{
    TManualNetClock clock;
    SetNetWaitHook([&] { clock.Advance(5ms); });
    TNetPeer client;
    TRecorder cr;
    ASSERT_TRUE(client.InitNetwork(&cr));
    THostNode nobody;
    nobody.Address = 0x7F000001;
    nobody.Port = FreePort();
    EXPECT_FALSE(client.ConnectToHost(&nobody, nullptr, 0));
    EXPECT_EQ(client.FailureReason(), "Cannot reach 127.0.0.1:" + std::to_string(nobody.Port));
    EXPECT_LE(clock.Elapsed(), 5000ms);
}

TEST_F(NetTransport, AThirdMachineIsRefusedAndChangesNothing)
{
    TNetPeer host, client, third;
    TRecorder hr, cr, tr;
    Connect(host, hr, client, cr);
    const auto hostBefore = hr.Types();

    ASSERT_TRUE(third.InitNetwork(&tr));
    SetNetWaitHook([&] {
        host.Service(0);
        client.Service(0);
    });
    THostNode node;
    node.Address = 0x7F000001;
    node.Port = port;
    EXPECT_FALSE(third.ConnectToHost(&node, nullptr, 0));
    EXPECT_EQ(third.FailureReason(), "The game at 127.0.0.1:" + std::to_string(port) + " takes no more players");
    EXPECT_EQ(tr.Types(), std::vector<uint32_t>{nmStarted});
    EXPECT_EQ(hr.Types(), hostBefore);
    // Nor does it find the host any more.
    third.EnumerateHosts(&tr, port, "127.0.0.1");
    EXPECT_TRUE(third.HostList().empty());
    SetNetWaitHook({});

    // The match goes on.
    const std::vector<uint8_t> msg = {3, 1};
    client.SendToAll(msg.data(), 2, true);
    ASSERT_TRUE(ServiceUntil({&host, &client}, [&] { return hr.Received.size() == 1; }));
    EXPECT_EQ(hr.Received[0], msg);
    EXPECT_EQ(hr.Count(nmDestroyPlayer), 0u);
}

TEST_F(NetTransport, HostingOnAPortInUseFailsWithTheMessageBox)
{
    // Headless: SDL cannot show a box and logs its text instead.
    test::TMessageBoxLog box;
    const std::string& logged = box.Logged();

    // The box is the owner's to show, as the network match does.
    const auto showBox = [](const std::string& text) { ShowMessageBox("", text.c_str()); };
    TNetPeer first, second;
    TRecorder r1, r2;
    ASSERT_TRUE(first.InitNetwork(&r1));
    ASSERT_TRUE(first.HostSession(port));
    ASSERT_TRUE(second.InitNetwork(&r2));
    second.SetHostingFailureHandler(showBox);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(second.HostSession(port));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string reason = "Port " + std::to_string(port) + " is in use by another program";
    EXPECT_NE(err.find(reason), std::string::npos) << err;
    // The table's line stays; the reason follows on a line of its own.
    EXPECT_EQ(logged, "Unknown Error\n" + reason);
    EXPECT_EQ(second.FailureReason(), reason);
    EXPECT_FALSE(second.Active());
    // Every call is harmless on the peer that is gone.
    second.SendToAll("x", 1, true);
    second.Service(0);
    EXPECT_TRUE(second.EnumerateHosts(&r2, port));
    EXPECT_FALSE(second.ConnectToHost(nullptr, nullptr, 0));
    second.ShutdownNetwork();
    EXPECT_EQ(r2.Types(), std::vector<uint32_t>{nmStarted});

    // Ports outside 1..65535 fail the same way.
    for (int32_t bad : {0, -1, 65536, 1 << 30}) {
        TNetPeer p;
        TRecorder r;
        ASSERT_TRUE(p.InitNetwork(&r));
        p.SetHostingFailureHandler(showBox);
        box.Clear();
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(p.HostSession(bad)) << bad;
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged, "Unknown Error\nPort " + std::to_string(bad) + " is not a port number (1 to 65535)");
        EXPECT_FALSE(p.Active());
    }
}

TEST_F(NetTransport, NothingWorksBeforeInitNetwork)
{
    TNetPeer p;
    TRecorder r;
    EXPECT_FALSE(p.HostSession(port));
    EXPECT_TRUE(p.EnumerateHosts(&r, port));
    EXPECT_FALSE(p.ConnectToHost(nullptr, nullptr, 0));
    p.SendToAll("x", 1, false);
    p.Service(5);
    p.ShutdownNetwork();
    EXPECT_FALSE(p.Active());
    EXPECT_TRUE(r.Log.empty());
    // And a peer can start again after a shutdown.
    EXPECT_TRUE(p.InitNetwork(&r));
    EXPECT_TRUE(p.HostSession(port));
}

} // namespace
} // namespace rkt2

namespace rkt2 {
namespace {

// A bare ENet machine: another program, or a broken copy of ours.
class TRawEnet {
  public:
    TRawEnet() { host_ = enet_host_create(nullptr, 1, 1, 0, 0); }
    ~TRawEnet() { enet_host_destroy(host_); }
    void Connect(uint16_t port, uint32_t data)
    {
        ENetAddress a{};
        enet_address_set_host_ip(&a, "127.0.0.1");
        a.port = port;
        peer_ = enet_host_connect(host_, &a, 1, data);
    }
    // Services once; remembers what happened to the connection.
    void Service()
    {
        ENetEvent ev;
        while (enet_host_service(host_, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT)
                Connected = true;
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                Disconnected = true;
                Reason = ev.data;
            }
            if (ev.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(ev.packet);
        }
    }
    void Send(const std::vector<uint8_t>& bytes)
    {
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(peer_, 0, packet) < 0)
            enet_packet_destroy(packet); // a peer already let go takes nothing
        enet_host_flush(host_);
    }
    bool Connected = false;
    bool Disconnected = false;
    uint32_t Reason = 0;

  private:
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

TEST_F(NetTransport, StrangersConnectingToTheHostAreTurnedAway)
{
    TNetPeer host;
    TRecorder hr;
    ASSERT_TRUE(host.InitNetwork(&hr));
    ASSERT_TRUE(host.HostSession(port));

    // Another program's connection (no connect magic).
    TRawEnet other;
    other.Connect(port, 0);
    ASSERT_TRUE(ServiceUntil({&host}, [&] {
        other.Service();
        return other.Disconnected;
    }));
    EXPECT_EQ(other.Reason, netwire::kRefused);

    // One of ours that connects and never says Hello, and sends a payload:
    // it is ignored, and let go after a few seconds.
    TRawEnet silent;
    silent.Connect(port, netwire::kConnectMagic);
    ASSERT_TRUE(ServiceUntil({&host}, [&] {
        silent.Service();
        return silent.Connected;
    }));
    silent.Send({'P', 3, 1});
    ASSERT_TRUE(ServiceUntil(
        {&host},
        [&] {
            silent.Service();
            return silent.Disconnected;
        },
        std::chrono::milliseconds(6000)));
    EXPECT_EQ(silent.Reason, netwire::kRefused);
    EXPECT_EQ(hr.Types(), std::vector<uint32_t>{nmStarted});
    EXPECT_TRUE(hr.Received.empty());

    // A real client is still taken afterwards.
    TNetPeer client;
    TRecorder cr;
    ASSERT_TRUE(client.InitNetwork(&cr));
    HookHost(host);
    THostNode node;
    node.Address = 0x7F000001;
    node.Port = port;
    EXPECT_TRUE(client.ConnectToHost(&node, nullptr, 0));
}

TEST_F(NetTransport, TheFirstToSayHelloIsTheClient)
{
    TNetPeer host, client;
    TRecorder hr, cr;
    ASSERT_TRUE(host.InitNetwork(&hr));
    ASSERT_TRUE(host.HostSession(port));
    TRawEnet silent;
    silent.Connect(port, netwire::kConnectMagic);
    ASSERT_TRUE(ServiceUntil({&host}, [&] {
        silent.Service();
        return silent.Connected;
    }));
    ASSERT_TRUE(client.InitNetwork(&cr));
    SetNetWaitHook([&] {
        host.Service(0);
        silent.Service();
    });
    THostNode node;
    node.Address = 0x7F000001;
    node.Port = port;
    ASSERT_TRUE(client.ConnectToHost(&node, nullptr, 0));
    SetNetWaitHook({});
    // The silent one is turned away the moment the client is taken; a late
    // Hello, if it still gets out, changes nothing.
    silent.Send({'H'});
    ASSERT_TRUE(ServiceUntil({&host}, [&] {
        silent.Service();
        return silent.Disconnected;
    }));
    ServiceFor({&host}, std::chrono::milliseconds(50));
    EXPECT_EQ(hr.Count(nmIndicateConnect), 1u);
    EXPECT_EQ(hr.Count(nmCreatePlayer), 2u);
}

TEST_F(NetTransport, StrangersConnectingToAClientAreTurnedAway)
{
    TNetPeer host, client;
    TRecorder hr, cr;
    ASSERT_TRUE(host.InitNetwork(&hr));
    ASSERT_TRUE(host.HostSession(port));
    ASSERT_TRUE(client.InitNetwork(&cr, TNetProtocol::Ipx)); // IPX plays over IP
    HookHost(host);
    client.EnumerateHosts(&cr, port, "127.0.0.1");
    ASSERT_NE(client.LocalPort(), 0);

    for (int i = 0; i < 2; ++i) {
        TRawEnet stranger;
        stranger.Connect(client.LocalPort(), netwire::kConnectMagic);
        ASSERT_TRUE(ServiceUntil({&client}, [&] {
            stranger.Service();
            return stranger.Disconnected;
        }));
    }
    ASSERT_FALSE(client.HostList().empty());
    EXPECT_TRUE(client.ConnectToHost(&client.HostList().front(), nullptr, 0));
    EXPECT_EQ(cr.Players().size(), 2u);
}

TEST_F(NetTransport, NothingTooLargeForTheOtherMachineIsSent)
{
    TNetPeer host, client;
    TRecorder hr, cr;
    Connect(host, hr, client, cr);
    std::vector<uint8_t> huge(netwire::kMaxPacket, 1), fine(64 * 1024, 2);
    client.SendToAll(huge.data(), uint32_t(huge.size()), true);
    client.SendToAll(fine.data(), uint32_t(fine.size()), true);
    ASSERT_TRUE(ServiceUntil({&host, &client}, [&] { return hr.Received.size() == 1; }));
    EXPECT_EQ(hr.Received[0], fine);
    ServiceFor({&host, &client}, std::chrono::milliseconds(50));
    EXPECT_EQ(hr.Received.size(), 1u);
    EXPECT_EQ(hr.Count(nmDestroyPlayer), 0u);
}

} // namespace
} // namespace rkt2
