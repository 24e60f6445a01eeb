// The checks of untrusted sample files, on their own: the kind by the first
// bytes, WAV headers cut to the file, the AIFF reader. (audio_test.cpp loads
// the same hostile files through SampleLoad and watches what gets allocated.)

#include "audio/SampleFormat.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ByteCodec.h"

namespace rkt2 {
namespace {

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

} // namespace
} // namespace rkt2
