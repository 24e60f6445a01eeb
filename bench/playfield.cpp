// Speed of the simulation: one playfield frame (two bats, one ball, the
// collision pass) and a whole scripted 40-second rally at 100 frames per
// second. A counting operator new checks that frames allocate nothing.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/Random.h"
#include "sim/uPlayField.h"

namespace {

std::atomic<long> gAllocations{0};

} // namespace

// Every allocation of the process goes through here while the benchmark runs.
// (GCC cannot see that these operators pair malloc with free on purpose.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    return operator new(n);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace rkt2 {
namespace {

// Every border bounces, so one rally lasts for ever.
class TBounceAll : public IPlayFieldListener {
  public:
    bool BallAtBorder(TBall&, uint8_t) override { return true; }
    void BallHitBat(TBall&, TBat&, uint8_t, uint8_t) override { ++hits; }
    long hits = 0;
};

// A bat that follows the ball and serves when it may.
uint8_t Follow(const TBat& bat, const TBall& ball)
{
    const float target = ball.Position.y + ball.Height / 2.0f;
    const float centre = bat.Position.y + bat.Height / 2.0f;
    return target < centre - 4 ? brUp : target > centre + 4 ? brDown : 0;
}

struct TCourt {
    TCourt()
    {
        pf.SetListener(&listener);
        left = &pf.NewBat(0);
        right = &pf.NewBat(1);
        ball = &pf.NewBall();
        GiveBall(*left, *ball);
        pf.ServeTimer = 0;
        Serve(*left, false);
    }
    void Frame(float dt)
    {
        pf.BeginFrame();
        left->Input = Follow(*left, *ball);
        right->Input = Follow(*right, *ball);
        pf.Move(dt);
        pf.Collide(dt);
        pf.EndFrame();
    }
    TPlayField pf;
    TBounceAll listener;
    TBat* left = nullptr;
    TBat* right = nullptr;
    TBall* ball = nullptr;
};

void BM_PlayFieldFrame(benchmark::State& state)
{
    RandSeed(1);
    TCourt court;
    for (int i = 0; i < 100; ++i) // into the rally
        court.Frame(0.01f);
    const long before = gAllocations.load();
    for (auto _ : state) {
        court.Frame(0.01f);
        benchmark::DoNotOptimize(court.ball->Position);
    }
    const long allocs = gAllocations.load() - before;
    state.counters["allocs"] = static_cast<double>(allocs);
    if (allocs != 0)
        state.SkipWithError("a frame allocated memory");
}
BENCHMARK(BM_PlayFieldFrame)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Rally40s(benchmark::State& state)
{
    long allocs = 0;
    long hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RandSeed(2);
        auto court = std::make_unique<TCourt>();
        state.ResumeTiming();
        const long before = gAllocations.load();
        for (int f = 0; f < 4000; ++f)
            court->Frame(0.01f);
        allocs += gAllocations.load() - before;
        hits = court->listener.hits;
        benchmark::DoNotOptimize(court->ball->Position);
        state.PauseTiming();
        court.reset();
        state.ResumeTiming();
    }
    state.counters["allocs"] = static_cast<double>(allocs);
    state.counters["hits"] = static_cast<double>(hits);
    if (allocs != 0)
        state.SkipWithError("a frame allocated memory");
}
BENCHMARK(BM_Rally40s)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
} // namespace rkt2

BENCHMARK_MAIN();
