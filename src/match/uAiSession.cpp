/*
 * Runs a match between a person's bat and a computer bat whose behaviour depends on State. The
 * constructor creates bats and ball, each level's constructor then calls StartMatch, and Frame
 * lets Think add its requests before the playfield moves. Serves, contacts and points arrive as
 * virtual calls that change State, which Think reads when it next runs.
 */
#include "match/uAiSession.h"

#include <algorithm>

#include "app/Random.h"
#include "app/uConsts.h"

namespace rkt2 {

namespace {
constexpr double kScreenHeight = 480.0; // px: predictions must fall strictly inside
constexpr float kNearBall = 30.0f;      // px in front of the bat's face that count as "close"
} // namespace

int32_t AIConfigIndex(int32_t level)
{
    return std::clamp(level, 1, 5) - 1;
}

TAISession::TAISession(const std::string& displayName, int32_t level, const TReplayStart* replay)
    : TGameSession(replay), Level(std::clamp(level, 1, 5))
{
    // A setup name, like Userconfig: "normal" means "normal.ini".
    if (replay == nullptr)
        PlayField->LoadConfig(ConfigFile(Settings.AIConfig[size_t(AIConfigIndex(level))]));

    AIBat = &NewThemedBat(0);
    HumanBat = &NewThemedBat(1);
    Ball = &NewThemedBall();

    RightScore->SetText("You");
    LeftScore->SetText(displayName);
    GiveBall(*HumanBat, *Ball); // the person serves first
}

TReplayStart TAISession::ReplayStart() const
{
    TReplayStart s = TGameSession::ReplayStart();
    s.Kind = TReplayKind::Computer;
    s.Level = uint8_t(Level);
    s.Setup.Name1 = RightScore->Text;
    s.Setup.Name2 = LeftScore->Text;
    return s;
}

void TAISession::StartMatch()
{
    // This virtual call reaches the level's override only because the level's constructor is
    // already running; from the base constructor it would stop at TAISession::Served.
    Served(*AIBat);
    LeftScore->SlideIn();
    RightScore->SlideIn();
}

void TAISession::Frame(float dt)
{
    if (!Over) {
        PlayField->BeginFrame();
        ReadKeys(*HumanBat, Settings.Keys1, Settings.Pad1);
        // Has to sit between BeginFrame and Move: requests added outside that span would be
        // cleared before they could move the bat.
        Think(*AIBat, dt);
        PlayField->Move(dt);
        PlayField->Collide(dt);
        PlayField->EndFrame();
    }
    TGameSession::Frame(dt);
}

void TAISession::Served(TBat& bat)
{
    TGameSession::Served(bat);
    State = &bat == AIBat ? aiBallAway : aiBallComing;
}

void TAISession::PointScored(int32_t side)
{
    TGameSession::PointScored(side);
    // The winner of the point gets the ball; another value of side leaves State as it was.
    if (side == psRightWon) {
        GiveBall(*HumanBat, *Ball);
        State = aiPersonServing;
    } else if (side == psLeftWon) {
        GiveBall(*AIBat, *Ball);
        State = aiServing;
    }
}

bool TAISession::PredictBallY(const TBall& ball, float x, float& y)
{
    const double vx = ball.Velocity.x;
    // Avoids a division by zero; y keeps the caller's value.
    if (vx == 0.0)
        return false;
    const double slope = double(ball.Velocity.y) / vx;
    // Ball at (300, 100), velocity (-300, 150), height 20, line x = 100: the slope is -0.5, so y =
    // 100 + 100 + 10 = 210.
    y = static_cast<float>((double(x) - ball.NextPosition.x) * slope + ball.NextPosition.y + ball.Height / 2.0);
    return y > 0.0f && y < kScreenHeight;
}

void TAISession::SteerY(TBat& bat, float min, float max)
{
    const float c = static_cast<float>(bat.Position.y + bat.Height / 2.0);
    if (c < min)
        bat.Input |= brDown;
    else if (c > max)
        bat.Input |= brUp;
}

void TAISession::SteerX(TBat& bat, float min, float max)
{
    const float c = static_cast<float>(bat.Position.x + bat.Width / 2.0);
    if (c < min)
        bat.Input |= brRight;
    else if (c > max)
        bat.Input |= brLeft;
}

void TAISession::Wander(TBat& bat, float dt, float period)
{
    if (Timer > 0) {
        Timer -= dt;
    } else {
        Aim.x = float(Random(4) - 2); // drawn first: the order of draws is part of a seeded match
        Aim.y = float(Random(480 - bat.Height));
        Timer = period;
    }
    SteerY(bat, Aim.y, Aim.y + bat.Height);
}

bool TAISession::ServeWhenReady(TBat& bat)
{
    if (!Serve(bat, false))
        return false;
    // Set before Served, so that an override of Served has the last word on State.
    State = aiBallAway;
    Served(bat);
    return true;
}

void TAISession::Track(TBat& bat, float y)
{
    // y is the ball's centre, so the band for the bat's centre runs from there to one ball height
    // below.
    SteerY(bat, y, y + Ball->Height);
}

bool TAISession::Within30(const TBat& bat) const
{
    // There is no lower limit, so a ball behind the bat counts too. With the bat at x = 50 and
    // width 10, a ball at 89 is near and one at 90 is not.
    return bat.Position.x + bat.Width + kNearBall > Ball->Position.x;
}

} // namespace rkt2
