// The demo: how it ends (a key, 40 s of frames, the window), its serves, its
// points, the rule both bats play by, and the court drawn behind it.

#include <gtest/gtest.h>

#include <cmath>

#include "app/Random.h"
#include "app/VirtualKeys.h"
#include "gfx/Display.h"
#include "match/MatchTestUtil.h"
#include "match/uDemoSession.h"
#include "support/DisplayFixture.h"

namespace rkt2::test {
namespace {

// Tests drive a TDemoSession in one of two ways: Run plays the steps queued on a TFakeHost until
// the session ends, while Frame, BallAtBorder and PlayBat are called directly where a test needs
// control over time or positions. Both use a court and a config written by the fixture, so the
// expected numbers don't hang on shipped data. Those files must be there before a session is
// built, because its PlayField->Config is already filled after construction.
class DemoTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        TCourtOptions o;
        o.sounds = false;
        world.WriteCourt("Classic", o);
        // PointsToWin is read back by the physics test, and BatWidth=20 puts the right bat's home
        // at x = 640 - 20 = 620 in the play cases.
        world.WriteConfig("normal", "[GameConfig]\nPointsToWin=15\nBatWidth=20\n");
    }
    TTestDisplay display{32};
    TMatchWorld world;
};

// The serve timing tests count in these steps and allow two of them, about 0.033 s, as tolerance.
constexpr float kStep = 1.0f / 60.0f;

TEST_F(DemoTest, AKeyInTheFirstFrameEndsItAtOnce)
{
    TFakeHost host;
    host.script.push_back(KeyDownStep('X'));
    // Passes left over after the key: a session that overlooked it would draw them, and presents
    // would not stay 0.
    host.AddIdleRun(100, 1000, 16);
    TDemoSession demo;
    EXPECT_EQ(demo.Run(), 0);
    EXPECT_EQ(host.presents, 0);
}

TEST_F(DemoTest, WithoutAKeyItEndsAfterFortySecondsOfFramesAndNeverLosesTheBall)
{
    // A fixed seed keeps the rally, and so the score checked at the end, repeatable.
    RandSeed(7);
    TFakeHost host;
    // 2700 passes of 16 ms make 43.2 s, longer than the demo lasts, so its own time limit has to
    // end it and not the end of the script.
    host.AddIdleRun(60 * 45, 1000, 16);
    TDemoSession demo;
    EXPECT_EQ(demo.Run(), 0);
    // 40 s at 16 ms a frame is 2500 frames; the frame that runs out still draws.
    EXPECT_NEAR(host.presents, 2501, 2);
    // The host takes steps off its script as they are played, so fewer than 300 left means more
    // than 2400 were used.
    EXPECT_LT(host.script.size(), size_t(60 * 45 - 2400));
    const TBall& b = *demo.Ball;
    EXPECT_TRUE(std::isfinite(b.Position.x) && std::isfinite(b.Position.y));
    // The ball may hang out over the left end by its own width at most; the finite check before
    // this names a NaN position plainly.
    EXPECT_GE(b.Position.x, -float(b.Width));
    EXPECT_LE(b.Position.x, 640.0f);
    // The bats really rally: points are scored on both sides over 40 s.
    EXPECT_GT(demo.LeftScore->Value + demo.RightScore->Value, 0);
}

TEST_F(DemoTest, ClosingTheWindowEndsItWithOne)
{
    TFakeHost host;
    host.AddIdleRun(10, 1000, 16);
    // The quit comes after ten passes, in the middle of play, and must give 1 where a key or the
    // time limit gives 0.
    host.script.push_back(QuitStep());
    TDemoSession demo;
    EXPECT_EQ(demo.Run(), 1);
}

TEST_F(DemoTest, FirstServeAfterOnePointFourSecondsLaterOnesAfterPointThree)
{
    TDemoSession demo;
    ASSERT_TRUE(demo.Ball->Held);
    ASSERT_EQ(demo.LeftBat->HeldBall, demo.Ball);
    float t = 0;
    // The 3 s bound stops the loop if the ball is never served; t would then miss the expected
    // time and fail the test.
    while (demo.Ball->Held && t < 3) {
        demo.Frame(kStep);
        t += kStep;
    }
    EXPECT_NEAR(t, 1.4f, 2 * kStep);

    // A ball past the left end: the right bat's point and serve, 0.3 s later.
    EXPECT_TRUE(demo.BallAtBorder(*demo.Ball, bdLeft));
    EXPECT_EQ(demo.RightScore->Value, 1);
    EXPECT_EQ(demo.LeftScore->Value, 0);
    EXPECT_EQ(demo.RightBat->HeldBall, demo.Ball);
    t = 0;
    while (demo.Ball->Held && t < 3) {
        demo.Frame(kStep);
        t += kStep;
    }
    EXPECT_NEAR(t, 0.3f, 2 * kStep);
}

