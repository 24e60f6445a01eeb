// Seeded random rallies: the ball stays on the court vertically, never passes
// through a still bat, nothing turns NaN; and a fixed rally is repeatable.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "SimTestUtil.h"
#include "app/Random.h"
#include "sim/uPlayField.h"

namespace rkt2 {
namespace {

// Answers like the match (ends score, the winner's bat gets the ball) or like
// the demo (every border bounces).
class TRallyListener : public IPlayFieldListener {
  public:
    TRallyListener(TPlayField& pf, bool demo) : pf_(pf), demo_(demo) {}
    bool BallAtBorder(TBall& ball, uint8_t border) override
    {
        if (demo_ || border == bdTop || border == bdBottom)
            return true;
        ++points;
        GiveBall(pf_.Bat(border == bdLeft ? 1 : 0), ball);
        return false;
    }
    void BallHitBat(TBall&, TBat&, uint8_t, uint8_t) override { ++hits; }
    int points = 0;
    int hits = 0;

  private:
    TPlayField& pf_;
    bool demo_;
};

// A scripted player: follows the ball with some error, sometimes rushes
// forward or wiggles, and serves when it may.
uint8_t Script(TRandom& rng, const TBat& bat, const TBall& ball)
{
    uint8_t in = 0;
    const float target = ball.Position.y + ball.Height / 2.0f + float(rng.Below(61) - 30);
    const float centre = bat.Position.y + bat.Height / 2.0f;
    if (target < centre - 4)
        in |= brUp;
    else if (target > centre + 4)
        in |= brDown;
    switch (rng.Below(12)) {
    case 0:
        in |= brLeft;
        break;
    case 1:
        in |= brRight;
        break;
    case 2:
        in ^= brUp | brDown;
        break; // reversal: wiggles
    default:
        break;
    }
    return in;
}

struct TSnapshot {
    TVector2D pos;
    TVector2D vel;
};

struct TRallyOutcome {
    std::string fault; // empty when every frame was sound
    int frames = 0;
    int hits = 0;
};

std::string Describe(int frame, const char* what, const TBall& ball)
{
    std::ostringstream s;
    s << "frame " << frame << ": " << what << " ball at (" << ball.Position.x << ", " << ball.Position.y << ") v ("
      << ball.Velocity.x << ", " << ball.Velocity.y << ")";
    return s.str();
}

TRallyOutcome RunRally(uint64_t seed, int frames)
{
    TRandom rng(seed * 2654435761u + 1);
    RandSeed(seed);
    TPlayField pf;
    const bool demo = rng.Below(2) == 0;
    pf.Config.BallCrazySpin = rng.Below(4) == 0;
    pf.Config.BallPushFactor = rng.Below(3) == 0 ? static_cast<float>(rng.Unit()) : 0.0f;
    TRallyListener listener(pf, demo);
    pf.SetListener(&listener);
    TBat& left = pf.NewBat(0);
    TBat& right = pf.NewBat(1);
    TBall& ball = pf.NewBall();
    GiveBall(rng.Below(2) ? left : right, ball);
    const TRect& court = pf.Config.PlayArea;

    TRallyOutcome out;
    for (int f = 0; f < frames; ++f) {
        const float dt = static_cast<float>(0.005 + rng.Unit() * (1.0 / 30.0 - 0.005));
        const TSnapshot before = {ball.Position, ball.Velocity};
        const TVector2D leftBefore = left.Position, rightBefore = right.Position;
        const bool wasFree = !ball.Held;
        pf.BeginFrame();
        left.Input = Script(rng, left, ball);
        right.Input = Script(rng, right, ball);
        if (rng.Below(20) == 0) {
            Serve(left, false);
            Serve(right, false);
        }
        pf.Move(dt);
        // A bat that stands still for the whole frame must not be passed through.
        const bool leftStill = left.NextPosition == left.Position;
        const bool rightStill = right.NextPosition == right.Position;
        pf.Collide(dt);
        pf.EndFrame();
        out.frames = f + 1;

        for (const TBat* b : {&left, &right})
            if (!test::Finite(b->Position) || !test::Finite(b->Velocity) || !test::Finite(b->NextPosition)) {
                out.fault = Describe(f, "non-finite bat,", ball);
                return out;
            }
        if (!test::Finite(ball.Position) || !test::Finite(ball.Velocity) || !std::isfinite(ball.Spin)) {
            out.fault = Describe(f, "non-finite", ball);
            return out;
        }
        if (!wasFree || ball.Held)
            continue;
        const bool onCourtX = ball.Position.x >= court.Left && ball.Position.x + ball.Width <= court.Right;
        if (onCourtX && (ball.Position.y < court.Top || ball.Position.y + ball.Height > court.Bottom)) {
            out.fault = Describe(f, "off the court vertically,", ball);
            return out;
        }
        for (const auto& [bat, still, was] :
             {std::tuple{&left, leftStill, leftBefore}, std::tuple{&right, rightStill, rightBefore}}) {
            if (!still || !(bat->Position == was))
                continue;
            // Tunnelling: wholly on one side at the start, centre beyond the bat's
            // centre at the end. (A ball squeezed into a bat against the court's
            // edge is the inside-the-bat push's business, not this.)
            const float mid = bat->Position.x + bat->Width / 2.0f;
            const float c1 = ball.Position.x + ball.Width / 2.0f;
            const bool wasRight = before.pos.x >= bat->Position.x + bat->Width;
            const bool wasLeft = before.pos.x + ball.Width <= bat->Position.x;
            const auto alongside = [&](float y) {
                return y + ball.Height > bat->Position.y && y < bat->Position.y + bat->Height;
            };
            if (((wasRight && c1 < mid) || (wasLeft && c1 > mid)) && alongside(before.pos.y) &&
                alongside(ball.Position.y)) {
                out.fault = Describe(f, "passed through a still bat,", ball);
                return out;
            }
        }
    }
    out.hits = listener.hits;
    return out;
}

TEST(Property, RandomRalliesStaySound)
{
    int hits = 0;
    for (uint64_t seed = 1; seed <= 2000; ++seed) {
        const TRallyOutcome r = RunRally(seed, 600);
        ASSERT_TRUE(r.fault.empty()) << "seed " << seed << ": " << r.fault;
        hits += r.hits;
    }
    EXPECT_GT(hits, 2000); // the scripted players do meet the ball
}

// A still bat straight in the ball's path at any speed up to the limit and
// any frame length up to 1/30 s: the ball's centre never gets past the bat's
// centre while alongside it.
TEST(Property, NoTunnellingThroughAStillBat)
{
    TRandom rng(99);
    for (int trial = 0; trial < 20000; ++trial) {
        TPlayField pf;
        test::TRecordingListener l;
        pf.SetListener(&l);
        TBat& bat = pf.NewBat(0);
        bat.Position = bat.NextPosition = Vector(100 + rng.Below(50), 200);
        TBall& ball = pf.NewBall();
        const float speed = static_cast<float>(100 + rng.Unit() * 760);
        const float dt = static_cast<float>(0.001 + rng.Unit() * (1.0 / 30.0 - 0.001));
        const float angle = static_cast<float>((rng.Unit() - 0.5) * 1.2);
        // Integer and fractional starts both: a ball that lands exactly on a face matters.
        const float x0 = bat.Position.x + 20 + 1 + rng.Below(200) + (rng.Below(2) ? 0.0f : float(rng.Unit()));
        const float yAt = 185 + float(rng.Below(75)); // where it would reach the bat's face
        ball.Position = ball.NextPosition = Vector(x0, yAt - std::tan(angle) * (x0 - bat.Position.x - bat.Width));
        ball.Velocity = Vector(-speed * std::cos(angle), speed * std::sin(angle));
        ball.MinSpeed = 0; // keep the speed as given
        ball.Damp = 0;
        const float mid = bat.Position.x + bat.Width / 2.0f;
        bool passed = false;
        for (int f = 0; f < 2000 && l.hits.empty() && !passed; ++f) {
            test::RunFrame(pf, dt);
            const bool alongside =
                ball.Position.y + ball.Height > bat.Position.y && ball.Position.y < bat.Position.y + bat.Height;
            passed = alongside && ball.Position.x + ball.Width / 2.0f < mid;
            if (ball.Velocity.x > 0 || ball.Position.x + ball.Width < bat.Position.x)
                break; // turned back, or went by above or below
        }
        ASSERT_FALSE(passed) << "trial " << trial << " speed " << speed << " dt " << dt << " x0 " << x0;
    }
}

uint64_t StateHash(const TPlayField& pf)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    auto vec = [&](const TVector2D& v) {
        mix(&v.x, sizeof v.x);
        mix(&v.y, sizeof v.y);
    };
    for (int32_t i = 0; i < pf.BatCount(); ++i) {
        vec(pf.Bat(i).Position);
        vec(pf.Bat(i).Velocity);
        mix(&pf.Bat(i).Wiggles, sizeof(int32_t));
    }
    for (int32_t i = 0; i < pf.Balls.Count(); ++i) {
        vec(pf.Balls[i].Position);
        vec(pf.Balls[i].Velocity);
        mix(&pf.Balls[i].Spin, sizeof(float));
    }
    mix(&pf.RallyCount, sizeof pf.RallyCount);
    return h;
}

uint64_t FixedRally()
{
    RandSeed(2024);
    TRandom script(7);
    TPlayField pf;
    TRallyListener listener(pf, false);
    pf.SetListener(&listener);
    TBat& left = pf.NewBat(0);
    TBat& right = pf.NewBat(1);
    TBall& ball = pf.NewBall();
    GiveBall(left, ball);
    for (int f = 0; f < 4000; ++f) {
        test::RunFrame(pf, 0.01f, [&] {
            left.Input = Script(script, left, ball);
            right.Input = Script(script, right, ball);
            Serve(left, false);
            Serve(right, false);
        });
    }
    EXPECT_GT(listener.hits, 10);
    return StateHash(pf);
}

TEST(Property, FixedRallyIsRepeatable)
{
    const uint64_t first = FixedRally();
    EXPECT_EQ(FixedRally(), first);
}

} // namespace
} // namespace rkt2
