#pragma once
// Level 1, "Granny Bot": predicts only a ball almost without spin once it is
// left of its ReactLine, and backs away when the ball gets close. The line
// moves 5 px toward its own end with every contact of a rally, so the longer
// the rally, the later it reacts; every serve puts it back.

#include <string>

#include "match/uAiSession.h"
#include "match/uOpponents.h"

namespace rkt2 {

class TAI1 : public TAISession {
  public:
    static constexpr float kReactLineStart = 270.0f; // px: x below which the ball is predicted
    static constexpr float kReactLineStep = 5.0f;    // px the line moves back per contact

    explicit TAI1(const std::string& displayName = OpponentOfLevel(1).Name, const TReplayStart* replay = nullptr);

    void Served(TBat& bat) override;
    void BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind) override;
    void Think(TBat& bat, float dt) override;

    float ReactLine = kReactLineStart; // px
};

} // namespace rkt2