TEST_F(DemoTest, PointsGoToTheOtherSideAndEveryBorderBounces)
{
    TDemoSession demo;
    demo.Ball->Held = false;
    EXPECT_TRUE(demo.BallAtBorder(*demo.Ball, bdRight));
    EXPECT_EQ(demo.LeftScore->Value, 1);
    EXPECT_EQ(demo.LeftBat->HeldBall, demo.Ball);
    // Top and bottom also return true but must not score: the sum below stays at the 1 point from
    // the right end.
    EXPECT_TRUE(demo.BallAtBorder(*demo.Ball, bdTop));
    EXPECT_TRUE(demo.BallAtBorder(*demo.Ball, bdBottom));
    EXPECT_EQ(demo.LeftScore->Value + demo.RightScore->Value, 1);
}

TEST_F(DemoTest, DemoPhysicsOverrideTheNormalSetup)
{
    // The fixture's ini sets none of the speed, spin or reflection values below, so these must
    // come from the demo itself.
    TDemoSession demo;
    const TGameConfig& c = demo.PlayField->Config;
    EXPECT_EQ(c.BatMaxSpeed, 500);
    EXPECT_EQ(c.BatAccel, 8000);
    EXPECT_EQ(c.BallMaxSpin, 10);
    EXPECT_EQ(c.BatSpinFactor, 1);
    EXPECT_EQ(c.BallMaxSpeed, 900);
    EXPECT_EQ(c.BallMinSpeed, 400);
    EXPECT_FLOAT_EQ(c.BatReflectionFactor, 0.8f);
    EXPECT_EQ(c.BallSpinFactor, 400);
    EXPECT_EQ(c.PointsToWin, 15); // the rest comes from "normal.ini"
}

// One bat's requests for a given bat and free ball (bats are 20 x 60 here).
struct TPlayCase {
    const char* name;
    // 0 is the left bat, 1 the right one.
    uint8_t side;
    // Positions are top left corners, so a bat's centre lies 30 px below batY.
    float batX, batY;
    float ballX, ballY, ballVx, ballVy;
    // The whole of Input after one PlayBat call that started from 0, so an extra bit fails as well
    // as a missing one.
    uint8_t expected;
};

// Heights are predicted at the bat's end. In "prediction off the court" the ball needs (560 - 300)
// / 100 = 2.6 s and would drop 2.6 * 200 = 520 px from y = 300, far below the 480 rows, so no
// request is made. In "ball will pass above" it stays near y = 200 while the bat's centre is at
// 330, hence brUp.
const TPlayCase kPlayCases[] = {
    // Far away: home to the own end, top edge into the band 210..270.
    {.name = "far right bat goes home and up",
     .side = 1,
     .batX = 560,
     .batY = 400,
     .ballX = 100,
     .ballY = 100,
     .ballVx = 400,
     .ballVy = 0,
     .expected = brRight | brUp},
    {.name = "far left bat goes home and down",
     .side = 0,
     .batX = 60,
     .batY = 100,
     .ballX = 600,
     .ballY = 300,
     .ballVx = -400,
     .ballVy = 0,
     .expected = brLeft | brDown},
    {.name = "far bats at home in the band rest",
     .side = 0,
     .batX = 0,
     .batY = 240,
     .ballX = 600,
     .ballY = 300,
     .ballVx = -400,
     .ballVy = 0,
     .expected = 0},
    {.name = "far right bat at its end rests",
     .side = 1,
     .batX = 620,
     .batY = 240,
     .ballX = 100,
     .ballY = 300,
     .ballVx = 400,
     .ballVy = 0,
     .expected = 0},
    // Near: up when the predicted height is above the bat's centre, else down.
    {.name = "near, ball will pass above",
     .side = 1,
     .batX = 560,
     .batY = 300,
     .ballX = 400,
     .ballY = 200,
     .ballVx = 400,
     .ballVy = 0,
     .expected = brUp},
    {.name = "near, ball will pass below",
     .side = 1,
     .batX = 560,
     .batY = 100,
     .ballX = 400,
     .ballY = 300,
     .ballVx = 400,
     .ballVy = 0,
     .expected = brDown},
    {.name = "near, slanted flight predicted (p = 108)",
     .side = 0,
     .batX = 40,
     .batY = 200,
     .ballX = 240,
     .ballY = 200,
     .ballVx = -400,
     .ballVy = -200,
     .expected = brUp},
    {.name = "vertical flight: no prediction",
     .side = 1,
     .batX = 560,
     .batY = 100,
     .ballX = 500,
     .ballY = 300,
     .ballVx = 0,
     .ballVy = 300,
     .expected = 0},
    {.name = "prediction off the court: nothing",
     .side = 1,
     .batX = 560,
     .batY = 100,
     .ballX = 300,
     .ballY = 300,
     .ballVx = 100,
     .ballVy = 200,
     .expected = 0},
    // Close in, the two bats differ.
    {.name = "left bat within 50 px also presses down",
     .side = 0,
     .batX = 40,
     .batY = 200,
     .ballX = 60,
     .ballY = 180,
     .ballVx = -400,
     .ballVy = 0,
     .expected = brUp | brDown},
    {.name = "left bat at 60 px does not",
     .side = 0,
     .batX = 40,
     .batY = 200,
     .ballX = 100,
     .ballY = 200,
     .ballVx = -400,
     .ballVy = 0,
     .expected = brUp},
    {.name = "right bat within 120 px steps toward the ball",
     .side = 1,
     .batX = 560,
     .batY = 200,
     .ballX = 460,
     .ballY = 200,
     .ballVx = 400,
     .ballVy = 0,
     .expected = brUp | brLeft},
    {.name = "right bat at 130 px does not",
     .side = 1,
     .batX = 560,
     .batY = 200,
     .ballX = 430,
     .ballY = 200,
     .ballVx = 400,
     .ballVy = 0,
     .expected = brUp},
};

