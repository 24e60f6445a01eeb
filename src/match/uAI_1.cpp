/*
 * Turns the shared State into bat requests for an opponent whose reaction weakens over a rally:
 * Served resets ReactLine, each contact lowers it, and Think reads it to choose between prediction
 * and plain positioning.
 */
#include "match/uAI_1.h"

namespace rkt2 {

TAI1::TAI1(const std::string& displayName, const TReplayStart* replay) : TAISession(displayName, 1, replay)
{
    StartMatch();
    // Must follow StartMatch, whose Served call leaves State at aiBallAway.
    State = aiPersonServing;
}

void TAI1::Served(TBat& bat)
{
    TAISession::Served(bat);
    ReactLine = kReactLineStart;
}

void TAI1::BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind)
{
    TAISession::BallHitBat(ball, bat, face, kind);
    State = &bat == HumanBat ? aiBallComing : aiBallAway;
    ReactLine -= kReactLineStep;
}

void TAI1::Think(TBat& bat, float dt)
{
    switch (State) {
    case aiServing:
        Wander(bat, dt, 0.5f);
        ServeWhenReady(bat);
        break;
    case aiBallComing: {
        float y = 0;
        if (Ball->Spin > -0.1f && Ball->Spin < 0.1f && Ball->Position.x < ReactLine &&
            PredictBallY(*Ball, bat.Position.x - 10, y)) {
            // With the bat at x = 20 and width 10, it tracks until the ball's x is down to 60.
            if (Ball->Position.x - bat.Position.x - bat.Width > 30)
                Track(bat, y);
            else
                bat.Input |= brLeft; // too close: back away
        } else if (Ball->Position.x >= 310) {
            SteerX(bat, 20, float(bat.Width + 20)); // back to its own end
        } else {
            // Also reached left of the line when the ball spins or its predicted height is off the
            // screen.
            SteerY(bat, HumanBat->Position.y, HumanBat->Position.y + HumanBat->Height);
        }
        break;
    }
    case aiPersonServing:
        SteerY(bat, 220, 240);
        break;
    default:
        break;
    }
}

} // namespace rkt2
