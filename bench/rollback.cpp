// Cost of rollback: saving and loading one snapshot of a double match, and
// whole two-minute rollback matches between two machines over an in-memory
// wire that delays each message by a number of frames (half the round trip)
// and loses every n-th one. Counters per machine: rollbacks per simulated
// second, frames stepped again per rollback (mean) and at most, waits at the
// window's edge, desyncs (must be 0), and the time per simulated second
// beside that of the plain simulation (BM_PlainMatch).
//   build/bin/bench_rollback --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <deque>
#include <optional>
#include <random>

#include "match/uMatchSim.h"

namespace rkt2 {
namespace {

constexpr uint32_t kMatchFrames = 120 * 60; // two minutes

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

// The simulation alone, stepped once per frame: the yardstick.
void BM_PlainMatch(benchmark::State& state)
{
    for (auto _ : state) {
        TMatchSim sim(Setup(), 5);
        std::mt19937 rng(9);
        for (uint32_t f = 0; f < kMatchFrames; ++f) {
            const TFrameButtons l = Chase(sim, false, rng), r = Chase(sim, true, rng);
            sim.Step({l[0], r[0], r[1], l[1]});
        }
        benchmark::DoNotOptimize(sim.Hash());
    }
    state.counters["per_sim_s_us"] = benchmark::Counter(
        double(kMatchFrames) / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainMatch)->Unit(benchmark::kMillisecond);

struct TMachine {
    TMatchSim sim{Setup(), 5};
    TSimRollbackGame game;
    TRollbackEngine engine;
    TDesyncCheck check;
    std::mt19937 rng;
    bool host;
    TMachine(bool isHost, uint32_t delay)
        : game(sim, isHost), engine(game, 2, delay), rng(isHost ? 9 : 10), host(isHost)
    {
    }
};

// Arguments: one-way delay in frames, every n-th message lost (0 none), input delay.
void BM_RollbackMatch(benchmark::State& state)
{
    const auto lag = uint32_t(state.range(0));
    const auto lossEvery = uint32_t(state.range(1));
    const auto delay = uint32_t(state.range(2));
    TRollbackStats total;
    uint64_t desyncs = 0, matches = 0;
    for (auto _ : state) {
        TMachine a(true, delay), b(false, delay);
        struct TMsg {
            uint32_t due;
            TMachine* to;
            TInputMsg input;
        };
        std::deque<TMsg> wire;
        std::deque<std::pair<uint32_t, std::pair<TMachine*, THashMsg>>> hashes; // sent reliably
        uint32_t sent = 0;
        for (uint32_t t = 0; a.engine.Frame() < kMatchFrames || b.engine.Frame() < kMatchFrames; ++t) {
            while (!wire.empty() && wire.front().due <= t) {
                wire.front().to->engine.Receive(wire.front().input);
                wire.pop_front();
            }
            while (!hashes.empty() && hashes.front().first <= t) {
                hashes.front().second.first->check.Receive(hashes.front().second.second);
                hashes.pop_front();
            }
            for (TMachine* m : {&a, &b}) {
                TMachine* other = m == &a ? &b : &a;
                if (m->engine.Frame() < kMatchFrames)
                    m->engine.Advance(Chase(m->sim, m->host, m->rng));
                if (const auto h = m->check.Poll(m->game, m->engine.ConfirmedFrames()))
                    hashes.push_back({t + lag, {other, *h}});
                ++sent;
                if (const auto in = m->engine.InputMessage(); in && (lossEvery == 0 || sent % lossEvery != 0))
                    wire.push_back({t + lag, other, *in});
            }
        }
        for (TMachine* m : {&a, &b}) {
            const TRollbackStats& s = m->engine.Stats();
            total.Rollbacks += s.Rollbacks;
            total.FramesResimulated += s.FramesResimulated;
            total.MaxDepth = std::max(total.MaxDepth, s.MaxDepth);
            total.WaitingFrames += s.WaitingFrames;
            desyncs += m->check.DesyncFrame() ? 1 : 0;
        }
        ++matches;
    }
    const double machineSeconds = double(matches) * 2.0 * kMatchFrames / 60.0;
    state.counters["rollbacks_per_s"] = double(total.Rollbacks) / machineSeconds;
    state.counters["resim_mean"] = total.Rollbacks > 0 ? double(total.FramesResimulated) / total.Rollbacks : 0.0;
    state.counters["resim_max"] = total.MaxDepth;
    state.counters["waits_per_s"] = double(total.WaitingFrames) / machineSeconds;
    state.counters["desyncs"] = double(desyncs);
    // Both machines run in this one thread: the time per simulated second of one.
    state.counters["per_sim_s_us"] = benchmark::Counter(
        double(kMatchFrames) / 60.0 * 2.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Round trips of 0, 50, 100, 150 and 200 ms are one-way delays of 0, 2, 3, 5
// and 6 frames; losses of 0, 5 and 10 %.
BENCHMARK(BM_RollbackMatch)
    ->ArgNames({"lag", "loss_every", "delay"})
    ->ArgsProduct({{0, 2, 3, 5, 6}, {0, 20, 10}, {0, 2}})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rkt2

BENCHMARK_MAIN();
