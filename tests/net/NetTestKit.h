#pragma once
// Shared by the transport's tests: an event recorder standing in for the
// network match, a free UDP port, a loop that services peers until something
// happened or a deadline passed, and the injected clock.

#include "net/NetClock.h"
#include "net/NetTransport.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

namespace rkt2::nettest {

struct TRecorder : INetSessionEvents {
    struct TEntry {
        uint32_t Type = 0;
        uint32_t PlayerId = 0;
        std::vector<uint8_t> Data;
        bool HasMessage = false;
    };
    std::vector<TEntry> Log;
    std::vector<std::vector<uint8_t>> Received;
    std::array<uint8_t, kNetAnswerSize> Answer{};
    bool AnswerQueries = true;
    uint32_t ResponseSize = kNetAnswerSize;
    std::function<void()> OnCreatePlayer; // e.g. the match start that sends at once

    explicit TRecorder(uint8_t fill = 0)
    {
        for (size_t i = 0; i < Answer.size(); ++i)
            Answer[i] = static_cast<uint8_t>(fill + i);
    }

    void OnNetMessage(uint32_t type, TNetMessage* msg, int32_t& answer) override
    {
        EXPECT_EQ(answer, 0);
        TEntry e;
        e.Type = type;
        e.HasMessage = msg != nullptr;
        if (msg != nullptr) {
            e.PlayerId = msg->PlayerId;
            if (msg->Data != nullptr)
                e.Data.assign(msg->Data, msg->Data + msg->Size);
            if (type == nmEnumHostsQuery && AnswerQueries) {
                msg->ResponseData = Answer.data();
                msg->ResponseSize = ResponseSize;
            }
        }
        Log.push_back(std::move(e));
        if (type == nmCreatePlayer && OnCreatePlayer)
            OnCreatePlayer();
    }
    void OnNetReceive(const uint8_t* data, uint32_t size, int32_t& answer) override
    {
        EXPECT_EQ(answer, 0);
        Received.emplace_back(data, data + size);
    }

    std::vector<uint32_t> Types() const
    {
        std::vector<uint32_t> t;
        for (const TEntry& e : Log)
            t.push_back(e.Type);
        return t;
    }
    // The ids of the created players, in order.
    std::vector<uint32_t> Players() const
    {
        std::vector<uint32_t> ids;
        for (const TEntry& e : Log)
            if (e.Type == nmCreatePlayer)
                ids.push_back(e.PlayerId);
        return ids;
    }
    size_t Count(uint32_t type) const
    {
        size_t n = 0;
        for (const TEntry& e : Log)
            n += e.Type == type;
        return n;
    }
    std::vector<uint32_t> TypesWithout(uint32_t skipped) const
    {
        std::vector<uint32_t> t;
        for (const TEntry& e : Log)
            if (e.Type != skipped)
                t.push_back(e.Type);
        return t;
    }
};

// A UDP port nobody uses right now (the kernel's choice).
inline uint16_t FreePort()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// The transport's clock standing still until the test moves it. ENet's own
// clock (resends, pings, its time-outs) is moved by the same amount, so ENet
// times out exactly as it would, without the wait; its clock also goes on
// with real time, which the tests keep short.
class TManualNetClock {
  public:
    TManualNetClock() : now_(TNetClock::now())
    {
        SetNetClock([this] { return now_; });
    }
    ~TManualNetClock() { SetNetClock({}); }
    TManualNetClock(const TManualNetClock&) = delete;
    TManualNetClock& operator=(const TManualNetClock&) = delete;

    void Advance(std::chrono::milliseconds d)
    {
        now_ += d;
        enet_time_set(enet_time_get() + static_cast<enet_uint32>(d.count()));
    }
    // Time passed on this clock since it was made.
    std::chrono::milliseconds Elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_);
    }

  private:
    TNetClock::time_point now_;
    TNetClock::time_point start_ = now_;
};

// Services the peers (1 ms waits) until done() or the deadline; done()'s answer.
inline bool ServiceUntil(std::initializer_list<TNetPeer*> peers, const std::function<bool()>& done,
                         std::chrono::milliseconds deadline = std::chrono::milliseconds(3000))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        for (TNetPeer* p : peers)
            p->Service(1);
    }
    return true;
}

// Services the peers for a stretch of real time (to show that nothing comes).
inline void ServiceFor(std::initializer_list<TNetPeer*> peers, std::chrono::milliseconds time)
{
    ServiceUntil(
        peers, [] { return false; }, time);
}

} // namespace rkt2::nettest
