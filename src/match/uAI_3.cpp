/*
 * Receives by prediction and otherwise wanders: contacts and a successful serve pick the State,
 * and Think turns it into requests, with Wander's random Aim also deciding the sideways drift.
 */
#include "match/uAI_3.h"

namespace rkt2 {

TAI3::TAI3(const std::string& displayName, const TReplayStart* replay) : TAISession(displayName, 3, replay)
{
    StartMatch();
    State = aiPersonServing;
    GiveBall(*HumanBat, *Ball); // restarts the serve delay
}

void TAI3::BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind)
{
    TAISession::BallHitBat(ball, bat, face, kind);
    State = &bat == HumanBat ? aiBallComing : aiPersonServing;
}

void TAI3::Think(TBat& bat, float dt)
{
    switch (State) {
    case aiServing:
        Wander(bat, dt, 0.5f);
        // ServeWhenReady itself leaves State at aiBallAway, which has no case here, so the change
        // must come after it returns.
        if (ServeWhenReady(bat))
            State = aiBallComing; // it receives at once
        break;
    case aiBallComing: {
        float y = 0;
        if (Ball->Position.x < 400 && PredictBallY(*Ball, bat.Position.x + 10, y)) {
            Track(bat, y);
            if (Ball->Velocity.x > -450 && Within30(bat)) {
                bat.Input |= brRight;
                // y grows downward, so a positive y velocity asks for down; a level ball counts as
                // up.
                bat.Input |= Ball->Velocity.y > 0 ? brDown : brUp; // move with the ball: spin
            } else {
                bat.Input |= brLeft;
            }
        }
        break;
    }
    case aiPersonServing:
        Wander(bat, dt, 0.5f);
        bat.Input |= Aim.x > 0 ? brRight : brLeft; // forward on one draw in four
        break;
    default:
        break;
    }
}

} // namespace rkt2
