// The game's own mixer on SDL's audio device. It is small on purpose: a
// game's sound is a handful of short samples and one music track, so the
// callback adds those in 32 bits and clamps, with no effects and no channels
// to manage. Tracker modules are rendered by libxmp and music files decoded by
// libsndfile (already loaded by SDL's sound server client, so it costs no
// memory of its own), both a few milliseconds at a time on the mixing thread.

#include "audio/Audio.h"

#include <SDL.h>
#include <sndfile.h>
#include <xmp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "app/DirTravel.h"
#include "app/FileIo.h"
#include "audio/SampleFormat.h"

namespace rkt2 {

namespace {

constexpr int32_t kDefaultMixRate = 44100;        // Hz
constexpr int32_t kMinMixRate = 8000;             // Hz, lowest AudioFrequency we open a device with
constexpr int32_t kMaxMixRate = 192000;           // Hz
constexpr int kMixBufferFrames = 1024;            // ~23 ms at 44.1 kHz: latency of a hit sound
constexpr size_t kMaxCachedRates = 8;             // resampled copies kept per sample
constexpr size_t kRenderBudgetBytes = 512 * 1024; // resampled copies kept across all samples
constexpr int kMixChannels = 2;
constexpr int kMixFrameBytes = 2 * kMixChannels; // S16 stereo
// The callback mixes in blocks of this many frames, its buffers on the stack.
constexpr int kMixBlockFrames = 256;
// Gains are fixed-point: a 16-bit sample times a gain of at most kUnity still
// fits in 32 bits.
constexpr int32_t kUnity = 1 << 15;
// libxmp renders at most ~49 kHz; above that a module is rendered at this
// rate and resampled like a stream.
constexpr int32_t kMaxModuleRate = 48000;
// Source frames decoded at a time for a track: ~23 ms at 44.1 kHz, so one
// callback does one or two small reads.
constexpr int kPieceFrames = 1024;
constexpr int kMaxSourceChannels = 8;
// A compressed sample decodes to many times its file; past this it is no
// sample (about 25 minutes of stereo at 44.1 kHz).
constexpr size_t kMaxDecodedSampleBytes = size_t(256) << 20;

struct AudioStreamDeleter {
    void operator()(SDL_AudioStream* s) const { SDL_FreeAudioStream(s); }
};
using AudioStreamPtr = std::unique_ptr<SDL_AudioStream, AudioStreamDeleter>;

struct WavDeleter {
    void operator()(Uint8* p) const { SDL_FreeWAV(p); }
};

struct SndFileDeleter {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFilePtr = std::unique_ptr<SNDFILE, SndFileDeleter>;

// One sample's playback as the mixing thread reads it.
struct TVoice {
    const int16_t* pcm = nullptr; // at the mixer's rate, `channels` channels
    int channels = kMixChannels;  // 1: the same sample on both sides
    uint32_t frames = 0;
    uint32_t pos = 0;
    int32_t gainLeft = 0;
    int32_t gainRight = 0;
    // Set by the game's thread (under the lock) at a play, cleared by whoever
    // stops the voice. Once false the mixing thread reads no more of `pcm`,
    // so the game's thread may free it without taking the lock.
    std::atomic<bool> sounding{false};
};

// One rate's worth of playable PCM, in the sample's own channels (a mono
// sample stays mono: the mixer puts it on both sides): `data` points into
// `pcm`, or into the sample's own PCM when no resampling was needed.
struct TRendered {
    std::vector<uint8_t> pcm;
    std::span<const uint8_t> data;
    uint64_t lastUse = 0;
};

struct TSample {
    std::vector<uint8_t> pcm; // S16, at info.NativeRate, `channels` channels
    int channels = 2;         // 1 or 2: a mono file stays mono (half the memory, half the resampling)
    size_t FrameBytes() const { return size_t(channels) * 2; }
    TSampleInfo info;
    std::map<int32_t, TRendered> renders; // by playback rate
    int32_t channelRate = 0;              // rate whose copy the voice last got; 0 = none
    TVoice voice;
};

struct XmpDeleter {
    void operator()(xmp_context c) const { xmp_free_context(c); } // ends the player and frees the module too
};
using XmpPtr = std::unique_ptr<std::remove_pointer_t<xmp_context>, XmpDeleter>;

// A stream or a module. The decoding state is touched by the mixing thread
// while the track plays and by the game's thread only while it does not.
// Decoding there, a piece as the mix needs it, rather than ahead on the
// game's thread: a loading screen or a slow frame then never starves the
// music, and a piece (~23 ms of sound) decodes in a fraction of a millisecond.
struct TMusic {
    // A module: its player and the part of its last rendered tick not yet mixed.
    XmpPtr xmp;
    const int16_t* tick = nullptr;
    int tickFrames = 0;
    int loops = 0;     // passes completed, as the player counts them
    int endAtLoop = 1; // a watched module ends when `loops` reaches this
    // A stream: its file, read a piece at a time.
    SndFilePtr file;
    // What the source gives: S16 at `rate`, `channels` channels.
    int rate = 0;
    int channels = 2;
    std::vector<int16_t> piece;
    AudioStreamPtr convert; // to the mixer's rate and channels; null when the source already is that
    bool exhausted = false; // the source reached an end it does not loop past
    bool flushed = false;   // and `convert` was told so
    // Read by the mixing thread, changed under the lock.
    bool watched = false; // the track ends at its end instead of looping
    int32_t gain = kUnity;
    std::atomic<bool> sounding{false};
    // The game's thread alone.
    int32_t volume = 100; // 0..100
    TEndOfTrackCallback onEnd;
};

struct TAudioState {
    SDL_AudioDeviceID device = 0;
    int32_t mixRate = 0;
    uint32_t nextHandle = 1;
    uint64_t useClock = 0;
    std::unordered_map<TAudioHandle, std::unique_ptr<TSample>> samples;
    std::unordered_map<TAudioHandle, std::unique_ptr<TMusic>> music;
    TAudioHandle current = 0; // the track handed to the mixer, 0 = none
    uint64_t endBaseline = 0; // end count when `current` started
    // What the mixing thread reads, changed under the lock.
    std::vector<TVoice*> voices; // the sounding ones
    TMusic* track = nullptr;
};

std::unique_ptr<TAudioState> gState;

// Raised by the mixing thread when a watched track reaches its end; read by
// the game's thread in AudioPollEvents.
std::atomic<uint64_t> gEndCount{0};

class TDeviceLock {
  public:
    TDeviceLock() : device_(gState->device) { SDL_LockAudioDevice(device_); }
    ~TDeviceLock() { SDL_UnlockAudioDevice(device_); }
    TDeviceLock(const TDeviceLock&) = delete;
    TDeviceLock& operator=(const TDeviceLock&) = delete;

