/*
 * Converts the match messages between structs and fixed-size little-endian records, and checks
 * what arrives. Each layout template lists a record's fields once; run with TWriter it encodes,
 * with TReader it decodes, so the two directions cannot drift apart. Decoding goes in a fixed
 * order: MessageType checks type and size, the layout reads the fields, then values are
 * range-checked before the struct is returned. A message that fails gives nullopt, except that an
 * unsuitable court name is only replaced.
 */
#include "match/uNetMessages.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "app/ByteCodec.h"

namespace rkt2 {

namespace {

constexpr int32_t kCourtWidth = 640;  // px
constexpr int32_t kCourtHeight = 480; // px

// Writes fields at their offsets into a zero-filled record.
struct TWriter {
    // Not owned, and no method checks an offset: the layout must stay within the record.
    uint8_t* p;
    void Type(uint32_t off, uint8_t type) { p[off] = type; }
    void U8(uint32_t off, const uint8_t& v) { p[off] = v; }
    void Bool(uint32_t off, const bool& v) { p[off] = v ? 1 : 0; }
    void U32(uint32_t off, uint32_t v) { bytes::PutLE32(p + off, v); }
    void I32(uint32_t off, const int32_t& v) { U32(off, uint32_t(v)); }
    void F32(uint32_t off, const float& v) { U32(off, std::bit_cast<uint32_t>(v)); }
    void Name(uint32_t off, const std::string& s)
    {
        // At most 128 characters, always terminated; the rest stays 0.
        std::memcpy(p + off, s.data(), std::min<size_t>(s.size(), kNameMaxLength));
    }
};

// Reads fields from a record whose size has been checked.
struct TReader {
    const uint8_t* p;
    // Nothing to read: the decoders have matched the type through MessageType before a reader is
    // made.
    void Type(uint32_t, uint8_t) {}
    void U8(uint32_t off, uint8_t& v) { v = p[off]; }
    // Any non-zero byte counts as true, so a bool never takes on a raw byte from the wire.
    void Bool(uint32_t off, bool& v) { v = p[off] != 0; }
    uint32_t U32(uint32_t off) const { return bytes::GetLE32(p + off); }
    void I32(uint32_t off, int32_t& v) { v = int32_t(U32(off)); }
    void F32(uint32_t off, float& v) { v = std::bit_cast<float>(U32(off)); }
    void Name(uint32_t off, std::string& s)
    {
        // Only up to the terminator inside the field; a field without one is
        // cut at 128 characters.
        const auto* field = reinterpret_cast<const char*>(p + off);
        // The search stops at the field's end, so a name without a terminator does not run on into
        // the next field.
        const void* nul = std::memchr(field, 0, kNameFieldSize);
        const size_t n = nul != nullptr ? size_t(static_cast<const char*>(nul) - field) : kNameMaxLength;
        s.assign(field, std::min<size_t>(n, kNameMaxLength));
    }
};

// The layouts, offsets in bytes. Each is the one description of its record.

template <class IO> void RectLayout(IO& io, uint32_t at, auto& r)
{
    io.I32(at + 0, r.Left);
    io.I32(at + 4, r.Top);
    io.I32(at + 8, r.Right);
    io.I32(at + 12, r.Bottom);
}

// Every field takes four bytes, the bools padded, so the block is 144 bytes long. SetupLayout puts
// it at 4, and the court name follows at 148.
template <class IO> void ConfigLayout(IO& io, uint32_t at, auto& c)
{
    io.I32(at + 0, c.PointsToWin);
    io.F32(at + 4, c.BatReflectionFactor);
    io.F32(at + 8, c.BatMaxSpeed);
    io.F32(at + 12, c.BatAccel);
    io.F32(at + 16, c.BatDamp);
    io.F32(at + 20, c.BatHitFactor);
    io.I32(at + 24, c.BatWidth);
    io.I32(at + 28, c.BatHeight);
    io.F32(at + 32, c.BatSpinFactor);
    io.F32(at + 36, c.BatServeFactor);
    io.F32(at + 40, c.ServeLock);
    io.F32(at + 44, c.BallMaxSpeed);
    io.F32(at + 48, c.BallMinSpeed);
    io.F32(at + 52, c.BallSpinFactor);
    io.F32(at + 56, c.BallMaxSpin);
    io.F32(at + 60, c.BallDamp);
    io.F32(at + 64, c.BallSpinDamp);
    io.F32(at + 68, c.BallPushFactor);
    io.Bool(at + 72, c.BallChangeColor); // 73..75 unused
    io.I32(at + 76, c.BallSize);
    io.Bool(at + 80, c.BallCrazySpin); // 81..83 unused
    io.F32(at + 84, c.BallElasticity);
    io.F32(at + 88, c.SmashThreshold);
    io.F32(at + 92, c.SpinThreshold);
    RectLayout(io, at + 96, c.PlayArea);
    RectLayout(io, at + 112, c.LeftArea);
    RectLayout(io, at + 128, c.RightArea); // ends at 144
}

template <class IO> void SetupLayout(IO& io, auto& m)
{
    io.Type(0, mtSetup);
    io.Bool(1, m.IsDouble);
    io.U8(2, m.Protocol);
    io.U8(3, m.VersionTag);
    ConfigLayout(io, 4, m.Config);
    // A name field is 129 bytes, 128 characters and a terminator: 148, 277 and 406 are that far
    // apart, and the last ends at 535.
    io.Name(148, m.Court);
    io.Name(277, m.Name1);
    io.Name(406, m.Name2); // 535 unused
}

template <class IO> void VectorLayout(IO& io, uint32_t at, auto& v)
{
    io.F32(at + 0, v.x);
    io.F32(at + 4, v.y);
}

// 17 bytes with no padding, hence the bats at 1 and 18 and the ball at 35 in StateLayout.
template <class IO> void BatLayout(IO& io, uint32_t at, auto& b)
{
    VectorLayout(io, at + 0, b.Position);
    VectorLayout(io, at + 8, b.Velocity);
    io.U8(at + 16, b.Input);
}

template <class IO> void StateLayout(IO& io, auto& m)
{
    io.Type(0, mtState);
    BatLayout(io, 1, m.A);
    BatLayout(io, 18, m.B);
    VectorLayout(io, 35, m.BallPosition);
    VectorLayout(io, 43, m.BallVelocity); // 51 unused
}

template <class IO> void ScoreLayout(IO& io, auto& m)
{
    io.Type(0, mtScore); // 1..3 unused
    io.I32(4, m.LeftPoints);
    io.I32(8, m.RightPoints);
    io.U8(12, m.ServeTarget); // 13..15 unused
}

// N has to cover the layout's highest offset, since the writer itself has no limit.
template <class Rec, size_t N, class Layout> std::array<uint8_t, N> Encode(Rec m, Layout layout)
{
    std::array<uint8_t, N> bytes{}; // unused bytes are 0
    TWriter w{bytes.data()};
    layout(w, m);
    return bytes;
}

// The one size check: each type and the size it must have.
constexpr uint32_t kSizeOfType[] = {kMatchSetupSize, kStateMsgSize, kScoreMsgSize, kServedMsgSize};

bool Finite(float v)
{
    return std::isfinite(v);
}

bool InRange(float v, float lo, float hi)
{
    // NaN and the infinities fail as well as values beyond the limits; both limits themselves
    // pass.
    return Finite(v) && v >= lo && v <= hi;
}

bool AreaInCourt(const TRect& r)
{
    // The strict comparisons also refuse empty or inverted areas: one from 0 to 0 across fails
    // even though it lies inside the court.
    return r.Left >= 0 && r.Top >= 0 && r.Right <= kCourtWidth && r.Bottom <= kCourtHeight && r.Left < r.Right &&
           r.Top < r.Bottom;
}

bool ValidVector(const TVector2D& p, float lo, float hiX, float hiY)
{
    return InRange(p.x, lo, hiX) && InRange(p.y, lo, hiY);
}

bool ValidBat(const TBatState& b)
{
    // A position may lie outside the court by up to kMaxPositionOutside on each side. Speed is
    // limited per component, not by its length.
    return ValidVector(b.Position, -kMaxPositionOutside, kCourtWidth + kMaxPositionOutside,
                       kCourtHeight + kMaxPositionOutside) &&
           ValidVector(b.Velocity, -kMaxReceivedSpeed, kMaxReceivedSpeed, kMaxReceivedSpeed);
}

} // namespace

TSetupBytes EncodeSetup(const TMatchSetup& m)
{
    return Encode<TMatchSetup, kMatchSetupSize>(m, [](auto& io, auto& r) { SetupLayout(io, r); });
}

TStateBytes EncodeState(const TStateMsg& m)
{
    return Encode<TStateMsg, kStateMsgSize>(m, [](auto& io, auto& r) { StateLayout(io, r); });
}

TScoreBytes EncodeScore(const TScoreMsg& m)
{
    return Encode<TScoreMsg, kScoreMsgSize>(m, [](auto& io, auto& r) { ScoreLayout(io, r); });
}

TServedBytes EncodeServed()
{
    return {mtServed, 1};
}

// Says which message the bytes are, or nothing if they are null, empty, of an unknown type or not
// exactly that type's size.
std::optional<uint8_t> MessageType(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size == 0)
        return std::nullopt;
    const uint8_t type = data[0];
    // The type is tested first, because it is the index into the table.
    if (type >= std::size(kSizeOfType) || kSizeOfType[type] != size)
        return std::nullopt;
    return type;
}

