// One full match frame: level 5 against a scripted bat on the shipped
// "Classic" court, drawn at 32 bits on the dummy video driver (input, the
// computer's thinking, physics, collisions, scoreboards and the whole scene).
// BM_DrawScene times the drawing alone on the same match, so the share of a
// frame spent drawing is DrawScene / MatchFrame.
//
// Set RKT2_MATCH_BMP=<file> to save the last drawn frame for looking at.

#include <benchmark/benchmark.h>

#include "MatchBench.h"

namespace {

using namespace rkt2;
using bench::TMatchBench;

TMatchBench& Bench()
{
    static TMatchBench b;
    return b;
}

void BM_MatchFrame(benchmark::State& state)
{
    TMatchBench& b = Bench();
    for (auto _ : state)
        b.Frame();
    state.counters["points"] = double(b.match->LeftScore->Value + b.match->RightScore->Value);
}
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond);

void BM_DrawScene(benchmark::State& state)
{
    TMatchBench& b = Bench();
    for (auto _ : state) {
        ClearBackBuffer(0);
        b.match->DrawScene();
    }
}
BENCHMARK(BM_DrawScene)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
