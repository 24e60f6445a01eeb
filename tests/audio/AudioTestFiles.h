#pragma once
// Sound files for the audio tests, written by the tests into a fresh
// temporary folder, and a wait for the mixer's thread.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "support/TempFolder.h"

namespace rkt2::test {

inline void WriteText(const std::string& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// Interleaved 16-bit PCM.
inline std::vector<int16_t> Sine(int rate, double hz, double seconds, int channels = 1, double amplitude = 0.5)
{
    const int frames = int(std::lround(rate * seconds));
    std::vector<int16_t> pcm(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate)));
        for (int c = 0; c < channels; ++c)
            pcm[size_t(i) * size_t(channels) + size_t(c)] = v;
    }
    return pcm;
}

inline void Put16(std::string& out, uint32_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}
inline void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A canonical 16-bit PCM RIFF/WAVE file.
inline void WriteWav(const std::string& file, int rate, int channels, const std::vector<int16_t>& pcm)
{
    std::string out = "RIFF";
    const uint32_t dataBytes = uint32_t(pcm.size() * 2);
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, uint32_t(channels));
    Put32(out, uint32_t(rate));
    Put32(out, uint32_t(rate * channels * 2));
    Put16(out, uint32_t(channels * 2));
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    for (int16_t v : pcm)
        Put16(out, uint16_t(v));
    WriteText(file, out);
}

// A four-channel ProTracker module of one short pattern: one note of a
// square-wave instrument, then a pattern break, so the song is a few rows long.
inline void WriteMod(const std::string& file)
{
    std::string out(20, '\0');
    out.replace(0, 4, "test");
    for (int s = 0; s < 31; ++s) {
        std::string header(30, '\0');
        if (s == 0) {
            header.replace(0, 6, "square");
            header[22] = 0; // length in words, big-endian: 32 words
            header[23] = 32;
            header[24] = 0;  // finetune
            header[25] = 64; // volume
            header[29] = 1;  // loop length 1 word: no loop
        }
        out += header;
    }
    out.push_back(char(1));   // song length: one order
    out.push_back(char(127)); // restart byte
    out.append(128, '\0');    // order table: pattern 0
    out += "M.K.";
    std::string pattern(64 * 4 * 4, '\0');
    // Row 0, channel 0: sample 1, period 428 (C-2), effect F01 (speed 1).
    pattern[0] = char(0x01);
    pattern[1] = char(0xAC);
    pattern[2] = char(0x1F);
    pattern[3] = char(0x01);
    // Row 1, channel 0: pattern break D00 ends the song.
    pattern[16 + 2] = char(0x0D);
    out += pattern;
    for (int i = 0; i < 64; ++i)
        out.push_back(char(i < 32 ? 100 : -100));
    WriteText(file, out);
}

// Encodes a WAV to MP3 with the lame encoder; false when it is not installed.
inline bool WriteMp3(const std::string& wav, const std::string& mp3)
{
    const std::string cmd = "lame --silent -b 64 '" + wav + "' '" + mp3 + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 && std::filesystem::exists(mp3);
}

// Waits for something the mixer's thread does (a track reaching its end, a
// sample reaching the output). Not a sleep to let time pass: it returns as
// soon as the condition holds.
inline bool WaitFor(const std::function<bool()>& done, uint32_t timeoutMs = 5000)
{
    const Uint64 start = SDL_GetTicks64();
    while (!done()) {
        if (SDL_GetTicks64() - start > timeoutMs)
            return false;
        SDL_Delay(1);
    }
    return true;
}

// Sets an environment variable for one scope and restores the old value.
class TScopedEnv {
  public:
    TScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Positive-going zero crossings per second of the left channel of S16 stereo
// PCM played at `mixRate`: the pitch heard.
inline double PitchOf(std::span<const uint8_t> pcm, int mixRate)
{
    const size_t frames = pcm.size() / 4;
    int crossings = 0;
    int16_t prev = 0;
    for (size_t i = 0; i < frames; ++i) {
        int16_t v;
        std::memcpy(&v, pcm.data() + i * 4, 2);
        if (i > 0 && prev < 0 && v >= 0)
            ++crossings;
        prev = v;
    }
    return frames == 0 ? 0.0 : crossings * double(mixRate) / double(frames);
}

// Tests with the mixer open at 44.1 kHz and a fresh folder for their files.
class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(AudioInit(44100)) << SDL_GetError(); }
    void TearDown() override { AudioFree(); }
    // A 1 kHz sine, 0.25 s, mono, recorded at `rate`.
    std::string SineWav(const std::string& name, int rate = 44100, double seconds = 0.25)
    {
        const std::string file = dir / name;
        test::WriteWav(file, rate, 1, test::Sine(rate, 1000.0, seconds));
        return file;
    }
    TTempFolder dir{"audio"};
};

} // namespace rkt2::test
