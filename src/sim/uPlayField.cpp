#include "sim/uPlayField.h"

#include <cmath>
#include <numbers>

namespace rkt2 {

namespace {

// Enough room that a match (two to five objects) never reallocates.
constexpr size_t kReserve = 8;

TVector2D Minus(const TVector2D& a, const TVector2D& b)
{
    TVector2D r;
    Subtract(a, b, r);
    return r;
}

} // namespace

TBall& TBallList::Add(std::unique_ptr<TBall> ball)
{
    items_.push_back(std::move(ball));
    return *items_.back();
}

// ----------------------------------------------------------------- TPlayField

TPlayField::TPlayField() : Balls(*this)
{
    LoadDefaultGameConfig(Config);
    bats_.reserve(kReserve);
}

TPlayField::~TPlayField()
{
    // Balls first (a bat's HeldBall is a plain reference), then the listener, then the bats.
    Balls.Clear();
    Listener = nullptr;
    bats_.clear();
}

void TPlayField::LoadConfig(const std::string& fileName)
{
    LoadGameConfig(fileName, Config);
}

TBat& TPlayField::NewBat(uint8_t side)
{
    auto owned = std::make_unique<TBat>(Config.BatWidth, Config.BatHeight);
    TBat& bat = *owned;
    bat.PlayField = this;
    bat.Side = side;
    bats_.push_back(std::move(owned));
    PlaceBat(bat);
    bat.Accel = Config.BatAccel;
    bat.MaxSpeed = Config.BatMaxSpeed;
    bat.Damp = Config.BatDamp;
    bat.SpinFactor = Config.BatSpinFactor;
    bat.HitFactor = Config.BatHitFactor;
    bat.ReflectionFactor = Config.BatReflectionFactor;
    return bat;
}

TBall& TPlayField::NewBall()
{
    auto owned = std::make_unique<TBall>(Config.BallSize, Config.BallSize);
    TBall& ball = Balls.Add(std::move(owned));
    ball.Damp = Config.BallDamp;
    ball.SpinDamp = Config.BallSpinDamp;
    ball.MaxSpin = Config.BallMaxSpin;
    ball.SpinFactor = Config.BallSpinFactor;
    ball.MaxSpeed = Config.BallMaxSpeed;
    ball.MinSpeed = Config.BallMinSpeed;
    ball.PushFactor = Config.BallPushFactor;
    ball.ChangeColor = Config.BallChangeColor;
    ball.Curve = Config.BallCrazySpin;
    return ball;
}

void TPlayField::BeginFrame()
{
    for (auto& bat : bats_)
        bat->BeginFrame();
    for (int32_t i = 0; i < Balls.Count(); ++i)
        Balls[i].BeginFrame();
}

void TPlayField::Move(float dt)
{
    for (auto& bat : bats_)
        bat->Move(dt);
    for (int32_t i = 0; i < Balls.Count(); ++i)
        Balls[i].Move(dt);
    if (ServeTimer > 0)
        ServeTimer = static_cast<float>(double(ServeTimer) - dt);
}

void TPlayField::Collide(float dt)
{
    // Index loops: the listener may add objects while we run.
    for (int32_t i = 0; i < Balls.Count(); ++i) {
        TBall& ball = Balls[i];
        if (ball.Held)
            continue;
        for (int32_t b = 0; b < BatCount(); ++b)
            CollideBallBat(*this, ball, Bat(b), dt); // every bat, also after a hit
        CollideBorders(ball);
    }
    // Deliberately the inner loop starts at 1, not i + 1: with four bats of one
    // side the pairs (1, 2) and (2, 1) are both visited, (0, 1) only once.
    const int32_t n = BatCount();
    for (int32_t i = 0; i <= n - 2; ++i)
        for (int32_t j = 1; j <= n - 1; ++j)
            if (j != i && Bat(i).Side == Bat(j).Side)
                CollideBats(Bat(i), Bat(j));
}

void TPlayField::EndFrame()
{
    for (auto& bat : bats_) {
        bat->EndFrame();
        if (TBall* held = bat->HeldBall) {
            Sum(bat->Position, bat->HoldOffset, held->Position);
            held->NextPosition = held->Position;
            held->CommitMove = false;
        }
    }
    for (int32_t i = 0; i < Balls.Count(); ++i)
        Balls[i].EndFrame();
}

void TPlayField::Draw()
{
    for (auto& bat : bats_)
        bat->Draw();
    for (int32_t i = 0; i < Balls.Count(); ++i)
        Balls[i].Draw();
}

const TRect* BatArea(const TBat& bat)
{
    if (!bat.PlayField)
        return nullptr;
    if (bat.Side == 0)
        return &bat.PlayField->Config.LeftArea;
    if (bat.Side == 1)
        return &bat.PlayField->Config.RightArea;
    return nullptr;
}

void TPlayField::PlaceBat(TBat& bat)
{
    // Deliberately half the free height measured from the top of the screen, not
    // from the area's Top: with the default areas the bat starts at y = 200.
    // The difference is taken on integers and halved in floating point.
    if (bat.Side == 0) {
        const TRect& a = Config.LeftArea;
        bat.Position = Vector(a.Left, (int64_t(a.Bottom) - a.Top - bat.Height) / 2.0);
    } else if (bat.Side == 1) {
        const TRect& a = Config.RightArea;
        bat.Position = Vector(int64_t(a.Right) - bat.Width, (int64_t(a.Bottom) - a.Top - bat.Height) / 2.0);
    }
    bat.NextPosition = bat.Position;
    bat.Velocity = TVector2D{};
}

void TPlayField::ClampBat(TBat& bat)
{
    const TRect* area = BatArea(bat);
    if (!area)
        return;
    // In an area narrower (lower) than the bat the left (top) edge wins.
    const double right = double(area->Right) - bat.Width;
    const double bottom = double(area->Bottom) - bat.Height;
    if (bat.NextPosition.x > right) {
        bat.NextPosition.x = static_cast<float>(right);
        bat.Velocity.x = 0.0f;
    }
    if (bat.NextPosition.x < area->Left) {
        bat.NextPosition.x = static_cast<float>(area->Left);
        bat.Velocity.x = 0.0f;
    }
    if (bat.NextPosition.y > bottom) {
        bat.NextPosition.y = static_cast<float>(bottom);
        bat.Velocity.y = 0.0f;
    }
    if (bat.NextPosition.y < area->Top) {
        bat.NextPosition.y = static_cast<float>(area->Top);
        bat.Velocity.y = 0.0f;
    }
}

void TPlayField::CollideBorders(TBall& ball)
{
    const TRect& p = Config.PlayArea;
    const double x = ball.NextPosition.x;
    const double y = ball.NextPosition.y;
    const double w = ball.Width;
    const double h = ball.Height;
    uint8_t border = 0;
    // Deliberately strict: a ball exactly touching the left or right edge
    // (x = L or x + w = R) gets no border at all in this frame, not even a
    // vertical one.
    if (p.Left < x && x + w < p.Right) {
        if (p.Top > y)
            border = bdTop;
        else if (y + h > p.Bottom)
            border = bdBottom;
    } else {
        if (x < p.Left)
            border = bdLeft;
        else if (x + w > p.Right)
            border = bdRight;
    }
    if (border == 0)
        return;
    const bool bounce = Listener ? Listener->BallAtBorder(ball, border) : true;
    if (!bounce)
        return;
    if (double(Length(ball.Velocity)) > 1.2 * double(Config.BallMinSpeed))
        Scale(ball.Velocity, Config.BallElasticity);
    switch (border) {
    case bdLeft:
    case bdRight:
        ball.Velocity.x = -ball.Velocity.x;
        break;
    case bdTop:
        ball.Velocity.y = -ball.Velocity.y;
        ball.Position.y = static_cast<float>(p.Top);
        break;
    default:
        ball.Velocity.y = -ball.Velocity.y;
        ball.Position.y = static_cast<float>(double(p.Bottom) - h);
        break;
    }
    ball.CommitMove = false;
}

void TPlayField::CollideBats(TBat& a, TBat& b)
{
    if (!Overlaps(a, b))
        return;
    // Pushed apart over the next frames at a speed equal to their offset; the
    // (1, 1) separates two bats that sit exactly on each other.
    const TVector2D d = Minus(b.NextPosition, a.NextPosition);
    b.Velocity = d;
    Subtract(TVector2D{1.0f, 1.0f}, d, a.Velocity);
}

// --------------------------------------------------------- ball and bat contact

bool SegmentsCross(const TVector2D& A, const TVector2D& B, const TVector2D& C, const TVector2D& D)
{
    const TVector2D ab = Minus(B, A);
    const float c1 = Cross(ab, Minus(C, A));
    const float c2 = Cross(ab, Minus(D, A));
    const TVector2D cd = Minus(D, C);
    const float c3 = Cross(Minus(D, A), cd);
    const float c4 = Cross(Minus(D, B), cd);
    // The mix of strict and non-strict comparisons is deliberate: C may lie on
    // AB's line, D may not; A may lie on CD's line and B may too, D-side only.
    return ((c1 >= 0 && c2 < 0) || (c1 <= 0 && c2 > 0)) && ((c3 >= 0 && c4 < 0) || (c3 <= 0 && c4 >= 0));
}

void CollideBallBat(TPlayField& playField, TBall& ball, TBat& bat, float dt)
{
    // The bat's motion is subtracted from the ball's: the bat stands still at
    // its old position while the ball moves by the difference.
    const TVector2D M = Minus(Minus(ball.NextPosition, ball.Position), Minus(bat.NextPosition, bat.Position));
    const TVector2D C = ball.Position;
    TVector2D D;
    Sum(C, M, D);

    const double x = ball.Position.x, y = ball.Position.y;
    const double w = ball.Width, h = ball.Height;
    const double X = bat.Position.x, Y = bat.Position.y;
    const double W = bat.Width, H = bat.Height;

    // The faces are moved outward by the ball's size, so the path of the ball's
    // top-left corner stands for its whole rectangle.
    if (X + W < x) {
        if (SegmentsCross(Vector(X + W, Y - h), Vector(X + W, Y + H), C, D)) {
            HitResponse(playField, ball, bat, bfRight);
            return;
        }
    } else if (x <= X) {
        if (SegmentsCross(Vector(X - w, Y - h), Vector(X - w, Y + H), C, D)) {
            HitResponse(playField, ball, bat, bfLeft);
            return;
        }
    }

    if (Y + H < y) {
        if (SegmentsCross(Vector(X - w, Y + H), Vector(X + W, Y + H), C, D))
            HitResponse(playField, ball, bat, bfBottom);
    } else if (y <= Y) {
        if (SegmentsCross(Vector(X - w, Y - h), Vector(X + W, Y - h), C, D))
            HitResponse(playField, ball, bat, bfTop);
    } else if (Overlaps(ball, bat)) {
        // Inside the bat: pushed out from the bat's corner towards its own.
        // dt <= 0 cannot push (no frame runs with it); skip rather than divide.
        if (dt > 0)
            Scaled(Minus(ball.NextPosition, bat.NextPosition), ball.Velocity, 1.0 / double(dt));
    }
}

void HitResponse(TPlayField& playField, TBall& ball, TBat& bat, uint8_t face)
{
    const TGameConfig& cfg = playField.Config;
    ball.CommitMove = false;
    ball.IdleTime = 0.0f;
    ball.Curve = cfg.BallCrazySpin;
    ++playField.RallyCount;
    uint8_t kind = hkNormal;

    const double w = ball.Width, h = ball.Height;
    const double W = bat.Width, H = bat.Height;

    if (face == bfLeft || face == bfRight) {
        // Where the ball met the bat: 0 level with the centre, 1 with the top end.
        // A bat of no height cannot aim: r = 0 instead of a division by zero.
        const double halfH = H / 2.0;
        const float r =
            halfH == 0.0 ? 0.0f : static_cast<float>(((halfH + bat.Position.y) - (h / 2.0 + ball.Position.y)) / halfH);
        const double rf = bat.ReflectionFactor;
        const double angle = face == bfRight ? -double(r) * rf : double(r) * rf + std::numbers::pi;
        TVector2D dir;
        FromPolar(dir, angle, 1.0);
        Scale(dir, Length(ball.Velocity));

        if (std::fabs(bat.Velocity.x) < 10.0f) {
            if (std::fabs(bat.Velocity.y) > cfg.SpinThreshold)
                kind = hkSpin;
            if (bat.Wiggles > 10)
                ball.Curve = true;
            // A bat with no speed limit of its own (0) gives no spin rather than NaN.
            const double spin = bat.MaxSpeed != 0.0f ? double(bat.Velocity.y) / bat.MaxSpeed * bat.SpinFactor : 0.0;
            ball.AddSpin(static_cast<float>(spin));
            Scale(ball.Velocity, double(cfg.BallElasticity) * cfg.BatHitFactor);
        }
        const TVector2D S = bat.Velocity;
        if (std::fabs(S.x) > cfg.SmashThreshold)
            kind = hkSmash;

        TVector2D push;
        Scaled(ball.Velocity, push, ball.PushFactor);
        AddTo(bat.Velocity, push);
        if (Length(bat.Velocity) > bat.MaxSpeed) {
            Normalize(bat.Velocity);
            Scale(bat.Velocity, bat.MaxSpeed);
        }

        const TVector2D V = ball.Velocity;
        TVector2D aimed, mirrored;
        Scaled(dir, aimed, rf);
        Scaled(TVector2D{-V.x, V.y}, mirrored, 1.0 - rf);
        Sum(aimed, mirrored, ball.Velocity);

        ball.Velocity.x = static_cast<float>(double(ball.Velocity.x) + double(S.x) * bat.HitFactor);
        ball.Velocity.y = static_cast<float>(double(ball.Velocity.y) + double(S.y) * bat.HitFactor * 0.4);

        if (face == bfLeft) {
            ball.Position.x = static_cast<float>(double(bat.NextPosition.x) - w - 2.0);
        } else {
            ball.Velocity.x = std::fabs(ball.Velocity.x); // always leaves face 2 to the right
            ball.Position.x = static_cast<float>(double(bat.NextPosition.x) + W + 2.0);
        }
        ball.NextPosition = ball.Position;
    } else if (face == bfTop || face == bfBottom) {
        kind = hkTopBottom;
        const TVector2D S = bat.Velocity;
        TVector2D push;
        Scaled(ball.Velocity, push, ball.PushFactor);
        AddTo(bat.Velocity, push); // no speed limit here
        ball.Velocity.y = static_cast<float>(double(S.y) * bat.HitFactor - ball.Velocity.y);
        ball.Velocity.x = static_cast<float>(double(ball.Velocity.x) + S.x);
        double y = face == bfTop ? double(bat.NextPosition.y) - h - 1.0 : double(bat.NextPosition.y) + H + 1.0;
        // Our fix: a ball squeezed between a bat and the court's top or bottom
        // would be placed off the court (up to h + 1 px beyond it); it stays on
        // the edge instead (the top wins on a court lower than the ball).
        const TRect& court = cfg.PlayArea;
        if (y > double(court.Bottom) - h)
            y = double(court.Bottom) - h;
        if (y < court.Top)
            y = court.Top;
        ball.Position.y = static_cast<float>(y);
    }

    if (playField.Listener)
        playField.Listener->BallHitBat(ball, bat, face, kind);
    bat.Wiggles = 0;
}

} // namespace rkt2
