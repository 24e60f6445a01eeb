#pragma once
// Level 2, "Hector Volley": predicts the ball once it is left of x = 340 and
// steps into a ball slower than 410 px/s when it is close; otherwise it backs
// off. Its handicap: every return leaves at 85 % of the speed the playfield
// gave it. It stands still while the ball travels away and while the person
// serves.

#include <string>

#include "match/uAiSession.h"
#include "match/uOpponents.h"

namespace rkt2 {

class TAI2 : public TAISession {
  public:
    static constexpr float kReturnSpeedFactor = 0.85f; // share of the return speed kept

    explicit TAI2(const std::string& displayName = OpponentOfLevel(2).Name, const TReplayStart* replay = nullptr);

    void BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind) override;
    void Think(TBat& bat, float dt) override;
};

} // namespace rkt2
