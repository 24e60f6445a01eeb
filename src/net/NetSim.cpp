/*
 * Turns a settings text into delay, jitter and loss figures, then applies them to datagrams by
 * relaying them through local sockets. TapFor pairs each real address with a loopback socket, and
 * what is sent to that socket is read by Pump, which drops it or queues it under its due time. The
 * same Pump call then sends on whatever is due, so nothing moves between calls and a datagram can
 * leave late if Pump runs seldom.
 */
#include "net/NetSim.h"

#include "net/NetClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace rkt2 {

namespace {

bool ParseNumber(std::string_view text, double& value)
{
    if (text.empty() || text.size() > 32)
        return false;
    const std::string s(text);
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    // The whole text must be used up, so "5x" fails. The leading digit rules out what strtod would
    // otherwise take: spaces, signs, "inf" and "nan".
    return end == s.c_str() + s.size() && std::isfinite(value) && value >= 0 && (s[0] >= '0' && s[0] <= '9');
}

bool ParseTime(std::string_view text, uint32_t& ms)
{
    double scale = 1;
    // "ms" is tested first because "80ms" also ends with "s": cutting only that would leave "80m",
    // which is no number.
    if (text.ends_with("ms"))
        text.remove_suffix(2);
    else if (text.ends_with("s")) {
        text.remove_suffix(1);
        scale = 1000;
    }
    double v = 0;
    // The limit applies after scaling: "10s" gives 10000 and passes, "10.5s" gives 10500 and
    // fails.
    if (!ParseNumber(text, v) || v * scale > 10000)
        return false;
    ms = static_cast<uint32_t>(std::lround(v * scale));
    return true;
}

} // namespace

std::optional<TNetSimConfig> ParseNetSim(std::string_view text)
{
    TNetSimConfig c;
    bool seenDelay = false, seenJitter = false, seenLoss = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == ',' || text[i] == '\t') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != '\t')
            ++end;
        const std::string_view word = text.substr(i, end - i);
        i = end;
        const size_t eq = word.find('=');
        if (eq == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = word.substr(0, eq), value = word.substr(eq + 1);
        if (key == "delay" && !seenDelay) {
            seenDelay = true;
            if (!ParseTime(value, c.DelayMs))
                return std::nullopt;
        } else if (key == "jitter" && !seenJitter) {
            seenJitter = true;
            if (!ParseTime(value, c.JitterMs))
                return std::nullopt;
        } else if (key == "loss" && !seenLoss) {
            seenLoss = true;
            std::string_view v = value;
            if (v.ends_with("%"))
                v.remove_suffix(1);
            double percent = 0;
            if (!ParseNumber(v, percent) || percent > 100)
                return std::nullopt;
            c.Loss = percent / 100;
        } else {
            // Unknown keys end here, and so does a repeated one, since its seen flag makes its own
            // branch fail.
            return std::nullopt;
        }
    }
    return c;
}

TNetSim::TNetSim(const TNetSimConfig& config)
    : config_(config), random_(static_cast<uint32_t>(TClock::now().time_since_epoch().count()))
{
}

TNetSim::~TNetSim()
{
    // TTap has no destructor of its own, so its socket must be closed here.
    for (TTap& t : taps_)
        enet_socket_destroy(t.Socket);
}

bool TNetSim::TapFor(const ENetAddress& real, ENetAddress& tap)
{
    for (const TTap& t : taps_)
        if (t.Real.host == real.host && t.Real.port == real.port) {
            tap = t.Tap;
            return true;
        }
    // Taps are never removed, so this limits the distinct addresses over the object's whole life.
    if (taps_.size() >= kMaxTaps)
        return false;
    TTap t;
    t.Real = real;
    t.Socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (t.Socket == ENET_SOCKET_NULL)
        return false;
    ENetAddress local{};
    enet_address_set_host_ip(&local, "127.0.0.1");
    // Port 0 lets the system pick a free port, which is read back into t.Tap below.
    local.port = 0;
    // Pump reads each tap until it is empty; a blocking socket would hang it there.
    if (enet_socket_bind(t.Socket, &local) < 0 || enet_socket_get_address(t.Socket, &t.Tap) < 0 ||
        enet_socket_set_option(t.Socket, ENET_SOCKOPT_NONBLOCK, 1) < 0) {
        enet_socket_destroy(t.Socket);
        return false;
    }
    t.Tap.host = local.host;
    taps_.push_back(t);
    tap = t.Tap;
    return true;
}

void TNetSim::Pump(ENetSocket from, bool flushAll)
{
    const TClock::time_point now = NetNow();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const TTap& t : taps_) {
        for (;;) {
            uint8_t bytes[ENET_PROTOCOL_MAXIMUM_MTU];
            ENetBuffer buffer{.data = bytes, .dataLength = sizeof bytes};
            ENetAddress sender{};
            const int n = enet_socket_receive(t.Socket, &sender, &buffer, 1);
            if (n <= 0)
                break;
            // A tap listens on 127.0.0.1 for our own ENet socket alone.
            if (sender.host != t.Tap.host)
                continue;
            // The draw is below 1, so a Loss of 1 drops everything. A full queue counts as loss
            // too, but a flush overrides both.
            const bool lost = (config_.Loss > 0 && unit(random_) < config_.Loss) || queue_.size() >= kMaxWaiting;
            if (lost && !flushAll)
                continue;
            int64_t delay = config_.DelayMs;
            if (config_.JitterMs > 0)
                delay += std::uniform_int_distribution<int64_t>(-int64_t(config_.JitterMs), config_.JitterMs)(random_);
            // Delay 10 with jitter 20 draws from -10 to 30; negative results go out at once.
            delay = std::max<int64_t>(delay, 0);
            queue_.emplace(now + std::chrono::milliseconds(flushAll ? 0 : delay),
                           TDatagram{t.Real, std::vector<uint8_t>(bytes, bytes + n)});
        }
    }
    while (!queue_.empty() && (flushAll || queue_.begin()->first <= now)) {
        TDatagram& d = queue_.begin()->second;
        ENetBuffer buffer{.data = d.Bytes.data(), .dataLength = d.Bytes.size()};
        enet_socket_send(from, &d.To, &buffer, 1);
        queue_.erase(queue_.begin());
    }
}

} // namespace rkt2
