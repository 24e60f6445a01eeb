// Per-event cost of the border sound: the bank's pan and rate follow the ball,
// so nearly every bounce plays at a rate not heard before and its sample is
// resampled on the spot. That must stay far below a frame (16 ms; goal < 1 ms).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Random.h"
#include "audio/Audio.h"
#include "audio/uSoundBank.h"

namespace {

void WriteSineWav(const std::string& file, int rate, double seconds)
{
    const int frames = int(rate * seconds);
    std::string out = "RIFF";
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    put(36 + uint32_t(frames) * 2, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(uint32_t(rate), 4);
    put(uint32_t(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(uint32_t(frames) * 2, 4);
    for (int i = 0; i < frames; ++i)
        put(uint16_t(int16_t(12000 * std::sin(2 * M_PI * 800.0 * i / rate))), 2);
    std::ofstream(file, std::ios::binary) << out;
}

// A court folder with a border bank of three samples of `seconds` each.
struct TBorderBank {
    explicit TBorderBank(double seconds)
    {
        char pattern[] = "/tmp/rkt2_bench_audio_XXXXXX";
        folder = std::string(mkdtemp(pattern)) + "/";
        for (const char* name : {"b1.wav", "b2.wav", "b3.wav"})
            WriteSineWav(folder + name, 44100, seconds);
        std::ofstream(folder + "border.sb") << "b1.wav\nb2.wav\nb3.wav\n";
        bank = std::make_unique<rkt2::TSoundBank>(folder, "border.sb");
    }
    ~TBorderBank()
    {
        bank.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    std::unique_ptr<rkt2::TSoundBank> bank;
};

// What the match does at a top or bottom bounce: pan, rate, play.
void BounceWithNewRate(benchmark::State& state, double seconds)
{
    TBorderBank b(seconds);
    int32_t i = 0;
    for (auto _ : state) {
        // Rates 10 Hz apart cycling over 2000 values: never in a sample's cache.
        b.bank->SetPan(i % 100);
        b.bank->SetFrequency(40000 + (i % 2000) * 10);
        benchmark::DoNotOptimize(b.bank->PlayRandom());
        ++i;
    }
}

void BM_BorderBounceNewRate_150ms(benchmark::State& state)
{
    BounceWithNewRate(state, 0.15);
}
void BM_BorderBounceNewRate_500ms(benchmark::State& state)
{
    BounceWithNewRate(state, 0.5);
}

void BM_BorderBounceSameRate(benchmark::State& state)
{
    TBorderBank b(0.15);
    b.bank->SetFrequency(46000);
    for (int k = 0; k < 3; ++k)
        b.bank->Play(k); // fill each sample's cache
    for (auto _ : state) {
        b.bank->SetPan(30);
        b.bank->SetFrequency(46000);
        benchmark::DoNotOptimize(b.bank->PlayRandom());
    }
}

BENCHMARK(BM_BorderBounceNewRate_150ms)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_BorderBounceNewRate_500ms)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_BorderBounceSameRate)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!rkt2::AudioInit(44100)) {
        std::fprintf(stderr, "no audio device\n");
        return 1;
    }
    rkt2::RandSeed(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rkt2::AudioFree();
    return 0;
}
