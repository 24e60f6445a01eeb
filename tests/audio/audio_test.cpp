#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <span>
#include <thread>

#include "audio/Audio.h"
#include "audio/AudioTestFiles.h"

namespace rkt2 {
namespace {

using test::TTempFolder;

using test::AudioTest;
using test::PitchOf;

// --- silent mode ----------------------------------------------------------

struct SilentCase {
    const char* name;
    const char* driver; // nullptr: audio switched off, AudioInit never called
};

class SilentAudio : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentAudio, EveryCallDoesNothingAndLoadsGiveZero)
{
    TTempFolder dir{"audio"};
    const std::string wav = dir / "hit.wav";
    test::WriteWav(wav, 44100, 1, test::Sine(44100, 1000.0, 0.1));
    test::WriteMod(dir / "song.mod");

    if (GetParam().driver) {
        test::TScopedEnv env("SDL_AUDIODRIVER", GetParam().driver);
        EXPECT_FALSE(AudioInit(44100));
    }
    EXPECT_FALSE(AudioActive());
    EXPECT_EQ(AudioMixRate(), 0);

    const TAudioHandle s = SampleLoad(wav);
    EXPECT_EQ(s, 0u);
    EXPECT_FALSE(SamplePlay(s));
    EXPECT_FALSE(SampleSetDefaults(s, 48000, 50, 50));
    TSampleInfo info;
    EXPECT_FALSE(SampleGetInfo(s, info));
    EXPECT_TRUE(SampleLastPlayedPcm(s).empty());
    SampleFree(s);

