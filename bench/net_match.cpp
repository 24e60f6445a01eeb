// The network match on the loopback network, in real time at 60 frames per
// second, with a host and a client in this one process:
//
// - BM_NetRally/<rate>: both machines' first bats are played by scripted
//   players during 10 s of rallies at NetPacketsPerSecond <rate>. Everything
//   between the machines goes through a small UDP relay that counts it, so
//   the figures are what goes over the wire: ENet's headers, acknowledgements
//   and pings included (payload bytes of the UDP datagrams; "+ip" adds the
//   28 bytes of IPv4 and UDP header of each datagram).
// - BM_KeyToRemoteBat/<delay ms>: the client's player presses down or up with
//   its bat at rest; how many frames until the host's copy of that bat moves
//   (the key's own frame counts 1; late_median counts the frames after it).
//   A delay > 0 runs the transport with RKT2_NETSIM="delay=<ms>ms": one way,
//   0 to 100 ms for round trips of 0 to 200 ms (bench_rollback's BM_KeyToBat
//   gives the rollback match's figures beside these).
//
// - BM_SessionCpuAt150/<1 rollback, 0 classic>: a machine's CPU-seconds per
//   second at a 150 ms round trip beside a local match against the computer.
//
// Real time, so each run takes seconds. Set RKT2_NET_BMP=<prefix> to save the
// last frame of each machine as <prefix>_host.bmp and <prefix>_client.bmp.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/QuietHost.h"
#include "app/Random.h"
#include "app/uConsts.h"
#include "app/uSession.h"
#include "app/uSettings.h"
#include "gfx/Display.h"
#include "match/uNetSession.h"

#include "MatchBench.h"
#include "UdpRelay.h"

namespace {

using namespace rkt2;
using bench::TRelay;
using TClock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16667);

// Keys of both machines: each first bat follows the ball and serves at once,
// unless a bench presses keys itself.
class TPlayers final : public TQuietHost {
  public:
    TNetSession* host = nullptr;
    TNetSession* client = nullptr;
    TKeySet hostKeys{38, 40, 37, 39, 'P'};
    TKeySet clientKeys{'W', 'S', 'A', 'D', 'Q'};
    bool scripted = true;
    uint16_t pressed = 0;

    bool KeyHeld(uint16_t vk) override
    {
        if (!scripted)
            return vk == pressed;
        if (host != nullptr && host->RightBat1 != nullptr && Wants(*host, *host->RightBat1, hostKeys, vk))
            return true;
        return client != nullptr && client->LeftBat1 != nullptr && Wants(*client, *client->LeftBat1, clientKeys, vk);
    }

  private:
    static bool Wants(const TNetSession& s, const TBat& bat, const TKeySet& keys, uint16_t vk)
    {
        const TBall& ball = *s.Ball;
        if (vk == keys.fire)
            return bat.HeldBall != nullptr;
        const bool toward = bat.Side == 1 ? ball.Velocity.x > 0 : ball.Velocity.x < 0;
        const float target = toward ? ball.Position.y + ball.Height / 2.0f : 240.0f;
        const float c = bat.Position.y + bat.Height / 2.0f;
        if (vk == keys.down)
            return c < target - 6;
        if (vk == keys.up)
            return c > target + 6;
        return false;
    }
};

struct TNetBench {
    SDL_Window* window = nullptr;
    TPlayers players;
    std::unique_ptr<TRelay> relay;
    std::unique_ptr<TNetSession> host, client;

    TNetBench(int32_t packetsPerSecond, uint32_t delayMs, bool rollback = false, uint32_t jitterMs = 0)
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        CreateDisplay(window, 640, 480, 32, false, doNoVSync);
        InitPaths(std::string(RKT2_SOURCE_DIR) + "/");
        if (delayMs > 0)
            setenv("RKT2_NETSIM",
                   ("delay=" + std::to_string(delayMs) + "ms jitter=" + std::to_string(jitterMs) + "ms").c_str(), 1);
        else
            unsetenv("RKT2_NETSIM");
        Settings = TSettings{};
        Settings.court = "Classic";
        Settings.NetPacketsPerSecond = packetsPerSecond;
        RandSeed(42);
        SetSessionHost(&players);