bool ValidConfig(const TGameConfig& c)
{
    // A float added to ConfigLayout must be added here too, or it arrives unchecked.
    const float floats[] = {c.BatReflectionFactor, c.BatMaxSpeed,    c.BatAccel,     c.BatDamp,      c.BatHitFactor,
                            c.BatSpinFactor,       c.BatServeFactor, c.ServeLock,    c.BallMaxSpeed, c.BallMinSpeed,
                            c.BallSpinFactor,      c.BallMaxSpin,    c.BallDamp,     c.BallSpinDamp, c.BallPushFactor,
                            c.BallElasticity,      c.SmashThreshold, c.SpinThreshold};
    for (const float v : floats)
        if (!InRange(v, -kMaxConfigMagnitude, kMaxConfigMagnitude))
            return false;
    return c.PointsToWin >= 1 && c.BatWidth >= 1 && c.BatWidth <= kCourtWidth && c.BatHeight >= 1 &&
           c.BatHeight <= kCourtHeight && c.BallSize >= 1 && c.BallSize <= kCourtHeight && AreaInCourt(c.PlayArea) &&
           AreaInCourt(c.LeftArea) && AreaInCourt(c.RightArea);
}

bool IsPlainFolderName(const std::string& name)
{
    // Two dots are refused anywhere, so "a..b" fails as well as "..".
    if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos)
        return false;
    for (const char ch : name)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
            return false;
    return true;
}

