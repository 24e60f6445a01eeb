/*
 * Counts the bats whose buttons a recorded frame holds, and condenses a match's state into one
 * number by which two runs can be compared.
 */
#include "match/uReplaySeam.h"

#include "sim/uPlayField.h"

namespace rkt2 {

uint8_t TReplayStart::LocalBats() const
{
    switch (Kind) {
    case TReplayKind::TwoPlayers:
        return 2;
    case TReplayKind::NetHost:
    case TReplayKind::NetClient:
        return Setup.IsDouble ? 2 : 1;
    case TReplayKind::NetRollback:
        // Both sides' bats count; 4 already fills TReplayButtons (kMaxReplayBats).
        return Setup.IsDouble ? 4 : 2;
    default:
        return 1;
    }
}

// Floats enter by bit pattern and in this order, so a last-bit difference or a reordered line
// changes the result and breaks comparison with a stored TReplayEnd::Hash.
uint64_t MatchStateHash(const TPlayField& field, int32_t leftPoints, int32_t rightPoints, bool over)
{
    TStateHasher h;
    for (int32_t i = 0; i < field.BatCount(); ++i) {
        const TBat& b = field.Bat(i);
        h.V(b.Position);
        h.V(b.Velocity);
        h.Add(b.Input);
        // Whether a ball is held, not the pointer: addresses differ between runs.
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
