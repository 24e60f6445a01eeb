#pragma once
// Helpers of the network match tests: a free port, a digest of everything a
// received message could change, and sessions brought to a built match by
// handing them the transport's events directly (no other machine needed).

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "match/uNetSession.h"

namespace rkt2::test {

// A UDP port nobody uses right now (the kernel's pick), so parallel test
// processes never meet each other's hosts.
inline int32_t FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int32_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// Everything of a match that a message from the other machine may change.
struct TMatchDigest {
    std::vector<std::tuple<float, float, float, float, int, bool>> bats; // x, y, vx, vy, input, holds the ball
    std::tuple<float, float, float, float, bool> ball{};
    int32_t left = 0, right = 0;
    std::string leftText, rightText, message;
    float leftTargetX = 0, rightTargetX = 0;
    bool over = false;
    int netState = 0;
    bool operator==(const TMatchDigest&) const = default;
};

inline TMatchDigest Digest(const TNetSession& s)
{
    TMatchDigest d;
    d.netState = s.NetState;
    d.over = s.Over;
    if (!s.PlayField)
        return d;
    for (int32_t i = 0; i < s.PlayField->BatCount(); ++i) {
        const TBat& b = s.PlayField->Bat(i);
        d.bats.emplace_back(b.Position.x, b.Position.y, b.Velocity.x, b.Velocity.y, b.Input, b.HeldBall != nullptr);
    }
    d.ball = {s.Ball->Position.x, s.Ball->Position.y, s.Ball->Velocity.x, s.Ball->Velocity.y, s.Ball->Held};
    d.left = s.LeftScore->Value;
    d.right = s.RightScore->Value;
    d.leftText = s.LeftScore->Text;
    d.rightText = s.RightScore->Text;
    d.message = s.MessageBoard->Text;
    d.leftTargetX = s.LeftScore->Target.x;
    d.rightTargetX = s.RightScore->Target.x;
    return d;
}

inline TNetMessage PlayerMsg(uint32_t id)
{
    TNetMessage m;
    m.PlayerId = id;
    return m;
}

inline TNetMessage AnswerMsg(const uint8_t* data, uint32_t size)
{
    TNetMessage m;
    m.Data = data;
    m.Size = size;
    return m;
}

inline void Event(TNetSession& s, uint32_t type, TNetMessage msg = {})
{
    int32_t answer = 0;
    s.OnNetMessage(type, &msg, answer);
}

inline void Receive(TNetSession& s, const std::vector<uint8_t>& bytes)
{
    int32_t answer = 0;
    TNetMessage msg;
    msg.PlayerId = s.RemotePlayerId;
    msg.Data = bytes.data();
    msg.Size = uint32_t(bytes.size());
    s.OnNetMessage(nmReceive, &msg, answer);
    s.OnNetReceive(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()), answer);
}

template <size_t N> std::vector<uint8_t> Bytes(const std::array<uint8_t, N>& a)
{
    return {a.begin(), a.end()};
}

// The two players the transport reports, this machine's first: the match starts.
inline void ArrivePlayers(TNetSession& s)
{
    Event(s, nmCreatePlayer, PlayerMsg(1));
    Event(s, nmCreatePlayer, PlayerMsg(2));
}

// A client that found no host, then told of an answer and both players as
// the transport would: a built client match without another machine.
inline void JoinWithoutHost(TNetSession& client, const TMatchSetup& hostSetup)
{
    const TSetupBytes answer = EncodeSetup(hostSetup);
    Event(client, nmEnumHostsResponse, AnswerMsg(answer.data(), kMatchSetupSize));
    ArrivePlayers(client);
}

} // namespace rkt2::test
