/*
 * Converts the input, state hash and hello messages to wire bytes and back, each by fixed offsets.
 * The encoders force the bat count, frame count, buttons and version text into the ranges the
 * decoders accept. The decoders return nothing at the first field that does not fit. No state is
 * kept between calls, so an offset changed in an encoder must change in its decoder too.
 */
#include "net/RollbackWire.h"

#include <algorithm>

#include "app/ByteCodec.h"

namespace rkt2 {

TInputBytes EncodeInput(const TInputMsg& m)
{
    // Bytes has room for the largest message, and Size says how many of them count: 3 frames of 2
    // bats give 16 + 6 = 22.
    TInputBytes out;
    const uint8_t bats = std::clamp<uint8_t>(m.Bats, 1, kMaxBatsPerMachine);
    const uint8_t count = std::clamp<uint8_t>(m.Count, 1, kMaxInputFrames);
    uint8_t* p = out.Bytes.data();
    p[0] = mtRollbackInput;
    p[1] = bats;
    p[2] = count;
    p[3] = m.Paused ? 1 : 0;
    bytes::PutLE32(p + 4, m.FirstFrame);
    bytes::PutLE32(p + 8, m.Ack);
    bytes::PutLE32(p + 12, m.SenderFrame);
    uint32_t at = kInputHeaderSize;
    for (uint32_t f = 0; f < count; ++f)
        for (uint32_t b = 0; b < bats; ++b)
            p[at++] = uint8_t(m.Buttons[f][b] & kButtonMask);
    out.Size = at;
    return out;
}

std::array<uint8_t, kHashMsgSize> EncodeHash(const THashMsg& m)
{
    std::array<uint8_t, kHashMsgSize> out{};
    out[0] = mtRollbackHash;
    bytes::PutLE32(out.data() + 4, m.Frame);
    bytes::PutLE64(out.data() + 8, m.Hash);
    return out;
}

std::optional<TInputMsg> DecodeInput(const uint8_t* data, uint32_t size, uint8_t bats)
{
    if (data == nullptr || size < kInputHeaderSize || data[0] != mtRollbackInput)
        return std::nullopt;
    if (bats < 1 || bats > kMaxBatsPerMachine || data[1] != bats)
        return std::nullopt;
    const uint32_t count = data[2];
    // With count at most 32 and bats at most 2 the sum cannot overflow. Five frames of 2 bats must
    // be exactly 26 bytes, so the loop below needs no bounds check.
    if (count < 1 || count > kMaxInputFrames || size != kInputHeaderSize + count * bats)
        return std::nullopt;
    TInputMsg m;
    m.Bats = bats;
    m.Count = uint8_t(count);
    m.FirstFrame = bytes::GetLE32(data + 4);
    m.Ack = bytes::GetLE32(data + 8);
    m.SenderFrame = bytes::GetLE32(data + 12);
    m.Paused = (data[3] & 1) != 0;
    // Keeps FirstFrame + Count within 32 bits. With one frame, 4294967294 passes and 4294967295 is
    // refused.
    if (m.FirstFrame > UINT32_MAX - count)
        return std::nullopt; // the run would pass the last frame number
    uint32_t at = kInputHeaderSize;
    for (uint32_t f = 0; f < count; ++f)
        for (uint32_t b = 0; b < bats; ++b)
            m.Buttons[f][b] = uint8_t(data[at++] & kButtonMask);
    return m;
}

std::optional<THashMsg> DecodeHash(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size != kHashMsgSize || data[0] != mtRollbackHash)
        return std::nullopt;
    return THashMsg{bytes::GetLE32(data + 4), bytes::GetLE64(data + 8)};
}

namespace {

bool Printable(uint8_t c)
{
    return c >= 0x20 && c <= 0x7E;
}

} // namespace

std::array<uint8_t, kHelloMsgSize> EncodeHello(const THelloMsg& m)
{
    std::array<uint8_t, kHelloMsgSize> out{};
    out[0] = mtRollbackHello;
    out[1] = m.Protocol;
    out[2] = std::clamp<uint8_t>(m.Bats, 1, kMaxBatsPerMachine);
    bytes::PutLE64(out.data() + 4, m.Seed);
    // At most 35 characters are copied, so the last byte of the zero-filled field stays as
    // terminator.
    const size_t n = std::min<size_t>(m.GameVersion.size(), kHelloVersionField - 1);
    for (size_t i = 0; i < n; ++i) {
        const auto c = uint8_t(m.GameVersion[i]);
        // DecodeHello refuses the whole message over one unprintable byte, hence the replacement.
        out[12 + i] = Printable(c) ? c : uint8_t('?');
    }
    return out;
}

std::optional<THelloMsg> DecodeHello(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size != kHelloMsgSize || data[0] != mtRollbackHello)
        return std::nullopt;
    THelloMsg m;
    m.Protocol = data[1];
    m.Bats = data[2];
    if (m.Bats < 1 || m.Bats > kMaxBatsPerMachine)
        return std::nullopt;
    m.Seed = bytes::GetLE64(data + 4);
    const uint8_t* v = data + 12;
    size_t n = 0;
    while (n < kHelloVersionField && v[n] != 0) {
        if (!Printable(v[n]))
            return std::nullopt;
        ++n;
    }
    // The bytes after the terminator are not looked at.
    if (n == kHelloVersionField)
        return std::nullopt; // no terminator inside the field
    m.GameVersion.assign(reinterpret_cast<const char*>(v), n);
    return m;
}

uint8_t VersionTag(std::string_view gameVersion)
{
    uint32_t h = 2166136261u;
    for (const char c : gameVersion) {
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    // XORs the four bytes of the hash together, so its high bits count too. Different versions can
    // still share a tag.
    return uint8_t(h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24));
}

} // namespace rkt2
