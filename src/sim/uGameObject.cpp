/*
 * Moves the ball and the bats through one frame and handles holding, serving and painting. Move
 * turns requests or spin into forces, and TGameObject::Move integrates them into NextPosition and
 * Velocity; collision code may then clear CommitMove before EndFrame copies NextPosition into
 * Position. The bat relies on its TPlayField for its area, the configuration and the serve timer.
 * GiveBall and Serve form a pair: the first ties a ball to a bat through HeldBall and HoldOffset,
 * the second gives it a velocity and cuts the tie.
 */
#include "sim/uGameObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/Random.h"
#include "app/utils.h"
#include "sim/uPlayField.h"

namespace rkt2 {

namespace {

constexpr int32_t kMaxPictureWidth = 640;
constexpr int32_t kMaxPictureHeight = 480;

// The constructor, Draw and PaintBat all size the picture through these two clamps, so they agree
// even when Width or Height is out of range.
int32_t PictureWidth(int32_t w)
{
    return std::clamp(w, 1, kMaxPictureWidth);
}

int32_t PictureHeight(int32_t h)
{
    return std::clamp(h, 1, kMaxPictureHeight);
}

// Truncation toward zero that stays defined for any float (saturates).
int64_t TruncSaturated(float f)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it, so it
    // is sorted out first.
    if (std::isnan(f))
        return 0;
    // The bound lies a little below 2^63 (about 9.22e18), so whatever passes both tests fits the
    // cast.
    if (f >= 9.0e18f)
        return std::numeric_limits<int64_t>::max();
    if (f <= -9.0e18f)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(f);
}

} // namespace

// ---------------------------------------------------------------- TGameObject

TGameObject::TGameObject(int32_t width, int32_t height) : Width(width), Height(height)
{
    CreateSurface(Picture, PictureWidth(width), PictureHeight(height));
}

void TGameObject::BeginFrame()
{
    Acceleration = TVector2D{};
    CommitMove = true;
}

void TGameObject::EndFrame()
{
    // After a collision has cleared CommitMove, Position stays where the collision code left it
    // and the planned move is dropped.
    if (CommitMove)
        Position = NextPosition;
}

void TGameObject::Move(float dt)
{
    // The position uses the velocity from before this frame's acceleration.
    NextPosition.x = static_cast<float>(double(Position.x) + double(Velocity.x) * dt);
    NextPosition.y = static_cast<float>(double(Position.y) + double(Velocity.y) * dt);
    Velocity.x = static_cast<float>(double(Velocity.x) + double(Acceleration.x) * dt);
    Velocity.y = static_cast<float>(double(Velocity.y) + double(Acceleration.y) * dt);
}

void TGameObject::Draw()
{
    if (!Picture)
        return;
    // Far off-screen objects (a ball flying on past an end) are not drawn at all.
    const int32_t x = TruncX(Position);
    const int32_t y = TruncY(Position);
    if (x < -2 * kMaxPictureWidth || x > 2 * kMaxPictureWidth || y < -2 * kMaxPictureHeight ||
        y > 2 * kMaxPictureHeight)
        return;
    DrawSurface(Picture, x, y, PictureWidth(Width), PictureHeight(Height));
}

void TGameObject::AddForce(const TVector2D& a)
{
    AddTo(Acceleration, a);
}

void TGameObject::SetColor(uint32_t c)
{
    if (Picture)
        FillSurface(Picture, c);
    Color = c;
}

void TGameObject::SetColorKey(uint32_t c)
{
    if (Picture)
        rkt2::SetColorKey(Picture, c);
}

void TGameObject::ClearColorKey()
{
    if (Picture)
        rkt2::ClearColorKey(Picture);
}

bool Overlaps(const TGameObject& a, const TGameObject& b)
{
    // Compares Position, not NextPosition, so a move still waiting for EndFrame does not count.
    return double(b.Position.x) + b.Width > a.Position.x && double(a.Position.x) + a.Width > b.Position.x &&
           double(b.Position.y) + b.Height > a.Position.y && double(a.Position.y) + a.Height > b.Position.y;
}

// ---------------------------------------------------------------------- TBall

TBall::TBall(int32_t width, int32_t height) : TGameObject(width, height) {}

void TBall::AddSpin(float s)
{
    // Halving the old spin lets a new hit outweigh earlier ones: equal hits of s approach 2s. With
    // MaxSpin 10, spin 8 and s = 7 give 11, which is cut to 10.
    Spin = static_cast<float>(double(Spin) * 0.5 + s);
    if (Spin > MaxSpin)
        Spin = MaxSpin;
    else if (Spin < -MaxSpin)
        Spin = -MaxSpin;
}

