// Reading and writing back a hostile "Settings.ini": 15 MB of junk lines, a
// 3 MB number, a 1 MB header that never closes. Both must stay linear in the
// file's size (the game reads this file at every start).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/uSettings.h"

namespace {

std::string JunkFile()
{
    std::string junk(10 * 1024 * 1024, 'x');
    junk += "\n[Settings]\nNetPort=abc\nAudioFrequency=" + std::string(3 * 1024 * 1024, '9') + "\n";
    junk += "Userconfig=" + std::string(1024 * 1024, 'u') + "\n";
    junk += "[" + std::string(1024 * 1024, 'y') + "\n[Keys1]\r\nup=38\r\n";
    return junk;
}

void BM_LoadAndSaveJunkSettings(benchmark::State& state)
{
    const std::string path = (std::filesystem::temp_directory_path() / "rkt2_bench_settings.ini").string();
    const std::string junk = JunkFile();
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(path, std::ios::binary) << junk;
        state.ResumeTiming();
        rkt2::TSettings s;
        rkt2::LoadSettings(path, s);
        rkt2::SaveSettings(path, s);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(junk.size()));
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadAndSaveJunkSettings)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
