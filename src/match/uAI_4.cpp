/*
 * Mixes cautious and forward returns by a random mood. BallHitBat draws Aggressive; Think uses it
 * when the ball is near and stores a forward time in Timer, which is spent once the computer's
 * contact has turned State to aiBallAway. Timer and Aim carry over between states, so changing one
 * case affects others.
 */
#include "match/uAI_4.h"

#include "app/Random.h"

namespace rkt2 {

TAI4::TAI4(const std::string& displayName, const TReplayStart* replay) : TAISession(displayName, 4, replay)
{
    StartMatch();
    State = aiPersonServing;
    GiveBall(*HumanBat, *Ball); // restarts the serve delay
}

void TAI4::Served(TBat& bat)
{
    TAISession::Served(bat);
    Aggressive = false;
}

void TAI4::BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind)
{
    TAISession::BallHitBat(ball, bat, face, kind);
    State = &bat == HumanBat ? aiBallComing : aiBallAway;
    // Drawn on contacts of both bats; skipping one would shift the later draws of a seeded match.
    Aggressive = Random(4) == 0;
}

void TAI4::Think(TBat& bat, float dt)
{
    switch (State) {
    case aiServing:
        Wander(bat, dt, 0.8f);
        ServeWhenReady(bat);
        break;
    case aiBallAway:
        if (Timer > 0) {
            Timer -= dt;
            bat.Input |= brRight;
        } else {
            bat.Input |= brLeft;
        }
        // Not read by the next line: aiServing and aiPersonServing steer to this height while
        // Timer still runs.
        Aim.y = 240;
        SteerY(bat, float(240 - bat.Height), float(240 + bat.Height));
        break;
    case aiBallComing: {
        float y = 0;
        if (Ball->Position.x < 460 && PredictBallY(*Ball, bat.Position.x + 15, y)) {
            Track(bat, y);
            if (Within30(bat)) {
                if (Aggressive || Ball->Velocity.x > -450) {
                    bat.Input |= brRight;
                    // Set again on each such frame, so the countdown in aiBallAway starts from the
                    // full value.
                    Timer = Aggressive ? 0.7f : 0.3f;
                } else {
                    SteerY(bat, 200, 280); // a fast ball: hold the middle
                }
            }
        } else if (Ball->Position.x < 200) {
            SteerY(bat, Ball->Position.y, Ball->Position.y + Ball->Height);
        }
        break;
    }
    case aiPersonServing:
        bat.Input |= brLeft;
        if (Timer > 0) {
            Timer -= dt;
        } else {
            // A person's bat at y = 100 gives (100 - 240) / 2 + 240 = 170.
            Aim = Vector(0, (HumanBat->Position.y - 240.0) / 2 + 240);
            Timer = float(Random());
        }
        SteerY(bat, Aim.y, Aim.y + 40);
        break;
    default:
        break;
    }
}

} // namespace rkt2
