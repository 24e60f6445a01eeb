#include "net/NetTransport.h"

#include "net/NetClock.h"
#include "net/NetSim.h"
#include "net/NetWire.h"

#include <enet/enet.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// How the pieces fit:
// - HostSession binds one ENet host to the game's port. Discovery queries
//   arrive on the same socket; ENet's receive interceptor takes them out
//   before ENet parses anything and the answer goes back from that socket.
// - EnumerateHosts and ConnectToHost make an unbound ENet host (any port);
//   answers to its queries are taken out by the same interceptor.
// - The interceptor only files what it saw; events are delivered after
//   enet_host_service returns, so a handler never runs inside ENet.
// - A client connects, then says Hello (with the connect data) on the one
//   channel; the host answers Welcome, or refuses by disconnecting with
//   kRefused. Both create their players only then, so a refused machine never
//   sees a player. The host takes one client for its whole life: after that
//   client is gone it neither answers queries nor accepts anyone.

namespace rkt2 {

namespace {

constexpr uint32_t kHostPlayerId = 1;
constexpr uint32_t kClientPlayerId = 2;
using netwire::kConnectMagic;
using netwire::kRefused;
constexpr size_t kHostPeers = 4;          // the client and a few to refuse politely
constexpr size_t kClientPeers = 2;        // the host, and a stranger to turn away
constexpr uint32_t kPingIntervalMs = 250; // so a silent peer is found out quickly
// While joining, ENet's own time-outs: an unanswered connect or Hello gives up
// after about 2 s.
constexpr uint32_t kTimeoutMinMs = 1000;
constexpr uint32_t kTimeoutMaxMs = 2000;
// Once the match is made, a vanished machine is one that says nothing at all:
// nothing heard for this long (pings come every kPingIntervalMs and a match
// sends every frame) and it is given up.
constexpr auto kSilenceTime = std::chrono::milliseconds(2500);
// ENet's own give-up on one unacknowledged message, once the match is made.
// Its resends back off (twice the wait each time), so at 2 s a line with 10 %
// loss each way and 200 ms round trip lost the connection within a minute or
// two: three failed tries of one ping were enough. A minute takes about eight
// in a row; a dead line is found by the silence above long before.
constexpr uint32_t kGiveUpMs = 60000;
constexpr auto kEnumerateTime = std::chrono::milliseconds(1500);
constexpr auto kQueryInterval = std::chrono::milliseconds(500);
constexpr auto kConnectTime = std::chrono::milliseconds(5000);
constexpr auto kHelloTime = std::chrono::milliseconds(3000); // a connected peer that never says Hello
constexpr size_t kMaxInbox = 64;

using TClock = std::chrono::steady_clock;

std::function<void()>& WaitHook()
{
    static std::function<void()> hook;
    return hook;
}

struct THostDeleter {
    void operator()(ENetHost* h) const { enet_host_destroy(h); }
};
using THostPtr = std::unique_ptr<ENetHost, THostDeleter>;

bool EnsureEnet()
{
    static const bool ok = [] {
        if (enet_initialize() != 0)
            return false;
        std::atexit(enet_deinitialize);
        return true;
    }();
    return ok;
}

std::string AddressText(const ENetAddress& a)
{
    char ip[64] = "?";
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(a.port);
}

void SetQuickTimeout(ENetPeer* peer)
{
    enet_peer_timeout(peer, 0, kTimeoutMinMs, kTimeoutMaxMs);
    enet_peer_ping_interval(peer, kPingIntervalMs);
}

// The connection of a made match. ENet's packet throttle drops unreliable
// messages whenever one round trip looks long next to the shortest of the
// last few seconds: with round trips that vary by a frame it thinned the
// stream of a clean line by 5 to 8 %, at times to nothing. Those messages are
// small and each one counts (a rollback match repeats every unacknowledged
// input in each), so the throttle is held fully open: no deceleration, and any
// fair round trip opens it at once. ENet tells the other machine the same
// settings.
void SetMatchConnection(ENetPeer* peer)
{
    enet_peer_timeout(peer, 0, kGiveUpMs, kGiveUpMs);
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

// Player-facing reasons: short enough for the status line, plain words.
std::string BadPortText(const std::string& port)
{
    return "Port " + port + " is not a port number (1 to 65535)";
}

std::string HostFailureText(int32_t port, int err)
{
    const std::string p = std::to_string(port);
    switch (err) {
    case EADDRINUSE:
        return "Port " + p + " is in use by another program";
    case EACCES:
        return "Port " + p + " needs special rights: choose one above 1023";
    case EADDRNOTAVAIL:
        return "This computer has no network to host on";
    case 0:
        return "The network could not be started";
    default:
        return std::string("The network refused: ") + std::strerror(err);
    }
}

// A typed address as it is quoted back: long ones are cut.
std::string Quoted(const std::string& text)
{
    constexpr size_t kMax = 28;
    return "\"" + (text.size() > kMax ? text.substr(0, kMax) + ".." : text) + "\"";
}

// Why SplitHostPort refused a typed host address.
std::string BadAddressText(const std::string& text)
{
    std::string_view t = text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
        t.remove_suffix(1);
    const size_t colon = t.rfind(':');
    if (colon != std::string_view::npos && colon > 0) {
        const std::string_view digits = t.substr(colon + 1);
        uint16_t port = 0;
        std::string host;
        // The part before the colon is fine on its own: the port is at fault.
        if (!digits.empty() && netwire::SplitHostPort(t.substr(0, colon), 1, host, port))
            return BadPortText(Quoted(std::string(digits)));
    }
    return Quoted(text) + " is not a computer's name or address";
}

std::vector<std::string>& BroadcastTargets()
{
    static std::vector<std::string> targets;
    return targets;
}

} // namespace

void SetNetBroadcastTargets(std::vector<std::string> targets)
{
    BroadcastTargets() = std::move(targets);
}

void SetNetWaitHook(std::function<void()> hook)
{
    WaitHook() = std::move(hook);
}

struct TNetPeer::TImpl {
    enum class TRole { None, Host, Client };
    struct TInbound { // a discovery datagram the interceptor filed
        ENetAddress From{};
        bool Answer = false;
        std::array<uint8_t, kNetAnswerSize> Record{};
    };
    struct TPending { // connected to the host, Hello not yet heard
        ENetPeer* Peer = nullptr;
        TClock::time_point Since;
    };

