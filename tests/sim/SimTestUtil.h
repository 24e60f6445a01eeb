#pragma once
// Helpers shared by the simulation tests: a listener that records what the
// playfield reports and answers borders as told.

#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/uPlayField.h"

namespace rkt2::test {

struct TBorderEvent {
    const TBall* ball;
    uint8_t border;
};

struct THitEvent {
    const TBall* ball;
    const TBat* bat;
    uint8_t face;
    uint8_t kind;
};

class TRecordingListener : public IPlayFieldListener {
  public:
    // Answer per border 1..4 (index 0 unused).
    bool bounce[5] = {true, true, true, true, true};
    std::vector<TBorderEvent> borders;
    std::vector<THitEvent> hits;

    bool BallAtBorder(TBall& ball, uint8_t border) override
    {
        borders.push_back({&ball, border});
        return border < 5 ? bounce[border] : true;
    }
    void BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind) override
    {
        hits.push_back({&ball, &bat, face, kind});
    }
};

// One whole frame as a match drives it, with requests set between the steps.
template <typename Requests> void RunFrame(TPlayField& pf, float dt, Requests&& requests)
{
    pf.BeginFrame();
    requests();
    pf.Move(dt);
    pf.Collide(dt);
    pf.EndFrame();
}

inline void RunFrame(TPlayField& pf, float dt)
{
    RunFrame(pf, dt, [] {});
}

inline bool Finite(const TVector2D& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

} // namespace rkt2::test
