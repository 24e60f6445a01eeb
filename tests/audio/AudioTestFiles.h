#pragma once
// Sound files for the audio tests, written by the tests into a fresh
// temporary folder, a wait for the mixer's thread, and readings of what the
// disk driver wrote as the mixed output.

#include <SDL.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Another format through libsndfile's writer (Ogg Vorbis, FLAC...), 16-bit
// interleaved input. False when it cannot write that format.
inline bool WriteSndfile(const std::string& file, int format, int rate, int channels, const std::vector<int16_t>& pcm)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const auto frames = sf_count_t(pcm.size() / size_t(channels));
    const bool written = sf_writef_short(f, pcm.data(), frames) == frames;
    return sf_close(f) == 0 && written;
}

// A four-channel ProTracker module of one short pattern: one note of a
// square-wave instrument, then a pattern break, so the song is two rows of
// `speed` ticks (20 ms each) long. The square's period is 64 sample bytes and
// the note is C-2 (period 428, 8287 Hz on a PAL Amiga), so it sounds at
// kModPitch; `sustained` loops the instrument so the note lasts the whole row.
constexpr double kModPitch = 3546894.6 / 428.0 / 64.0; // Hz, about 129.5
inline void WriteMod(const std::string& file, int speed = 1, bool sustained = false)
{
    std::string out(20, '\0');
    out.replace(0, 4, "test");
    for (int s = 0; s < 31; ++s) {
        std::string header(30, '\0');
        if (s == 0) {
            header.replace(0, 6, "square");
            header[22] = 0; // length in words, big-endian: 32 words
            header[23] = 32;
            header[24] = 0;                  // finetune
            header[25] = 64;                 // volume
            header[29] = sustained ? 32 : 1; // loop over all 32 words, or 1 word: no loop
        }
        out += header;
    }
    out.push_back(char(1));   // song length: one order
    out.push_back(char(127)); // restart byte
    out.append(128, '\0');    // order table: pattern 0
    out += "M.K.";
    std::string pattern(64 * 4 * 4, '\0');
    // Row 0, channel 0: sample 1, period 428 (C-2), effect Fxx (speed).
    pattern[0] = char(0x01);
    pattern[1] = char(0xAC);
    pattern[2] = char(0x1F);
    pattern[3] = char(speed);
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

// The mixed output as the disk driver writes it (SDL_AUDIODRIVER=disk,
// SDL_DISKAUDIOFILE), interleaved S16 stereo; the driver writes in real time.
inline std::vector<int16_t> ReadOutput(const std::string& file)
{
    std::ifstream f(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out(bytes.size() / 4 * 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// The first frame of `out` (stereo) louder than `level` on either side;
// the frame count when there is none.
inline size_t FirstSound(const std::vector<int16_t>& out, int level = 64)
{
    for (size_t i = 0; i < out.size(); ++i)
        if (std::abs(int(out[i])) > level)
            return i / 2;
    return out.size() / 2;
}

// Root mean square of one side (0 left, 1 right) of `frames` stereo frames from `from`.
inline double Rms(const std::vector<int16_t>& out, size_t from, size_t frames, int side)
{
    double sum = 0;
    for (size_t i = from; i < from + frames && 2 * i + 1 < out.size(); ++i) {
        const double v = out[2 * i + size_t(side)];
        sum += v * v;
    }
    return frames == 0 ? 0.0 : std::sqrt(sum / double(frames));
}

// The pitch of the left side of `frames` stereo frames from `from`.
inline double PitchOf(const std::vector<int16_t>& out, size_t from, size_t frames, int mixRate)
{
    frames = std::min(frames, out.size() / 2 - std::min(from, out.size() / 2));
    return PitchOf(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(out.data() + 2 * from), frames * 4),
                   mixRate);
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

// Tests that hear the mixed output: the disk driver writes it to a file.
// Open() starts the mixer at a rate; Heard() waits for what was played.
class DiskAudioTest : public ::testing::Test {
  protected:
    void TearDown() override { AudioFree(); }
    bool Open(int rate = 44100) { return AudioInit(rate); }
    // `seconds` of the output from its first sound on; empty when that much
    // did not come within a bounded wait.
    std::vector<int16_t> Heard(double seconds)
    {
        const size_t want = size_t(seconds * AudioMixRate());
        std::vector<int16_t> out;
        size_t onset = 0;
        const bool came = WaitFor(
            [&] {
                std::error_code ec;
                const auto bytes = size_t(std::filesystem::file_size(output, ec));
                if (ec || bytes / 4 < want || bytes / 4 < (out.size() / 2) + size_t(AudioMixRate()) / 20)
                    return false; // read again only when enough more has come
                out = ReadOutput(output);
                onset = FirstSound(out);
                return out.size() / 2 >= onset + want;
            },
            uint32_t(seconds * 1000) + 5000);
        if (!came)
            return {};
        return std::vector<int16_t>(out.begin() + std::ptrdiff_t(2 * onset),
                                    out.begin() + std::ptrdiff_t(2 * (onset + want)));
    }
    TTempFolder dir{"audio"};
    const std::string output = dir / "output.raw";
    TScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    TScopedEnv file{"SDL_DISKAUDIOFILE", output};
};

} // namespace rkt2::test