    bool active = false;
    INetSessionEvents* events = nullptr;
    std::string failure; // why the last host, search or connect came to nothing
    std::function<void(const std::string&)> onHostingFailure;
    TRole role = TRole::None;
    THostPtr host;
    std::unique_ptr<TNetSim> sim;

    // Host.
    ENetPeer* client = nullptr;
    bool clientTaken = false; // one client for the host's whole life
    std::vector<TPending> pending;

    // The made match: when the other machine was last heard (any datagram).
    TClock::time_point heardAt;

    // Client.
    ENetPeer* server = nullptr;
    bool welcomed = false;
    bool connectFailed = false;
    bool refused = false; // the host turned us away (it has its client)

    // Discovery.
    bool enumerating = false;
    INetSessionEvents* enumEvents = nullptr;
    bool enumOneAddress = false;
    ENetAddress enumTarget{};
    std::vector<TInbound> inbox;
    std::deque<THostNode> hosts;

    static thread_local TImpl* servicing; // whose enet_host_service runs
    static int ENET_CALLBACK Intercept(ENetHost* h, ENetEvent* event);
    int Service(ENetEvent& ev, uint32_t waitMs);
    void Pump(bool flushAll = false);
    bool EnsureClientHost();
    void HandleEvent(ENetEvent& ev); // hands each kind of event to its handler
    void OnConnect(const ENetEvent& ev);
    void OnReceive(ENetEvent& ev);
    void OnHostFrame(ENetPeer* from, const netwire::TFrameView& frame);
    void OnClientFrame(const netwire::TFrameView& frame);
    // The other machine of the match, once it is made (null before and after).
    ENetPeer* MatchPeer() const;
    void MatchMade(ENetPeer* peer);
    // A peer is gone (ENet told, or it fell silent): the match hears of it.
    void PeerGone(ENetPeer* peer, uint32_t data);
    void GiveUpSilentPeer();
    void HandleInbox();
    void Deliver(uint32_t type, TNetMessage* msg, INetSessionEvents* to = nullptr);
    // A payload from the other machine: nmReceive, then OnNetReceive.
    void DeliverPayload(uint32_t fromPlayer, const ENetPeer* from, const netwire::TFrameView& frame);
    // The two players of a match: this machine's, then (unless the first
    // event shut the peer down) the other machine's.
    void CreatePlayers(uint32_t localId, uint32_t remoteId, const std::string& remoteFrom);
    void SendFrame(ENetPeer* peer, netwire::TFrame kind, const void* data, uint32_t size, bool reliable,
                   bool unordered = false);
    // The other machine of the match: the client a host accepted, the host
    // that welcomed this client; nullptr before.
    ENetPeer* OtherMachine() const;
    // A payload to the other machine, if there is one and it takes the size.
    void SendPayload(const void* data, uint32_t size, bool reliable, bool unordered);
    void DropStalePending();
    void Step(uint32_t waitMs); // one round of a synchronous wait
    void Shutdown();
};

thread_local TNetPeer::TImpl* TNetPeer::TImpl::servicing = nullptr;

void TNetPeer::TImpl::DeliverPayload(uint32_t fromPlayer, const ENetPeer* from, const netwire::TFrameView& frame)
{
    TNetMessage msg;
    msg.PlayerId = fromPlayer;
    msg.Data = frame.Data;
    msg.Size = frame.Size;
    msg.From = AddressText(from->address);
    Deliver(nmReceive, &msg);
    if (events != nullptr && host) {
        int32_t answer = 0;
        events->OnNetReceive(frame.Data, frame.Size, answer);
    }
}

void TNetPeer::TImpl::CreatePlayers(uint32_t localId, uint32_t remoteId, const std::string& remoteFrom)
{
    TNetMessage local;
    local.PlayerId = localId;
    Deliver(nmCreatePlayer, &local);
    TNetMessage remote;
    remote.PlayerId = remoteId;
    remote.From = remoteFrom;
    if (host)
        Deliver(nmCreatePlayer, &remote);
}

int ENET_CALLBACK TNetPeer::TImpl::Intercept(ENetHost* h, ENetEvent*)
{
    TImpl* self = servicing;
    if (self == nullptr || self->host.get() != h)
        return 0;
    const uint8_t* data = h->receivedData;
    const size_t size = h->receivedDataLength;
    if (netwire::IsDiscovery(data, size)) {
        if (self->inbox.size() >= kMaxInbox)
            return 1;
        if (netwire::IsQuery(data, size)) {
            if (self->role == TRole::Host && !self->clientTaken)
                self->inbox.push_back({h->receivedAddress, false, {}});
        } else if (const uint8_t* record = netwire::AnswerRecord(data, size); record && self->enumerating) {
            TInbound in{h->receivedAddress, true, {}};
            std::memcpy(in.Record.data(), record, kNetAnswerSize);
            self->inbox.push_back(in);
        }
        return 1; // malformed or unwanted discovery: dropped, never ENet's
    }
    if (self->sim) {
        ENetAddress tap{};
        if (!self->sim->TapFor(h->receivedAddress, tap))
            return 1;
        h->receivedAddress = tap;
    }
    // ENet knows the other machine by the address it sends from (its tap
    // under the network simulator).
    if (const ENetPeer* peer = self->MatchPeer(); peer != nullptr && peer->address.host == h->receivedAddress.host &&
                                                  peer->address.port == h->receivedAddress.port)
        self->heardAt = NetNow();
    return 0;
}

int TNetPeer::TImpl::Service(ENetEvent& ev, uint32_t waitMs)
{
    ev.type = ENET_EVENT_TYPE_NONE;
    if (!host)
        return 0;
    if (sim) {
        Pump();
        waitMs = std::min<uint32_t>(waitMs, 1); // the taps need pumping too
    }
    TImpl* previous = servicing;
    servicing = this;
    const int r = enet_host_service(host.get(), &ev, waitMs);
    servicing = previous;
    if (sim)
        Pump();
    return r;
}

void TNetPeer::TImpl::Pump(bool flushAll)
{
    if (sim && host)
        sim->Pump(host->socket, flushAll);
}

bool TNetPeer::TImpl::EnsureClientHost()
{
    if (host)
        return true;
    host.reset(enet_host_create(nullptr, kClientPeers, 1, 0, 0));
    if (!host) {
        std::fprintf(stderr, "network: cannot make a socket: %s\n", std::strerror(errno));
        return false;
    }
    host->intercept = &TImpl::Intercept;
    host->maximumPacketSize = netwire::kMaxPacket;
    host->maximumWaitingData = 4 * netwire::kMaxPacket;
    enet_socket_set_option(host->socket, ENET_SOCKOPT_BROADCAST, 1);
    role = TRole::Client;
    return true;
}

void TNetPeer::TImpl::Deliver(uint32_t type, TNetMessage* msg, INetSessionEvents* to)
{
    INetSessionEvents* target = to ? to : events;
    if (target == nullptr)
        return;
    int32_t answer = 0;
    target->OnNetMessage(type, msg, answer);
}

void TNetPeer::TImpl::SendFrame(ENetPeer* peer, netwire::TFrame kind, const void* data, uint32_t size, bool reliable,
                                bool unordered)
{
    const uint32_t flags = reliable ? ENET_PACKET_FLAG_RELIABLE : unordered ? ENET_PACKET_FLAG_UNSEQUENCED : 0;
    ENetPacket* packet = enet_packet_create(nullptr, size_t(size) + 1, flags);
    if (packet == nullptr)
        return;
    packet->data[0] = static_cast<uint8_t>(kind);
    if (size > 0)
        std::memcpy(packet->data + 1, data, size);
    if (enet_peer_send(peer, 0, packet) < 0)
        enet_packet_destroy(packet);
    enet_host_flush(host.get());
    Pump();
}

void TNetPeer::TImpl::HandleEvent(ENetEvent& ev)
{
    switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
        OnConnect(ev);
        return;
    case ENET_EVENT_TYPE_RECEIVE:
        OnReceive(ev);
        return;
    case ENET_EVENT_TYPE_DISCONNECT:
        PeerGone(ev.peer, ev.data);
        return;
    case ENET_EVENT_TYPE_NONE:
        return;
    }
}

void TNetPeer::TImpl::OnConnect(const ENetEvent& ev)
{
    if (role == TRole::Host) {
        if (clientTaken || ev.data != kConnectMagic) {
            enet_peer_disconnect(ev.peer, kRefused);
            return;
        }
        SetQuickTimeout(ev.peer);
        pending.push_back({ev.peer, NetNow()});
        return;
    }
    // Nobody connects to a searching or joining machine: a stranger is
    // turned away at once, before it can take the place meant for the host.
    if (ev.peer != server)
        enet_peer_disconnect_now(ev.peer, kRefused);
    // The client's own connection counts once the host has said Welcome.
}

void TNetPeer::TImpl::OnReceive(ENetEvent& ev)
{
    netwire::TFrameView frame;
    if (netwire::ReadFrame(ev.packet->data, ev.packet->dataLength, frame)) {
        if (role == TRole::Host)
            OnHostFrame(ev.peer, frame);
        else if (role == TRole::Client && ev.peer == server)
            OnClientFrame(frame);
    }
    enet_packet_destroy(ev.packet);
}

void TNetPeer::TImpl::OnHostFrame(ENetPeer* from, const netwire::TFrameView& frame)
{
    using netwire::TFrame;
    if (from == client && frame.Kind == TFrame::Payload) {
        DeliverPayload(kClientPlayerId, client, frame);
        return;
    }
    if (frame.Kind != TFrame::Hello || clientTaken)
        return;
    auto it = std::find_if(pending.begin(), pending.end(), [&](const TPending& p) { return p.Peer == from; });
    if (it == pending.end())
        return;
    pending.erase(it);
    client = from;
    clientTaken = true;
    // Everyone else still connecting is turned away now.
    for (TPending& p : pending)
        enet_peer_disconnect(p.Peer, kRefused);
    pending.clear();
    MatchMade(client);
    SendFrame(client, TFrame::Welcome, nullptr, 0, true);
    TNetMessage msg;
    msg.Data = frame.Data;
    msg.Size = frame.Size;
    msg.From = AddressText(client->address);
    Deliver(nmIndicateConnect, &msg);
    CreatePlayers(kHostPlayerId, kClientPlayerId, msg.From);
}

void TNetPeer::TImpl::OnClientFrame(const netwire::TFrameView& frame)
{
    using netwire::TFrame;
    if (frame.Kind == TFrame::Welcome && !welcomed) {
        welcomed = true;
        MatchMade(server);
        CreatePlayers(kClientPlayerId, kHostPlayerId, AddressText(server->address));
    } else if (frame.Kind == TFrame::Payload && welcomed) {
        DeliverPayload(kHostPlayerId, server, frame);
    }
}

ENetPeer* TNetPeer::TImpl::MatchPeer() const
{
    if (role == TRole::Host)
        return client;
    return welcomed ? server : nullptr;
}

void TNetPeer::TImpl::MatchMade(ENetPeer* peer)
{
    SetMatchConnection(peer);
    heardAt = NetNow();
}

void TNetPeer::TImpl::GiveUpSilentPeer()
{
    ENetPeer* peer = MatchPeer();
    if (peer == nullptr || NetNow() - heardAt < kSilenceTime)
        return;
    // A goodbye, in case only the way back is broken: the other machine then
    // ends its match at once instead of after its own silence.
    enet_peer_disconnect_now(peer, 0);
    Pump();
    PeerGone(peer, 0);
}

void TNetPeer::TImpl::PeerGone(ENetPeer* peer, uint32_t data)
{
    if (role == TRole::Host) {
        std::erase_if(pending, [&](const TPending& p) { return p.Peer == peer; });
        if (peer == client) {
            client = nullptr;
            TNetMessage msg;
            msg.PlayerId = kClientPlayerId;
            Deliver(nmDestroyPlayer, &msg);
        }
        return;
    }
    if (peer != server)
        return;
    server = nullptr;
    if (welcomed) {
        welcomed = false;
        TNetMessage msg;
        msg.PlayerId = kHostPlayerId;
        Deliver(nmDestroyPlayer, &msg);
    } else {
        connectFailed = true;
        refused = data == kRefused;
        if (refused)
            std::fprintf(stderr, "network: the host has its client already\n");
    }
}

void TNetPeer::TImpl::HandleInbox()
{
    // Handlers may shut the peer down; take the list first.
    std::vector<TInbound> items;
    items.swap(inbox);
    for (const TInbound& in : items) {
        if (!host)
            return;
        if (!in.Answer) {
            if (role != TRole::Host || clientTaken)
                continue;
            TNetMessage msg;
            msg.From = AddressText(in.From);
            Deliver(nmEnumHostsQuery, &msg);
            // Exactly a setup record, or nothing: never more than the query's size.
            if (host && msg.ResponseData != nullptr && msg.ResponseSize == kNetAnswerSize) {
                const netwire::TDiscoveryDatagram answer =
                    netwire::MakeAnswer(static_cast<const uint8_t*>(msg.ResponseData));
                ENetBuffer buffer{.data = const_cast<uint8_t*>(answer.data()), .dataLength = answer.size()};
                enet_socket_send(host->socket, &in.From, &buffer, 1);
            }
        } else {
            if (!enumerating)
                continue;
            if (enumOneAddress && (in.From.host != enumTarget.host || in.From.port != enumTarget.port))
                continue;
            THostNode node;
            node.Address = ENET_NET_TO_HOST_32(in.From.host);
            node.Port = in.From.port;
            node.Answer = in.Record;
            TNetMessage msg;
            msg.Data = node.Answer.data();
            msg.Size = kNetAnswerSize;
            msg.From = AddressText(in.From);
            Deliver(nmEnumHostsResponse, &msg, enumEvents);
            netwire::AddToHostList(hosts, node);
        }
    }
}

void TNetPeer::TImpl::DropStalePending()
{
    const TClock::time_point now = NetNow();
    std::erase_if(pending, [&](const TPending& p) {
        if (now - p.Since < kHelloTime)
            return false;
        enet_peer_disconnect(p.Peer, kRefused);
        return true;
    });
}

void TNetPeer::TImpl::Step(uint32_t waitMs)
{
    ENetEvent ev;
    if (Service(ev, waitMs) > 0)
        HandleEvent(ev);
    HandleInbox();
    if (const auto& hook = WaitHook())
        hook();
}

void TNetPeer::TImpl::Shutdown()
{
    if (host) {
        // Politely, so the other machine hears of it at once.
        if (client != nullptr)
            enet_peer_disconnect_now(client, 0);
        if (server != nullptr)
            enet_peer_disconnect_now(server, 0);
        for (TPending& p : pending)
            enet_peer_disconnect_now(p.Peer, kRefused);
        enet_host_flush(host.get());
        Pump(true);
    }
    host.reset();
    sim.reset();
    client = server = nullptr;
    pending.clear();
    inbox.clear();
    hosts.clear();
    clientTaken = welcomed = connectFailed = refused = enumerating = false;
    role = TRole::None;
    events = enumEvents = nullptr;
    active = false;
}

TNetPeer::TNetPeer() : impl_(std::make_unique<TImpl>()) {}

TNetPeer::~TNetPeer()
{
    ShutdownNetwork();
}

bool TNetPeer::InitNetwork(INetSessionEvents* events, TNetProtocol)
{
    // TNetProtocol::Ipx: there is no IPX here; such a match plays over IP.
    if (impl_->active || !EnsureEnet())
        return false;
    TImpl& m = *impl_;
    m.active = true;
    m.events = events;
    if (const char* text = std::getenv("RKT2_NETSIM"); text != nullptr && *text != '\0') {
        if (auto config = ParseNetSim(text)) {
            m.sim = std::make_unique<TNetSim>(*config);
            std::fprintf(stderr, "network: RKT2_NETSIM delay %u ms, jitter %u ms, loss %g%%\n", config->DelayMs,
                         config->JitterMs, config->Loss * 100);
        } else {
            std::fprintf(stderr,
                         "network: RKT2_NETSIM \"%s\" not understood (e.g. \"delay=80ms jitter=20ms "
                         "loss=5%%\"); the network is left as it is\n",
                         text);
        }
    }
    m.Deliver(nmStarted, nullptr);
    return true;
}

void TNetPeer::SetHostingFailureHandler(std::function<void(const std::string& text)> handler)
{
    impl_->onHostingFailure = std::move(handler);
}

bool TNetPeer::HostSession(int32_t port)
{
    TImpl& m = *impl_;
    if (!m.active || m.host)
        return false;
    const uint16_t p = netwire::ValidPort(port);
    std::string reason;
    m.failure.clear();
    if (p == 0) {
        reason = BadPortText(std::to_string(port));
    } else {
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = p;
        errno = 0;
        m.host.reset(enet_host_create(&address, kHostPeers, 1, 0, 0));
        if (!m.host)
            reason = HostFailureText(port, errno);
    }
    if (!m.host) {
        std::fprintf(stderr, "network: cannot host on port %d: %s\n", port, reason.c_str());
        // Our failures are none of the three codes the message table knows,
        // so its line stays; the reason follows in plain words.
        if (m.onHostingFailure)
            m.onHostingFailure("Unknown Error\n" + reason);
        ShutdownNetwork();
        m.failure = reason;
        return false;
    }
    m.host->intercept = &TImpl::Intercept;
    m.host->maximumPacketSize = netwire::kMaxPacket;
    m.host->maximumWaitingData = 4 * netwire::kMaxPacket;
    m.role = TImpl::TRole::Host;
    return true;
}

bool TNetPeer::EnumerateHosts(INetSessionEvents* events, int32_t port, const std::string& hostAddress)
{
    TImpl& m = *impl_;
    m.hosts.clear();
    m.failure.clear();
    const uint16_t p = netwire::ValidPort(port);
    if (!m.active) {
        m.failure = HostFailureText(0, 0);
        return true;
    }
    if (p == 0) {
        m.failure = BadPortText(std::to_string(port));
        return true;
    }
    if (!m.EnsureClientHost()) {
        m.failure = HostFailureText(0, 0);
        return true;
    }

    std::vector<ENetAddress> targets;
    if (hostAddress.empty()) {
        std::vector<std::string> texts = BroadcastTargets();
        if (texts.empty())
            texts = {"255.255.255.255", "127.255.255.255"};
        for (const std::string& text : texts) {
            std::string ip;
            ENetAddress a{};
            if (netwire::SplitHostPort(text, p, ip, a.port) && enet_address_set_host_ip(&a, ip.c_str()) == 0)
                targets.push_back(a);
        }
    } else {
        std::string name;
        uint16_t targetPort = 0;
        ENetAddress a{};
        if (!netwire::SplitHostPort(hostAddress, p, name, targetPort)) {
            std::fprintf(stderr, "network: \"%s\" is no host address\n", hostAddress.c_str());
            m.failure = BadAddressText(hostAddress);
            return true;
        }
        if (enet_address_set_host(&a, name.c_str()) != 0) {
            std::fprintf(stderr, "network: cannot find the host \"%s\"\n", name.c_str());
            m.failure = "Cannot find the computer " + Quoted(name);
            return true;
        }
        a.port = targetPort;
        targets.push_back(a);
        m.enumOneAddress = true;
        m.enumTarget = a;
    }

    m.enumerating = true;
    m.enumEvents = events;
    const netwire::TDiscoveryDatagram query = netwire::MakeQuery();
    const TClock::time_point end = NetNow() + kEnumerateTime;
    TClock::time_point nextQuery = NetNow();
    while (m.host && NetNow() < end) {
        if (NetNow() >= nextQuery) {
            for (const ENetAddress& a : targets) {
                ENetBuffer buffer{.data = const_cast<uint8_t*>(query.data()), .dataLength = query.size()};
                // An unreachable broadcast address is no error: the other may do.
                enet_socket_send(m.host->socket, &a, &buffer, 1);
            }
            nextQuery += kQueryInterval;
        }
        m.Step(1);
    }
    if (m.hosts.empty())
        m.failure =
            m.enumOneAddress ? "Cannot reach " + AddressText(m.enumTarget) : "No game found on the local network";
    m.enumerating = false;
    m.enumOneAddress = false;
    m.enumEvents = nullptr;
    return true;
}

bool TNetPeer::ConnectToHost(const THostNode* node, const void* data, uint32_t size)
{
    TImpl& m = *impl_;
    // No node: the search's reason stands.
    if (node == nullptr)
        return false;
    ENetAddress address{};
    address.host = ENET_HOST_TO_NET_32(node->Address);
    address.port = node->Port;
    const std::string where = AddressText(address);
    m.failure = "Cannot reach " + where;
    if (!m.active || m.role == TImpl::TRole::Host || m.server != nullptr || m.welcomed ||
        size > netwire::kMaxHelloData || (size > 0 && data == nullptr) || !m.EnsureClientHost())
        return false;
    if (m.sim && !m.sim->TapFor(ENetAddress(address), address))
        return false;
    m.connectFailed = false;
    m.refused = false;
    m.server = enet_host_connect(m.host.get(), &address, 1, kConnectMagic);
    if (m.server == nullptr)
        return false;
    SetQuickTimeout(m.server);

    bool helloSent = false;
    const TClock::time_point end = NetNow() + kConnectTime;
    while (m.host && !m.welcomed && !m.connectFailed && NetNow() < end) {
        ENetEvent ev;
        if (m.Service(ev, 1) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT && ev.peer == m.server && !helloSent) {
                helloSent = true;
                m.SendFrame(m.server, netwire::TFrame::Hello, data, size, true);
            } else {
                m.HandleEvent(ev);
            }
        }
        m.HandleInbox();
        if (const auto& hook = WaitHook())
            hook();
    }
    if (m.host && !m.welcomed) {
        if (m.server != nullptr)
            enet_peer_reset(m.server);
        m.server = nullptr;
        if (m.refused)
            m.failure = "The game at " + where + " takes no more players";
        return false;
    }
    if (m.host != nullptr)
        m.failure.clear();
    return m.host != nullptr;
}