  private:
    SDL_AudioDeviceID device_;
};

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi)
{
    return std::min(std::max(v, lo), hi);
}

int32_t VolumeGain(int32_t volume)
{
    return kUnity * ClampInt(volume, 0, 100) / 100;
}

// --- the mixing thread ----------------------------------------------------

// Up to `frames` source frames of a track, looping at its end unless it is
// watched; fewer (0 at last) once the source has nothing more to give.
int Produce(TMusic& m, int16_t* out, int frames)
{
    if (m.exhausted)
        return 0;
    if (m.file) {
        sf_count_t got = sf_readf_short(m.file.get(), out, frames);
        if (got <= 0 && !m.watched && sf_seek(m.file.get(), 0, SEEK_SET) == 0)
            got = sf_readf_short(m.file.get(), out, frames);
        if (got <= 0)
            m.exhausted = true;
        return got > 0 ? int(got) : 0;
    }
    int got = 0;
    while (got < frames) {
        if (m.tickFrames == 0) {
            if (xmp_play_frame(m.xmp.get()) != 0) {
                m.exhausted = true;
                break;
            }
            xmp_frame_info fi;
            xmp_get_frame_info(m.xmp.get(), &fi);
            m.loops = fi.loop_count;
            // The tick that completes a pass already plays the next one.
            if (m.watched && m.loops >= m.endAtLoop) {
                m.exhausted = true;
                break;
            }
            m.tick = static_cast<const int16_t*>(fi.buffer);
            m.tickFrames = fi.buffer_size / kMixFrameBytes;
            if (m.tickFrames <= 0) {
                m.exhausted = true;
                break;
            }
        }
        const int n = std::min(frames - got, m.tickFrames);
        std::memcpy(out + got * kMixChannels, m.tick, size_t(n) * kMixFrameBytes);
        m.tick += n * kMixChannels;
        m.tickFrames -= n;
        got += n;
    }
    return got;
}

// Up to `frames` stereo frames at the mixer's rate; fewer only at the track's end.
int Pull(TMusic& m, int16_t* out, int frames)
{
    if (!m.convert)
        return Produce(m, out, frames);
    int got = 0;
    while (got < frames) {
        const int bytes =
            SDL_AudioStreamGet(m.convert.get(), out + got * kMixChannels, (frames - got) * kMixFrameBytes);
        if (bytes < 0)
            break;
        if (bytes > 0) {
            got += bytes / kMixFrameBytes;
            continue;
        }
        if (m.flushed)
            break;
        const int made = Produce(m, m.piece.data(), kPieceFrames);
        const int madeBytes = made * m.channels * 2;
        if (made > 0 ? SDL_AudioStreamPut(m.convert.get(), m.piece.data(), madeBytes) != 0
                     : SDL_AudioStreamFlush(m.convert.get()) != 0)
            break;
        m.flushed = made == 0;
    }
    return got;
}

void MixTrack(TAudioState& st, int32_t* acc, int frames)
{
    TMusic* m = st.track;
    if (!m || !m->sounding.load(std::memory_order_relaxed))
        return;
    int16_t buf[kMixBlockFrames * kMixChannels];
    const int got = Pull(*m, buf, frames);
    for (int i = 0; i < got * kMixChannels; ++i)
        acc[i] += buf[i] * m->gain >> 15;
    if (got < frames) {
        m->sounding.store(false);
        gEndCount.fetch_add(1);
    }
}

void MixVoices(TAudioState& st, int32_t* acc, int frames)
{
    for (size_t v = 0; v < st.voices.size();) {
        TVoice& voice = *st.voices[v];
        const int n = int(std::min<uint32_t>(uint32_t(frames), voice.frames - voice.pos));
        // A mono voice's one channel is both its left and its right.
        const size_t step = size_t(voice.channels);
        const size_t right = step - 1;
        const int16_t* in = voice.pcm + size_t(voice.pos) * step;
        for (int i = 0; i < n; ++i) {
            acc[2 * i] += in[size_t(i) * step] * voice.gainLeft >> 15;
            acc[2 * i + 1] += in[size_t(i) * step + right] * voice.gainRight >> 15;
        }
        voice.pos += uint32_t(n);
        if (voice.pos < voice.frames) {
            ++v;
            continue;
        }
        voice.sounding.store(false);
        st.voices[v] = st.voices.back();
        st.voices.pop_back();
    }
}

// SDL calls it with the device's lock held: nothing it reads changes meanwhile.
void SDLCALL Mix(void* userdata, Uint8* stream, int len)
{
    TAudioState& st = *static_cast<TAudioState*>(userdata);
    auto* out = reinterpret_cast<int16_t*>(stream);
    for (int left = len / kMixFrameBytes; left > 0;) {
        const int frames = std::min(left, kMixBlockFrames);
        int32_t acc[kMixBlockFrames * kMixChannels] = {};
        MixTrack(st, acc, frames);
        MixVoices(st, acc, frames);
        for (int i = 0; i < frames * kMixChannels; ++i)
            out[i] = int16_t(std::clamp<int32_t>(acc[i], INT16_MIN, INT16_MAX));
        out += frames * kMixChannels;
        left -= frames;
    }
}

// --- samples ----------------------------------------------------------------

TSample* FindSample(TAudioHandle h)
{
    if (!gState)
        return nullptr;
    auto it = gState->samples.find(h);
    return it == gState->samples.end() ? nullptr : it->second.get();
}

TMusic* FindMusic(TAudioHandle h)
{
    if (!gState)
        return nullptr;
    auto it = gState->music.find(h);
    return it == gState->music.end() ? nullptr : it->second.get();
}

// Resamples or re-formats PCM; out gets (outFormat, outChannels, outRate).
// The input goes through in pieces, so that the converter never holds more
// than a piece of it beside what is already converted.
bool ConvertPcm(const uint8_t* in, size_t inBytes, SDL_AudioFormat inFormat, int inChannels, int inRate,
                SDL_AudioFormat outFormat, int outChannels, int outRate, std::vector<uint8_t>& out)
{
    out.clear();
    if (inBytes > size_t(INT32_MAX))
        return false;
    AudioStreamPtr stream(
        SDL_NewAudioStream(inFormat, Uint8(inChannels), inRate, outFormat, Uint8(outChannels), outRate));
    if (!stream)
        return false;
    const size_t inFrameBytes = size_t(SDL_AUDIO_BITSIZE(inFormat) / 8 * inChannels);
    const size_t outFrameBytes = size_t(SDL_AUDIO_BITSIZE(outFormat) / 8 * outChannels);
    const size_t inFrames = inBytes / inFrameBytes;
    const size_t wantFrames =
        size_t((uint64_t(inFrames) * uint64_t(outRate) + uint64_t(inRate) / 2) / uint64_t(inRate));
    // The tail of padding below comes out too before the cut: room for it.
    const size_t padFrames = inRate == outRate ? 0 : 1024 * size_t((inRate + outRate - 1) / outRate) + 64;
    out.reserve((wantFrames + padFrames * size_t(outRate) / size_t(inRate) + 64) * outFrameBytes);
    const auto drain = [&] {
        const int avail = SDL_AudioStreamAvailable(stream.get());
        if (avail <= 0)
            return avail == 0;
        const size_t at = out.size();
        out.resize(at + size_t(avail));
        const int got = SDL_AudioStreamGet(stream.get(), out.data() + at, avail);
        if (got < 0)
            return false;
        out.resize(at + size_t(got));
        return true;
    };
    const auto put = [&](const uint8_t* bytes, size_t count) {
        constexpr size_t kPiece = 16 * 1024;
        for (size_t at = 0; at < count; at += kPiece) {
            const size_t n = std::min(kPiece, count - at);
            if (SDL_AudioStreamPut(stream.get(), bytes + at, int(n)) != 0 || !drain())
                return false;
        }
        return true;
    };
    if (!put(in, inBytes))
        return false;
    if (inRate != outRate) {
        // SDL 2.26's flush keeps back the resampler's look-ahead (about 512
        // input frames per output-rate step), losing the sound's tail. Feed
        // silence past it and cut the result to its true length below.
        const std::vector<uint8_t> silence(padFrames * inFrameBytes, uint8_t(SDL_AUDIO_ISSIGNED(inFormat) ? 0 : 0x80));
        if (!put(silence.data(), silence.size()))
            return false;
    }
    if (SDL_AudioStreamFlush(stream.get()) != 0 || !drain())
        return false;
    out.resize(std::min(out.size(), wantFrames * outFrameBytes));
    out.shrink_to_fit();
    return true;
}

// A resampled copy grows with the mixer's rate over the played one (twice its
// sample for 22 kHz played at 44.1 kHz), so only a small budget of them is
// kept: beyond it the least recently used copies go (never one that is
// sounding, nor `keep`) and are made again when next played, which for a
// short sound is cheap.
void TrimRenders(const TRendered* keep)
{
    for (;;) {
        size_t total = 0;
        TSample* owner = nullptr;
        std::map<int32_t, TRendered>::iterator victim;
        for (auto& entry : gState->samples) {
            TSample& s = *entry.second;
            if (s.renders.empty())
                continue;
            const bool sounding = s.channelRate != 0 && s.voice.sounding.load();
            for (auto it = s.renders.begin(); it != s.renders.end(); ++it) {
                total += it->second.pcm.size();
                if (&it->second == keep || it->second.pcm.empty() || (sounding && it->first == s.channelRate))
                    continue;
                if (owner == nullptr || it->second.lastUse < victim->second.lastUse) {
                    owner = &s;
                    victim = it;
                }
            }
        }
        if (total <= kRenderBudgetBytes || owner == nullptr)
            return;
        owner->renders.erase(victim);
    }
}

// The playable copy of a sample at a rate: made when first played, then
// cached; the least recently used copy goes when the sample's cache is full,
// never the one the voice has, and TrimRenders keeps all copies small.
TRendered* Render(TSample& s, int32_t rate)
{
    auto it = s.renders.find(rate);
    if (it != s.renders.end()) {
        it->second.lastUse = ++gState->useClock;
        return &it->second;
    }
    while (s.renders.size() >= kMaxCachedRates) {
        auto victim = s.renders.end();
        for (auto r = s.renders.begin(); r != s.renders.end(); ++r)
            if (r->first != s.channelRate && (victim == s.renders.end() || r->second.lastUse < victim->second.lastUse))
                victim = r;
        if (victim == s.renders.end())
            break;
        s.renders.erase(victim);
    }
    TRendered r;
    if (rate == gState->mixRate) {
        r.data = s.pcm; // already as the mixer plays it
    } else {
        // Played at `rate`, the PCM lasts frames/rate seconds: resample it as
        // if recorded at `rate` to the mixer's rate, so pitch and length follow.
        if (!ConvertPcm(s.pcm.data(), s.pcm.size(), AUDIO_S16SYS, s.channels, rate, AUDIO_S16SYS, s.channels,
                        gState->mixRate, r.pcm))
            return nullptr;
        r.data = r.pcm;
    }
    const size_t frameBytes = s.FrameBytes();
    const size_t bytes = r.data.size() / frameBytes * frameBytes;
    if (bytes == 0 || bytes / frameBytes > UINT32_MAX)
        return nullptr;
    r.data = r.data.first(bytes);
    r.lastUse = ++gState->useClock;
    auto [pos, ok] = s.renders.emplace(rate, std::move(r));
    (void)ok;
    TrimRenders(&pos->second);
    return &pos->second;
}

// A sample file whole, up to the bound; an empty file is no sample.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    return ReadRegularFile(path, size_t(kMaxSampleFileBytes), bytes) && !bytes.empty();
}

// libsndfile reading a file already in memory.
struct TMemoryFile {
    const std::vector<uint8_t>& bytes;
    sf_count_t pos = 0;

