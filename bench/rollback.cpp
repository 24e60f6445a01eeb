// The rollback match's figures. Round trips of 0, 50, 100, 150 and 200 ms,
// each with 10 ms of jitter (every message's one-way delay is half the round
// trip plus or minus up to 10 ms, uniform, so messages overtake each other as
// on the internet) and 0, 5 and 10 % of the datagrams lost at random. Each
// condition plays with the input delay InputDelayForRoundTrip chooses. The
// machines are two TMatchSim + TSimRollbackGame + TRollbackEngine +
// TDesyncCheck, double matches of two simulated minutes, every bat played by a
// player who chases the ball as its own machine shows it, with random lapses
// and sideways presses (so the other machine's guesses are often wrong).
//
// - BM_SnapshotSave, BM_SnapshotLoad: one snapshot of a double match.
// - BM_PlainMatch: the simulation alone, one step per frame; sim_cpu_us_per_s
//   is the CPU time of its steps per simulated second, the yardstick.
// - BM_RollbackMatch/rtt_ms/loss_pct: matches on an in-memory wire in virtual
//   time (a tick is 1/60 s; both machines step once per tick and send their
//   input message after it, and their state hash once a second). What goes
//   over the wire are the real bytes: EncodeInput/DecodeInput and
//   EncodeHash/DecodeHash. Input messages are unreliable (lost at the rate);
//   hash messages are reliable (a lost one comes again a round trip plus
//   40 ms later, as ENet resends). Per machine and simulated second:
//   rollbacks, frames re-simulated per rollback (mean) and at most, waits at
//   the window's edge, and desyncs over all matches (a hash message that
//   disagrees, or the two machines' confirmed states differing at the end:
//   goal 0; hash_checks tells how many seconds were compared; stalled
//   counts matches that never reached their end, which are no desyncs). CPU: the
//   machinery's thread CPU time per machine and simulated second (taking the
//   messages in, Advance with its snapshots, rollbacks and re-simulated
//   steps, the input and hash messages out; the players' thinking and the
//   wire's queue are left out) beside the plain simulation's, timed alike.
//   Bytes: each machine's payload per second (input and hash messages), and
//   an estimate of what goes on the wire ("+hdr"): ENet sends each message
//   at once, one datagram each, so per message 28 B of IPv4 and UDP, 2 B of
//   ENet header (4 with a reliable command), 8 B of unreliable command (6 for
//   a reliable one) and 1 B of frame; a reliable hash message also earns an
//   8 B acknowledgement back. ENet's pings are left out: BM_RollbackOverEnet
//   measures the real thing.
// - BM_KeyToBat/rtt_ms/loss_pct: the same wire, players at rest; one machine
//   presses down or up (host and client in turn). Frames from the key to
//   the bat moving on the own machine (local_late: the input delay alone),
//   and to the other machine's picture of it (remote_late: the first frame of
//   the other machine whose displayed state, after any rollback, has the bat
//   moved). Late counts the frames after the key's own frame (0: moved in the
//   frame the key was read). The physics itself shows a push one frame later
//   (physics_late, measured on a simulation alone: so at one keyboard too);
//   local_added_max is what the rollback match adds to it, the input delay. bench_net_match's
//   BM_KeyToRemoteBat/<one-way ms> gives the classic protocol's figure (its late_median) to set beside it.
// - BM_RollbackOverEnet/rtt_ms/loss_pct: the same machines over the real
//   transport, ENet on loopback, both with RKT2_NETSIM="delay=<rtt/2>ms
//   jitter=10ms loss=<loss>%", the transport's clock injected and moved a
//   frame per pass (virtual time, as tests/match/rollback_loopback_test.cpp
//   does). Everything between them goes through the counting UDP relay of
//   UdpRelay.h: bytes per machine and second as ENet delivered them (ENet's
//   headers, acknowledgements, resends and pings included; "+ip" adds 28 B
//   per datagram). The relay sits after each sender's simulated loss, so it
//   counts what arrived: sent is about that / (1 - loss). enet_cpu_us_per_s
//   is each machine's CPU time in the transport (Service and the sends).
//   lost counts connections that dropped, stalled matches that never ended;
//   arrived_pct the input messages that reached the other engine. The hash
//   messages go reliably (RKT2_BENCH_HASH_UNRELIABLE=1: unreliably).
// - BM_CpuAt150/loss_pct: the issue asks for the CPU-seconds per second of a
//   rollback match at 150 ms to be at most 1.5 x a local match against the
//   computer. Until the rollback session exists, this compares: the local
//   match of bench_match (MatchBench.h: level 5 against a scripted bat, every
//   frame drawn on the dummy video driver), its thread CPU per second at 60
//   frames a second (local_cpu_ms_per_s); the rollback machinery's extra CPU
//   per machine and simulated second at 150 ms (machinery minus the plain
//   simulation, from matches as BM_RollbackMatch plays them:
//   extra_cpu_ms_per_s); ratio = (local + extra) / local. A rollback session
//   draws and steps once per frame like the local match (without the
//   computer's thinking) and adds the extra: the ratio errs high.
//   ratio_with_enet adds the transport's CPU per machine and second, from a
//   match over ENet as BM_RollbackOverEnet plays it.
//
// Matches: RKT2_BENCH_MATCHES=<n> spreads n in-memory matches over the 15
// conditions (at least one each, the default: a run of about a minute);
// RKT2_BENCH_MATCHES=210 gives the 200-match figure. RKT2_BENCH_NET_MATCHES
// is the ENet matches per condition (default 1).
//   build/bin/bench_rollback --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <enet/enet.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "match/uMatchSim.h"
#include "net/NetClock.h"
#include "net/NetTransport.h"