void TBall::Move(float dt)
{
    TVector2D a{};
    Spin = static_cast<float>(double(Spin) + (-double(SpinDamp) * Spin * dt));
    if (Curve) {
        // With y downward, positive spin turns the flight counter-clockwise on screen.
        const double angle = double(Angle(Velocity)) - double(Spin) * SpinFactor * dt / 280.0;
        // Only the direction changes, the speed is kept. Spin 1 with SpinFactor 600 turns the
        // flight by 600 / 280, about 2.14 rad per second.
        FromPolar(Velocity, angle, Length(Velocity));
    } else {
        a.y = static_cast<float>(double(Spin) * SpinFactor);
    }
    const float s = Length(Velocity);
    // Deliberately multiplied by dt here and again in the integration: per frame
    // the speed changes by (1 - Damp dt^2) or (1 + 20 dt^2). That is the feel.
    TVector2D d;
    if (s > MinSpeed)
        Scaled(Velocity, d, -double(Damp) * dt);
    else
        Scaled(Velocity, d, 20.0 * dt);
    AddTo(a, d);
    AddForce(a);
    TGameObject::Move(dt);
    // Limited on the speed measured before integrating: a ball that crosses the
    // limit in this frame is limited in the next one (kept on purpose).
    if (s > MaxSpeed)
        FromPolar(Velocity, Angle(Velocity), MaxSpeed);
    if (ChangeColor) {
        // The blend is full at spin 1 in either direction; stronger spin, up to MaxSpin, looks the
        // same.
        const float f = std::min(std::fabs(Spin), 1.0f);
        SetColor(BlendColors(SpinColor, BaseColor, f));
    }
    // A ball nobody touches for five seconds gets a nudge along its flight.
    if (IdleTime > 5.0f) {
        IdleTime = 0.0f;
        Velocity.x = static_cast<float>(Velocity.x < 0 ? double(Velocity.x) - 100.0 : double(Velocity.x) + 100.0);
    } else {
        IdleTime = static_cast<float>(double(IdleTime) + dt);
    }
}

// ----------------------------------------------------------------------- TBat

TBat::TBat(int32_t width, int32_t height) : TGameObject(width, height)
{
    SetColor(0xFFFFFF);
    ClearColorKey();
}

void TBat::BeginFrame()
{
    Input = 0;
    TGameObject::BeginFrame();
}

void TBat::Move(float dt)
{
    if (ServeLockTimer > 0)
        ServeLockTimer = static_cast<float>(double(ServeLockTimer) - dt);
    // Without a playfield or a known side there is no area and the bat stays put. Past this test
    // PlayField is not null, which the ClampBat call at the end needs.
    const TRect* area = BatArea(*this);
    if (!area)
        return;
    // Edges in double: nonsense sizes must not overflow 32-bit arithmetic.
    const double right = double(area->Right) - Width;
    const double bottom = double(area->Bottom) - Height;

    // Counts a vertical request against the current motion, once per frame while it lasts.
    // HitResponse makes the ball curve above 10 counts and then clears them; the count stops at
    // the maximum rather than overflow.
    auto countWiggle = [this] {
        if (Wiggles < std::numeric_limits<int32_t>::max())
            ++Wiggles;
        WiggleTimer = 0.1f;
    };

    // While a ball is held, sideways requests do nothing. Otherwise they end a wiggle series even
    // if the serve lock or the area's edge refuses the force.
    if ((Input & brRight) && !HeldBall) {
        Wiggles = 0;
        if (ServeLockTimer <= 0 && Position.x < right)
            AddForce(Vector(Accel, 0));
    }
    if ((Input & brLeft) && !HeldBall) {
        Wiggles = 0;
        if (ServeLockTimer <= 0 && Position.x > area->Left)
            AddForce(Vector(-double(Accel), 0));
    }
    if (Input & brUp) {
        if (Velocity.y > 0)
            countWiggle();
        if (Position.y > area->Top)
            AddForce(Vector(0, -double(Accel)));
    }
    if (Input & brDown) {
        if (Velocity.y < 0)
            countWiggle();
        if (Position.y < bottom)
            AddForce(Vector(0, Accel));
    }
    // Each counted reversal allows 0.1 s for the next one before the series is lost.
    if (WiggleTimer > 0)
        WiggleTimer = static_cast<float>(double(WiggleTimer) - dt);
    else
        Wiggles = 0;

    TVector2D damp;
    Scaled(Velocity, damp, -double(Damp));
    AddForce(damp);
    TGameObject::Move(dt);
    // This cap sets the top speed with the default setup, since force and damping alone would
    // balance at 90000 / 18 = 5000 px/s against a limit of 350. It applies to the vector's length,
    // so diagonal motion is no faster.
    if (Length(Velocity) > MaxSpeed) {
        Normalize(Velocity);
        Scale(Velocity, MaxSpeed);
    }
    // Must follow the integration: it corrects the NextPosition just computed and stops the
    // velocity into an edge.
    PlayField->ClampBat(*this);
}

