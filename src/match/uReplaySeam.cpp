#include "match/uReplaySeam.h"

#include <bit>

#include "sim/uPlayField.h"

namespace rkt2 {

namespace {

// FNV-1a, 64 bits, over little-endian words.
struct THasher {
    uint64_t h = 0xcbf29ce484222325ull;
    void Byte(uint8_t c)
    {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    void F(float v) { Add(std::bit_cast<uint32_t>(v)); }
    void V(const TVector2D& v)
    {
        F(v.x);
        F(v.y);
    }
    void Add(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            Byte(uint8_t(v >> (8 * i)));
    }
};

} // namespace

uint8_t TReplayStart::LocalBats() const
{
    switch (Kind) {
    case TReplayKind::TwoPlayers:
        return 2;
    case TReplayKind::NetHost:
    case TReplayKind::NetClient:
        return Setup.IsDouble ? 2 : 1;
    default:
        return 1;
    }
}

uint64_t MatchStateHash(const TPlayField& field, int32_t leftPoints, int32_t rightPoints, bool over)
{
    THasher h;
    for (int32_t i = 0; i < field.BatCount(); ++i) {
        const TBat& b = field.Bat(i);
        h.V(b.Position);
        h.V(b.Velocity);
        h.Add(b.Input);
        h.Add(b.HeldBall != nullptr ? 1u : 0u);
        h.F(b.ServeLockTimer);
        h.Add(uint32_t(b.Wiggles));
        h.F(b.WiggleTimer);
    }
    for (int32_t i = 0; i < field.Balls.Count(); ++i) {
        const TBall& b = field.Balls[i];
        h.V(b.Position);
        h.V(b.Velocity);
        h.F(b.Spin);
        h.F(b.IdleTime);
        h.Add(b.Held ? 1u : 0u);
    }
    h.Add(uint32_t(field.RallyCount));
    h.F(field.ServeTimer);
    h.Add(uint32_t(leftPoints));
    h.Add(uint32_t(rightPoints));
    h.Add(over ? 1u : 0u);
    return h.h;
}

} // namespace rkt2
