#pragma once
// Level 3, "Greta Topspin": predicts the ball once it is left of x = 400 and
// steps into it moving with the ball, up or down, so its returns carry spin.
// After its own serve it goes straight into receiving; after its own return,
// and while the person serves, it wanders and drifts.

#include <string>

#include "match/uAiSession.h"
#include "match/uOpponents.h"

namespace rkt2 {

class TAI3 : public TAISession {
  public:
    explicit TAI3(const std::string& displayName = OpponentOfLevel(3).Name, const TReplayStart* replay = nullptr);

    void BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind) override;
    void Think(TBat& bat, float dt) override;
};

} // namespace rkt2
