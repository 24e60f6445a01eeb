// The checks every sample file from a court's folder meets before a decoder
// sees it. Headers are cut to what the file holds, since the decoders
// underneath allocate what a header claims.

#include "audio/SampleFormat.h"

#include <algorithm>
#include <cstring>

#include "app/ByteCodec.h"

namespace rkt2 {

namespace {

bool StartsWith(const std::vector<uint8_t>& b, size_t at, const char* tag)
{
    return b.size() >= at + 4 && std::memcmp(b.data() + at, tag, 4) == 0;
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at, bool bigEndian)
{
    return bigEndian ? bytes::GetBE32(b.data() + at) : bytes::GetLE32(b.data() + at);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool bigEndian)
{
    if (bigEndian)
        bytes::PutBE32(b.data() + at, v);
    else
        bytes::PutLE32(b.data() + at, v);
}

// Walks the chunks of a RIFF (little-endian) or IFF (big-endian) file after
// its 12-byte header and cuts every length that claims more than the file holds; calls
// `seen(id position, data position, data length)` for each chunk.
template <class Seen> void CutChunksToFile(std::vector<uint8_t>& b, bool bigEndian, Seen seen)
{
    if (Get32(b, 4, bigEndian) > b.size() - 8)
        Put32(b, 4, uint32_t(b.size() - 8), bigEndian);
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const size_t avail = b.size() - pos - 8;
        size_t len = Get32(b, pos + 4, bigEndian);
        if (len > avail) {
            len = avail;
            Put32(b, pos + 4, uint32_t(len), bigEndian);
        }
        seen(pos, pos + 8, len);
        pos += 8 + len + (len & 1);
    }
}

} // namespace

std::vector<uint8_t> BoundedWave(const std::vector<uint8_t>& file)
{
    std::vector<uint8_t> b;
    if (StartsWith(file, 0, "RIFF")) {
        b = file;
    } else {
        b.resize(8 + file.size());
        std::memcpy(b.data(), "RIFF", 4);
        std::copy(file.begin(), file.end(), b.begin() + 8);
        Put32(b, 4, uint32_t(file.size()), false);
    }
    CutChunksToFile(b, false, [](size_t, size_t, size_t) {});
    return b;
}

bool ReadAiff(const std::vector<uint8_t>& file, TAiffSound& out)
{
    std::vector<uint8_t> b = file;
    const bool compressedForm = StartsWith(b, 8, "AIFC");
    if (!StartsWith(b, 8, "AIFF") && !compressedForm)
        return false;
    size_t comm = 0, commLen = 0, sound = 0, soundLen = 0;
    CutChunksToFile(b, true, [&](size_t id, size_t data, size_t len) {
        if (StartsWith(b, id, "COMM") && comm == 0) {
            comm = data;
            commLen = len;
        } else if (StartsWith(b, id, "SSND") && sound == 0 && len >= 8) {
            const size_t offset = Get32(b, data, true);
            sound = data + 8 + std::min(offset, len - 8);
            soundLen = len - 8 - std::min(offset, len - 8);
        }
    });
    if (comm == 0 || commLen < 18 || sound == 0)
        return false;
    const auto get16 = [&](size_t at) { return int(bytes::GetBE16(b.data() + at)); };
    const int channels = get16(comm);
    const uint32_t frames = Get32(b, comm + 2, true);
    const int bits = get16(comm + 6);
    // The rate: an 80-bit extended float; whole rates from 1 Hz to 384 kHz.
    const int exponent = (get16(comm + 8) & 0x7FFF) - 16383;
    if (exponent < 0 || exponent > 18)
        return false;
    const int rate = int(Get32(b, comm + 10, true) >> (31 - exponent));
    bool swapped = false;
    if (compressedForm) {
        if (commLen < 22)
            return false;
        if (StartsWith(b, comm + 18, "sowt"))
            swapped = true;
        else if (!StartsWith(b, comm + 18, "NONE"))
            return false; // compressed sound
    }
    if (channels < 1 || channels > 8 || rate < 1 || rate > 384000 ||
        (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    const size_t bytesPerSample = size_t(bits / 8);
    const size_t frameBytes = bytesPerSample * size_t(channels);
    const size_t count = std::min<size_t>(frames, soundLen / frameBytes) * size_t(channels);
    if (count == 0)
        return false;
    const uint8_t* in = b.data() + sound;
    out.channels = channels;
    out.rate = rate;
    if (bits == 8) {
        out.format = AUDIO_S8;
        out.pcm.assign(in, in + count);
    } else if (bits == 16) {
        out.format = swapped ? AUDIO_S16LSB : AUDIO_S16MSB;
        out.pcm.assign(in, in + count * 2);
    } else {
        // 24-bit samples widen to 32; both go to SDL as big-endian 32-bit.
        out.format = AUDIO_S32MSB;
        out.pcm.resize(count * 4);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* v = in + i * bytesPerSample;
            const bool little = swapped;
            for (size_t k = 0; k < 4; ++k) {
                const size_t from = little ? bytesPerSample - 1 - k : k;
                out.pcm[i * 4 + k] = k < bytesPerSample ? v[from] : 0;
            }
        }
    }
    return true;
}

TSampleKind KindOf(const std::vector<uint8_t>& b)
{
    if (StartsWith(b, 0, "RIFF") || StartsWith(b, 0, "WAVE"))
        return b.size() >= 12 ? TSampleKind::Wave : TSampleKind::Refused;
    if (StartsWith(b, 0, "FORM"))
        return b.size() >= 12 ? TSampleKind::Aiff : TSampleKind::Refused;
    // Compressed samples: Ogg (Vorbis, Opus), FLAC and MPEG audio (with or
    // without its ID3 tag), decoded by libsndfile.
    if (StartsWith(b, 0, "OggS") || StartsWith(b, 0, "fLaC") ||
        (b.size() >= 3 && std::memcmp(b.data(), "ID3", 3) == 0) ||
        (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0))
        return TSampleKind::Other;
    // Nothing else is a sample of a court's sound bank. A general decoder
    // would try its other readers on it: a MIDI file once started a
    // synthesizer (a third of a second for a few bytes), a voice file's
    // reader allocates by each block's claimed size.
    return TSampleKind::Refused;
}

} // namespace rkt2