#include "MatchBench.h"
#include "UdpRelay.h"

namespace rkt2 {
namespace {

constexpr uint32_t kMatchFrames = 120 * 60; // two minutes
constexpr uint32_t kJitterMs = 10;
constexpr uint32_t kConditions = 15;

TMatchSetup Setup()
{
    TMatchSetup s;
    s.IsDouble = true;
    s.Config.PointsToWin = 1000; // played to the end of the two minutes
    return s;
}

// Players who follow the ball as their machine sees it, with lapses.
TFrameButtons Chase(const TMatchSim& sim, bool right, std::mt19937& rng)
{
    TFrameButtons out{};
    const TBall& ball = sim.Ball();
    const int32_t bats[2] = {right ? 1 : 0, right ? 2 : 3};
    for (int32_t k = 0; k < 2; ++k) {
        const TBat& bat = sim.Field().Bat(bats[k]);
        const float dy = (ball.Position.y + ball.Height / 2.0f) - (bat.Position.y + bat.Height / 2.0f);
        uint8_t b = ibFire;
        if (rng() % 5 != 0)
            b |= dy > 8 ? ibDown : dy < -8 ? ibUp : 0;
        if (rng() % 9 == 0)
            b |= rng() % 2 == 0 ? ibLeft : ibRight;
        out[size_t(k)] = b;
    }
    return out;
}

double CpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

uint32_t EnvCount(const char* name, uint32_t fallback)
{
    const char* v = std::getenv(name);
    const long n = v != nullptr ? std::strtol(v, nullptr, 10) : 0;
    return n > 0 ? uint32_t(n) : fallback;
}

uint32_t MatchesPerCondition()
{
    return (EnvCount("RKT2_BENCH_MATCHES", kConditions) + kConditions - 1) / kConditions;
}

// Microseconds of virtual time at the start of tick t.
int64_t TickUs(uint64_t t)
{
    return int64_t(t * 1000000 / 60);
}

void BM_SnapshotSave(benchmark::State& state)
{
    TMatchSim sim(Setup(), 1);
    TMatchSnapshot s;
    for (auto _ : state) {
        sim.Save(s);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_SnapshotSave);

void BM_SnapshotLoad(benchmark::State& state)
{
    TMatchSim sim(Setup(), 1);
    TMatchSnapshot s;
    sim.Save(s);
    for (auto _ : state) {
        sim.Load(s);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnapshotLoad);

// The CPU time of `matches` plain matches' steps per simulated second, timed
// the way the rollback machinery is (one bracket per machine and frame).
double PlainCpuPerSimSecond(uint32_t matches)
{
    double cpu = 0;
    for (uint32_t m = 0; m < matches; ++m) {
        TMatchSim sim(Setup(), 5 + m);
        std::mt19937 rng(9 + m);
        for (uint32_t f = 0; f < kMatchFrames; ++f) {
            const TFrameButtons l = Chase(sim, false, rng), r = Chase(sim, true, rng);
            const double t0 = CpuNow();
            sim.Step({l[0], r[0], r[1], l[1]});
            cpu += CpuNow() - t0;
        }
        benchmark::DoNotOptimize(sim.Hash());
    }
    return cpu / (double(matches) * kMatchFrames / 60.0);
}

// The yardstick, measured once per run.
double PlainYardstick()
{
    static const double value = PlainCpuPerSimSecond(2);
    return value;
}

void BM_PlainMatch(benchmark::State& state)
{
    double cpu = 0;
    uint32_t runs = 0;
    for (auto _ : state) {
        cpu += PlainCpuPerSimSecond(1);
        ++runs;
    }
    state.counters["sim_cpu_us_per_s"] = cpu / runs * 1e6;
}
BENCHMARK(BM_PlainMatch)->Unit(benchmark::kMillisecond)->Iterations(2);

// A network condition: the round trip (10 ms of jitter each way) and the loss.
struct TCondition {
    uint32_t RttMs = 0;
    uint32_t LossPct = 0;
    std::string NetSim() const
    {
        return "delay=" + std::to_string(RttMs / 2) + "ms jitter=" + std::to_string(kJitterMs) +
               "ms loss=" + std::to_string(LossPct) + "%";
    }
};

TCondition ConditionOf(const benchmark::State& state)
{
    return {uint32_t(state.range(0)), uint32_t(state.range(1))};
}

// One machine of a rollback match: simulation, engine, desync check, players.
struct TMachine {
    TMatchSim sim;
    TSimRollbackGame game;
    TRollbackEngine engine;
    TDesyncCheck check;
    std::mt19937 rng;
    bool host;
    uint64_t inputMsgs = 0, hashMsgs = 0, payload = 0, refused = 0, inputsTaken = 0;

    TMachine(bool isHost, uint32_t delay, uint32_t seed)
        : sim(Setup(), 5 + seed), game(sim, isHost), engine(game, 2, delay), rng(seed * 2 + (isHost ? 1 : 0)),
          host(isHost)
    {
    }
    // A message of the other machine, as bytes.
    void Take(const uint8_t* data, uint32_t size)
    {
        if (const auto m = DecodeInput(data, size, 2)) {
            engine.Receive(*m);
            ++inputsTaken;
        } else if (const auto h = DecodeHash(data, size))
            check.Receive(*h);
        else
            ++refused;
    }
    TFrameButtons Players() { return Chase(sim, host, rng); }
    // The frame's step (unless `step` is false) and what to send after it.
    void Step(bool step, const TFrameButtons& buttons, std::optional<TInputBytes>& input,
              std::optional<std::array<uint8_t, kHashMsgSize>>& hash)
    {
        if (step && engine.Frame() < kMatchFrames)
            engine.Advance(buttons);
        input.reset();
        hash.reset();
        if (const auto m = engine.InputMessage()) {
            input = EncodeInput(*m);
            ++inputMsgs;
            payload += input->Size;
        }
        if (const auto h = check.Poll(game, engine.ConfirmedFrames())) {
            hash = EncodeHash(*h);
            ++hashMsgs;
            payload += kHashMsgSize;
        }
    }
    bool Done() const { return engine.Frame() >= kMatchFrames; }
    bool Confirmed() const { return engine.ConfirmedFrames() >= kMatchFrames; }
};

// The in-memory wire in virtual time: each message is due half the round
// trip, plus or minus the jitter, after it was sent; an unreliable one is lost
// at the rate, a reliable one comes again later instead.
class TWire {
  public:
    TWire(const TCondition& c, uint64_t seed) : c_(c), rng_(seed) {}

    void Send(int64_t nowUs, int32_t to, const uint8_t* data, uint32_t size, bool reliable)
    {
        const int64_t jitter = int64_t(kJitterMs) * 1000;
        int64_t due = nowUs + int64_t(c_.RttMs) * 500 + std::uniform_int_distribution<int64_t>(-jitter, jitter)(rng_);
        due = std::max(due, nowUs);
        while (Lost()) {
            if (!reliable)
                return;
            due += int64_t(c_.RttMs) * 1000 + 4 * jitter; // ENet's resend
        }
        TMsg m{due, seq_++, size, {}};
        std::copy(data, data + size, m.Bytes.begin());
        queue_[size_t(to)].push(m);
    }
    // Hands machine `to` everything due by now, in the order it arrives.
    template <class F> void Deliver(int64_t nowUs, int32_t to, F&& take)
    {
        auto& q = queue_[size_t(to)];
        while (!q.empty() && q.top().Due <= nowUs) {
            const TMsg& m = q.top();
            take(m.Bytes.data(), m.Size);
            q.pop();
        }
    }

  private:
    struct TMsg {
        int64_t Due;
        uint64_t Seq;
        uint32_t Size;
        std::array<uint8_t, kMaxInputMsgSize> Bytes;
        bool operator>(const TMsg& o) const { return Due != o.Due ? Due > o.Due : Seq > o.Seq; }
    };
    bool Lost() { return c_.LossPct > 0 && std::uniform_int_distribution<uint32_t>(0, 99)(rng_) < c_.LossPct; }

    TCondition c_;
    std::mt19937_64 rng_;
    uint64_t seq_ = 0;
    std::array<std::priority_queue<TMsg, std::vector<TMsg>, std::greater<>>, 2> queue_;
};

struct TMatchFigures {
    uint64_t Matches = 0;
    uint64_t Ticks = 0; // of the two minutes (more when a machine waited)
    uint64_t Rollbacks = 0;
    uint64_t Resimulated = 0;
    uint32_t MaxDepth = 0;
    uint64_t Waits = 0;
    uint64_t Desyncs = 0;
    uint64_t HashChecks = 0;
    uint64_t Refused = 0;
    uint64_t Stalled = 0;
    double MachineryCpu = 0; // both machines, seconds
    uint64_t Payload = 0;    // both machines
    uint64_t InputMsgs = 0;
    uint64_t InputsTaken = 0;
    uint64_t HashMsgs = 0;

    double MachineSeconds() const { return double(Ticks) * 2.0 / 60.0; }
};

// Whether the two machines, every frame confirmed, hold the same state: one
// more step each settles the last guesses, then the kept snapshots of the
// match's end are compared. Nothing when the match never got there (a
// stalled match is counted as such, not as a desync).
std::optional<bool> SameEnd(TMachine& a, TMachine& b)
{
    if (!a.Confirmed() || !b.Confirmed() || !a.engine.Advance({}) || !b.engine.Advance({}))
        return std::nullopt;
    return SnapshotHash(a.game.SnapshotOf(kMatchFrames)) == SnapshotHash(b.game.SnapshotOf(kMatchFrames));
}

void Tally(TMachine& a, TMachine& b, std::optional<bool> sameEnd, TMatchFigures& fig)
{
    ++fig.Matches;
    bool desync = sameEnd == false;
    for (TMachine* m : {&a, &b}) {
        const TRollbackStats& s = m->engine.Stats();
        fig.Rollbacks += s.Rollbacks;
        fig.Resimulated += s.FramesResimulated;
        fig.MaxDepth = std::max(fig.MaxDepth, s.MaxDepth);
        fig.Waits += s.WaitingFrames;
        fig.HashChecks += m->check.Compared();
        fig.Refused += m->refused;
        fig.Payload += m->payload;
        fig.InputMsgs += m->inputMsgs;
        fig.InputsTaken += m->inputsTaken;
        fig.HashMsgs += m->hashMsgs;
        desync = desync || m->check.DesyncFrame().has_value();
    }
    fig.Desyncs += desync ? 1 : 0;
}

// One match on the in-memory wire.
void PlayInMemory(const TCondition& c, uint32_t seed, TMatchFigures& fig)
{
    const uint32_t delay = InputDelayForRoundTrip(c.RttMs);
    TMachine a(true, delay, seed), b(false, delay, seed);
    TMachine* m[2] = {&a, &b};
    TWire wire(c, seed);
    uint64_t t = 0;
    auto tick = [&](bool step) {
        const int64_t now = TickUs(t++);
        std::optional<TInputBytes> input[2];
        std::optional<std::array<uint8_t, kHashMsgSize>> hash[2];
        for (int32_t i = 0; i < 2; ++i) {
            const TFrameButtons buttons = step ? m[i]->Players() : TFrameButtons{};
            const double t0 = CpuNow();
            wire.Deliver(now, i, [&](const uint8_t* d, uint32_t n) { m[i]->Take(d, n); });
            m[i]->Step(step, buttons, input[i], hash[i]);
            if (step)
                fig.MachineryCpu += CpuNow() - t0;
        }
        for (int32_t i = 0; i < 2; ++i) {
            if (input[i])
                wire.Send(now, 1 - i, input[i]->Bytes.data(), input[i]->Size, false);
            if (hash[i])
                wire.Send(now, 1 - i, hash[i]->data(), kHashMsgSize, true);
        }
    };
    while ((!a.Done() || !b.Done()) && t < 4 * kMatchFrames)
        tick(true);
    const bool done = a.Done() && b.Done();
    fig.Ticks += t;
    // The last inputs and hashes come through.
    for (int i = 0; i < 120 && (!a.Confirmed() || !b.Confirmed()); ++i)
        tick(false);
    for (int i = 0; i < 60; ++i)
        tick(false);
    fig.Stalled += done ? 0 : 1;
    Tally(a, b, SameEnd(a, b), fig);
}

void Report(benchmark::State& state, const TMatchFigures& f)
{
    const double s = f.MachineSeconds();
    state.counters["input_delay"] = InputDelayForRoundTrip(uint32_t(state.range(0)));
    state.counters["matches"] = double(f.Matches);
    state.counters["rollbacks_per_s"] = double(f.Rollbacks) / s;
    state.counters["resim_mean"] = f.Rollbacks > 0 ? double(f.Resimulated) / double(f.Rollbacks) : 0.0;
    state.counters["resim_max"] = f.MaxDepth;
    state.counters["waits_per_s"] = double(f.Waits) / s;
    state.counters["desyncs"] = double(f.Desyncs);
    state.counters["stalled"] = double(f.Stalled);
    state.counters["hash_checks"] = double(f.HashChecks);
    state.counters["refused"] = double(f.Refused);
    // The input messages that arrived, of those sent.
    state.counters["arrived_pct"] = f.InputMsgs > 0 ? 100.0 * double(f.InputsTaken) / double(f.InputMsgs) : 0.0;
}

void BM_RollbackMatch(benchmark::State& state)
{
    const TCondition c = ConditionOf(state);
    const uint32_t matches = MatchesPerCondition();
    const double plain = PlainYardstick();
    TMatchFigures f;
    for (auto _ : state)
        for (uint32_t i = 0; i < matches; ++i)
            PlayInMemory(c, 1000 * c.RttMs + 10 * c.LossPct + i, f);
    Report(state, f);
    const double s = f.MachineSeconds();
    const double machinery = f.MachineryCpu / s;
    state.counters["cpu_us_per_s"] = machinery * 1e6;
    state.counters["plain_us_per_s"] = plain * 1e6;
    state.counters["x_plain"] = machinery / plain;
    state.counters["B/s"] = double(f.Payload) / s;
    const double headers = 39.0 * double(f.InputMsgs) + 49.0 * double(f.HashMsgs);
    state.counters["B/s+hdr"] = (double(f.Payload) + headers) / s;
}
BENCHMARK(BM_RollbackMatch)
    ->ArgNames({"rtt_ms", "loss_pct"})
    ->ArgsProduct({{0, 50, 100, 150, 200}, {0, 5, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Frames from a key to the bat moving in the simulation alone, without a
// network: the physics moves a bat by the speed it had before the frame's
// push, so it shows one frame after the key at one keyboard too.
int PhysicsLate()
{
    TMatchSim sim(Setup(), 1);
    for (int i = 0; i < 40; ++i)
        sim.Step({});
    const float y0 = sim.Field().Bat(0).Position.y;
    const uint8_t key = y0 > 240 ? ibUp : ibDown;
    for (int frames = 1; frames < 120; ++frames) {
        sim.Step({key, 0, 0, 0});
        if (std::fabs(sim.Field().Bat(0).Position.y - y0) >= 0.5f)
            return frames - 1;
    }
    return 120;
}

void BM_KeyToBat(benchmark::State& state)
{
    const TCondition c = ConditionOf(state);
    const uint32_t delay = InputDelayForRoundTrip(c.RttMs);
    constexpr int kTrials = 20;
    std::vector<int> local, remote;
    for (auto _ : state) {
        TMachine a(true, delay, 1), b(false, delay, 1);
        TMachine* m[2] = {&a, &b};
        TWire wire(c, 77 + c.RttMs + c.LossPct);
        uint64_t t = 0;
        TFrameButtons pressed[2]{};
        auto tick = [&] {
            const int64_t now = TickUs(t++);
            std::optional<TInputBytes> input[2];
            std::optional<std::array<uint8_t, kHashMsgSize>> hash[2];
            for (int32_t i = 0; i < 2; ++i) {
                wire.Deliver(now, i, [&](const uint8_t* d, uint32_t n) { m[i]->Take(d, n); });
                m[i]->Step(true, pressed[i], input[i], hash[i]);
            }
            for (int32_t i = 0; i < 2; ++i) {
                if (input[i])
                    wire.Send(now, 1 - i, input[i]->Bytes.data(), input[i]->Size, false);
                if (hash[i])
                    wire.Send(now, 1 - i, hash[i]->data(), kHashMsgSize, true);
            }
        };
        for (int trial = 0; trial < kTrials; ++trial) {
            pressed[0] = pressed[1] = {};
            for (int i = 0; i < 40; ++i) // at rest on both machines
                tick();
            // Host and client press in turn, each its first bat.
            const int32_t who = trial % 2;
            const int32_t bat = m[who]->host ? 1 : 0;
            TMatchSim& own = m[who]->sim;
            TMatchSim& other = m[1 - who]->sim;
            const float y0 = own.Field().Bat(bat).Position.y;
            const float y1 = other.Field().Bat(bat).Position.y;
            // Away from the edge the bat rests at.
            pressed[who][0] = y0 > 240 ? ibUp : ibDown;
            int frames = 0, localAt = 0, remoteAt = 0;
            while ((localAt == 0 || remoteAt == 0) && frames < 120) {
                tick();
                ++frames;
                if (localAt == 0 && std::fabs(own.Field().Bat(bat).Position.y - y0) >= 0.5f)
                    localAt = frames;
                if (remoteAt == 0 && std::fabs(other.Field().Bat(bat).Position.y - y1) >= 0.5f)
                    remoteAt = frames;
            }
            local.push_back(localAt - 1);
            remote.push_back(remoteAt - 1);
        }
    }
    auto median = [](std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return double(v[v.size() / 2]);
    };
    auto mean = [](const std::vector<int>& v) {
        double sum = 0;
        for (int x : v)
            sum += x;
        return sum / double(v.size());
    };
    state.counters["input_delay"] = delay;
    const int physics = PhysicsLate();
    state.counters["physics_late"] = physics;
    // What the rollback match adds to the physics' own frame: the input delay alone.
    state.counters["local_added_max"] = *std::max_element(local.begin(), local.end()) - physics;
    state.counters["local_late_max"] = *std::max_element(local.begin(), local.end());
    state.counters["local_late_median"] = median(local);
    state.counters["remote_late_median"] = median(remote);
    state.counters["remote_late_mean"] = mean(remote);
    state.counters["remote_late_max"] = *std::max_element(remote.begin(), remote.end());
}
BENCHMARK(BM_KeyToBat)
    ->ArgNames({"rtt_ms", "loss_pct"})
    ->ArgsProduct({{0, 50, 100, 150, 200}, {0, 5, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The transport's clock standing still until the bench moves it, ENet's with
// it (NetClock.h), so the simulated delays pass without waiting.
class TVirtualNetClock {
  public:
    TVirtualNetClock() : now_(TNetClock::now())
    {
        SetNetClock([this] { return now_; });
    }
    ~TVirtualNetClock() { SetNetClock({}); }
    TVirtualNetClock(const TVirtualNetClock&) = delete;
    TVirtualNetClock& operator=(const TVirtualNetClock&) = delete;
    void Advance(std::chrono::milliseconds d)
    {
        now_ += d;
        enet_time_set(enet_time_get() + enet_uint32(d.count()));
    }

  private:
    TNetClock::time_point now_;
};

// Hash messages go reliably over ENet unless RKT2_BENCH_HASH_UNRELIABLE=1:
// on ENet's one channel a reliable message that is resent holds back the
// unreliable inputs sent after it, which the figures show.
bool HashUnreliable()
{
    static const bool value = EnvCount("RKT2_BENCH_HASH_UNRELIABLE", 0) != 0;
    return value;
}

// A machine with its transport: every payload goes to the machine.
struct TNetMachine : INetSessionEvents {
    TMachine core;
    TNetPeer peer;
    uint32_t left = 0; // the other machine left or was lost
    double netCpu = 0;

    TNetMachine(bool isHost, uint32_t delay, uint32_t seed) : core(isHost, delay, seed) {}
    void OnNetMessage(uint32_t type, TNetMessage*, int32_t&) override { left += type == nmDestroyPlayer ? 1 : 0; }
    void OnNetReceive(const uint8_t* data, uint32_t size, int32_t&) override { core.Take(data, size); }
    void Service()
    {
        const double t0 = CpuNow();
        peer.Service(0);
        netCpu += CpuNow() - t0;
    }
    void Send(const std::optional<TInputBytes>& input, const std::optional<std::array<uint8_t, kHashMsgSize>>& hash)
    {
        const double t0 = CpuNow();
        if (input)
            peer.SendToAllUnordered(input->Bytes.data(), input->Size); // as the session sends them
        if (hash)
            peer.SendToAll(hash->data(), kHashMsgSize, !HashUnreliable());
        netCpu += CpuNow() - t0;
    }
};

// Runs f with stderr silenced (the network simulator announces itself).
void Quietly(const std::function<void()>& f)
{
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(null);
    close(saved);
}

struct TNetFigures {
    TMatchFigures Match;
    uint64_t HostBytes = 0, HostDatagrams = 0, ClientBytes = 0, ClientDatagrams = 0;
    uint64_t Passes = 0;
    uint64_t Lost = 0;
    uint64_t NotMet = 0;
    double NetCpu = 0; // both machines
};

void PlayOverEnet(const TCondition& c, uint32_t seed, TNetFigures& fig)
{
    const uint32_t delay = InputDelayForRoundTrip(c.RttMs);
    TVirtualNetClock clock;
    TNetMachine hm(true, delay, seed), cm(false, delay, seed);
    const uint16_t port = bench::FreeUdpPort();
    bench::TRelay relay(port);
    bool met = false;
    Quietly([&] {
        ::setenv("RKT2_NETSIM", c.NetSim().c_str(), 1);
        met = hm.peer.InitNetwork(&hm) && hm.peer.HostSession(port) && cm.peer.InitNetwork(&cm);
        ::unsetenv("RKT2_NETSIM");
        SetNetWaitHook([&] {
            relay.Pump();
            hm.peer.Service(0);
            relay.Pump();
            clock.Advance(std::chrono::milliseconds(1));
        });
        THostNode node;
        node.Address = 0x7F000001;
        node.Port = relay.Port();
        met = met && cm.peer.ConnectToHost(&node, nullptr, 0);
        SetNetWaitHook({});
    });
    if (!met) {
        ++fig.NotMet;
        return;
    }
    relay.ResetCounts();
    // A pass is one frame's time: deliver what is due, step, send.
    uint64_t passes = 0;
    TNetMachine* m[2] = {&hm, &cm};
    auto pass = [&](bool step) {
        clock.Advance(std::chrono::milliseconds(passes % 3 == 0 ? 17 : 16));
        relay.Pump();
        hm.Service();
        relay.Pump();
        cm.Service();
        for (TNetMachine* x : m) {
            const TFrameButtons buttons = step ? x->core.Players() : TFrameButtons{};
            std::optional<TInputBytes> input;
            std::optional<std::array<uint8_t, kHashMsgSize>> hash;
            const double t0 = CpuNow();
            x->core.Step(step, buttons, input, hash);
            if (step)
                fig.Match.MachineryCpu += CpuNow() - t0;
            x->Send(input, hash);
        }
        relay.Pump();
        ++passes;
    };
    while ((!hm.core.Done() || !cm.core.Done()) && passes < 4 * kMatchFrames)
        pass(true);
    const bool done = hm.core.Done() && cm.core.Done();
    fig.Passes += passes;
    fig.Match.Ticks += passes;
    fig.HostBytes += relay.toClientBytes;
    fig.HostDatagrams += relay.toClientDatagrams;
    fig.ClientBytes += relay.toHostBytes;
    fig.ClientDatagrams += relay.toHostDatagrams;
    fig.NetCpu += hm.netCpu + cm.netCpu;
    for (int i = 0; i < 120 && (!hm.core.Confirmed() || !cm.core.Confirmed()); ++i)
        pass(false);
    for (int i = 0; i < 60; ++i)
        pass(false);
    fig.Match.Stalled += done ? 0 : 1;
    fig.Lost += hm.left + cm.left > 0 ? 1 : 0;
    Tally(hm.core, cm.core, SameEnd(hm.core, cm.core), fig.Match);
    Quietly([&] {
        cm.peer.ShutdownNetwork();
        hm.peer.ShutdownNetwork();
    });
}

void BM_RollbackOverEnet(benchmark::State& state)
{
    const TCondition c = ConditionOf(state);
    const uint32_t matches = EnvCount("RKT2_BENCH_NET_MATCHES", 1);
    TNetFigures f;
    for (auto _ : state)
        for (uint32_t i = 0; i < matches; ++i)
            PlayOverEnet(c, 500 + i, f);
    if (f.Match.Matches == 0) {
        state.SkipWithError("the machines did not meet");
        return;
    }
    Report(state, f.Match);
    const double s = double(f.Passes) / 60.0; // per machine
    state.counters["host_B/s"] = double(f.HostBytes) / s;
    state.counters["client_B/s"] = double(f.ClientBytes) / s;
    state.counters["host_B/s+ip"] = double(f.HostBytes + bench::TRelay::kIpUdpHeader * f.HostDatagrams) / s;
    state.counters["client_B/s+ip"] = double(f.ClientBytes + bench::TRelay::kIpUdpHeader * f.ClientDatagrams) / s;
    state.counters["host_dgram/s"] = double(f.HostDatagrams) / s;
    state.counters["client_dgram/s"] = double(f.ClientDatagrams) / s;
    state.counters["payload_B/s"] = double(f.Match.Payload) / f.Match.MachineSeconds();
    state.counters["enet_cpu_us_per_s"] = f.NetCpu / f.Match.MachineSeconds() * 1e6;
    state.counters["lost"] = double(f.Lost);
    state.counters["not_met"] = double(f.NotMet);
}
BENCHMARK(BM_RollbackOverEnet)
    ->ArgNames({"rtt_ms", "loss_pct"})
    ->ArgsProduct({{0, 50, 100, 150, 200}, {0, 5, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_CpuAt150(benchmark::State& state)
{
    const TCondition c{150, uint32_t(state.range(0))};
    constexpr int kLocalFrames = 1200; // 20 s
    double local = 0, extra = 0, net = 0;
    for (auto _ : state) {
        {
            bench::TMatchBench b;
            const double t0 = CpuNow();
            for (int i = 0; i < kLocalFrames; ++i)
                b.Frame();
            local = (CpuNow() - t0) / (kLocalFrames / 60.0);
        }
        TMatchFigures f;
        for (uint32_t i = 0; i < 2; ++i)
            PlayInMemory(c, 7000 + i, f);
        extra = f.MachineryCpu / f.MachineSeconds() - PlainYardstick();
        TNetFigures n;
        PlayOverEnet(c, 7100, n);
        net = n.Match.Matches > 0 ? n.NetCpu / n.Match.MachineSeconds() : 0.0;
    }
    state.counters["local_cpu_ms_per_s"] = local * 1e3;
    state.counters["extra_cpu_ms_per_s"] = extra * 1e3;
    state.counters["ratio"] = (local + extra) / local;
    // With the transport's CPU as well (ENet with the network simulator's
    // extra hop per datagram, so again on the high side).
    state.counters["enet_cpu_ms_per_s"] = net * 1e3;
    state.counters["ratio_with_enet"] = (local + extra + net) / local;
}
BENCHMARK(BM_CpuAt150)->ArgName("loss_pct")->Arg(0)->Arg(5)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rkt2

BENCHMARK_MAIN();
