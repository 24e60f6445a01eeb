/*
 * Plays returns by prediction: BallHitBat sets State and damps the computer's own shots, and Think
 * acts on that State when it next runs.
 */
#include "match/uAI_2.h"

namespace rkt2 {

TAI2::TAI2(const std::string& displayName, const TReplayStart* replay) : TAISession(displayName, 2, replay)
{
    StartMatch();
    State = aiPersonServing;
    GiveBall(*HumanBat, *Ball); // restarts the serve delay
}

void TAI2::BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind)
{
    TAISession::BallHitBat(ball, bat, face, kind);
    if (&bat == HumanBat) {
        State = aiBallComing;
    } else {
        State = aiBallAway;
        // Scaling both components keeps the angle: (500, 100) becomes (425, 85).
        Scale(ball.Velocity, kReturnSpeedFactor);
    }
}

void TAI2::Think(TBat& bat, float dt)
{
    switch (State) {
    case aiServing:
        Wander(bat, dt, 0.5f);
        ServeWhenReady(bat);
        break;
    case aiBallComing: {
        float y = 0;
        if (Ball->Position.x < 340 && PredictBallY(*Ball, bat.Position.x - 5, y)) {
            Track(bat, y);
            // An incoming ball has a negative x velocity, so -300 is slow enough to step into and
            // -500 is not.
            if (Ball->Velocity.x > -410 && Within30(bat))
                bat.Input |= brRight; // step into the ball
            else
                bat.Input |= brLeft;
        }
        break;
    }
    default:
        break; // the bat stays where it is
    }
}

} // namespace rkt2
