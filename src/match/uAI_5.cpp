/*
 * Chooses a stroke at its own contact and plays it over later frames. BallHitBat sets ShotChoice
 * from the person's height and score; when the ball comes back, Think shifts its aim by that
 * choice, adjusts the gap and enters aiStroke, which Timer ends whether or not the ball was met.
 * The choice also takes effect at once, in whatever remains of the current stroke.
 */
#include "match/uAI_5.h"

#include <cmath>

#include "app/Random.h"

namespace rkt2 {

TAI5::TAI5(const std::string& displayName, const TReplayStart* replay) : TAISession(displayName, 5, replay)
{
    StartMatch();
    State = aiPersonServing;
    GiveBall(*HumanBat, *Ball); // restarts the serve delay
}

void TAI5::Served(TBat& bat)
{
    TAISession::Served(bat);
    // No contact has chosen a stroke yet, so the first return of a rally is straight.
    ShotChoice = scStraight;
}

void TAI5::BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind)
{
    if (&bat == HumanBat) {
        State = aiBallComing;
        ball.Curve = false; // the person's returns never carry the crazy spin
    } else {
        ShotChoice = HumanBat->Position.y > 240 ? scLow : scHigh;
        const int32_t s = RightScore->Value;
        // At 14 points Random(1) is still called and can only give 0; above 14 the short circuit
        // skips the draw.
        if (s >= kKillerFromScore) {
            // Beyond 14 points there is no valid draw (below 15 - s); we make it certain.
            const bool killer = s > kKillerCertain || Random(15 - s) == 0;
            if (killer)
                ShotChoice = scKiller;
        }
        if (ShotChoice == scKiller) {
            ball.Curve = true;
            // Only x is set, so the ball keeps its vertical speed; positive x leads to the
            // person's side.
            ball.Velocity.x = kKillerSpeed;
        } else {
            ball.Curve = false;
        }
    }
    TAISession::BallHitBat(ball, bat, face, kind);
}

void TAI5::Think(TBat& bat, float dt)
{
    switch (State) {
    case aiServing:
        // No movement before the serve: it goes the moment the delay ends.
        ServeWhenReady(bat);
        break;
    case aiBallAway:
        if (Length(Ball->Velocity) < 400 || std::fabs(HumanBat->Velocity.x) > 100)
            SteerY(bat, Ball->Position.y + Ball->Height / 2.0f, Ball->Position.y + Ball->Height);
        else
            SteerY(bat, 200, 280);
        break;
    case aiBallComing: {
        float y = 0;
        if (PredictBallY(*Ball, bat.Position.x + bat.Width + 15, y)) {
            // A lower bat centre lets the ball meet the upper part of the bat: y = 200 becomes
            // 225.
            if (ShotChoice == scLow)
                y += 25;
            if (ShotChoice == scHigh)
                y -= 25;
            SteerY(bat, y - 1, y + Ball->Height - 1);
            // Measured from the bat's front face: below 30 px the stroke starts, which includes a
            // negative gap, when the ball's left edge is already behind the face.
            const float gap = Ball->NextPosition.x - (bat.NextPosition.x + bat.Width);
            if (gap >= 60) {
                // Far: close in, unless the ball is fast enough to need room.
                bat.Input |= Length(Ball->Velocity) >= 800 ? brLeft : brRight;
            } else if (gap >= 30) {
                bat.Input |= brLeft;
            } else {
                State = aiStroke;
                Timer = kStrokeTime;
            }
        } else if (Length(Ball->Velocity) < 700) {
            // There is no height to aim at, because the straight path leaves the screen or the
            // ball moves vertically, so the bat's centre follows the lower half of the ball.
            SteerY(bat, Ball->Position.y + Ball->Height / 2.0f, Ball->Position.y + Ball->Height);
        } else {
            SteerY(bat, (Ball->Position.y - 240.0f) / 2 + 240, Ball->Position.y + Ball->Height);
        }
        break;
    }
    case aiStroke:
        if (ShotChoice == scKiller) {
            bat.Input |= brUp;
        } else {
            bat.Input |= brRight;
            if (ShotChoice == scHigh)
                bat.Input |= brDown;
            if (ShotChoice == scLow)
                bat.Input |= brUp;
        }
        if (Timer > 0)
            Timer -= dt;
        else
            State = aiBallAway;
        break;
    case aiPersonServing: {
        if (Timer > 0) {
            Timer -= dt;
        } else {
            Aim.x = float(Random(50));
            Aim.y = HumanBat->Position.y;
            Timer = 0.2f;
        }
        const float r = float(PlayField->Config.LeftArea.Right);
        SteerY(bat, Aim.y, Aim.y + HumanBat->Height);
        // With r = 300, width 10 and Aim.x = 20, the centre is steered into 270..280.
        SteerX(bat, r - bat.Width - Aim.x, r - Aim.x);
        break;
    }
    default:
        break;
    }
}

} // namespace rkt2