std::optional<TMatchSetup> DecodeSetup(const uint8_t* data, uint32_t size)
{
    // An empty optional differs from every type, so this one test also covers null, empty and
    // wrongly sized data.
    if (MessageType(data, size) != mtSetup)
        return std::nullopt;
    TMatchSetup m;
    TReader r{data};
    SetupLayout(r, m);
    // A bad configuration drops the whole setup, as the physics depends on it.
    if (!ValidConfig(m.Config))
        return std::nullopt;
    if (!IsPlainFolderName(m.Court))
        m.Court = kFallbackCourt; // treated as a court this machine does not have
    return m;
}

std::optional<TStateMsg> DecodeState(const uint8_t* data, uint32_t size, bool isDouble, bool withBall)
{
    if (MessageType(data, size) != mtState)
        return std::nullopt;
    TStateMsg m;
    TReader r{data};
    StateLayout(r, m);
    constexpr uint8_t kRequestBits = 0x0F;
    // Keeps the four lowest bits: 0x1F becomes 0x0F.
    m.A.Input &= kRequestBits;
    m.B.Input &= kRequestBits;
    // Parts this match does not use are cleared before the check, so stray values in them cannot
    // get the message refused.
    if (!isDouble)
        m.B = TBatState{};
    if (!withBall)
        m.BallPosition = m.BallVelocity = TVector2D{};
    // Wrapped as a bat so the ball passes the same position and speed limits; ValidBat does not
    // look at the input byte.
    const TBatState ball{m.BallPosition, m.BallVelocity, 0};
    if (!ValidBat(m.A) || !ValidBat(m.B) || !ValidBat(ball))
        return std::nullopt;
    return m;
}

std::optional<TScoreMsg> DecodeScore(const uint8_t* data, uint32_t size)
{
    if (MessageType(data, size) != mtScore)
        return std::nullopt;
    TScoreMsg m;
    TReader r{data};
    ScoreLayout(r, m);
    // Points have no upper limit here. The target must lie from stLeftBat1 to stRightBat2, both
    // included.
    if (m.LeftPoints < 0 || m.RightPoints < 0 || m.ServeTarget < stLeftBat1 || m.ServeTarget > stRightBat2)
        return std::nullopt;
    return m;
}

} // namespace rkt2