void GiveBall(TBat& bat, TBall& ball)
{
    bat.HeldBall = &ball;
    if (bat.PlayField)
        bat.PlayField->ServeTimer = bat.PlayField->ServeDelay;
    ball.Held = true;
    ball.Spin = 0.0f;
    // Centres the ball on the bat's height: (60 - 16) / 2 = 22 px below the bat's top.
    const double dy = (double(bat.Height) - ball.Height) / 2.0;
    if (!bat.PlayField)
        return;
    const TGameConfig& cfg = bat.PlayField->Config;
    if (bat.Side == 0) {
        // The bat goes to the outer edge of its area, with the ball one pixel off its inner face:
        // x offset 21 for a bat 20 wide, or -17 on the right side for a ball of 16.
        // TPlayField::EndFrame applies the offset.
        bat.HoldOffset = Vector(double(bat.Width) + 1.0, dy);
        bat.NextPosition.x = static_cast<float>(cfg.LeftArea.Left);
        bat.Position.x = bat.NextPosition.x;
    } else if (bat.Side == 1) {
        bat.HoldOffset = Vector(-double(ball.Width) - 1.0, dy);
        bat.NextPosition.x = static_cast<float>(double(cfg.RightArea.Right) - bat.Width);
        bat.Position.x = bat.NextPosition.x;
    }
}

bool Serve(TBat& bat, bool force)
{
    if (!bat.HeldBall)
        return false;
    TPlayField* pf = bat.PlayField;
    // force skips the wait only; without a held ball the serve still fails.
    if (pf && pf->ServeTimer > 0 && !force)
        return false;
    TBall& ball = *bat.HeldBall;
    if (pf) {
        pf->RallyCount = 0;
        bat.ServeLockTimer = pf->Config.ServeLock;
    }
    ball.Held = false;
    ball.IdleTime = 0.0f;

    if (pf) {
        const TGameConfig& cfg = pf->Config;
        // a is kept within what 2a - 1 can hold in 32 bits; real setups are far below.
        constexpr int64_t kMaxA = (int64_t(1) << 30) - 1;
        const int64_t a = std::clamp<int64_t>(TruncSaturated(cfg.BatMaxSpeed), -kMaxA, kMaxA);
        const int32_t n = static_cast<int32_t>(2 * a);
        const int32_t r = pf->Generator != nullptr ? pf->Generator->Below(n) : Random(n); // 0 when a <= 0
        const double f = cfg.BatServeFactor;
        // Mixes a random speed with the bat's own. With BatMaxSpeed 350 and factor 0.7, r = 600
        // and a bat at 100 px/s give 250 * 0.3 + 100 * 0.7 = 145 px/s.
        const float vy = static_cast<float>(double(r - a) * (1.0 - f) + double(bat.Velocity.y) * f);
        if (bat.Side == 0) {
            bat.HoldOffset.x = static_cast<float>(double(bat.HoldOffset.x) + 1.0);
            ball.Velocity = TVector2D{ball.MinSpeed, vy};
        } else if (bat.Side == 1) {
            bat.HoldOffset.x = static_cast<float>(double(bat.HoldOffset.x) - 1.0);
            ball.Velocity = TVector2D{-ball.MinSpeed, vy};
        }
    }
    // The ball leaves from one pixel further out than it was held.
    Sum(bat.Position, bat.HoldOffset, ball.Position);
    // Keeps an EndFrame that follows without another Move from committing an outdated position.
    ball.NextPosition = ball.Position;
    // From here TPlayField::EndFrame no longer pins the ball to the bat, and sideways requests
    // work again.
    bat.HeldBall = nullptr;
    return true;
}

void PaintBat(TBat& bat, uint32_t fill, uint32_t edge, bool hollow)
{
    // Fills the whole picture, so the four edge strips have to be painted after it.
    bat.SetColor(fill);
    if (!bat.Picture)
        return;
    const int32_t w = PictureWidth(bat.Width);
    const int32_t h = PictureHeight(bat.Height);
    FillSurface(bat.Picture, edge, TRect{0, 0, w, 1});
    FillSurface(bat.Picture, edge, TRect{w - 1, 0, w, h});
    FillSurface(bat.Picture, edge, TRect{0, h - 1, w, h});
    FillSurface(bat.Picture, edge, TRect{0, 0, 1, h});
    if (hollow)
        bat.SetColorKey(fill);
}

} // namespace rkt2
