// The checks of untrusted sample files: on their own (the kind by the first
// bytes, WAV headers cut to the file, the AIFF reader), and through
// SampleLoad, watching what the readers underneath allocate.

#include "audio/SampleFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "app/ByteCodec.h"
#include "audio/Audio.h"
#include "audio/AudioTestFiles.h"

namespace rkt2 {
namespace {

using test::AudioTest;
using test::PitchOf;

std::vector<uint8_t> Bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

std::vector<uint8_t> Fixture(const char* name)
{
    std::ifstream f(std::string(RKT2_SOURCE_DIR "/tests/audio/fixtures/") + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct TKindCase {
    const char* name;
    std::string bytes;
    TSampleKind kind;
};

TEST(SampleKind, ByTheFirstBytes)
{
    const TKindCase cases[] = {
        {"Riff", std::string("RIFF\0\0\0\0WAVE", 12), TSampleKind::Wave},
        {"RiffTooShort", std::string("RIFF\0\0\0\0WAV", 11), TSampleKind::Refused},
        {"WaveWithoutRiff", "WAVEfmt 1234", TSampleKind::Wave},
        {"Form", std::string("FORM\0\0\0\0AIFF", 12), TSampleKind::Aiff},
        {"FormTooShort", "FORM\0\0\0\0", TSampleKind::Refused},
        {"Ogg", "OggS", TSampleKind::Other},
        {"Flac", "fLaC", TSampleKind::Other},
        {"Id3", "ID3", TSampleKind::Other},
        {"MpegFrame", "\xFF\xFB", TSampleKind::Other},
        {"NotAFrame", "\xFF\x1F", TSampleKind::Refused},
        {"Midi", "MThd\0\0\0\6", TSampleKind::Refused},
        {"Voice", "Creative Voice File\x1A", TSampleKind::Refused},
        {"Empty", "", TSampleKind::Refused},
    };
    for (const TKindCase& c : cases)
        EXPECT_EQ(KindOf(Bytes(c.bytes)), c.kind) << c.name;
}

TEST(BoundedWave, CutsEveryClaimToTheFile)
{
    // RIFF claims 4 GB, "fmt " is honest, "data" claims 2 GB over 4 bytes.
    std::vector<uint8_t> w = Bytes(std::string("RIFF\xFF\xFF\xFF\xFFWAVEfmt \x02\0\0\0abdata\xFF\xFF\xFF\x7F", 30));
    w.insert(w.end(), {1, 2, 3, 4});
    const std::vector<uint8_t> b = BoundedWave(w);
    ASSERT_EQ(b.size(), w.size());
    EXPECT_EQ(bytes::GetLE32(b.data() + 4), uint32_t(w.size() - 8));
    EXPECT_EQ(bytes::GetLE32(b.data() + 16), 2u);
    EXPECT_EQ(bytes::GetLE32(b.data() + 26), 4u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 30, b.end()), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(BoundedWave, AWaveWithoutItsRiffHeaderGetsOne)
{
    const std::vector<uint8_t> w = Bytes(std::string("WAVEdata\x10\0\0\0ab", 14));
    const std::vector<uint8_t> b = BoundedWave(w);
    ASSERT_EQ(b.size(), w.size() + 8);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(bytes::GetLE32(b.data() + 4), uint32_t(w.size()));
    EXPECT_EQ(bytes::GetLE32(b.data() + 16), 2u); // "data" cut to its two bytes
}

// A mono 16-bit AIFF at 8000 Hz whose "COMM" claims `frames` over `sound`.
std::vector<uint8_t> Aiff(uint32_t frames, const std::vector<uint8_t>& sound)
{
    std::vector<uint8_t> b = Bytes("FORM");
    b.resize(8);
    const auto be32 = [&](uint32_t v) {
        b.resize(b.size() + 4);
        bytes::PutBE32(b.data() + b.size() - 4, v);
    };
    for (const char c : std::string("AIFFCOMM"))
        b.push_back(uint8_t(c));
    be32(18);
    b.insert(b.end(), {0, 1}); // channels
    be32(frames);
    b.insert(b.end(), {0, 16});      // bits
    b.insert(b.end(), {0x40, 0x0B}); // 2^12
    be32(8000u << 19);               // 8000 = 1.953125 * 2^12
    b.insert(b.end(), {0, 0, 0, 0});
    for (const char c : std::string("SSND"))
        b.push_back(uint8_t(c));
    be32(uint32_t(8 + sound.size()));
    be32(0); // offset
    be32(0); // block size
    b.insert(b.end(), sound.begin(), sound.end());
    bytes::PutBE32(b.data() + 4, uint32_t(b.size() - 8));
    return b;
}

TEST(ReadAiff, TakesNoMoreFramesThanTheSoundHolds)
{
    TAiffSound s;
    ASSERT_TRUE(ReadAiff(Aiff(1000000, {0x12, 0x34, 0x56, 0x78, 0x9A}), s));
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.rate, 8000);
    EXPECT_EQ(s.format, AUDIO_S16MSB);
    EXPECT_EQ(s.pcm, (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78})); // two whole frames
    ASSERT_TRUE(ReadAiff(Aiff(1, {0x12, 0x34, 0x56, 0x78}), s));
    EXPECT_EQ(s.pcm, (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_FALSE(ReadAiff(Aiff(1000, {0x12}), s)); // not one whole frame
}

TEST(ReadAiff, TheFuzzedFiles)
{
    TAiffSound s;
    ASSERT_TRUE(ReadAiff(Fixture("fuzz_huge_frame_count.aiff"), s));
    EXPECT_LE(s.pcm.size(), 200u);
    EXPECT_FALSE(ReadAiff(Fixture("fuzz_sound_offset_past_chunk.aiff"), s));
    EXPECT_FALSE(ReadAiff(Fixture("fuzz_huge_data_chunk.wav"), s)); // not an AIFF at all
}

// Found by fuzzing: headers claiming gigabytes in files of a few hundred
// bytes made the readers underneath allocate all of it. Each header is cut to
// the file (what the file holds plays, nothing more is allocated) or, for a
// format no sound bank uses, the file is refused.
struct HostileSampleCase {
    const char* name;
    const char* fixture;
    bool plays;
};

// Records the largest single request made through SDL's allocator (which
// SDL's WAV reader and its converters use) and how many blocks are still held: a
// claimed size shows even when the system hands out the memory lazily and
// nothing is ever touched, and a reader's leak shows at once.
class LargestSdlAllocation {
  public:
    LargestSdlAllocation()
    {
        SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
        largest_ = 0;
        held_ = 0;
        SDL_SetMemoryFunctions(Malloc, Calloc, Realloc, Free);
    }
    ~LargestSdlAllocation() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }
    size_t Largest() const { return largest_; }
    long Held() const { return held_; }

  private:
    static size_t Note(size_t n)
    {
        size_t seen = largest_;
        while (n > seen && !largest_.compare_exchange_weak(seen, n)) {
        }
        return n;
    }
    static void* Malloc(size_t n) { return Held(malloc_(Note(n))); }
    static void* Calloc(size_t n, size_t size) { return Note(n * size), Held(calloc_(n, size)); }
    static void* Realloc(void* p, size_t n) { return p ? realloc_(p, Note(n)) : Held(realloc_(p, Note(n))); }
    static void Free(void* p)
    {
        if (p)
            --held_;
        free_(p);
    }
    static void* Held(void* p)
    {
        if (p)
            ++held_;
        return p;
    }
    static inline SDL_malloc_func malloc_;
    static inline SDL_calloc_func calloc_;
    static inline SDL_realloc_func realloc_;
    static inline SDL_free_func free_;
    static inline std::atomic<size_t> largest_;
    static inline std::atomic<long> held_;
};

class HostileSample : public AudioTest, public ::testing::WithParamInterface<HostileSampleCase> {};

TEST_P(HostileSample, AllocatesNoMoreThanTheFileHolds)
{
    TAudioHandle h = 0;
    {
        const LargestSdlAllocation watch;
        h = SampleLoad(std::string(RKT2_SOURCE_DIR "/tests/audio/fixtures/") + GetParam().fixture);
        EXPECT_LT(watch.Largest(), size_t(1024 * 1024));
        if (h == 0) {
            EXPECT_EQ(watch.Held(), 0) << "a refused file left memory held";
        }
    }
    if (!GetParam().plays) {
        EXPECT_EQ(h, 0u);
        return;
    }
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(SamplePlay(h));
    EXPECT_LT(SampleLastPlayedPcm(h).size(), size_t(64 * 1024));
    SampleFree(h);
}

INSTANTIATE_TEST_SUITE_P(
    Fuzzed, HostileSample,
    ::testing::Values(
        // a 262-byte WAV whose data chunk claims 2.5 GB
        HostileSampleCase{.name = "DataChunkOf2_5GB", .fixture = "fuzz_huge_data_chunk.wav", .plays = true},
        // the same claim in a WAV without its RIFF header, which SDL reads too
        HostileSampleCase{.name = "WaveWithoutRiff", .fixture = "fuzz_wave_without_riff.wav", .plays = true},
        // an AIFF whose "COMM" claims 2^31 frames over 100 bytes of sound
        HostileSampleCase{.name = "AiffFrameCount", .fixture = "fuzz_huge_frame_count.aiff", .plays = true},
        // an AIFF whose sound starts past the end of its "SSND" chunk
        HostileSampleCase{
            .name = "AiffOffsetPastChunk", .fixture = "fuzz_sound_offset_past_chunk.aiff", .plays = false},
        // ten bytes no reader knows: a general loader once left its reader open (a leak)
        HostileSampleCase{.name = "UnknownFormat", .fixture = "fuzz_unknown_format.wav", .plays = false},
        // a MIDI file: a general loader once started a synthesizer for a third of a second
        HostileSampleCase{.name = "Midi", .fixture = "fuzz_midi_header.wav", .plays = false},
        // a voice file whose one block claims 16 MB
        HostileSampleCase{.name = "VoiceBlock", .fixture = "fuzz_huge_voice_block.voc", .plays = false}),
    [](const auto& info) { return std::string(info.param.name); });

// A recording cut short in the middle of its data still plays what it has.
TEST_F(AudioTest, RecordingCutShortPlaysWhatItHas)
{
    std::ifstream whole(SineWav("whole.wav"), std::ios::binary);
    std::string cut((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    cut.resize(cut.size() / 2);
    test::WriteText(dir / "half.wav", cut);
    const TAudioHandle half = SampleLoad(dir / "half.wav");
    ASSERT_NE(half, 0u);
    EXPECT_TRUE(SamplePlay(half));
    SampleFree(half);
}

// AIFF samples, read by the game itself: each sample layout gives the same
// 1 kHz sine at its recorded rate.
struct AiffCase {
    const char* name;
    const char* form;        // "AIFF" or "AIFC"
    const char* compression; // AIFC only
    int bits;
    bool littleEndian;
};

std::string AiffSine(const AiffCase& c, int rate)
{
    const std::vector<int16_t> sine = test::Sine(rate, 1000.0, 0.25);
    const auto be = [](std::string& out, uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back(char(v >> (8 * i)));
    };
    std::string sound;
    for (int16_t v : sine) {
        const int32_t wide = int32_t(v) << 16; // the sample at 32 bits, cut to `bits`
        std::string sample;
        be(sample, uint32_t(wide) >> (32 - c.bits), c.bits / 8);
        if (c.littleEndian)
            std::reverse(sample.begin(), sample.end());
        sound += sample;
    }
    std::string comm;
    be(comm, 1, 2);
    be(comm, sine.size(), 4);
    be(comm, uint64_t(c.bits), 2);
    // The rate as an 80-bit extended float.
    int exponent = 0;
    while ((rate >> exponent) > 1)
        ++exponent;
    be(comm, uint64_t(16383 + exponent), 2);
    be(comm, uint64_t(rate) << (63 - exponent), 8);
    if (std::string(c.form) == "AIFC")
        comm += std::string(c.compression) + std::string("\0", 2);
    std::string body = c.form;
    body += "COMM";
    be(body, comm.size(), 4);
    body += comm;
    body += "SSND";
    be(body, sound.size() + 8, 4);
    be(body, 0, 8);
    body += sound;
    std::string file = "FORM";
    be(file, body.size(), 4);
    return file + body;
}

class AiffSample : public AudioTest, public ::testing::WithParamInterface<AiffCase> {};

TEST_P(AiffSample, PlaysItsSoundAtItsRecordedRate)
{
    test::WriteText(dir / "sine.aiff", AiffSine(GetParam(), 22050));
    const TAudioHandle s = SampleLoad(dir / "sine.aiff");
    ASSERT_NE(s, 0u);
    TSampleInfo info;
    ASSERT_TRUE(SampleGetInfo(s, info));
    EXPECT_EQ(info.NativeRate, 22050);
    ASSERT_TRUE(SamplePlay(s));
    const std::vector<uint8_t> pcm = SampleLastPlayedPcm(s);
    EXPECT_NEAR(double(pcm.size() / 4), 0.25 * AudioMixRate(), 64.0);
    EXPECT_NEAR(PitchOf(pcm, AudioMixRate()), 1000.0, 20.0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AiffSample,
    ::testing::Values(
        AiffCase{.name = "Pcm8", .form = "AIFF", .compression = "", .bits = 8, .littleEndian = false},
        AiffCase{.name = "Pcm16", .form = "AIFF", .compression = "", .bits = 16, .littleEndian = false},
        AiffCase{.name = "Pcm24", .form = "AIFF", .compression = "", .bits = 24, .littleEndian = false},
        AiffCase{.name = "Pcm32", .form = "AIFF", .compression = "", .bits = 32, .littleEndian = false},
        AiffCase{.name = "AifcNone", .form = "AIFC", .compression = "NONE", .bits = 16, .littleEndian = false},
        AiffCase{.name = "AifcSwapped", .form = "AIFC", .compression = "sowt", .bits = 16, .littleEndian = true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rkt2