    EXPECT_EQ(StreamLoad(wav), 0u);
    const TAudioHandle m = MusicLoad(dir / "song.mod");
    EXPECT_EQ(m, 0u);
    EXPECT_FALSE(MusicSetVolume(m, 40));
    EXPECT_FALSE(MusicPlay(m));
    EXPECT_FALSE(SetEndOfTrackCallback(m, [](TAudioHandle) {}));
    AudioPollEvents();
    MusicFree(m);
    AudioFree();
    AudioFree(); // freeing twice, as the entry does after a display error, is harmless
}

INSTANTIATE_TEST_SUITE_P(Modes, SilentAudio,
                         ::testing::Values(SilentCase{.name = "Disabled", .driver = nullptr},
                                           SilentCase{.name = "NoDevice", .driver = "no_such_driver"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioStart, OutOfRangeFrequencyStillOpensTheDevice)
{
    ASSERT_TRUE(AudioInit(-5));
    EXPECT_EQ(AudioMixRate(), 44100);
    AudioFree();
    EXPECT_FALSE(AudioActive());
}

// --- samples ----------------------------------------------------------------

TEST_F(AudioTest, FilesThatAreNotAudioAreSilent)
{
    test::WriteText(dir / "notes.txt", "this is not a sound\n");
    test::WriteText(dir / "empty.wav", "");
    std::string noise;
    for (int i = 0; i < 4096; ++i)
        noise.push_back(char((i * 7919) ^ (i >> 3)));
    test::WriteText(dir / "noise.wav", noise);
    test::WriteText(dir / "cut.wav", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16)); // header only
    test::WriteText(dir / "tune.mp3", "ID3 but nothing after it");

    for (const char* name : {"notes.txt", "empty.wav", "noise.wav", "cut.wav", "tune.mp3", "missing.wav", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SampleLoad(dir / name), 0u);
        EXPECT_EQ(StreamLoad(dir / name), 0u);
        EXPECT_EQ(MusicLoad(dir / name), 0u);
    }
    EXPECT_EQ(SampleLoad(dir.Dir()), 0u); // the empty line of a bank list names the folder
}

// Compressed samples go to SDL_mixer's decoders (only those: see above).
TEST_F(AudioTest, MpegAudioIsDecodedAsASample)
{
    const TAudioHandle s = SampleLoad(RKT2_SOURCE_DIR "/data/Music/Sunset Deuce.mp3");
    ASSERT_NE(s, 0u);
    TSampleInfo info;
    ASSERT_TRUE(SampleGetInfo(s, info));
    EXPECT_EQ(info.NativeRate, AudioMixRate());
    EXPECT_GT(info.Length, uint32_t(AudioMixRate()) * 4u); // over a second of stereo sound
    EXPECT_TRUE(SamplePlay(s));
}

TEST_F(AudioTest, SampleNamesAreMatchedWithoutRegardToCase)
{
    SineWav("Hit.WAV");
    EXPECT_NE(SampleLoad(dir / "hit.wav"), 0u);
}

TEST_F(AudioTest, SampleReportsItsRecordedRateAndDefaults)
{
    const TAudioHandle s = SampleLoad(SineWav("low.wav", 22050, 0.5));
    ASSERT_NE(s, 0u);
    TSampleInfo info;
    ASSERT_TRUE(SampleGetInfo(s, info));
    EXPECT_EQ(info.NativeRate, 22050);
    EXPECT_EQ(info.Rate, 22050);
    EXPECT_EQ(info.Volume, 100);
    EXPECT_EQ(info.Pan, 0);
    EXPECT_EQ(info.MaxPlaybacks, 1);
    EXPECT_EQ(info.Length, 11025u * 2u); // 0.5 s at 22050 Hz, held as 16-bit mono
}

struct RateCase {
    const char* name;
    int recorded;  // Hz, the file's rate
    double factor; // playback rate = recorded * factor
};

class SampleRate : public AudioTest, public ::testing::WithParamInterface<RateCase> {};

// The rate is a real playback rate: the copy handed to the mixer is shorter
// and higher by the same factor.
TEST_P(SampleRate, ChangesLengthAndPitch)
{
    const RateCase c = GetParam();
    const TAudioHandle s = SampleLoad(SineWav("sine.wav", c.recorded, 0.5));
    ASSERT_NE(s, 0u);
    const int mix = AudioMixRate();
    const int rate = int(c.recorded * c.factor);
    ASSERT_TRUE(SampleSetDefaults(s, rate, 100, 0));
    ASSERT_TRUE(SamplePlay(s));

    const std::span<const uint8_t> pcm = SampleLastPlayedPcm(s);
    const double expectedFrames = 0.5 * c.recorded * mix / double(rate);
    EXPECT_NEAR(double(pcm.size() / 4), expectedFrames, 64.0);
    EXPECT_NEAR(PitchOf(pcm, mix), 1000.0 * c.factor, 1000.0 * c.factor * 0.02);
}

INSTANTIATE_TEST_SUITE_P(Rates, SampleRate,
                         ::testing::Values(RateCase{.name = "Recorded", .recorded = 44100, .factor = 1.0},
                                           RateCase{.name = "Double", .recorded = 44100, .factor = 2.0},
                                           RateCase{.name = "Half", .recorded = 44100, .factor = 0.5},
                                           RateCase{.name = "LowFileRecorded", .recorded = 22050, .factor = 1.0},
                                           RateCase{.name = "LowFileFaster", .recorded = 22050, .factor = 1.25}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioTest, DoubleRateHalvesTheBufferExactly)
{
    const TAudioHandle s = SampleLoad(SineWav("sine.wav"));
    ASSERT_NE(s, 0u);
    ASSERT_TRUE(SamplePlay(s));
    const size_t normal = SampleLastPlayedPcm(s).size();
    ASSERT_TRUE(SampleSetDefaults(s, 2 * AudioMixRate(), 100, 0));
    ASSERT_TRUE(SamplePlay(s));
    const size_t fast = SampleLastPlayedPcm(s).size();
    EXPECT_NEAR(double(fast), normal / 2.0, 64.0 * 4);
}

TEST_F(AudioTest, DefaultsAreClampedToTheirRanges)
{
    const TAudioHandle s = SampleLoad(SineWav("sine.wav"));
    ASSERT_NE(s, 0u);
    TSampleInfo info;
    ASSERT_TRUE(SampleSetDefaults(s, -44100, 250, -300));
    ASSERT_TRUE(SampleGetInfo(s, info));
    EXPECT_EQ(info.Rate, kMinSampleRate);
    EXPECT_EQ(info.Volume, 100);
    EXPECT_EQ(info.Pan, -100);
    ASSERT_TRUE(SampleSetDefaults(s, 1 << 30, -1, 300));
    ASSERT_TRUE(SampleGetInfo(s, info));
    EXPECT_EQ(info.Rate, kMaxSampleRate);
    EXPECT_EQ(info.Volume, 0);
    EXPECT_EQ(info.Pan, 100);
    EXPECT_TRUE(SamplePlay(s));
}

TEST_F(AudioTest, DefaultsStayForLaterPlays)
{
    const TAudioHandle s = SampleLoad(SineWav("sine.wav"));
    ASSERT_NE(s, 0u);
    ASSERT_TRUE(SampleSetDefaults(s, 2 * AudioMixRate(), 30, 50));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(SamplePlay(s));
        TSampleInfo info;
        ASSERT_TRUE(SampleGetInfo(s, info));
        EXPECT_EQ(info.Rate, 2 * AudioMixRate());
        EXPECT_EQ(info.Volume, 30);
        EXPECT_EQ(info.Pan, 50);
        EXPECT_NEAR(double(SampleLastPlayedPcm(s).size()), 0.125 * AudioMixRate() * 4, 64.0 * 4);
    }
}

// Many different rates (a border sound follows the ball's speed) keep working:
// old copies are dropped, the playing one is kept.
TEST_F(AudioTest, ManyRatesInARow)
{
    const TAudioHandle s = SampleLoad(SineWav("sine.wav"));
    ASSERT_NE(s, 0u);
    for (int i = 0; i < 40; ++i) {
        const int rate = 40000 + i * 250;
        ASSERT_TRUE(SampleSetDefaults(s, rate, 100, 0));
        ASSERT_TRUE(SamplePlay(s));
        EXPECT_NEAR(double(SampleLastPlayedPcm(s).size() / 4), 0.25 * 44100 * AudioMixRate() / double(rate), 64.0);
    }
}

TEST_F(AudioTest, OnePlaybackPerSampleButSamplesSoundTogether)
{
    const TAudioHandle a = SampleLoad(SineWav("a.wav", 44100, 2.0));
    const TAudioHandle b = SampleLoad(SineWav("b.wav", 44100, 2.0));
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_TRUE(SamplePlay(a));
    ASSERT_TRUE(SamplePlay(b));
    ASSERT_TRUE(SamplePlay(a)); // restarts a
    EXPECT_TRUE(SampleIsPlaying(a));
    EXPECT_TRUE(SampleIsPlaying(b));
    EXPECT_EQ(Mix_Playing(-1), 2); // a second play of a did not add a voice
    SampleFree(a);
    EXPECT_FALSE(SampleIsPlaying(a));
    EXPECT_FALSE(SamplePlay(a));
    EXPECT_TRUE(SampleIsPlaying(b));
}

// --- music --------------------------------------------------------------------

TEST_F(AudioTest, StreamsAndModulesGoThroughTheirOwnLoaders)
{
    const std::string wav = SineWav("tune.wav");
    const std::string mod = dir / "tune.mod";
    test::WriteMod(mod);
    EXPECT_NE(StreamLoad(wav), 0u);
    EXPECT_EQ(MusicLoad(wav), 0u); // not a module
    const TAudioHandle m = MusicLoad(mod);
    EXPECT_NE(m, 0u);
    EXPECT_EQ(StreamLoad(mod), 0u); // not a stream
    EXPECT_TRUE(MusicPlay(m));
    EXPECT_TRUE(MusicIsPlaying(m));
}

TEST_F(AudioTest, Mp3StreamPlaysAndLoops)
{
    const std::string wav = SineWav("tune.wav");
    const std::string mp3 = dir / "Tune.mp3";
    if (!test::WriteMp3(wav, mp3))
        GTEST_SKIP() << "no MP3 encoder";
    const TAudioHandle m = StreamLoad(dir / "TUNE.MP3");
    ASSERT_NE(m, 0u);
    EXPECT_EQ(Mix_GetMusicType(nullptr), MUS_NONE);
    ASSERT_TRUE(StreamPlay(m));
    EXPECT_EQ(Mix_GetMusicType(nullptr), MUS_MP3);
    EXPECT_TRUE(MusicIsPlaying(m));
}

TEST_F(AudioTest, MusicVolumeMapsToTheMixerAndFollowsTheTrack)
{
    const TAudioHandle a = StreamLoad(SineWav("a.wav"));
    const TAudioHandle b = StreamLoad(SineWav("b.wav"));
    ASSERT_TRUE(MusicSetVolume(a, 40));
    ASSERT_TRUE(MusicSetVolume(b, 100));
    ASSERT_TRUE(MusicPlay(a));
    EXPECT_EQ(Mix_VolumeMusic(-1), 40 * MIX_MAX_VOLUME / 100);
    ASSERT_TRUE(MusicPlay(b));
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
    EXPECT_FALSE(MusicIsPlaying(a)); // one track at a time
    ASSERT_TRUE(MusicSetVolume(b, 250));
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
    ASSERT_TRUE(MusicSetVolume(a, 0)); // not playing: the mixer is left alone
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
}

class EndOfTrack : public AudioTest {
  protected:
    // A 30 ms stream reaches its end quickly on the dummy device.
    TAudioHandle ShortTrack(const std::string& name) { return StreamLoad(SineWav(name, 44100, 0.03)); }
    bool WaitForEnd()
    {
        return test::WaitFor([] { return Mix_PlayingMusic() == 0; });
    }
    int calls = 0;
    std::thread::id thread;
    TAudioHandle told = 0;
};

TEST_F(EndOfTrack, DeliveredOnlyByPollingOnTheCallingThread)
{
    const TAudioHandle m = ShortTrack("short.wav");
    ASSERT_NE(m, 0u);
    ASSERT_TRUE(SetEndOfTrackCallback(m, [&](TAudioHandle h) {
        ++calls;
        told = h;
        thread = std::this_thread::get_id();
    }));
    ASSERT_TRUE(MusicPlay(m));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(calls, 0) << "the mixer's thread must not run game code";

    AudioPollEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(told, m);
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_TRUE(MusicIsPlaying(m)) << "a track plays on after its end";
    AudioPollEvents();
    EXPECT_EQ(calls, 1) << "one end, one call";

    ASSERT_TRUE(WaitForEnd());
    AudioPollEvents();
    EXPECT_EQ(calls, 2);
}

// The menu's order: play first, then ask for the end.
TEST_F(EndOfTrack, CallbackSetAfterPlayIsStillCalled)
{
    const TAudioHandle m = ShortTrack("short.wav");
    ASSERT_TRUE(MusicPlay(m));
    ASSERT_TRUE(SetEndOfTrackCallback(m, [&](TAudioHandle) { ++calls; }));
    ASSERT_TRUE(WaitForEnd());
    AudioPollEvents();
    EXPECT_EQ(calls, 1);
}

TEST_F(EndOfTrack, CallbackMayMoveOnToTheNextTrack)
{
    const TAudioHandle first = ShortTrack("one.wav");
    const TAudioHandle second = StreamLoad(SineWav("two.wav", 44100, 2.0));
    ASSERT_TRUE(SetEndOfTrackCallback(first, [&](TAudioHandle h) {
        ++calls;
        MusicFree(h);
        MusicPlay(second);
    }));
    ASSERT_TRUE(MusicPlay(first));
    ASSERT_TRUE(WaitForEnd());
    AudioPollEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(MusicIsPlaying(second));
    EXPECT_FALSE(MusicIsPlaying(first));
    EXPECT_FALSE(MusicPlay(first)); // freed
}

TEST_F(EndOfTrack, StoppingATrackIsNotItsEnd)
{
    const TAudioHandle m = ShortTrack("short.wav");
    const TAudioHandle other = StreamLoad(SineWav("long.wav", 44100, 2.0));
    ASSERT_TRUE(SetEndOfTrackCallback(m, [&](TAudioHandle) { ++calls; }));
    ASSERT_TRUE(MusicPlay(m));
    ASSERT_TRUE(MusicPlay(other)); // halts m
    AudioPollEvents();
    ASSERT_TRUE(MusicPlay(m));
    MusicFree(m);
    AudioPollEvents();
    EXPECT_EQ(calls, 0);
}

// --- what reaches the speakers -------------------------------------------------

struct PanCase {
    const char* name;
    int32_t pan;
    bool left;  // the left channel carries sound
    bool right; // the right channel carries sound
};

class DiskOutput : public ::testing::TestWithParam<PanCase> {};

// The disk driver writes the mixed output to a file: a played sample must
// arrive there, on the side its pan says.
TEST_P(DiskOutput, PlayedSampleReachesTheOutputOnItsSide)
{
    TTempFolder dir{"audio"};
    const std::string out = dir / "output.raw";
    test::TScopedEnv driver("SDL_AUDIODRIVER", "disk");
    test::TScopedEnv file("SDL_DISKAUDIOFILE", out);
    const std::string wav = dir / "tone.wav";
    test::WriteWav(wav, 44100, 1, test::Sine(44100, 1000.0, 1.0));

    ASSERT_TRUE(AudioInit(44100)) << SDL_GetError();
    const TAudioHandle s = SampleLoad(wav);
    ASSERT_NE(s, 0u);
    ASSERT_TRUE(SampleSetDefaults(s, 44100, 100, GetParam().pan));
    ASSERT_TRUE(SamplePlay(s));

    // 16-bit stereo frames; look at what has been written so far.
    auto loudness = [&](int channel) {
        std::ifstream f(out, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        int64_t sum = 0;
        for (size_t i = size_t(channel) * 2; i + 1 < bytes.size(); i += 4) {
            int16_t v;
            std::memcpy(&v, bytes.data() + i, 2);
            sum += v < 0 ? -v : v;
        }
        return sum;
    };
    const bool heard = test::WaitFor([&] { return loudness(0) + loudness(1) > 1000000; });
    AudioFree();
    ASSERT_TRUE(heard) << "no sound reached the output";
    EXPECT_EQ(loudness(0) > 0, GetParam().left);
    EXPECT_EQ(loudness(1) > 0, GetParam().right);
}

INSTANTIATE_TEST_SUITE_P(Pans, DiskOutput,
                         ::testing::Values(PanCase{.name = "Centre", .pan = 0, .left = true, .right = true},
                                           PanCase{.name = "Right", .pan = 100, .left = false, .right = true},
                                           PanCase{.name = "Left", .pan = -100, .left = true, .right = false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rkt2