        const uint16_t hostPort = bench::FreeUdpPort();
        relay = std::make_unique<TRelay>(hostPort);
        Settings.NetPort = hostPort;
        Settings.NetRollback = rollback ? 1 : 0;
        Settings.Keys1 = players.hostKeys;
        host = std::make_unique<TNetSession>(true, false);
        Settings.Keys1 = players.clientKeys;
        Settings.NetHost = "127.0.0.1:" + std::to_string(relay->Port());
        SetNetWaitHook([this] {
            relay->Pump();
            host->Peer.Service(0);
            relay->Pump();
        });
        client = std::make_unique<TNetSession>(false, true);
        SetNetWaitHook(nullptr);
        players.host = host.get();
        players.client = client.get();
        // A rollback match starts once both said hello.
        TClock::time_point next = TClock::now();
        for (int i = 0; rollback && i < 120 && !Playing(); ++i)
            Frame(next);
        if (host->PlayField)
            host->PlayField->Config.PointsToWin = 1000000;
        if (client->PlayField)
            client->PlayField->Config.PointsToWin = 1000000;
    }
    ~TNetBench()
    {
        client.reset();
        host.reset();
        unsetenv("RKT2_NETSIM");
        SetSessionHost(nullptr);
        ShutdownDisplay();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool Playing() const { return host->NetState == nsPlaying && client->NetState == nsPlaying; }

    // One frame of both machines, then wait for the next 60 Hz tick.
    void Frame(TClock::time_point& next, bool save = false)
    {
        const char* prefix = save ? std::getenv("RKT2_NET_BMP") : nullptr;
        relay->Pump();
        ClearBackBuffer(0);
        host->Frame(1.0f / 60);
        if (prefix != nullptr)
            SDL_SaveBMP(BackBuffer, (std::string(prefix) + "_host.bmp").c_str());
        relay->Pump();
        ClearBackBuffer(0);
        client->Frame(1.0f / 60);
        if (prefix != nullptr)
            SDL_SaveBMP(BackBuffer, (std::string(prefix) + "_client.bmp").c_str());
        relay->Pump();
        next += kFrame;
        std::this_thread::sleep_until(next);
    }
};

void BM_NetRally(benchmark::State& state)
{
    const auto rate = int32_t(state.range(0));
    TNetBench b(rate, 0);
    if (!b.Playing()) {
        state.SkipWithError("the machines did not meet");
        return;
    }
    constexpr int kFrames = 600; // 10 s
    double seconds = 0;
    int points = 0;
    for (auto _ : state) {
        TClock::time_point next = TClock::now();
        for (int i = 0; i < 120; ++i) // the first serve
            b.Frame(next);
        b.relay->ResetCounts();
        const int before = b.host->LeftScore->Value + b.host->RightScore->Value;
        const auto start = TClock::now();
        for (int i = 0; i < kFrames; ++i)
            b.Frame(next, i == kFrames - 1);
        seconds = std::chrono::duration<double>(TClock::now() - start).count();
        points = b.host->LeftScore->Value + b.host->RightScore->Value - before;
    }
    const TRelay& r = *b.relay;
    state.counters["host_B/s"] = double(r.toClientBytes) / seconds;
    state.counters["client_B/s"] = double(r.toHostBytes) / seconds;
    state.counters["host_B/s+ip"] = double(r.toClientBytes + TRelay::kIpUdpHeader * r.toClientDatagrams) / seconds;
    state.counters["client_B/s+ip"] = double(r.toHostBytes + TRelay::kIpUdpHeader * r.toHostDatagrams) / seconds;
    state.counters["host_dgram/s"] = double(r.toClientDatagrams) / seconds;
    state.counters["client_dgram/s"] = double(r.toHostDatagrams) / seconds;
    state.counters["points"] = points;
    state.counters["contacts"] = b.host->PlayField->RallyCount; // of the rally running at the end
}
BENCHMARK(BM_NetRally)->Arg(20)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