ENetPeer* TNetPeer::TImpl::OtherMachine() const
{
    return role == TRole::Host ? client : (welcomed ? server : nullptr);
}

void TNetPeer::TImpl::SendPayload(const void* data, uint32_t size, bool reliable, bool unordered)
{
    ENetPeer* to = OtherMachine();
    if (!host || to == nullptr || (size > 0 && data == nullptr) || size >= netwire::kMaxPacket)
        return; // more than the other machine takes would end the connection
    SendFrame(to, netwire::TFrame::Payload, data, size, reliable, unordered);
}

void TNetPeer::SendToAll(const void* data, uint32_t size, bool guaranteed)
{
    impl_->SendPayload(data, size, guaranteed, false);
}

void TNetPeer::SendToAllUnordered(const void* data, uint32_t size)
{
    impl_->SendPayload(data, size, false, true);
}

uint32_t TNetPeer::RoundTripMs() const
{
    const ENetPeer* to = impl_->OtherMachine();
    return impl_->host && to != nullptr ? to->roundTripTime : 0;
}

void TNetPeer::Service(uint32_t timeoutMs)
{
    TImpl& m = *impl_;
    if (!m.host)
        return;
    // A real wait for the other machine, not a time-out: the steady clock.
    const TClock::time_point end = TClock::now() + std::chrono::milliseconds(timeoutMs);
    bool delivered = false;
    while (m.host) {
        ENetEvent ev;
        uint32_t wait = 0;
        if (!delivered) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()).count();
            wait = left > 0 ? static_cast<uint32_t>(left) : 0;
        }
        const int r = m.Service(ev, wait);
        const bool hadInbox = !m.inbox.empty();
        if (r > 0)
            m.HandleEvent(ev);
        m.HandleInbox();
        if (r > 0 || hadInbox) {
            delivered = true;
            continue;
        }
        if (r < 0 || delivered || TClock::now() >= end)
            break;
    }
    if (m.host)
        m.DropStalePending();
    // After everything waiting was read: a late datagram still counts.
    if (m.host)
        m.GiveUpSilentPeer();
}

void TNetPeer::ShutdownNetwork()
{
    impl_->Shutdown();
}

bool TNetPeer::Active() const
{
    return impl_->active;
}

const std::deque<THostNode>& TNetPeer::HostList() const
{
    return impl_->hosts;
}

const std::string& TNetPeer::FailureReason() const
{
    return impl_->failure;
}

bool TNetPeer::SetNetSim(const std::string& text)
{
    auto config = ParseNetSim(text);
    if (!impl_->sim || !config)
        return false;
    impl_->sim->SetConfig(*config);
    return true;
}

uint16_t TNetPeer::LocalPort() const
{
    if (!impl_->host)
        return 0;
    ENetAddress a{};
    if (enet_socket_get_address(impl_->host->socket, &a) < 0)
        return 0;
    return a.port;
}

} // namespace rkt2
