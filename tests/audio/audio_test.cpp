#include <gtest/gtest.h>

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
using test::DiskAudioTest;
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

// Compressed samples are decoded by libsndfile at the file's own rate, a mono
// file kept mono: a 1 kHz sine recorded at 22.05 kHz comes back as 16-bit
// mono of its length and plays at its pitch.
struct CompressedCase {
    const char* name;
    int format; // libsndfile's, to write the file; 0: MP3 through lame
    const char* file;
};

class CompressedSample : public AudioTest, public ::testing::WithParamInterface<CompressedCase> {};

TEST_P(CompressedSample, DecodesAtItsOwnRateAndChannels)
{
    const int rate = 22050;
    const std::vector<int16_t> sine = test::Sine(rate, 1000.0, 0.5);
    const std::string file = dir / GetParam().file;
    if (GetParam().format == 0) {
        if (!test::WriteMp3(SineWav("sine.wav", rate, 0.5), file))
            GTEST_SKIP() << "no MP3 encoder";
    } else {
        ASSERT_TRUE(test::WriteSndfile(file, GetParam().format, rate, 1, sine));
    }
    const TAudioHandle s = SampleLoad(file);
    ASSERT_NE(s, 0u);
    TSampleInfo info;
    ASSERT_TRUE(SampleGetInfo(s, info));
    EXPECT_EQ(info.NativeRate, rate);
    EXPECT_EQ(info.Rate, rate);
    // Mono 16-bit: 2 bytes a frame. Lossy coders may add up to two frames of
    // their own (1152 samples each) around the sound.
    EXPECT_NEAR(double(info.Length), 0.5 * rate * 2, 2 * 1152 * 2);
    ASSERT_TRUE(SamplePlay(s));
    EXPECT_NEAR(PitchOf(SampleLastPlayedPcm(s), AudioMixRate()), 1000.0, 20.0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CompressedSample,
    ::testing::Values(CompressedCase{.name = "Mp3", .format = 0, .file = "sine.mp3"},
                      CompressedCase{
                          .name = "OggVorbis", .format = SF_FORMAT_OGG | SF_FORMAT_VORBIS, .file = "sine.ogg"},
                      CompressedCase{.name = "Flac", .format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16, .file = "sine.flac"}),
    [](const auto& info) { return std::string(info.param.name); });

// The shipped menu song as a sample: a mono MPEG file at 44.1 kHz, over a
// minute long.
TEST_F(AudioTest, ShippedMp3IsDecodedAsAMonoSample)
{
    const TAudioHandle s = SampleLoad(RKT2_SOURCE_DIR "/data/Music/Sunset Deuce.mp3");
    ASSERT_NE(s, 0u);
    TSampleInfo info;
    ASSERT_TRUE(SampleGetInfo(s, info));
    EXPECT_EQ(info.NativeRate, 44100);
    EXPECT_GT(info.Length, 60u * 44100u * 2u);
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

    const std::vector<uint8_t> pcm = SampleLastPlayedPcm(s);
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
    EXPECT_EQ(AudioSoundingSamples(), 2); // a second play of a did not add a voice
    SampleFree(a);
    EXPECT_FALSE(SampleIsPlaying(a));
    EXPECT_FALSE(SamplePlay(a));
    EXPECT_TRUE(SampleIsPlaying(b));
    EXPECT_EQ(AudioSoundingSamples(), 1);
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

TEST_F(AudioTest, MusicVolumeFollowsTheTrack)
{
    const TAudioHandle a = StreamLoad(SineWav("a.wav"));
    const TAudioHandle b = StreamLoad(SineWav("b.wav"));
    EXPECT_FALSE(AudioMusicSounding());
    ASSERT_TRUE(MusicSetVolume(a, 40));
    ASSERT_TRUE(MusicSetVolume(b, 100));
    ASSERT_TRUE(MusicPlay(a));
    EXPECT_TRUE(AudioMusicSounding());
    EXPECT_EQ(AudioMusicVolume(), 40);
    ASSERT_TRUE(MusicPlay(b));
    EXPECT_EQ(AudioMusicVolume(), 100);
    EXPECT_FALSE(MusicIsPlaying(a)); // one track at a time
    ASSERT_TRUE(MusicSetVolume(b, 250));
    EXPECT_EQ(AudioMusicVolume(), 100);
    ASSERT_TRUE(MusicSetVolume(a, 0)); // not playing: the mixer is left alone
    EXPECT_EQ(AudioMusicVolume(), 100);
    ASSERT_TRUE(MusicSetVolume(b, 25)); // playing: at once
    EXPECT_EQ(AudioMusicVolume(), 25);
    MusicFree(b);
    EXPECT_FALSE(AudioMusicSounding());
    EXPECT_EQ(AudioMusicVolume(), 0);
}

// A watched track's end, for both kinds of track: a 30 ms stream and a
// module of two 20 ms ticks reach their ends quickly on the dummy device.
struct TrackCase {
    const char* name;
    bool module;
};

class EndOfTrack : public AudioTest, public ::testing::WithParamInterface<TrackCase> {
  protected:
    TAudioHandle ShortTrack(const std::string& name)
    {
        if (!GetParam().module)
            return StreamLoad(SineWav(name + ".wav", 44100, 0.03));
        test::WriteMod(dir / (name + ".mod"));
        return MusicLoad(dir / (name + ".mod"));
    }
    bool WaitForEnd()
    {
        return test::WaitFor([] { return !AudioMusicSounding(); });
    }
    int calls = 0;
    std::thread::id thread;
    TAudioHandle told = 0;
};

TEST_P(EndOfTrack, DeliveredOnlyByPollingOnTheCallingThread)
{
    const TAudioHandle m = ShortTrack("short");
    ASSERT_NE(m, 0u);
    ASSERT_TRUE(SetEndOfTrackCallback(m, [&](TAudioHandle h) {
        ++calls;
        told = h;
        thread = std::this_thread::get_id();
    }));
    ASSERT_TRUE(MusicPlay(m));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(calls, 0) << "the mixer's thread must not run game code";
    EXPECT_FALSE(MusicIsPlaying(m));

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
TEST_P(EndOfTrack, CallbackSetAfterPlayIsStillCalled)
{
    const TAudioHandle m = ShortTrack("short");
    ASSERT_TRUE(MusicPlay(m));
    ASSERT_TRUE(SetEndOfTrackCallback(m, [&](TAudioHandle) { ++calls; }));
    ASSERT_TRUE(WaitForEnd());
    AudioPollEvents();
    EXPECT_EQ(calls, 1);
}

TEST_P(EndOfTrack, CallbackMayMoveOnToTheNextTrack)
{
    const TAudioHandle first = ShortTrack("one");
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

TEST_P(EndOfTrack, StoppingATrackIsNotItsEnd)
{
    const TAudioHandle m = ShortTrack("short");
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

// Without a callback a track never ends: it is still sounding after many of
// its lengths.
TEST_P(EndOfTrack, UnwatchedTrackLoopsForever)
{
    const TAudioHandle m = ShortTrack("short");
    ASSERT_TRUE(MusicPlay(m));
    const Uint64 start = SDL_GetTicks64();
    while (SDL_GetTicks64() - start < 300) { // ten lengths of either track
        AudioPollEvents();
        ASSERT_TRUE(MusicIsPlaying(m));
        SDL_Delay(5);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EndOfTrack,
                         ::testing::Values(TrackCase{.name = "Stream", .module = false},
                                           TrackCase{.name = "Module", .module = true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- what reaches the speakers -------------------------------------------------

struct PanCase {
    const char* name;
    int32_t pan;
    bool left;  // the left channel carries sound
    bool right; // the right channel carries sound
    // The sample: mono, or stereo with sound on one side only; recorded at
    // `rate` (not the mixer's: the mixer gets a resampled copy).
    int channels = 1;
    bool soundOnLeft = true; // stereo only: which of its sides has the tone
    int rate = 44100;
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
    const PanCase& c = GetParam();
    std::vector<int16_t> pcm = test::Sine(c.rate, 1000.0, 1.0, c.channels);
    if (c.channels == 2)
        for (size_t i = c.soundOnLeft ? 1 : 0; i < pcm.size(); i += 2)
            pcm[i] = 0;
    test::WriteWav(wav, c.rate, c.channels, pcm);

    ASSERT_TRUE(AudioInit(44100)) << SDL_GetError();
    const TAudioHandle s = SampleLoad(wav);
    ASSERT_NE(s, 0u);
    ASSERT_TRUE(SampleSetDefaults(s, c.rate, 100, c.pan));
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

INSTANTIATE_TEST_SUITE_P(
    Pans, DiskOutput,
    ::testing::Values(
        PanCase{.name = "Centre", .pan = 0, .left = true, .right = true},
        PanCase{.name = "Right", .pan = 100, .left = false, .right = true},
        PanCase{.name = "Left", .pan = -100, .left = true, .right = false},
        PanCase{.name = "MonoResampled", .pan = 0, .left = true, .right = true, .rate = 22050},
        PanCase{.name = "MonoResampledRight", .pan = 100, .left = false, .right = true, .rate = 22050},
        PanCase{.name = "StereoLeftSide", .pan = 0, .left = true, .right = false, .channels = 2, .soundOnLeft = true},
        PanCase{.name = "StereoRightSideResampled",
                .pan = 0,
                .left = false,
                .right = true,
                .channels = 2,
                .soundOnLeft = false,
                .rate = 22050}),
    [](const auto& info) { return std::string(info.param.name); });

// A stream comes out at its pitch and loudness whatever its format, rate and
// channels: a 1 kHz sine at half of full scale has an RMS of 0.5 * 32767 / sqrt(2).
struct StreamCase {
    const char* name;
    int format; // libsndfile's; 0: MP3 through lame
    const char* file;
    int rate;     // Hz, the file's
    int channels; // the file's
    int mixRate;  // Hz, the device's
    double level; // tolerance of the loudness: lossy coders lose some (lame at 64 kbit/s: 5 %)
};

class StreamOutput : public DiskAudioTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamOutput, IsHeardAtItsPitchAndLoudness)
{
    const StreamCase c = GetParam();
    const std::string file = dir / c.file;
    const std::vector<int16_t> sine = test::Sine(c.rate, 1000.0, 2.0, c.channels);
    if (c.format == 0) {
        test::WriteWav(dir / "sine.wav", c.rate, c.channels, sine);
        if (!test::WriteMp3(dir / "sine.wav", file))
            GTEST_SKIP() << "no MP3 encoder";
    } else {
        ASSERT_TRUE(test::WriteSndfile(file, c.format, c.rate, c.channels, sine));
    }
    ASSERT_TRUE(Open(c.mixRate)) << SDL_GetError();
    ASSERT_EQ(AudioMixRate(), c.mixRate);
    const TAudioHandle m = StreamLoad(file);
    ASSERT_NE(m, 0u);
    ASSERT_TRUE(MusicPlay(m));
    const std::vector<int16_t> out = Heard(0.6);
    ASSERT_FALSE(out.empty()) << "no sound reached the output";
    const size_t from = size_t(c.mixRate) / 10, frames = size_t(c.mixRate) / 2;
    EXPECT_NEAR(test::PitchOf(out, from, frames, c.mixRate), 1000.0, 20.0);
    const double full = 0.5 * 32767 / std::sqrt(2.0);
    for (int side : {0, 1})
        EXPECT_NEAR(test::Rms(out, from, frames, side), full, full * c.level) << "side " << side;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StreamOutput,
    ::testing::Values(
        StreamCase{.name = "Wav",
                   .format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                   .file = "s.wav",
                   .rate = 44100,
                   .channels = 1,
                   .mixRate = 44100,
                   .level = 0.02},
        StreamCase{.name = "WavStereo22k",
                   .format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                   .file = "s.wav",
                   .rate = 22050,
                   .channels = 2,
                   .mixRate = 44100,
                   .level = 0.02},
        StreamCase{
            .name = "Mp3", .format = 0, .file = "s.mp3", .rate = 44100, .channels = 1, .mixRate = 44100, .level = 0.08},
        StreamCase{.name = "OggAt48k",
                   .format = SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                   .file = "s.ogg",
                   .rate = 48000,
                   .channels = 1,
                   .mixRate = 44100,
                   .level = 0.08},
        StreamCase{.name = "FlacOnA48kDevice",
                   .format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                   .file = "s.flac",
                   .rate = 32000,
                   .channels = 2,
                   .mixRate = 48000,
                   .level = 0.02}),
    [](const auto& info) { return std::string(info.param.name); });

// The music volume scales what is heard: the same sine at 100, 40 and 10.
class MusicVolumeOutput : public DiskAudioTest, public ::testing::WithParamInterface<int> {};

TEST_P(MusicVolumeOutput, ScalesTheLoudness)
{
    const std::string wav = dir / "sine.wav";
    test::WriteWav(wav, 44100, 1, test::Sine(44100, 1000.0, 2.0));
    ASSERT_TRUE(Open()) << SDL_GetError();
    const TAudioHandle m = StreamLoad(wav);
    ASSERT_TRUE(MusicSetVolume(m, GetParam()));
    ASSERT_TRUE(MusicPlay(m));
    const std::vector<int16_t> out = Heard(0.3);
    ASSERT_FALSE(out.empty()) << "no sound reached the output";
    const double expected = 0.5 * 32767 / std::sqrt(2.0) * GetParam() / 100.0;
    EXPECT_NEAR(test::Rms(out, 4410, 8820, 0), expected, expected * 0.03);
}

INSTANTIATE_TEST_SUITE_P(Volumes, MusicVolumeOutput, ::testing::Values(100, 40, 10));

// Without a callback a stream loops: a 0.25 s MP3 is heard for a whole
// second, at its pitch throughout.
TEST_F(DiskAudioTest, Mp3StreamLoopsAtTheOutput)
{
    const std::string wav = dir / "tune.wav";
    test::WriteWav(wav, 44100, 1, test::Sine(44100, 1000.0, 0.25));
    if (!test::WriteMp3(wav, dir / "Tune.mp3"))
        GTEST_SKIP() << "no MP3 encoder";
    ASSERT_TRUE(Open()) << SDL_GetError();
    const TAudioHandle m = StreamLoad(dir / "TUNE.MP3");
    ASSERT_NE(m, 0u);
    ASSERT_TRUE(MusicPlay(m));
    const std::vector<int16_t> out = Heard(1.0);
    ASSERT_FALSE(out.empty()) << "no sound reached the output";
    // 20 ms windows: the tone is in nearly all of them (a lossy coder's frame
    // of padding at each pass may fall between).
    int toned = 0;
    for (size_t w = 0; w < 50; ++w)
        toned += test::Rms(out, w * 882, 882, 0) > 5000 ? 1 : 0;
    EXPECT_GE(toned, 44);
    EXPECT_NEAR(test::PitchOf(out, 33075, 8820, 44100), 1000.0, 50.0); // in the fourth pass
    EXPECT_TRUE(MusicIsPlaying(m));
}

// A module is rendered into the output: its square-wave note comes out at its
// pitch, whether the device runs at a rate the module player renders at or
// above it.
class ModuleOutput : public DiskAudioTest, public ::testing::WithParamInterface<int> {};

TEST_P(ModuleOutput, NoteIsHeardAtItsPitch)
{
    test::WriteMod(dir / "note.mod", 31, true); // two rows of 31 ticks: 1.24 s
    ASSERT_TRUE(Open(GetParam())) << SDL_GetError();
    ASSERT_EQ(AudioMixRate(), GetParam());
    const TAudioHandle m = MusicLoad(dir / "NOTE.MOD");
    ASSERT_NE(m, 0u);
    ASSERT_TRUE(MusicPlay(m));
    const std::vector<int16_t> out = Heard(0.6);
    ASSERT_FALSE(out.empty()) << "no sound reached the output";
    const size_t from = size_t(GetParam()) / 10, frames = size_t(GetParam()) / 2;
    EXPECT_NEAR(test::PitchOf(out, from, frames, GetParam()), test::kModPitch, test::kModPitch * 0.02);
    EXPECT_GT(test::Rms(out, from, frames, 0), 1000.0);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](int16_t v) { return v == INT16_MAX || v == INT16_MIN; }), 0)
        << "clipped";
}

INSTANTIATE_TEST_SUITE_P(MixRates, ModuleOutput, ::testing::Values(44100, 96000));

// Samples and music add up: a sample played over music is heard on top of it.
TEST_F(DiskAudioTest, SampleIsMixedOverMusic)
{
    const std::string music = dir / "music.wav", hit = dir / "hit.wav";
    test::WriteWav(music, 44100, 1, test::Sine(44100, 1000.0, 3.0, 1, 0.25));
    test::WriteWav(hit, 44100, 1, test::Sine(44100, 3000.0, 3.0, 1, 0.25));
    ASSERT_TRUE(Open()) << SDL_GetError();
    const TAudioHandle m = StreamLoad(music);
    const TAudioHandle s = SampleLoad(hit);
    ASSERT_TRUE(MusicPlay(m));
    ASSERT_TRUE(SamplePlay(s));
    const std::vector<int16_t> out = Heard(0.3);
    ASSERT_FALSE(out.empty()) << "no sound reached the output";
    // Two sines of a quarter of full scale, 1 and 3 kHz: RMS sqrt(2) times one of them.
    const double one = 0.25 * 32767 / std::sqrt(2.0);
    EXPECT_NEAR(test::Rms(out, 4410, 8820, 0), one * std::sqrt(2.0), one * 0.05);
}

} // namespace
} // namespace rkt2
