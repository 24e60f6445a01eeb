#pragma once
// Fixed-order integers and varints in byte buffers, the one spelling of them
// for the game's files and network records. Little-endian is what the game
// writes; big-endian is only read (and patched) in sound files from elsewhere.
// Varints are unsigned 32-bit, seven bits a byte, low group first; a fifth
// byte may carry only the top four bits.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rkt2::bytes {

template <class T> inline T GetLE(const uint8_t* p)
{
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v = T(v | T(p[i]) << (8 * i));
    return v;
}

template <class T> inline void PutLE(uint8_t* p, T v)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = uint8_t(v >> (8 * i));
}

template <class T> inline T GetBE(const uint8_t* p)
{
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v = T(v << 8 | T(p[i]));
    return v;
}

template <class T> inline void PutBE(uint8_t* p, T v)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = uint8_t(v >> (8 * (sizeof(T) - 1 - i)));
}

inline uint16_t GetLE16(const uint8_t* p)
{
    return GetLE<uint16_t>(p);
}
inline uint32_t GetLE32(const uint8_t* p)
{
    return GetLE<uint32_t>(p);
}
inline uint64_t GetLE64(const uint8_t* p)
{
    return GetLE<uint64_t>(p);
}
inline void PutLE16(uint8_t* p, uint16_t v)
{
    PutLE(p, v);
}
inline void PutLE32(uint8_t* p, uint32_t v)
{
    PutLE(p, v);
}
inline void PutLE64(uint8_t* p, uint64_t v)
{
    PutLE(p, v);
}
inline uint16_t GetBE16(const uint8_t* p)
{
    return GetBE<uint16_t>(p);
}
inline uint32_t GetBE32(const uint8_t* p)
{
    return GetBE<uint32_t>(p);
}
inline void PutBE32(uint8_t* p, uint32_t v)
{
    PutBE(p, v);
}

// Appends v, little-endian, to a growing buffer.
template <class T> inline void AppendLE(std::vector<uint8_t>& out, T v)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
inline void AppendLE16(std::vector<uint8_t>& out, uint16_t v)
{
    AppendLE(out, v);
}
inline void AppendLE32(std::vector<uint8_t>& out, uint32_t v)
{
    AppendLE(out, v);
}
inline void AppendLE64(std::vector<uint8_t>& out, uint64_t v)
{
    AppendLE(out, v);
}
// A float as its IEEE bits, so it reads back bit for bit.
inline void AppendF32(std::vector<uint8_t>& out, float v)
{
    AppendLE32(out, std::bit_cast<uint32_t>(v));
}

inline void AppendVarint(std::vector<uint8_t>& out, uint32_t v)
{
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

// How a bounded read went.
enum class TGet : uint8_t {
    Ok,
    Truncated, // the buffer ends inside the value
    TooLarge,  // a varint beyond 32 bits
};

// Reads a varint at `pos` of `b`, moving `pos` past it. On failure `v` is 0
// and `pos` has moved past the bytes looked at.
inline TGet GetVarint(std::span<const uint8_t> b, size_t& pos, uint32_t& v)
{
    v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (pos >= b.size()) {
            v = 0;
            return TGet::Truncated;
        }
        const uint8_t c = b[pos++];
        if (shift == 28 && (c & 0xF0) != 0)
            break;
        v |= uint32_t(c & 0x7F) << shift;
        if ((c & 0x80) == 0)
            return TGet::Ok;
    }
    v = 0;
    return TGet::TooLarge;
}

// A read position in an untrusted buffer: every read checks what is left
// first, and a failed read leaves the position where it was (a varint's
// excepted, see GetVarint) and the value 0.
class TByteReader {
  public:
    explicit TByteReader(std::span<const uint8_t> bytes, size_t pos = 0) : b_(bytes), pos_(pos) {}

    size_t Pos() const { return pos_; }
    size_t Left() const { return pos_ <= b_.size() ? b_.size() - pos_ : 0; }
    bool Has(size_t n) const { return Left() >= n; }

    template <class T> bool LE(T& v)
    {
        v = 0;
        if (!Has(sizeof(T)))
            return false;
        v = GetLE<T>(b_.data() + pos_);
        pos_ += sizeof(T);
        return true;
    }
    bool U8(uint8_t& v) { return LE(v); }
    bool U16(uint16_t& v) { return LE(v); }
    bool U32(uint32_t& v) { return LE(v); }
    bool U64(uint64_t& v) { return LE(v); }
    bool F32(float& v)
    {
        uint32_t u = 0;
        const bool ok = LE(u);
        v = std::bit_cast<float>(u);
        return ok;
    }
    TGet Varint(uint32_t& v) { return GetVarint(b_, pos_, v); }
    // The next n bytes, or an empty span when fewer are left.
    std::span<const uint8_t> Take(size_t n)
    {
        if (!Has(n))
            return {};
        const auto s = b_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

  private:
    std::span<const uint8_t> b_;
    size_t pos_ = 0;
};

} // namespace rkt2::bytes
