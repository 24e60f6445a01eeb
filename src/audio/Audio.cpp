#include "audio/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/DirTravel.h"
#include "app/FileIo.h"
#include "audio/SampleFormat.h"

namespace rkt2 {

namespace {

constexpr int32_t kDefaultMixRate = 44100;     // Hz
constexpr int32_t kMinMixRate = 8000;          // Hz, lowest AudioFrequency we open a device with
constexpr int32_t kMaxMixRate = 192000;        // Hz
constexpr int kMixBufferFrames = 1024;         // ~23 ms at 44.1 kHz: latency of a hit sound
constexpr size_t kMaxCachedRates = 8;          // resampled copies kept per sample
constexpr size_t kRenderBudgetBytes = 1 << 20; // resampled copies kept across all samples
constexpr int kChannelGrowStep = 16;           // mixer channels are added in steps

struct ChunkDeleter {
    void operator()(Mix_Chunk* c) const { Mix_FreeChunk(c); }
};
using ChunkPtr = std::unique_ptr<Mix_Chunk, ChunkDeleter>;

struct MusicDeleter {
    void operator()(Mix_Music* m) const { Mix_FreeMusic(m); }
};
using MusicPtr = std::unique_ptr<Mix_Music, MusicDeleter>;

struct AudioStreamDeleter {
    void operator()(SDL_AudioStream* s) const { SDL_FreeAudioStream(s); }
};
using AudioStreamPtr = std::unique_ptr<SDL_AudioStream, AudioStreamDeleter>;

struct WavDeleter {
    void operator()(Uint8* p) const { SDL_FreeWAV(p); }
};

// One rate's worth of playable PCM. The chunk points into `pcm` (or into the
// sample's own PCM when no resampling was needed), so both live together.
struct TRendered {
    std::vector<uint8_t> pcm;
    ChunkPtr chunk;
    std::span<const uint8_t> data;
    uint64_t lastUse = 0;
};

struct TSample {
    std::vector<uint8_t> pcm; // mixer sample format, at info.NativeRate, `channels` channels
    int channels = 2;         // 1 or the mixer's count: a mono file is resampled as mono (half the work)
    TSampleInfo info;
    int channel = -1;
    std::map<int32_t, TRendered> renders; // by playback rate
    int32_t channelRate = 0;              // rate whose chunk the channel last got; 0 = none
};

struct TMusic {
    MusicPtr music;
    int32_t volume = 100; // 0..100
    TEndOfTrackCallback onEnd;
};

struct TAudioState {
    int32_t mixRate = 0;
    Uint16 format = AUDIO_S16SYS;
    int channels = 2;
    uint32_t nextHandle = 1;
    uint64_t useClock = 0;
    std::unordered_map<TAudioHandle, std::unique_ptr<TSample>> samples;
    std::unordered_map<TAudioHandle, std::unique_ptr<TMusic>> music;
    std::vector<int> freeChannels;
    int channelCount = 0;
    TAudioHandle current = 0; // the track handed to the mixer, 0 = none
    uint64_t endBaseline = 0; // end count when `current` started
};

std::unique_ptr<TAudioState> gState;

// Written by the mixer's thread (natural end of a track) and read by the game's.
std::atomic<uint64_t> gEndCount{0};
// Set while we halt a track ourselves: SDL_mixer then runs the finished hook
// synchronously on our thread, and that is not an end of the track.
std::atomic<bool> gSuppressEnd{false};

void OnMusicFinished()
{
    // Mixer thread (or our own during a halt): only a flag, never game code.
    if (!gSuppressEnd.load())
        gEndCount.fetch_add(1);
}

int32_t ClampInt(int32_t v, int32_t lo, int32_t hi)
{
    return std::min(std::max(v, lo), hi);
}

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

int FrameBytes()
{
    return SDL_AUDIO_BITSIZE(gState->format) / 8 * gState->channels;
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

// A resampled copy costs up to four times its sample (mono at 22 kHz becomes
// stereo at 44.1 kHz), so only a small budget of them is kept: beyond it the
// least recently used copies go (never one that is sounding, nor `keep`) and
// are made again when next played, which for a short sound is cheap.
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
            const bool sounding = s.channelRate != 0 && Mix_Playing(s.channel) != 0;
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

// The playable chunk of a sample at a rate: made when first played, then
// cached; the least recently used copy goes when the sample's cache is full,
// never the one the channel has, and TrimRenders keeps all copies small.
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
    if (rate == gState->mixRate && s.channels == gState->channels) {
        r.data = s.pcm; // already as the mixer plays it
    } else {
        // Played at `rate`, the PCM lasts frames/rate seconds: resample it as
        // if recorded at `rate` to the mixer's rate, so pitch and length follow.
        if (!ConvertPcm(s.pcm.data(), s.pcm.size(), gState->format, s.channels, rate, gState->format, gState->channels,
                        gState->mixRate, r.pcm))
            return nullptr;
        r.data = r.pcm;
    }
    const size_t frame = size_t(FrameBytes());
    const size_t bytes = r.data.size() / frame * frame;
    if (bytes == 0 || bytes > UINT32_MAX)
        return nullptr;
    r.chunk.reset(Mix_QuickLoad_RAW(const_cast<Uint8*>(r.data.data()), Uint32(bytes)));
    if (!r.chunk)
        return nullptr;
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

// Decodes a file into the mixer's format and channels. A WAV keeps its own
// rate (so its default playback rate is the recorded one); other formats come
// from SDL_mixer's decoders already at the mixer's rate.
bool DecodeSample(const std::vector<uint8_t>& file, TSample& s)
{
    const TSampleKind kind = KindOf(file);
    if (kind == TSampleKind::Refused)
        return false;
    if (kind == TSampleKind::Aiff) {
        TAiffSound aiff;
        if (!ReadAiff(file, aiff))
            return false;
        s.info.NativeRate = aiff.rate;
        s.channels = aiff.channels == 1 ? 1 : gState->channels;
        return ConvertPcm(aiff.pcm.data(), aiff.pcm.size(), aiff.format, aiff.channels, aiff.rate, gState->format,
                          s.channels, aiff.rate, s.pcm);
    }
    const std::vector<uint8_t> bounded = kind == TSampleKind::Wave ? BoundedWave(file) : std::vector<uint8_t>();
    const std::vector<uint8_t>& bytes = bounded.empty() ? file : bounded;
    // Closed here, not by the readers: SDL_mixer's loader leaves it open when
    // no decoder takes the file.
    const std::unique_ptr<SDL_RWops, decltype(&SDL_RWclose)> rwHold(SDL_RWFromConstMem(bytes.data(), int(bytes.size())),
                                                                    &SDL_RWclose);
    SDL_RWops* rw = rwHold.get();
    if (!rw)
        return false;
    if (kind == TSampleKind::Wave) {
        SDL_AudioSpec spec{};
        Uint8* buf = nullptr;
        Uint32 len = 0;
        if (!SDL_LoadWAV_RW(rw, 0, &spec, &buf, &len))
            return false;
        std::unique_ptr<Uint8, WavDeleter> hold(buf);
        if (spec.freq <= 0)
            return false;
        s.info.NativeRate = spec.freq;
        s.channels = spec.channels == 1 ? 1 : gState->channels;
        return ConvertPcm(buf, len, spec.format, spec.channels, spec.freq, gState->format, s.channels, spec.freq,
                          s.pcm);
    }
    ChunkPtr chunk(Mix_LoadWAV_RW(rw, 0));
    if (!chunk)
        return false;
    s.pcm.assign(chunk->abuf, chunk->abuf + chunk->alen);
    s.info.NativeRate = gState->mixRate;
    s.channels = gState->channels;
    return true;
}

int TakeChannel()
{
    if (!gState->freeChannels.empty()) {
        const int ch = gState->freeChannels.back();
        gState->freeChannels.pop_back();
        return ch;
    }
    const int ch = gState->channelCount;
    if (ch >= Mix_AllocateChannels(-1)) {
        const int want = ch + kChannelGrowStep;
        if (Mix_AllocateChannels(want) < want)
            return -1;
    }
    ++gState->channelCount;
    return ch;
}

void HaltMusicQuietly()
{
    gSuppressEnd.store(true);
    Mix_HaltMusic();
    gSuppressEnd.store(false);
}

void FreeMusicQuietly(std::unique_ptr<TMusic> m)
{
    gSuppressEnd.store(true);
    m.reset();
    gSuppressEnd.store(false);
}

int MixVolume(int32_t volume)
{
    return ClampInt(volume, 0, 100) * MIX_MAX_VOLUME / 100;
}

// Starts `h` from its beginning: once when someone waits for its end (the
// restart is then ours, in AudioPollEvents), otherwise looping in the mixer.
bool StartTrack(TAudioHandle h, TMusic& m)
{
    HaltMusicQuietly();
    gState->current = 0;
    gState->endBaseline = gEndCount.load();
    Mix_VolumeMusic(MixVolume(m.volume));
    if (Mix_PlayMusic(m.music.get(), m.onEnd ? 1 : -1) != 0)
        return false;
    Mix_VolumeMusic(MixVolume(m.volume));
    gState->current = h;
    return true;
}

// Files that are sound recordings rather than tracker modules. The module
// decoder would take some of them (it plays a WAV as a one-sample song), but a
// court's music named as a module must be one.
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

TAudioHandle LoadMusicFile(const std::string& fileName, bool module)
{
    if (!gState)
        return 0;
    const std::string path = ResolvePath(fileName);
    if (!IsRegularFile(path) || (module && LooksLikeStream(path)))
        return 0;
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw)
        return 0;
    MusicPtr music(module ? Mix_LoadMUSType_RW(rw, MUS_MOD, 1) : Mix_LoadMUS_RW(rw, 1));
    if (!music)
        return 0;
    if (!module) {
        switch (Mix_GetMusicType(music.get())) {
        case MUS_MP3:
        case MUS_WAV:
        case MUS_OGG:
        case MUS_FLAC:
        case MUS_OPUS:
            break;
        default:
            return 0; // modules go through MusicLoad, like every other caller expects
        }
    }
    auto m = std::make_unique<TMusic>();
    m->music = std::move(music);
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
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_MOD); // optional decoders; the rest still work without them
    if (Mix_OpenAudioDevice(frequency, AUDIO_S16SYS, 2, kMixBufferFrames, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) !=
        0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    auto state = std::make_unique<TAudioState>();
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    state->mixRate = rate;
    state->format = format;
    state->channels = channels;
    Mix_AllocateChannels(0);
    gState = std::move(state);
    gEndCount.store(0);
    Mix_HookMusicFinished(OnMusicFinished);
    return true;
}

void AudioFree()
{
    if (!gState)
        return;
    Mix_HookMusicFinished(nullptr);
    Mix_HaltChannel(-1);
    HaltMusicQuietly();
    gState->samples.clear();
    gSuppressEnd.store(true);
    gState->music.clear();
    gSuppressEnd.store(false);
    gState.reset();
    Mix_CloseAudio();
    Mix_Quit();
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
    s->channel = TakeChannel();
    if (s->channel < 0)
        return 0;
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
    // centred sample plays at its whole volume. 255/255 removes the effect.
    const int pan = s->info.Pan;
    const Uint8 left = Uint8(pan > 0 ? 255 * (100 - pan) / 100 : 255);
    const Uint8 right = Uint8(pan < 0 ? 255 * (100 + pan) / 100 : 255);
    Mix_HaltChannel(s->channel);
    Mix_SetPanning(s->channel, left, right);
    Mix_Volume(s->channel, MixVolume(s->info.Volume));
    s->channelRate = s->info.Rate;
    return Mix_PlayChannel(s->channel, r->chunk.get(), 0) >= 0;
}

bool SampleIsPlaying(TAudioHandle sample)
{
    const TSample* s = FindSample(sample);
    return s && Mix_Playing(s->channel) != 0;
}

void SampleFree(TAudioHandle sample)
{
    TSample* s = FindSample(sample);
    if (!s)
        return;
    Mix_HaltChannel(s->channel);
    Mix_SetPanning(s->channel, 255, 255);
    gState->freeChannels.push_back(s->channel);
    gState->samples.erase(sample);
}

std::span<const uint8_t> SampleLastPlayedPcm(TAudioHandle sample)
{
    const TSample* s = FindSample(sample);
    if (!s || s->channelRate == 0)
        return {};
    auto it = s->renders.find(s->channelRate);
    return it == s->renders.end() ? std::span<const uint8_t>{} : it->second.data;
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
    if (gState->current == music)
        Mix_VolumeMusic(MixVolume(m->volume));
    return true;
}

bool MusicIsPlaying(TAudioHandle music)
{
    return FindMusic(music) && gState->current == music && Mix_PlayingMusic() != 0;
}

void MusicFree(TAudioHandle music)
{
    if (!FindMusic(music))
        return;
    if (gState->current == music) {
        HaltMusicQuietly();
        gState->current = 0;
    }
    auto node = gState->music.extract(music);
    FreeMusicQuietly(std::move(node.mapped()));
}

bool SetEndOfTrackCallback(TAudioHandle music, TEndOfTrackCallback callback)
{
    TMusic* m = FindMusic(music);
    if (!m)
        return false;
    const bool wasWatched = bool(m->onEnd);
    m->onEnd = std::move(callback);
    // A track looping inside the mixer never ends; restart it in the mode
    // where its ends are seen (it has only just started in the usual order of calls).
    if (gState->current == music && !wasWatched && m->onEnd && Mix_PlayingMusic())
        StartTrack(music, *m);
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
    if (!m || Mix_PlayingMusic())
        return;
    const TEndOfTrackCallback onEnd = m->onEnd; // the callback may free the track
    if (onEnd)
        onEnd(h);
    // Endless playback unless the callback moved on to something else.
    if (!gState || gState->current != h)
        return;
    if (TMusic* again = FindMusic(h); again && !Mix_PlayingMusic())
        StartTrack(h, *again);
}

} // namespace rkt2
