#pragma once
// The game's sound: samples (short effects, one playback each), music streams
// (".mp3" and the other formats libsndfile reads) and tracker modules
// (".mod", ".xm", ".s3m", ".it", played by libxmp), mixed by ourselves on
// SDL's audio device.
//
// Design note
// - Silent mode: until AudioInit has opened a device (audio switched off, no
//   device, bad driver) every call does nothing and every load returns handle 0.
//   The game never checks; it simply hears nothing.
// - Handles are 32-bit, 0 = none; samples and music share one numbering, and a
//   call given a handle of the wrong kind does nothing.
// - Samples: decoded once at load to 16-bit PCM at the file's own rate, a mono
//   file kept mono. Each sample has one voice, so a new play restarts the old
//   one, while different samples sound together. A play uses the sample's
//   default rate, volume and pan; a rate other than the file's is a real
//   playback rate (pitch and length change), made by resampling the PCM once per
//   rate and caching the result.
// - Music: one track plays at a time (starting one replaces the other); it loops
//   forever. A track with an end-of-track callback is told each time it reaches
//   its end and then starts again unless the callback played something else.
//   Streams are decoded a piece at a time as they play, never whole.
// - Threading: everything here is called on the game's thread. The device's
//   own thread mixes; it only raises an atomic count at a track's end, and
//   AudioPollEvents, called by the game's loop, runs the callback on the
//   game's thread. What the mixing thread reads is changed under the device's
//   lock.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rkt2 {

using TAudioHandle = uint32_t; // 0 = none

// Default playback attributes of a sample; later plays use them.
struct TSampleInfo {
    int32_t Rate = 44100;     // Hz, playback rate; clamped to kMinSampleRate..kMaxSampleRate
    int32_t Volume = 100;     // 0..100
    int32_t Pan = 0;          // -100 full left .. 0 centre .. 100 full right
    uint32_t Length = 0;      // bytes of decoded 16-bit PCM at the file's own rate and channels (read-only)
    int32_t NativeRate = 0;   // Hz, the rate the file was recorded at (read-only)
    int32_t MaxPlaybacks = 1; // simultaneous playbacks of this sample (always 1, read-only)
};

// Playback rates outside this range are clamped: below it a resampled copy
// grows without limit, above it nothing audible is left.
constexpr int32_t kMinSampleRate = 1000;   // Hz
constexpr int32_t kMaxSampleRate = 384000; // Hz

// Largest sound file read whole into memory; larger files are silent.
constexpr int64_t kMaxSampleFileBytes = 64 * 1024 * 1024;

// Opens the default output at `frequency` Hz (out-of-range values give 44100).
// False when there is no device (the game then runs silent). Calling it again
// while open does nothing and answers true.
bool AudioInit(int32_t frequency);
// Why the last AudioInit answered false, as the sound layer put it.
std::string AudioInitError();
// Stops and frees everything, closes the device. Harmless when never started.
void AudioFree();
// True between a successful AudioInit and AudioFree.
bool AudioActive();
// The mixer's output rate in Hz, 0 when silent.
int32_t AudioMixRate();

// Loads a whole sound file (WAV, AIFF, or MP3, Ogg and FLAC through libsndfile).
// 0 when silent, missing, too large or not audio.
TAudioHandle SampleLoad(const std::string& fileName);
bool SampleGetInfo(TAudioHandle sample, TSampleInfo& info);
// Writes Rate, Volume and Pan; the other fields are read-only.
bool SampleSetInfo(TAudioHandle sample, const TSampleInfo& info);
bool SampleSetDefaults(TAudioHandle sample, int32_t rate, int32_t volume, int32_t pan);
// Starts the sample from its beginning with its defaults, restarting it when
// it is still sounding. False when nothing could be played.
bool SamplePlay(TAudioHandle sample);
bool SampleIsPlaying(TAudioHandle sample);
void SampleFree(TAudioHandle sample);
// A copy of the PCM that the last SamplePlay handed to the mixer, as the mixer
// plays it (S16 stereo, interleaved), empty before the first play. For tools
// and tests that check the pitch.
std::vector<uint8_t> SampleLastPlayedPcm(TAudioHandle sample);
// How many samples are sounding now (each has one voice); 0 when silent.
int32_t AudioSoundingSamples();

// A decoded music stream: ".mp3", and WAV, AIFF, Ogg (Vorbis, Opus) and FLAC
// files. 0 when not loadable.
TAudioHandle StreamLoad(const std::string& fileName);
// A tracker module: ".mod", ".xm", ".s3m", ".it". 0 when not loadable.
TAudioHandle MusicLoad(const std::string& fileName);
// Starts a stream or module looping from its beginning; replaces the track
// that was playing.
bool MusicPlay(TAudioHandle music);
inline bool StreamPlay(TAudioHandle stream)
{
    return MusicPlay(stream);
}
// 0..100 (clamped); takes effect at once when the track is playing.
bool MusicSetVolume(TAudioHandle music, int32_t volume);
bool MusicIsPlaying(TAudioHandle music);
// Stops (when playing) and frees a stream or module; other handles are ignored.
void MusicFree(TAudioHandle music);
// True while some track is being mixed; false between a watched track's end
// and the poll that restarts it.
bool AudioMusicSounding();
// The volume (0..100) the mixer applies to the track it is playing, 0 when
// none plays.
int32_t AudioMusicVolume();

// Called on the game's thread, from AudioPollEvents, each time `music` reaches
// its end. The track starts again afterwards unless the callback started
// another one. An empty function removes it. It may be set before or after
// MusicPlay: a playing track then ends at its next end instead of looping.
using TEndOfTrackCallback = std::function<void(TAudioHandle music)>;
bool SetEndOfTrackCallback(TAudioHandle music, TEndOfTrackCallback callback);

// Delivers pending end-of-track notifications. The game's loop calls it once
// per pass; it does nothing when no track has ended.
void AudioPollEvents();

} // namespace rkt2
