#pragma once
// Level 4, "Axel Android": predicts the ball once it is left of x = 460 and
// steps into it unless a fast ball comes and it is not in an aggressive mood;
// then it holds the middle. After a return it keeps moving forward (0.3 s, or
// 0.7 s when aggressive), then withdraws to the middle height. Every contact,
// the person's too, draws whether the next return is aggressive (one in four).
// While the person serves it stays back and follows halfway.

#include <string>

#include "match/uAiSession.h"
#include "match/uOpponents.h"

namespace rkt2 {

class TAI4 : public TAISession {
  public:
    explicit TAI4(const std::string& displayName = OpponentOfLevel(4).Name, const TReplayStart* replay = nullptr);

    void Served(TBat& bat) override;
    void BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind) override;
    void Think(TBat& bat, float dt) override;

    bool Aggressive = false; // the next return is played forward for 0.7 s
};

} // namespace rkt2
