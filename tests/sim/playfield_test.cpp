// The playfield: its record, the frame steps, borders and bat against bat.

#include <gtest/gtest.h>

#include <fstream>

#include "SimTestUtil.h"
#include "app/Random.h"
#include "sim/uPlayField.h"
#include "support/TempFolder.h"

namespace rkt2 {
namespace {

using test::RunFrame;
using test::TRecordingListener;

TEST(PlayField, NewPlayFieldState)
{
    TPlayField pf;
    EXPECT_EQ(pf.Config, TGameConfig{});
    EXPECT_EQ(pf.ServeDelay, 1.4f);
    EXPECT_EQ(pf.RallyCount, 0);
    EXPECT_EQ(pf.ServeTimer, 0.0f);
    EXPECT_EQ(pf.BatCount(), 0);
    EXPECT_EQ(pf.Balls.Count(), 0);
    EXPECT_EQ(pf.Listener, nullptr);
    EXPECT_EQ(&pf.Balls.PlayField, &pf);
}

TEST(PlayField, NewBallCopiesTheConfiguration)
{
    TPlayField pf;
    pf.Config.BallSize = 12;
    pf.Config.BallCrazySpin = true;
    pf.Config.BallDamp = 0.5f;
    TBall& b = pf.NewBall();
    EXPECT_EQ(b.Width, 12);
    EXPECT_EQ(b.Height, 12);
    EXPECT_TRUE(b.Curve);
    EXPECT_EQ(b.Damp, 0.5f);
    EXPECT_EQ(b.SpinDamp, 0.3f);
    EXPECT_EQ(b.MaxSpin, 10.0f);
    EXPECT_EQ(b.SpinFactor, 600.0f);
    EXPECT_EQ(b.MaxSpeed, 860.0f);
    EXPECT_EQ(b.MinSpeed, 400.0f);
    EXPECT_EQ(b.PushFactor, 0.0f);
    EXPECT_TRUE(b.ChangeColor);
    EXPECT_EQ(b.Position, Vector(0, 0));
    EXPECT_EQ(b.Velocity, Vector(0, 0));
    // NewBall returns the stored ball itself, so changes made through the reference reach the
    // field.
    EXPECT_EQ(&pf.Balls[0], &b);
}

TEST(PlayField, LoadConfigAfterBatsExist)
{
    const test::TTempFolder dir{"sim_loadcfg"};
    const std::string file = dir / "wide.ini";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadConfig reads it.
    std::ofstream(file) << "[GameConfig]\nPlayArea=0 0 640 480\nBatAccel=100\nBallMinSpeed=100\n";

    TPlayField pf;
    TBat& bat = pf.NewBat(0);
    TBall& ball = pf.NewBall();
    pf.LoadConfig(file);
    EXPECT_EQ(pf.Config.PlayArea, (TRect{0, 0, 640, 480}));
    EXPECT_EQ(bat.Accel, 90000.0f); // copied at creation: unchanged
    EXPECT_EQ(ball.MinSpeed, 400.0f);
    // The court read at use: a ball at y = 5 is inside now.
    ball.Position = ball.NextPosition = Vector(300, 5);
    TRecordingListener l;
    pf.SetListener(&l);
    pf.CollideBorders(ball);
    EXPECT_TRUE(l.borders.empty());

    // A file that does not exist puts the whole Config back to its defaults; the values from
    // wide.ini do not linger.
    pf.LoadConfig(dir / "missing.ini");
    EXPECT_EQ(pf.Config, TGameConfig{});
}

struct BounceRow {
    float speed;
    float keptFactor;
};

class TopBounce : public ::testing::TestWithParam<BounceRow> {};

TEST_P(TopBounce, PassingTheTopEdge)
{
    TPlayField pf;
    TBall& ball = pf.NewBall();
    ball.Position = ball.NextPosition = Vector(300, 12);
    ball.Velocity = Vector(0, -GetParam().speed);
    ball.BeginFrame();
    // NextPosition is set by hand in place of Move. At speed 500 a frame of 0.01 s covers 5, so y
    // goes from 12 to 7, past the top edge at 10; at 450 it reaches 7.5. The first row then leaves
    // with 500 x 0.8 = 400.
    ball.NextPosition = Vector(300, 12 - GetParam().speed * 0.01f);
    pf.Collide(0.01f);
    pf.EndFrame();
    EXPECT_EQ(ball.Velocity.y, GetParam().speed * GetParam().keptFactor);
    EXPECT_EQ(ball.Velocity.x, 0.0f);
    EXPECT_EQ(ball.Position, Vector(300, 10)); // set exactly to the top edge
}

// 500 > 1.2 x 400 loses 20 %; 450 keeps its speed.
INSTANTIATE_TEST_SUITE_P(Speeds, TopBounce, ::testing::Values(BounceRow{500, 0.8f}, BounceRow{450, 1.0f}));

TEST(PlayField, BottomBounceSetsTheBallOnTheEdge)
{
    TPlayField pf;
    TBall& ball = pf.NewBall();
    ball.Position = Vector(300, 450);
    ball.NextPosition = Vector(300, 456);
    ball.Velocity = Vector(100, 300);
    ball.BeginFrame();
    ball.NextPosition = Vector(300, 456);
    pf.Collide(0.02f);
    pf.EndFrame();
    EXPECT_EQ(ball.Position, Vector(300, 454));
    // Only y turns round. The speed, about 316, is under the 480 above which a bounce costs speed,
    // and the border does not lift it to the ball's MinSpeed of 400 either.
    EXPECT_EQ(ball.Velocity, Vector(100, -300));
}

// The listener answers false for the left border, so the ball is neither turned nor put back. Its
// x runs 2, -3, -8, -13, -18, -23: it is outside from the first frame on, and all five frames
// report it.
TEST(PlayField, BallLeftToFlyOnRaisesBorderOneEveryFrame)
{
    TPlayField pf;
    TRecordingListener l;
    l.bounce[bdLeft] = false;
    pf.SetListener(&l);
    TBall& ball = pf.NewBall();
    ball.Position = ball.NextPosition = Vector(2, 200);
    ball.Velocity = Vector(-500, 0);
    for (int i = 0; i < 5; ++i)
        RunFrame(pf, 0.01f);
    ASSERT_EQ(l.borders.size(), 5u);
    for (const auto& e : l.borders)
        EXPECT_EQ(e.border, bdLeft);
    EXPECT_LT(ball.Position.x, -15.0f); // still flying left
    EXPECT_LT(ball.Velocity.x, 0.0f);
}

TEST(PlayField, BorderCases)
{
    // Deliberately strict: touching the left or right edge gives no border at
    // all, not even a vertical one.
    struct Row {
        TVector2D next;
        uint8_t border;
    };
    const Row rows[] = {
        {.next = {0, 460}, .border = 0}, // x = L, below the bottom
        {.next = {624, 0}, .border = 0}, // x + w = R, above the top
        {.next = {-0.5f, 460}, .border = bdLeft}, {.next = {624.5f, 200}, .border = bdRight},
        {.next = {0.5f, 9.5f}, .border = bdTop},  {.next = {300, 454.5f}, .border = bdBottom},
        {.next = {300, 454}, .border = 0}, // exactly on the bottom edge
        {.next = {300, 10}, .border = 0},
    };
    for (const Row& r : rows) {
        TPlayField pf;
        TRecordingListener l;
        pf.SetListener(&l);
        TBall& ball = pf.NewBall();
        ball.Position = Vector(300, 200);
        ball.NextPosition = r.next;
        // Position stays well inside, so the result hangs on NextPosition. A ball that is out on
        // two sides, as at (-0.5, 460), raises one border, and the left edge wins over the bottom.
        pf.CollideBorders(ball);
        if (r.border == 0) {
            EXPECT_TRUE(l.borders.empty()) << r.next.x << "," << r.next.y;
        } else {
            ASSERT_EQ(l.borders.size(), 1u) << r.next.x << "," << r.next.y;
            EXPECT_EQ(l.borders[0].border, r.border);
        }
    }
}

TEST(PlayField, WithoutListenerTheBallStaysOnTheCourt)
{
    TPlayField pf;
    TBall& ball = pf.NewBall();
    ball.Position = ball.NextPosition = Vector(320, 240);
    ball.Velocity = Vector(700, 530);
    bool sides[5] = {};
    for (int i = 0; i < 2000; ++i) {
        const TVector2D v = ball.Velocity;
        RunFrame(pf, 0.01f);
        // A changed sign tells which edge was hit: an x that is now negative came back from the
        // right, a y that is now negative from the bottom.
        if (ball.Velocity.x * v.x < 0)
            sides[ball.Velocity.x < 0 ? bdRight : bdLeft] = true;
        if (ball.Velocity.y * v.y < 0)
            sides[ball.Velocity.y < 0 ? bdBottom : bdTop] = true;
        ASSERT_GE(ball.Position.x, 0.0f);
        ASSERT_LE(ball.Position.x, 624.0f);
        ASSERT_GE(ball.Position.y, 10.0f);
        ASSERT_LE(ball.Position.y, 454.0f);
    }
    // Without this check the limits above could hold merely because the ball never reached an
    // edge.
    EXPECT_TRUE(sides[bdLeft] && sides[bdRight] && sides[bdTop] && sides[bdBottom]);
}

TEST(PlayField, HeldBallIsNeverTestedAndFollowsTheBat)
{
    TPlayField pf;
    TRecordingListener l;
    pf.SetListener(&l);
    TBat& bat = pf.NewBat(0);
    TBall& ball = pf.NewBall();
    GiveBall(bat, ball);
    ball.Velocity = Vector(-5000, 0); // would leave the court at once if it were free
    for (int i = 0; i < 20; ++i)
        RunFrame(pf, 0.02f, [&] { bat.Input = brDown; });
    EXPECT_TRUE(l.borders.empty());
    EXPECT_TRUE(l.hits.empty());
    // x is the bat's 0 plus its width of 20 plus 1; y centres a ball of 16 on a bat of 60: (60 -
    // 16) / 2 = 22.
    EXPECT_EQ(ball.Position, Vector(21, bat.Position.y + 22)); // one pixel beside the bat
    EXPECT_GT(bat.Position.y, 200.0f);
}

TEST(PlayField, RallyCountsFromTheServe)
{
    TPlayField pf;
    TRecordingListener l;
    pf.SetListener(&l);
    TBat& left = pf.NewBat(0);
    TBat& right = pf.NewBat(1);
    TBall& ball = pf.NewBall();
    (void)left;
    GiveBall(right, ball);
    // A stale count proves that Serve itself sets it back to 0.
    pf.RallyCount = 5;
    ASSERT_TRUE(Serve(right, true));
    EXPECT_EQ(pf.RallyCount, 0);
    RandSeed(3);
    // The left bat steers its middle, 30 below its top, towards the ball's middle, 8 below its
    // top. The loop ends at the first hit, so one event is expected, and the limit of 300 frames
    // turns a miss into a failed assert.
    for (int i = 0; i < 300 && l.hits.empty(); ++i)
        RunFrame(pf, 0.01f, [&] { left.Input = ball.Position.y + 8 < left.Position.y + 30 ? brUp : brDown; });
    ASSERT_EQ(l.hits.size(), 1u);
    EXPECT_EQ(l.hits[0].bat, &left);
    EXPECT_EQ(l.hits[0].face, bfRight);
    EXPECT_EQ(pf.RallyCount, 1);
}

TEST(PlayField, BatsOnOneSpotArePushedApart)
{
    TPlayField pf;
    TBat& a = pf.NewBat(0);
    TBat& b = pf.NewBat(0);
    pf.Collide(0.01f);
    // On one spot the offset between the bats is zero, so a gets (1, 1) - (0, 0) and b gets (0,
    // 0). The constant (1, 1) is what parts them; without it neither would move.
    EXPECT_EQ(a.Velocity, Vector(1, 1));
    EXPECT_EQ(b.Velocity, Vector(0, 0));
    // A bat of the other side is never tested against them.
    TBat& c = pf.NewBat(1);
    c.Position = c.NextPosition = a.Position;
    c.Velocity = Vector(7, 7);
    pf.Collide(0.01f);
    EXPECT_EQ(c.Velocity, Vector(7, 7));
}

TEST(PlayField, BatPairsAreVisitedInTheirOddOrder)
{
    // Pairs (i, j) for i in 0..n-2 and j in 1..n-1: (0,1) (0,2) (0,3) (1,2) (1,3)
    // (2,1) (2,3). Each visit overwrites both velocities, so the last visit of
    // each bat shows in the result.
    TPlayField pf;
    TBat* bats[4];
    for (int i = 0; i < 4; ++i) {
        bats[i] = &pf.NewBat(0);
        // The tops are 10 apart, at 100 to 130, far less than a bat's height, so every pair
        // overlaps.
        bats[i]->Position = bats[i]->NextPosition = Vector(0, 100 + 10 * i);
    }
    pf.Collide(0.01f);
    EXPECT_EQ(bats[0]->Velocity, Vector(1, -29)); // last (0,3): (1,1) - (bat3 - bat0)
    // In (2,1) bat 1 is the second of the pair and gets the plain offset, 110 - 120 = -10. Had
    // (1,3) come last, it would have been the first and got (1,1) - (0,20) = (1,-19).
    EXPECT_EQ(bats[1]->Velocity, Vector(0, -10)); // last (2,1): bat1 - bat2 (not (1,3))
    EXPECT_EQ(bats[2]->Velocity, Vector(1, -9));  // last (2,3): (1,1) - (bat3 - bat2)
    EXPECT_EQ(bats[3]->Velocity, Vector(0, 10));  // last (2,3): bat3 - bat2
}

} // namespace
} // namespace rkt2
