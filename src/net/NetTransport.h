#pragma once
// The network transport: one peer that hosts a match on a port, finds hosts on
// the local network (or at one given address), connects to one, sends, and
// hands every event to the network match through INetSessionEvents.
//
// Design note
// - ENet carries the match: one channel of reliable, ordered messages, and
//   unreliable sends for the frequent state message. Discovery is our own
//   small UDP query/answer (ENet has none): a query carries the game's fixed
//   128-bit identifier and is padded to at least the answer's size; a host
//   answers only a well-formed query, by unicast, with its 536-byte setup
//   record.
// - One thread. Nothing happens behind the game's back: events are delivered
//   only inside the synchronous calls (HostSession, EnumerateHosts,
//   ConnectToHost) and inside Service, all on the caller's thread.
// - A host takes exactly one client; anyone else is refused.
// - Once the match is made, the other machine is given up when nothing at all
//   has come from it for 2.5 s (ENet pings every 250 ms), and told so in case
//   it can still hear us. ENet's own give-up on an unacknowledged message is
//   a minute then, so a lossy line is not mistaken for a dead one, and its
//   packet throttle never drops the frequent unreliable messages.
// - Events, in the order a match sees them:
//     host:   Started, (EnumHostsQuery)*, IndicateConnect, CreatePlayer(local),
//             CreatePlayer(remote), Receive*, DestroyPlayer
//     client: Started, EnumHostsResponse*, CreatePlayer(local),
//             CreatePlayer(remote), Receive*, DestroyPlayer
//   The host creates both players when it accepts its client (not at
//   HostSession), so on either machine the first CreatePlayer is the local
//   player and the second starts the match. A host takes one client for its
//   whole life: once that client is gone it answers no search and takes no one.
// - The wire besides ENet (discovery datagrams, the one-byte frame before each
//   payload, connect and refusal codes) is described in NetWire.h; bad network
//   conditions for testing (RKT2_NETSIM) in NetSim.h.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/NetWire.h"

namespace rkt2 {

// The types OnNetMessage is told.
enum TNetEvent : uint32_t {
    nmStarted = 0,           // InitNetwork made the peer; no message record
    nmEnumHostsQuery = 1,    // host: a client looks for hosts; the handler sets the response
    nmEnumHostsResponse = 2, // client: a host answered; Data/Size hold its setup record
    nmIndicateConnect = 3,   // host: a client connects
    nmCreatePlayer = 4,      // a player exists: the local one first, then the other machine's
    nmDestroyPlayer = 5,     // the other machine's player left or was lost
    nmReceive = 6,           // a payload from the other machine (then OnNetReceive)
};

struct TNetMessage {
    uint32_t PlayerId = 0;         // CreatePlayer, DestroyPlayer, Receive
    const uint8_t* Data = nullptr; // EnumHostsResponse: the answer; Receive: the payload
    uint32_t Size = 0;
    // EnumHostsQuery: what the host answers, set by the handler (nothing is
    // sent when it stays empty).
    const void* ResponseData = nullptr;
    uint32_t ResponseSize = 0;
    std::string From; // the sender as "a.b.c.d:port", for messages
};

class INetSessionEvents {
  public:
    virtual ~INetSessionEvents() = default;
    // Every event. The answer starts at 0 and is left so by the match.
    virtual void OnNetMessage(uint32_t type, TNetMessage* msg, int32_t& answer) = 0;
    // The payload of a received message, right after its nmReceive.
    virtual void OnNetReceive(const uint8_t* data, uint32_t size, int32_t& answer) = 0;
};

enum class TNetProtocol : uint8_t { TcpIp, Ipx };

// Called again and again while a synchronous call waits (about every
// millisecond). The game leaves it empty; tests use it to service the other
// machine of a match that runs in the same thread.
void SetNetWaitHook(std::function<void()> hook);

// Where a search without a host address sends its query: "a.b.c.d" (the
// search's port) or "a.b.c.d:port". Empty, as the game leaves it: the local
// broadcast addresses 255.255.255.255 and 127.255.255.255. Tests use it to
// let two hosts on one machine (which cannot share a port) answer one search.
void SetNetBroadcastTargets(std::vector<std::string> targets);

class TNetPeer {
  public:
    TNetPeer();
    ~TNetPeer(); // ShutdownNetwork
    TNetPeer(const TNetPeer&) = delete;
    TNetPeer& operator=(const TNetPeer&) = delete;

    // False when a peer exists already or the network cannot be used; tells
    // the events nmStarted. Ipx plays over IP (there is no IPX here).
    bool InitNetwork(INetSessionEvents* events, TNetProtocol protocol = TNetProtocol::TcpIp);
    // Hosts on the port. A failure tells the hosting-failure handler the text
    // for the player ("Unknown Error" and, on a second line, the reason: "Port
    // 4000 is in use by another program"), writes the reason to stderr, shuts
    // the peer down and answers false.
    bool HostSession(int32_t port);
    // Who shows the player a hosting failure: the session that owns the peer
    // puts it in a message box. None set: the text goes to stderr only.
    void SetHostingFailureHandler(std::function<void(const std::string& text)> handler);
    // About 1.5 s with a few retries: broadcast on the local network, or, with
    // a host address ("name", "a.b.c.d", optionally ":port"), a query to that
    // address alone. Answers go to the events and to the head of the host list.
    // Always true.
    bool EnumerateHosts(INetSessionEvents* events, int32_t port, const std::string& hostAddress = {});
    // Connects to the node with the connect data; true once the connection is
    // made (both players created), false when there is no node or it failed.
    bool ConnectToHost(const THostNode* node, const void* data, uint32_t size);
    // To the other machine; reliable and ordered when guaranteed.
    void SendToAll(const void* data, uint32_t size, bool guaranteed);
    // To the other machine, unreliably and in no order: it waits neither
    // for a reliable message sent before it nor drops itself for a newer one
    // that came first (the rollback match's inputs, which repeat whatever
    // is not yet acknowledged, and so need neither).
    void SendToAllUnordered(const void* data, uint32_t size);
    // Delivers what has arrived; waits at most timeoutMs for the first event.
    void Service(uint32_t timeoutMs = 0);
    void ShutdownNetwork();

    bool Active() const;
    // The newest answer first; a host that answers again is listed once, at
    // the place of its latest answer.
    const std::deque<THostNode>& HostList() const;
    // Why the last HostSession, EnumerateHosts (nobody answered) or
    // ConnectToHost came to nothing, in words for the player: "No game found
    // on the local network", "Cannot reach 203.0.113.5:4000", a bad address or
    // port. Empty after a success; a ConnectToHost without a node leaves the
    // search's reason.
    const std::string& FailureReason() const;

    // The transport's measure of the round trip to the other machine, ms
    // (0 while there is none).
    uint32_t RoundTripMs() const;
    // The port the peer's socket is bound to (0 before hosting or searching).
    uint16_t LocalPort() const;
    // New network conditions ("delay=80ms jitter=20ms loss=5%") for a peer
    // that was started with RKT2_NETSIM set; false otherwise or when the text
    // is not understood (nothing changes then).
    bool SetNetSim(const std::string& conditions);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

} // namespace rkt2
