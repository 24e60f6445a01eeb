// A tiny machine of a network match, for tests that need two real ones (e.g.
// two network namespaces):
//   net_probe host PORT   hosts, answers searches, echoes every payload of its
//                         client back, and ends 0 when the client has left
//   net_probe find PORT   searches the LAN by broadcast, joins the newest
//                         host, checks a reliable echo, leaves, ends 0
// Each prints what it sees, one line per event.

#include "net/NetTransport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace rkt2;
using TClock = std::chrono::steady_clock;

// The callbacks only record what happened; main polls Left and Received between calls to Service
// and decides from them when to stop and how to exit.
struct TProbe : INetSessionEvents {
    TNetPeer* Peer = nullptr;
    bool Echo = false;
    int Players = 0;
    bool Left = false;
    std::vector<std::string> Received;
    // Serves both roles: the host's answer to a search and the data the finder sends when it
    // connects.
    std::array<uint8_t, kNetAnswerSize> Record{};

    void OnNetMessage(uint32_t type, TNetMessage* msg, int32_t&) override
    {
        const char* from = msg != nullptr ? msg->From.c_str() : "";
        switch (type) {
        case nmEnumHostsQuery:
            std::printf("query from %s\n", from);
            // Points at the member, not at a local, so the bytes are still there after this
            // callback returns.
            msg->ResponseData = Record.data();
            msg->ResponseSize = kNetAnswerSize;
            break;
        case nmEnumHostsResponse:
            std::printf("answer from %s\n", from);
            break;
        case nmIndicateConnect:
            std::printf("connect from %s\n", from);
            break;
        case nmCreatePlayer:
            std::printf("player %u\n", msg->PlayerId);
            ++Players;
            break;
        case nmDestroyPlayer:
            std::printf("player %u left\n", msg->PlayerId);
            Left = true;
            break;
        default:
            break;
        }
        // Output to a pipe or file is buffered in blocks; flushing lets whoever reads it see each
        // event as it happens.
        std::fflush(stdout);
    }
    void OnNetReceive(const uint8_t* data, uint32_t size, int32_t&) override
    {
        // The payload has no terminating zero, so it is copied by its size. The print stops at a
        // zero byte, but the stored copy keeps everything.
        Received.emplace_back(reinterpret_cast<const char*>(data), size);
        std::printf("received \"%s\"\n", Received.back().c_str());
        std::fflush(stdout);
        // Only the host echoes; if both sides did, one ping would bounce back and forth without
        // end.
        if (Echo)
            Peer->SendToAll(data, size, true);
    }
};

bool ServiceUntil(TNetPeer& peer, double seconds, const std::function<bool()>& done)
{
    const auto end = TClock::now() + std::chrono::duration<double>(seconds);
    while (!done() && TClock::now() < end)
        peer.Service(10);
    // Asked once more, so that an event handled in the last pass counts even if the time ran out
    // during it.
    return done();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "host") != 0 && std::strcmp(argv[1], "find") != 0)) {
        std::fprintf(stderr, "usage: net_probe host|find PORT\n");
        return 2;
    }
    const int32_t port = std::atoi(argv[2]);
    TNetPeer peer;
    TProbe probe;
    probe.Peer = &peer;
    // Ten characters without their terminator; the zeros already in the record end the string when
    // the finder prints it.
    std::memcpy(probe.Record.data(), "RKT2 probe", 10);
    if (!peer.InitNetwork(&probe))
        return 1;

    if (std::strcmp(argv[1], "host") == 0) {
        probe.Echo = true;
        if (!peer.HostSession(port))
            return 1;
        std::printf("hosting %d\n", port);
        std::fflush(stdout);
        if (!ServiceUntil(peer, 20, [&] { return probe.Left; }))
            return 1;
        // The client's leaving is not enough: both players must have been created and at least one
        // payload received.
        return probe.Players == 2 && !probe.Received.empty() ? 0 : 1;
    }

    peer.EnumerateHosts(&probe, port);
    for (const THostNode& n : peer.HostList())
        std::printf("found %u.%u.%u.%u:%u \"%s\"\n", n.Address >> 24, (n.Address >> 16) & 255, (n.Address >> 8) & 255,
                    n.Address & 255, n.Port, reinterpret_cast<const char*>(n.Answer.data()));
    // The emptiness test comes first because front() on an empty list is undefined.
    if (peer.HostList().empty() || !peer.ConnectToHost(&peer.HostList().front(), probe.Record.data(), kNetAnswerSize))
        return 1;
    const std::string ping = "ping";
    peer.SendToAll(ping.data(), uint32_t(ping.size()), true);
    const bool echoed = ServiceUntil(peer, 5, [&] { return !probe.Received.empty(); });
    // Done whether or not the echo came, so that the host hears the client leave and can end its
    // own wait.
    peer.ShutdownNetwork();
    // Testing echoed first guards Received[0], which does not exist when nothing came back.
    return echoed && probe.Received[0] == ping && probe.Players == 2 ? 0 : 1;
}
