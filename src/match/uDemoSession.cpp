#include "match/uDemoSession.h"

#include "app/uConsts.h"
#include "gfx/uGraphicDef.h"

namespace rkt2 {

namespace {

constexpr int32_t kCourtWidth = 640;
constexpr int32_t kCourtHeight = 480;
constexpr float kFarAway = 350.0f;      // px between the corners: the bat goes home
constexpr float kLeftPressDown = 50.0f; // px: the left bat also presses down this close
constexpr float kRightStepIn = 120.0f;  // px: the right bat steps toward the ball this close

void StepAndDraw(TScore& board, float dt)
{
    board.BeginFrame();
    board.Move(dt);
    board.EndFrame();
    board.Draw();
}

} // namespace

TDemoSession::TDemoSession()
{
    PlayField = std::make_unique<TPlayField>();
    PlayField->SetListener(this);
    PlayField->LoadConfig(ConfigsPath + "normal.ini");
    TGameConfig& c = PlayField->Config;
    c.BatMaxSpeed = 500;
    c.BatAccel = 8000;
    c.BallMaxSpin = 10;
    c.BatSpinFactor = 1;
    c.BallMaxSpeed = 900;
    c.BallMinSpeed = 400;
    c.BatReflectionFactor = 0.8f;
    c.BallSpinFactor = 400;

    // The court behind the rally; without it the demo plays on black.
    TGraphicDef classic;
    LoadCourtDef(CourtsPath + "Classic/Court.ini", classic);
    CreateSurface(Background, kCourtWidth, kCourtHeight);
    if (Background && !LoadBackground(CourtsPath + "Classic/" + classic.Background, Background))
        FillSurface(Background, 0);
    // The court covers the frame and is its backdrop: no clear before it.
    NoClear = static_cast<bool>(Background);

    LeftScore = std::make_unique<TScore>(Vector(0, TScore::kHomeTop), Vector(-250, -10));
    LeftScore->Color = 0xFFFFFF;
    LeftScore->SetText("Demo");
    LeftScore->SlideIn();
    RightScore = std::make_unique<TScore>(Vector(400, TScore::kHomeTop), Vector(650, -10));
    RightScore->Color = 0xFFFFFF;
    RightScore->SetText("Mode");
    RightScore->SlideIn();
    MessageBoard = std::make_unique<TScore>(Vector(200, 200), Vector(200, -50));
    MessageBoard->Color = 0xFFFFFF;
    MessageBoard->ShowValue = false;
    MessageBoard->Plate = true; // the net runs through the middle of the court
    MessageBoard->SetText("Demo Mode");
    MessageBoard->SlideIn();

    LeftBat = &PlayField->NewBat(0);
    RightBat = &PlayField->NewBat(1);
    Ball = &PlayField->NewBall();
    // The first serve waits the playfield's full delay; every later one is quick.
    GiveBall(*LeftBat, *Ball);
    DemoTime = kDemoLength;
    PlayField->ServeDelay = kLaterServeDelay;
}

TDemoSession::~TDemoSession()
{
    MessageBoard.reset();
    RightScore.reset();
    LeftScore.reset();
    PlayField.reset();
    ReleaseSurface(Background);
}

void TDemoSession::Frame(float dt)
{
    if (DemoTime > 0)
        DemoTime -= dt;
    else
        Terminate(0); // the rest of this frame still runs

    DrawBackdrop(Background);
    StepAndDraw(*LeftScore, dt);
    StepAndDraw(*RightScore, dt);
    StepAndDraw(*MessageBoard, dt);

    PlayField->BeginFrame();
    PlayBat(*LeftBat);
    PlayBat(*RightBat);
    PlayField->Move(dt);
    PlayField->Collide(dt);
    PlayField->EndFrame();
    PlayField->Draw();
}

void TDemoSession::KeyDown(uint16_t)
{
    Terminate(0);
}

void TDemoSession::PlayBat(TBat& bat)
{
    // 1. Whoever holds the ball serves once its delay has run out; nobody moves.
    if (Ball->Held) {
        Serve(bat, false);
        return;
    }
    const bool right = bat.Side == 1;
    const float h = float(bat.Height) / 2.0f;
    TVector2D apart;
    Subtract(Ball->Position, bat.Position, apart);
    const float d = Length(apart);

    // 2. Far from the ball: back to the own end, top edge into the middle band.
    if (d > kFarAway) {
        if (right) {
            if (bat.Position.x < float(kCourtWidth - bat.Width))
                bat.Input |= brRight;
        } else if (bat.Position.x > 0) {
            bat.Input |= brLeft;
        }
        if (bat.Position.y > 240 + h)
            bat.Input |= brUp;
        else if (bat.Position.y < 240 - h)
            bat.Input |= brDown;
        return;
    }

    // 3. Near: where the ball would meet the bat's left edge, flying straight.
    if (Ball->Velocity.x == 0)
        return;
    const float p = (bat.Position.x - Ball->Position.x) * (Ball->Velocity.y / Ball->Velocity.x) + Ball->Position.y + 8;
    if (p <= 0 || p >= float(kCourtHeight))
        return;
    bat.Input |= p < bat.Position.y + h ? brUp : brDown;

    // The two bats play differently close in.
    if (!right && d < kLeftPressDown)
        bat.Input |= brDown;
    if (right && d < kRightStepIn)
        bat.Input |= brLeft;
}

bool TDemoSession::BallAtBorder(TBall& ball, uint8_t border)
{
    if (border == bdLeft) {
        GiveBall(*RightBat, ball);
        RightScore->SetValue(RightScore->Value + 1);
    } else if (border == bdRight) {
        GiveBall(*LeftBat, ball);
        LeftScore->SetValue(LeftScore->Value + 1);
    }
    // Bounce always: a ball just given to a bat stays held by it.
    return true;
}

void TDemoSession::BallHitBat(TBall&, TBat&, uint8_t, uint8_t) {}

} // namespace rkt2