    static sf_count_t Length(void* self) { return sf_count_t(static_cast<TMemoryFile*>(self)->bytes.size()); }
    static sf_count_t Seek(sf_count_t offset, int whence, void* self)
    {
        auto& f = *static_cast<TMemoryFile*>(self);
        const sf_count_t base = whence == SEEK_CUR ? f.pos : whence == SEEK_END ? Length(self) : 0;
        f.pos = std::clamp<sf_count_t>(base + offset, 0, Length(self));
        return f.pos;
    }
    static sf_count_t Read(void* to, sf_count_t count, void* self)
    {
        auto& f = *static_cast<TMemoryFile*>(self);
        const sf_count_t n = std::clamp<sf_count_t>(Length(self) - f.pos, 0, count);
        std::memcpy(to, f.bytes.data() + f.pos, size_t(n));
        f.pos += n;
        return n;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* self) { return static_cast<TMemoryFile*>(self)->pos; }
};

// A compressed sample through libsndfile, at its own rate; mono stays mono,
// more than two channels become two. The length is what decodes, read in
// pieces, never what a header claims.
bool DecodeCompressed(const std::vector<uint8_t>& file, TSample& s)
{
    TMemoryFile mem{file};
    SF_VIRTUAL_IO io{&TMemoryFile::Length, &TMemoryFile::Seek, &TMemoryFile::Read, &TMemoryFile::Write,
                     &TMemoryFile::Tell};
    SF_INFO info{};
    const SndFilePtr f(sf_open_virtual(&io, SFM_READ, &info, &mem));
    if (!f || info.channels < 1 || info.channels > kMaxSourceChannels || info.samplerate < 1 ||
        info.samplerate > kMaxSampleRate)
        return false;
    // Decoders give a little over full scale now and then: clamp, never wrap.
    sf_command(f.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const size_t frameBytes = size_t(info.channels) * 2;
    std::vector<uint8_t> pcm;
    for (;;) {
        const size_t at = pcm.size();
        if (at > kMaxDecodedSampleBytes)
            return false;
        pcm.resize(at + size_t(kPieceFrames) * frameBytes);
        const sf_count_t got = sf_readf_short(f.get(), reinterpret_cast<short*>(pcm.data() + at), kPieceFrames);
        pcm.resize(at + size_t(std::max<sf_count_t>(got, 0)) * frameBytes);
        if (got <= 0)
            break;
    }
    s.info.NativeRate = info.samplerate;
    s.channels = info.channels == 1 ? 1 : kMixChannels;
    if (info.channels <= kMixChannels) {
        pcm.shrink_to_fit();
        s.pcm = std::move(pcm);
        return true;
    }
    return ConvertPcm(pcm.data(), pcm.size(), AUDIO_S16SYS, info.channels, info.samplerate, AUDIO_S16SYS, s.channels,
                      info.samplerate, s.pcm);
}

// Decodes a file to S16 at its own rate (so its default playback rate is the
// recorded one), mono or stereo.
bool DecodeSample(const std::vector<uint8_t>& file, TSample& s)
{
    const TSampleKind kind = KindOf(file);
    if (kind == TSampleKind::Refused)
        return false;
    if (kind == TSampleKind::Other)
        return DecodeCompressed(file, s);
    if (kind == TSampleKind::Aiff) {
        TAiffSound aiff;
        if (!ReadAiff(file, aiff))
            return false;
        s.info.NativeRate = aiff.rate;
        s.channels = aiff.channels == 1 ? 1 : kMixChannels;
        return ConvertPcm(aiff.pcm.data(), aiff.pcm.size(), aiff.format, aiff.channels, aiff.rate, AUDIO_S16SYS,
                          s.channels, aiff.rate, s.pcm);
    }
    const std::vector<uint8_t> bytes = BoundedWave(file);
    const std::unique_ptr<SDL_RWops, decltype(&SDL_RWclose)> rw(SDL_RWFromConstMem(bytes.data(), int(bytes.size())),
                                                                &SDL_RWclose);
    if (!rw)
        return false;
    SDL_AudioSpec spec{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!SDL_LoadWAV_RW(rw.get(), 0, &spec, &buf, &len))
        return false;
    std::unique_ptr<Uint8, WavDeleter> hold(buf);
    if (spec.freq <= 0)
        return false;
    s.info.NativeRate = spec.freq;
    s.channels = spec.channels == 1 ? 1 : kMixChannels;
    return ConvertPcm(buf, len, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, s.channels, spec.freq, s.pcm);
}

// Takes a voice off the mixer; its PCM is free to go afterwards.
void Silence(TVoice& v)
{
    const TDeviceLock lock;
    if (!v.sounding.load())
        return;
    auto& voices = gState->voices;
    voices.erase(std::find(voices.begin(), voices.end(), &v));
    v.sounding.store(false);
}

// --- music --------------------------------------------------------------------

// Takes the current track off the mixer without it counting as an end.
void StopTrack()
{
    TMusic* m = nullptr;
    {
        const TDeviceLock lock;
        m = gState->track;
        gState->track = nullptr;
        if (m)
            m->sounding.store(false);
    }
    gState->current = 0;
    if (m && m->xmp)
        xmp_end_player(m->xmp.get()); // its mixing buffers go until it plays again
}

// Puts a track (not the current one) back at its beginning.
bool Rewind(TMusic& m)
{
    if (m.xmp) {
        // Linear interpolation: nearest-sample playback gives low instrument
        // samples played high a gritty alias; the cubic spline costs about
        // twice the mixing for a difference nobody hears under a match.
        if (xmp_start_player(m.xmp.get(), m.rate, 0) != 0 ||
            xmp_set_player(m.xmp.get(), XMP_PLAYER_INTERP, XMP_INTERP_LINEAR) != 0)
            return false;
        m.tick = nullptr;
        m.tickFrames = 0;
        m.loops = 0;
    } else if (sf_seek(m.file.get(), 0, SEEK_SET) != 0) {
        return false;
    }
    if (m.convert)
        SDL_AudioStreamClear(m.convert.get());
    m.exhausted = false;
    m.flushed = false;
    return true;
}

// Starts `h` from its beginning. A watched track stops at its end and the
// restart is ours, in AudioPollEvents; any other loops on the mixing thread.
bool StartTrack(TAudioHandle h, TMusic& m)
{
    StopTrack();
    gState->endBaseline = gEndCount.load();
    if (!Rewind(m))
        return false;
    {
        const TDeviceLock lock;
        m.watched = bool(m.onEnd);
        m.endAtLoop = 1;
        m.gain = VolumeGain(m.volume);
        m.sounding.store(true);
        gState->track = &m;
    }
    gState->current = h;
    return true;
}

// Files that are sound recordings rather than tracker modules. The module
// player would take some of them, but a court's music named as a module must
// be one.
bool LooksLikeStream(const std::string& path)
{
    std::vector<uint8_t> h;
    ReadRegularFile(path, 12, h, TOverBound::TakeHead);
    if (h.size() < 4)
        return false;
    h.resize(12, 0);
    for (const char* magic : {"RIFF", "OggS", "fLaC", "ID3", "FORM", "MThd"})
        if (std::memcmp(h.data(), magic, std::strlen(magic)) == 0)
            return true;
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0; // an MPEG audio frame
}

std::unique_ptr<TMusic> OpenModule(const std::string& path)
{
    auto m = std::make_unique<TMusic>();
    m->xmp.reset(xmp_create_context());
    if (!m->xmp || xmp_load_module(m->xmp.get(), path.c_str()) != 0)
        return nullptr;
    xmp_module_info info{};
    xmp_get_module_info(m->xmp.get(), &info);
    if (!info.mod || info.mod->len <= 0)
        return nullptr; // no order to play: it would end as soon as it started
    m->rate = std::min(gState->mixRate, kMaxModuleRate);
    m->channels = kMixChannels;
    if (m->rate != gState->mixRate) {
        m->piece.resize(size_t(kPieceFrames) * kMixChannels);
        m->convert.reset(
            SDL_NewAudioStream(AUDIO_S16SYS, kMixChannels, m->rate, AUDIO_S16SYS, kMixChannels, gState->mixRate));
        if (!m->convert)
            return nullptr;
    }
    return m;
}

// The recordings a court's music may be; libsndfile reads more (raw, voice
// and studio formats) that no music file is.
bool IsMusicFormat(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_OGG:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_MPEG:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<TMusic> OpenStream(const std::string& path)
{
    auto m = std::make_unique<TMusic>();
    SF_INFO info{};
    m->file.reset(sf_open(path.c_str(), SFM_READ, &info));
    if (!m->file || !IsMusicFormat(info.format) || info.channels < 1 || info.channels > kMaxSourceChannels ||
        info.samplerate < 1 || info.samplerate > kMaxSampleRate)
        return nullptr;
    sf_command(m->file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    m->rate = info.samplerate;
    m->channels = info.channels;
    m->piece.resize(size_t(kPieceFrames) * size_t(info.channels));
    m->convert.reset(SDL_NewAudioStream(AUDIO_S16SYS, Uint8(info.channels), info.samplerate, AUDIO_S16SYS, kMixChannels,
                                        gState->mixRate));
    // A file that opens but gives no sound would loop on nothing.
    if (!m->convert || sf_readf_short(m->file.get(), m->piece.data(), kPieceFrames) <= 0)
        return nullptr;
    return m;
}

TAudioHandle LoadMusicFile(const std::string& fileName, bool module)
{
    if (!gState)
        return 0;
    const std::string path = ResolvePath(fileName);
    if (!IsRegularFile(path) || (module && LooksLikeStream(path)))
        return 0;
    std::unique_ptr<TMusic> m = module ? OpenModule(path) : OpenStream(path);
    if (!m)
        return 0;
    const TAudioHandle h = gState->nextHandle++;
    gState->music.emplace(h, std::move(m));
    return h;
}

} // namespace

std::string AudioInitError()
{
    return SDL_GetError();
}

bool AudioInit(int32_t frequency)
{
    if (gState)
        return true;
    if (frequency < kMinMixRate || frequency > kMaxMixRate)
        frequency = kDefaultMixRate;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    auto state = std::make_unique<TAudioState>();
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = AUDIO_S16SYS;
    want.channels = kMixChannels;
    want.samples = kMixBufferFrames;
    want.callback = Mix;
    want.userdata = state.get();
    SDL_AudioSpec have{};
    state->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (state->device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    state->mixRate = have.freq;
    state->voices.reserve(64);
    gState = std::move(state);
    gEndCount.store(0);
    SDL_PauseAudioDevice(gState->device, 0);
    return true;
}

void AudioFree()
{
    if (!gState)
        return;
    SDL_CloseAudioDevice(gState->device); // the mixing thread has stopped when it returns
    gState.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioActive()
{
    return gState != nullptr;
}

int32_t AudioMixRate()
{
    return gState ? gState->mixRate : 0;
}

TAudioHandle SampleLoad(const std::string& fileName)
{
    if (!gState)
        return 0;
    std::vector<uint8_t> file;
    if (!ReadWholeFile(ResolvePath(fileName), file))
        return 0;
    auto s = std::make_unique<TSample>();
    if (!DecodeSample(file, *s) || s->pcm.empty() || s->pcm.size() > UINT32_MAX)
        return 0;
    s->info.Rate = ClampInt(s->info.NativeRate, kMinSampleRate, kMaxSampleRate);
    s->info.Length = uint32_t(s->pcm.size());
    const TAudioHandle h = gState->nextHandle++;
    gState->samples.emplace(h, std::move(s));
    return h;
}

bool SampleGetInfo(TAudioHandle sample, TSampleInfo& info)
{
    const TSample* s = FindSample(sample);
    if (!s)
        return false;
    info = s->info;
    return true;
}

bool SampleSetInfo(TAudioHandle sample, const TSampleInfo& info)
{
    return SampleSetDefaults(sample, info.Rate, info.Volume, info.Pan);
}

bool SampleSetDefaults(TAudioHandle sample, int32_t rate, int32_t volume, int32_t pan)
{
    TSample* s = FindSample(sample);
    if (!s)
        return false;
    s->info.Rate = ClampInt(rate, kMinSampleRate, kMaxSampleRate);
    s->info.Volume = ClampInt(volume, 0, 100);
    s->info.Pan = ClampInt(pan, -100, 100);
    return true;
}

bool SamplePlay(TAudioHandle sample)
{
    TSample* s = FindSample(sample);
    if (!s)
        return false;
    TRendered* r = Render(*s, s->info.Rate);
    if (!r)
        return false;
    // Balance: the far side is turned down, the near side stays full, so a
    // centred sample plays at its whole volume.
    const int32_t pan = s->info.Pan;
    const int32_t gain = VolumeGain(s->info.Volume);
    TVoice& v = s->voice;
    {
        const TDeviceLock lock;
        v.pcm = reinterpret_cast<const int16_t*>(r->data.data());
        v.channels = s->channels;
        v.frames = uint32_t(r->data.size() / s->FrameBytes());
        v.pos = 0;
        v.gainLeft = pan > 0 ? gain * (100 - pan) / 100 : gain;
        v.gainRight = pan < 0 ? gain * (100 + pan) / 100 : gain;
        if (!v.sounding.load()) {
            gState->voices.push_back(&v);
            v.sounding.store(true);
        }
    }
    s->channelRate = s->info.Rate;
    return true;
}

bool SampleIsPlaying(TAudioHandle sample)
{
    const TSample* s = FindSample(sample);
    return s && s->voice.sounding.load();
}

void SampleFree(TAudioHandle sample)
{
    TSample* s = FindSample(sample);
    if (!s)
        return;
    Silence(s->voice);
    gState->samples.erase(sample);
}

std::vector<uint8_t> SampleLastPlayedPcm(TAudioHandle sample)
{
    const TSample* s = FindSample(sample);
    if (!s || s->channelRate == 0)
        return {};
    auto it = s->renders.find(s->channelRate);
    if (it == s->renders.end())
        return {};
    const std::span<const uint8_t> data = it->second.data;
    if (s->channels == kMixChannels)
        return {data.begin(), data.end()};
    // A mono copy as the mixer hears it: each frame on both sides.
    std::vector<uint8_t> stereo(data.size() * 2);
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        std::memcpy(&stereo[2 * i], &data[i], 2);
        std::memcpy(&stereo[2 * i + 2], &data[i], 2);
    }
    return stereo;
}

int32_t AudioSoundingSamples()
{
    if (!gState)
        return 0;
    const TDeviceLock lock;
    return int32_t(gState->voices.size());
}

TAudioHandle StreamLoad(const std::string& fileName)
{
    return LoadMusicFile(fileName, false);
}

TAudioHandle MusicLoad(const std::string& fileName)
{
    return LoadMusicFile(fileName, true);
}

bool MusicPlay(TAudioHandle music)
{
    TMusic* m = FindMusic(music);
    return m && StartTrack(music, *m);
}

bool MusicSetVolume(TAudioHandle music, int32_t volume)
{
    TMusic* m = FindMusic(music);
    if (!m)
        return false;
    m->volume = ClampInt(volume, 0, 100);
    const TDeviceLock lock;
    m->gain = VolumeGain(m->volume);
    return true;
}

bool MusicIsPlaying(TAudioHandle music)
{
    const TMusic* m = FindMusic(music);
    return m && gState->current == music && m->sounding.load();
}

void MusicFree(TAudioHandle music)
{
    if (!FindMusic(music))
        return;
    if (gState->current == music)
        StopTrack();
    gState->music.erase(music);
}

bool AudioMusicSounding()
{
    if (!gState)
        return false;
    const TDeviceLock lock;
    return gState->track && gState->track->sounding.load();
}

int32_t AudioMusicVolume()
{
    if (!gState)
        return 0;
    const TDeviceLock lock;
    const TMusic* m = gState->track;
    return m && m->sounding.load() ? int32_t(std::lround(100.0 * m->gain / kUnity)) : 0;
}

bool SetEndOfTrackCallback(TAudioHandle music, TEndOfTrackCallback callback)
{
    TMusic* m = FindMusic(music);
    if (!m)
        return false;
    m->onEnd = std::move(callback);
    const TDeviceLock lock;
    if (bool(m->onEnd) && !m->watched)
        m->endAtLoop = m->loops + 1; // a playing module ends at the end of the pass it is in
    m->watched = bool(m->onEnd);
    return true;
}

void AudioPollEvents()
{
    if (!gState)
        return;
    const uint64_t ends = gEndCount.load();
    if (ends == gState->endBaseline)
        return;
    gState->endBaseline = ends;
    const TAudioHandle h = gState->current;
    TMusic* m = FindMusic(h);
    if (!m || m->sounding.load())
        return;
    const TEndOfTrackCallback onEnd = m->onEnd; // the callback may free the track
    if (onEnd)
        onEnd(h);
    // Endless playback unless the callback moved on to something else.
    if (!gState || gState->current != h)
        return;
    if (TMusic* again = FindMusic(h); again && !again->sounding.load())
        StartTrack(h, *again);
}

} // namespace rkt2
