#pragma once
// Bad network on demand, for tests and soak runs: RKT2_NETSIM="delay=80ms
// jitter=20ms loss=5%" delays, jitters and drops the datagrams ENet sends.
//
// How, without a send hook in ENet: every ENet peer is given a "tap" address
// on 127.0.0.1 instead of the other machine's real one (the client connects to
// the tap; on the host the receive interceptor rewrites each sender's real
// address to its tap before ENet sees the datagram). ENet thus sends
// everything to our taps; Pump reads it, drops or delays it, and sends what is
// due to the real address from ENet's own socket, so the other machine sees
// the usual address and port. A dropped unreliable message is lost; a dropped
// reliable one comes again with ENet's resend. Discovery is not affected.
// Off (no variable): no taps exist and nothing of this runs. Delays are
// measured on the transport's clock (NetClock.h).

#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace rkt2 {

struct TNetSimConfig {
    uint32_t DelayMs = 0;  // added to every datagram
    uint32_t JitterMs = 0; // plus or minus, uniform
    double Loss = 0;       // 0..1, the share of datagrams dropped
    bool operator==(const TNetSimConfig&) const = default;
};

// "delay=80ms jitter=20ms loss=5%": words separated by spaces or commas, in
// any order, each at most once; times in ms (the default unit) or s, at most
// 10 s; loss in percent 0..100. Empty text is all zero. nullopt when malformed.
std::optional<TNetSimConfig> ParseNetSim(std::string_view text);

class TNetSim {
  public:
    using TClock = std::chrono::steady_clock; // the transport's clock, NetNow()

    explicit TNetSim(const TNetSimConfig& config);
    ~TNetSim();
    TNetSim(const TNetSim&) = delete;
    TNetSim& operator=(const TNetSim&) = delete;

    void SetConfig(const TNetSimConfig& config) { config_ = config; }
    const TNetSimConfig& Config() const { return config_; }

    // The tap standing for a real address (made on first use). False when no
    // tap can be made (too many senders or no socket): the datagram is dropped.
    bool TapFor(const ENetAddress& real, ENetAddress& tap);
    // Takes what ENet sent to the taps, and sends what is due from `from`
    // (ENet's socket). flushAll sends everything waiting at once, unharmed
    // (the last words before a shutdown).
    void Pump(ENetSocket from, bool flushAll = false);

    size_t Waiting() const { return queue_.size(); }

  private:
    struct TTap {
        ENetSocket Socket = ENET_SOCKET_NULL;
        ENetAddress Tap{};
        ENetAddress Real{};
    };
    struct TDatagram {
        ENetAddress To{};
        std::vector<uint8_t> Bytes;
    };
    static constexpr size_t kMaxTaps = 8;
    static constexpr size_t kMaxWaiting = 4096;

    TNetSimConfig config_;
    std::vector<TTap> taps_;
    std::multimap<TClock::time_point, TDatagram> queue_; // by due time; equal times keep their order
    std::minstd_rand random_;
};

} // namespace rkt2