void BM_KeyToRemoteBat(benchmark::State& state)
{
    const auto delayMs = uint32_t(state.range(0));
    TNetBench b(20, delayMs);
    if (!b.Playing()) {
        state.SkipWithError("the machines did not meet");
        return;
    }
    b.players.scripted = false;
    constexpr int kTrials = 20;
    std::vector<int> delays;
    for (auto _ : state) {
        TClock::time_point next = TClock::now();
        for (int trial = 0; trial < kTrials; ++trial) {
            b.players.pressed = 0;
            for (int i = 0; i < 40; ++i) // at rest on both machines
                b.Frame(next);
            const float y0 = b.host->LeftBat1->Position.y;
            // Away from the edge the bat rests at.
            b.players.pressed = y0 > 240 ? b.players.clientKeys.up : b.players.clientKeys.down;
            int frames = 0;
            while (std::fabs(b.host->LeftBat1->Position.y - y0) < 0.5f && frames < 120) {
                b.Frame(next);
                ++frames;
            }
            delays.push_back(frames);
        }
    }
    double sum = 0;
    for (int d : delays)
        sum += d;
    std::sort(delays.begin(), delays.end());
    state.counters["frames_median"] = delays[delays.size() / 2];
    state.counters["frames_mean"] = sum / double(delays.size());
    state.counters["frames_min"] = *std::min_element(delays.begin(), delays.end());
    state.counters["frames_max"] = *std::max_element(delays.begin(), delays.end());
    // Frames after the key's own frame (bench_rollback's BM_KeyToBat counts so).
    state.counters["late_median"] = delays[delays.size() / 2] - 1;
}
// One-way delays of round trips of 0, 50, 100, 150 and 200 ms.
BENCHMARK(BM_KeyToRemoteBat)->Arg(0)->Arg(25)->Arg(50)->Arg(75)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU-seconds per second of one machine of a whole network match session
// (sounds silent, drawn at 32 bits on the dummy driver, the transport, the
// rollback machinery with its second, confirmed-only simulation), over 10 s
// of rallies in real time at a 150 ms round trip (75 ms one way each, 10 ms
// jitter), beside the same for a local match against the computer drawn the
// same way (bench_match's, frames back to back, times 60). Both machines run
// in this thread: a machine's share is half. Arg: 1 rollback, 0 classic.
void BM_SessionCpuAt150(benchmark::State& state)
{
    const bool rollback = state.range(0) != 0;
    double local = 0;
    {
        bench::TMatchBench m;
        const double t0 = ThreadCpuSeconds();
        for (int i = 0; i < 600; ++i)
            m.Frame();
        local = (ThreadCpuSeconds() - t0) / 600 * 60;
    }
    TNetBench b(20, 75, rollback, 10);
    if (!b.Playing()) {
        state.SkipWithError("the machines did not meet");
        return;
    }
    double perMachine = 0;
    for (auto _ : state) {
        TClock::time_point next = TClock::now();
        for (int i = 0; i < 120; ++i) // the first serve
            b.Frame(next);
        const double t0 = ThreadCpuSeconds();
        const auto w0 = TClock::now();
        for (int i = 0; i < 600; ++i)
            b.Frame(next);
        const double wall = std::chrono::duration<double>(TClock::now() - w0).count();
        perMachine = (ThreadCpuSeconds() - t0) / 2 / wall;
    }
    state.counters["machine_cpu_s/s"] = perMachine;
    state.counters["local_cpu_s/s"] = local;
    state.counters["ratio"] = perMachine / local;
    if (rollback) {
        const TRollbackEngine& e = *b.host->RollbackPlay->Engine();
        state.counters["rollbacks"] = e.Stats().Rollbacks;
        state.counters["delay"] = b.host->RollbackPlay->InputDelay();
        state.counters["desync"] = b.host->RollbackPlay->DesyncFrame() ? 1 : 0;
    }
}
BENCHMARK(BM_SessionCpuAt150)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
