#pragma once
// Level 5, "Virtual Quasar": predicts the ball anywhere on the court at its
// own front face, chooses a stroke (aim 25 px lower and stroke up, aim 25 px
// higher and stroke down, straight, or the killer return), closes in and
// strikes in a 0.3 s stroke. It serves the moment the serve delay ends, stands
// forward mirroring the person while the person serves, and cancels the
// crazy spin of every ball the person returns.
//
// The killer return: once the person has 8 points, each of its returns is one
// with chance 1 / (15 - points) (1/7 at 8 ... certain at 14, and, by our
// choice, certain beyond): the ball leaves at 500 px/s toward the person with
// the crazy spin on.

#include <cstdint>
#include <string>

#include "match/uAiSession.h"
#include "match/uOpponents.h"

namespace rkt2 {

// Strokes of level 5.
constexpr uint8_t scLow = 0;      // aim 25 px lower, stroke upward
constexpr uint8_t scHigh = 1;     // aim 25 px higher, stroke downward
constexpr uint8_t scStraight = 2; // strike straight
constexpr uint8_t scKiller = 3;   // only lift the bat: the killer return

class TAI5 : public TAISession {
  public:
    static constexpr int32_t kKillerFromScore = 8; // person's points from which the killer return may come
    static constexpr int32_t kKillerCertain = 14;  // person's points from which it always comes
    static constexpr float kKillerSpeed = 500.0f;  // px/s, horizontal speed of the killer return
    static constexpr float kStrokeTime = 0.3f;     // s

    explicit TAI5(const std::string& displayName = OpponentOfLevel(5).Name, const TReplayStart* replay = nullptr);

    void Served(TBat& bat) override;
    void BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind) override;
    void Think(TBat& bat, float dt) override;

    uint8_t ShotChoice = scStraight; // the stroke of the next (or current) return
};

} // namespace rkt2