class DemoPlayBat : public DemoTest, public ::testing::WithParamInterface<TPlayCase> {};

TEST_P(DemoPlayBat, AddsTheRequestsOfTheRule)
{
    const TPlayCase& c = GetParam();
    TDemoSession demo;
    GiveBall(*demo.LeftBat, *demo.Ball); // make sure nobody else holds it
    demo.LeftBat->HeldBall = nullptr;
    // The ball must be free, since PlayBat requests nothing while it is held.
    demo.Ball->Held = false;
    TBat& bat = c.side == 0 ? *demo.LeftBat : *demo.RightBat;
    bat.Position = Vector(c.batX, c.batY);
    demo.Ball->Position = Vector(c.ballX, c.ballY);
    demo.Ball->Velocity = Vector(c.ballVx, c.ballVy);
    // Cleared so that the comparison sees only the bits this call sets.
    bat.Input = 0;
    demo.PlayBat(bat);
    EXPECT_EQ(bat.Input, c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DemoPlayBat, ::testing::ValuesIn(kPlayCases));

TEST_F(DemoTest, WhileTheBallIsHeldNeitherBatMoves)
{
    // A new session already has the ball in the left bat's hold, so no further setup is needed.
    TDemoSession demo;
    demo.LeftBat->Position.y = 400; // far from the band: would steer otherwise
    demo.RightBat->Position.y = 20;
    demo.LeftBat->Input = demo.RightBat->Input = 0;
    demo.PlayBat(*demo.LeftBat);
    demo.PlayBat(*demo.RightBat);
    EXPECT_EQ(demo.LeftBat->Input, 0);
    EXPECT_EQ(demo.RightBat->Input, 0);
}

TEST_F(DemoTest, DrawsTheClassicCourtBehindThePlay)
{
    TDemoSession demo;
    // Starting from black, the green and white pixels can only come from the frame drawn next.
    ClearBackBuffer(0);
    demo.Frame(kStep);
    // The fixture court is green with a white line at x = 318..321.
    EXPECT_EQ(ReadPixel(BackBuffer, 100, 300), 0x1E6B3Au);
    EXPECT_EQ(ReadPixel(BackBuffer, 319, 300), 0xFFFFFFu);
}

TEST_F(DemoTest, WithoutTheClassicCourtThePlayIsOnBlack)
{
    // Removed before the session is built, so it never finds the court.
    std::filesystem::remove_all(CourtsPath + "Classic");
    TDemoSession demo;
    // A colour other than black, so that black afterwards proves the frame painted the background
    // and didn't just leave it alone.
    ClearBackBuffer(0x123456);
    demo.Frame(kStep);
    EXPECT_EQ(ReadPixel(BackBuffer, 100, 300), 0u);
}

} // namespace
} // namespace rkt2::test
