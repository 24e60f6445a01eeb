// Game objects, balls and bats: the frame protocol and each object's own step.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/Random.h"
#include "app/utils.h"
#include "sim/uPlayField.h"
#include "support/DisplayFixture.h"

#include "SimTestUtil.h"

#include <SDL.h> // tests only: to look at what a bat draws

namespace rkt2 {
namespace {

// ------------------------------------------------------------------ objects

TEST(GameObject, MoveUsesTheVelocityFromBeforeTheFrame)
{
    TGameObject o(10, 10);
    o.Position = Vector(5, 5);
    o.Velocity = Vector(100, 0);
    o.BeginFrame();
    o.AddForce(Vector(1000, 500));
    o.AddForce(Vector(0, 500));
    o.Move(0.1f);
    // The position advances by the old velocity: 5 + 100 x 0.1 = 15. Had the new velocity of 200
    // been used, it would be 25.
    EXPECT_FLOAT_EQ(o.NextPosition.x, 15.0f);
    EXPECT_FLOAT_EQ(o.NextPosition.y, 5.0f);
    EXPECT_FLOAT_EQ(o.Velocity.x, 200.0f);
    // Forces add up within a frame: (500 + 500) x 0.1 = 100.
    EXPECT_FLOAT_EQ(o.Velocity.y, 100.0f);
    EXPECT_EQ(o.Position, Vector(5, 5)); // nothing committed before EndFrame
    // Clearing this flag makes EndFrame drop the move, which is how a contact keeps a ball from
    // being carried on to its planned place.
    o.CommitMove = false;
    o.EndFrame();
    EXPECT_EQ(o.Position, Vector(5, 5));
    o.BeginFrame();
    EXPECT_EQ(o.Acceleration, Vector(0, 0));
    o.Move(0.1f);
    o.EndFrame();
    // The second frame moves by the 200 gained in the first: 5 + 200 x 0.1 = 25. It also shows
    // that BeginFrame turns CommitMove on again.
    EXPECT_FLOAT_EQ(o.Position.x, 25.0f);
}

TEST(GameObject, OverlapsIsStrict)
{
    struct Row {
        TVector2D a, b;
        bool overlap;
    };
    const Row rows[] = {
        {.a = {0, 0}, .b = {10, 0}, .overlap = false}, // touching only
        {.a = {0, 0}, .b = {9.5f, 0}, .overlap = true},     {.a = {0, 0}, .b = {0, 10}, .overlap = false},
        {.a = {0, 0}, .b = {-9.5f, 9.5f}, .overlap = true}, {.a = {0, 0}, .b = {-10, 0}, .overlap = false},
    };
    TGameObject a(10, 10), b(10, 10);
    for (const Row& r : rows) {
        a.Position = r.a;
        b.Position = r.b;
        EXPECT_EQ(Overlaps(a, b), r.overlap) << r.b.x << "," << r.b.y;
        // The order of the two objects must not matter.
        EXPECT_EQ(Overlaps(b, a), r.overlap);
    }
}

TEST(GameObject, NonsenseSizesMakeABoundedPicture)
{
    // The picture is limited to 640 x 480, so a nonsense size from a setup file cannot ask for a
    // huge surface.
    TGameObject big(100000, 100000);
    ASSERT_TRUE(big.Picture);
    EXPECT_EQ(big.Picture.get()->w, 640);
    EXPECT_EQ(big.Picture.get()->h, 480);
    EXPECT_EQ(big.Width, 100000); // the physics keeps the size it was given
    // Zero and negative sizes still get a picture at least one pixel wide, so SetColor below has
    // something to paint.
    TGameObject none(0, -5);
    ASSERT_TRUE(none.Picture);
    EXPECT_EQ(none.Picture.get()->w, 1);
    none.SetColor(0x123456);
    EXPECT_EQ(none.Color, 0x123456u);
}

// -------------------------------------------------------------------- balls

class BallStep : public ::testing::Test {
  protected:
    TBall& NewBall()
    {
        TBall& b = pf.NewBall();
        b.Position = Vector(300, 200);
        return b;
    }
    // Leaves out Collide, so no border or bat takes part and a change of velocity comes from the
    // ball's own Move.
    static void Step(TBall& b, float dt)
    {
        b.BeginFrame();
        b.Move(dt);
        b.EndFrame();
    }
    TPlayField pf;
};

TEST_F(BallStep, FastBallDampsAndKeepsItsLine)
{
    TBall& b = NewBall();
    b.Velocity = Vector(500, 0);
    const float dt = 0.02f;
    Step(b, dt);
    // The time step counts twice: 0.2 x 0.02 x 0.02 is 0.00008, so 500 drops to 499.96 in one
    // frame.
    EXPECT_FLOAT_EQ(b.Velocity.x, 500.0f * (1.0f - 0.2f * dt * dt));
    EXPECT_EQ(b.Velocity.y, 0.0f);
    EXPECT_EQ(b.Color, 0xFFFFFFu); // white without spin
}

TEST_F(BallStep, SlowBallGathersSpeedUntilMinSpeed)
{
    TBall& b = NewBall();
    b.Velocity = Vector(100, 0);
    const float dt = 0.02f;
    Step(b, dt);
    // Below MinSpeed the ball gains instead: 20 x 0.0004 is 0.8 percent a frame, from 100 to
    // 100.8.
    EXPECT_FLOAT_EQ(b.Velocity.x, 100.0f * (1.0f + 20.0f * dt * dt));
    int frames = 1;
    // At 0.8 percent a frame, 400 is passed after about 174 steps; the frame limit stops the loop
    // if the speed ever ceases to grow.
    while (b.Velocity.x <= 400.0f && frames < 10000) {
        Step(b, dt);
        ++frames;
    }
    EXPECT_LT(frames, 10000);
    const float over = b.Velocity.x;
    Step(b, dt);
    EXPECT_LT(b.Velocity.x, over); // above MinSpeed it damps again
}

TEST_F(BallStep, SpeedLimitAppliesOnTheNextMove)
{
    TBall& b = NewBall();
    b.Velocity = Vector(900 * std::cos(0.3), 900 * std::sin(0.3));
    Step(b, 0.01f);
    // Length is compared, not the components, because the ball flies at an angle of 0.3 rad and
    // the limit applies to its total speed.
    EXPECT_FLOAT_EQ(Length(b.Velocity), 860.0f);
    // A ball that crosses the limit during a frame is limited one frame later.
    b.Velocity = Vector(859, 0);
    b.Spin = 0;
    b.AddForce(Vector(0, 0));
    b.BeginFrame();
    // Adds 10000 x 0.01 = 100 px/s to a ball that begins the frame at 859, just under the limit.
    // The limit has already been passed over when the force takes effect, so about 959 remains
    // until the next Move.
    b.AddForce(Vector(10000, 0));
    b.Move(0.01f);
    EXPECT_GT(b.Velocity.x, 860.0f);
    Step(b, 0.01f);
    EXPECT_FLOAT_EQ(Length(b.Velocity), 860.0f);
}

TEST_F(BallStep, SpinDecaysAndPushesDown)
{
    TBall& b = NewBall();
    b.Velocity = Vector(500, 0);
    b.Spin = 10;
    const float dt = 0.02f;
    Step(b, dt);
    // Spin decays with a single time step, unlike the speed: 10 x (1 - 0.3 x 0.02) = 9.94.
    EXPECT_FLOAT_EQ(b.Spin, 10.0f * (1.0f - 0.3f * dt));
    // The push uses the spin after its decay: 9.94 x 600 x 0.02 = 119.28. Swapping the two steps
    // in Move would give 120.
    EXPECT_FLOAT_EQ(b.Velocity.y, b.Spin * 600.0f * dt); // positive spin pushes down the screen
    EXPECT_EQ(b.Color, 0x00FF00u);                       // full spin colour at |spin| >= 1
    b.Spin = -0.5f;
    // Without decay the spin is still -0.5 when the colour is mixed, so the share is exactly one
    // half; its sign plays no part.
    b.SpinDamp = 0;
    Step(b, dt);
    EXPECT_EQ(b.Color, BlendColors(0x00FF00, 0xFFFFFF, 0.5f));
}

TEST_F(BallStep, CrazySpinTurnsTheFlight)
{
    TBall& b = NewBall();
    b.Curve = true;
    // The start speed of about 510 lies between MinSpeed and the limit, so with damping off
    // nothing but the turn can change the velocity.
    b.Damp = 0;
    b.SpinDamp = 0;
    b.Spin = 2;
    b.Velocity = Vector(500, 100);
    const float before = Angle(b.Velocity);
    const float speed = Length(b.Velocity);
    const float dt = 0.02f;
    Step(b, dt);
    // With Curve set, spin rotates the velocity instead of pushing it down: 2 x 600 x 0.02 / 280
    // is about 0.086 rad, and the speed stays the same.
    EXPECT_NEAR(Angle(b.Velocity), before - 2.0f * 600.0f * dt / 280.0f, 1e-6);
    EXPECT_FLOAT_EQ(Length(b.Velocity), speed);
}

TEST(Ball, AddSpinHalvesAndLimits)
{
    struct Row {
        float spin, add, expected;
    };
    // The old spin is halved first, then the addition is made, then the sum is limited: 10 and 8
    // give 5 + 8 = 13, cut to 10. Adding 0 still halves, so 2 becomes 1.
    const Row rows[] = {
        {10, 4, 9}, {10, 8, 10}, {-10, -8, -10}, {0, -3, -3}, {2, 0, 1},
    };
    for (const Row& r : rows) {
        TBall b(16, 16);
        b.MaxSpin = 10;
        b.Spin = r.spin;
        b.AddSpin(r.add);
        EXPECT_EQ(b.Spin, r.expected) << r.spin << " + " << r.add;
    }
}

TEST(Ball, StuckBallGetsPushedEveryFiveSeconds)
{
    struct Row {
        float vx, expected;
    };
    // Each push adds 100 in the direction of travel, so two pushes take -50 to -250. A ball at
    // rest is pushed to the right.
    const Row rows[] = {{-50, -250}, {0, 200}, {50, 250}};
    for (const Row& r : rows) {
        TBall b(16, 16);
        b.MinSpeed = 0; // no speed-up and
        b.Damp = 0;     // no damping: only the push changes the speed
        b.Velocity = Vector(r.vx, 0);
        // The step of 0.25 is exact in binary, so the idle time has no rounding error. The pushes
        // fall in moves 22 and 44; a third would need move 66.
        for (int i = 0; i < 48; ++i) { // 12 s at 0.25 s: pushed after 5.25 s and 10.75 s
            b.BeginFrame();
            b.Move(0.25f);
        }
        EXPECT_EQ(b.Velocity.x, r.expected) << "from " << r.vx;
    }
}

// The push comes only once the idle time is above five seconds (strictly).
TEST(Ball, StuckBallPushBoundary)
{
    struct Row {
        float idle, vx, expectedVx, expectedIdle;
    };
    // The smallest float above 5, so the comparison is tested right at its edge.
    const float justAbove = std::nextafter(5.0f, 6.0f);
    const Row rows[] = {
        {5.0f, 50, 50, 5.25f}, {justAbove, 50, 150, 0}, {justAbove, -50, -150, 0}, {4.9f, -50, -50, 5.15f}};
    for (const Row& r : rows) {
        TBall b(16, 16);
        b.MinSpeed = 0;
        b.Damp = 0;
        b.Velocity = Vector(r.vx, 0);
        b.IdleTime = r.idle;
        b.BeginFrame();
        // The idle time is compared before this step is added. Starting at 5.0 there is no push
        // and the time grows to 5.25; starting just above, the push comes and the time restarts at
        // 0.
        b.Move(0.25f);
        EXPECT_EQ(b.Velocity.x, r.expectedVx) << "idle " << r.idle << " vx " << r.vx;
        EXPECT_FLOAT_EQ(b.IdleTime, r.expectedIdle) << "idle " << r.idle;
    }
}

// --------------------------------------------------------------------- bats

class BatStep : public ::testing::Test {
  protected:
    void Frame(float dt, uint8_t input, TBat& bat)
    {
        // The request goes in after BeginFrame and before Move, the place where a match sets it.
        test::RunFrame(pf, dt, [&] { bat.Input = input; });
    }
    TPlayField pf;
};

TEST_F(BatStep, StartPositions)
{
    TBat& left = pf.NewBat(0);
    TBat& right = pf.NewBat(1);
    EXPECT_EQ(left.Position, Vector(0, 200)); // half the free height from the screen top, not 210
    // The area's right edge less the bat's width: 640 - 20.
    EXPECT_EQ(right.Position, Vector(620, 200));
    EXPECT_EQ(left.NextPosition, left.Position);
    pf.Config.BatHeight = 61;
    TBat& odd = pf.NewBat(0);
    // Half of 460 - 61, so the halving must keep the fraction; integer division would give 199.
    EXPECT_EQ(odd.Position.y, 199.5f);
    EXPECT_EQ(left.Accel, 90000.0f);
    EXPECT_EQ(left.MaxSpeed, 350.0f);
    EXPECT_EQ(left.Damp, 18.0f);
    EXPECT_EQ(left.ReflectionFactor, 0.8f);
    EXPECT_EQ(left.Color, 0xFFFFFFu);
}

TEST_F(BatStep, ReachesItsSpeedLimitInOneFrameAndStopsAtTheTop)
{
    TBat& bat = pf.NewBat(0);
    Frame(0.01f, brUp, bat);
    // 90000 x 0.01 would be 900 px/s in one frame, which is cut to MaxSpeed.
    EXPECT_EQ(bat.Velocity, Vector(0, -350));
    EXPECT_EQ(bat.Position, Vector(0, 200)); // moved by the velocity it had before
    float lastY = bat.Position.y;
    // At 3.5 px a frame the 190 px to the top take about 55 frames; the remaining ones check that
    // the bat stays put there.
    for (int i = 0; i < 100; ++i) {
        Frame(0.01f, brUp, bat);
        // Equality is allowed because the bat stands still once it has reached the edge.
        EXPECT_LE(bat.Position.y, lastY);
        lastY = bat.Position.y;
    }
    EXPECT_EQ(bat.Position, Vector(0, 10));
    EXPECT_EQ(bat.Velocity.y, 0.0f);
}

// Driven into each edge of its area for a second, a bat stops exactly there
// and keeps no speed toward it (20 x 60 bats; left area x 0..170, right area
// x 470..640, both y 10..470).
struct EdgeRow {
    uint8_t side;
    uint8_t input;
    float x, y; // where it must end
    // Selects which velocity component must be zero, the one that points at the edge.
    bool horizontal;
};

class BatAtEdge : public ::testing::TestWithParam<EdgeRow> {};

TEST_P(BatAtEdge, IsHeldAtTheEdge)
{
    const EdgeRow& row = GetParam();
    TPlayField pf;
    TBat& bat = pf.NewBat(row.side);
    // The longest way is 210 px down, about 60 frames at 3.5 px, so the bat spends the rest of the
    // second pressed against its edge.
    for (int i = 0; i < 100; ++i)
        test::RunFrame(pf, 0.01f, [&] { bat.Input = row.input; });
    // Positions are top left corners, so the right and bottom limits are less by the bat's size:
    // 170 - 20 = 150 and 470 - 60 = 410.
    EXPECT_EQ(bat.Position, Vector(row.x, row.y));
    if (row.horizontal)
        EXPECT_EQ(bat.Velocity.x, 0.0f);
    else
        EXPECT_EQ(bat.Velocity.y, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Edges, BatAtEdge,
                         ::testing::Values(EdgeRow{.side = 0, .input = brLeft, .x = 0, .y = 200, .horizontal = true},
                                           EdgeRow{.side = 0, .input = brRight, .x = 150, .y = 200, .horizontal = true},
                                           EdgeRow{.side = 0, .input = brUp, .x = 0, .y = 10, .horizontal = false},
                                           EdgeRow{.side = 0, .input = brDown, .x = 0, .y = 410, .horizontal = false},
                                           EdgeRow{.side = 1, .input = brLeft, .x = 470, .y = 200, .horizontal = true},
                                           EdgeRow{.side = 1, .input = brRight, .x = 620, .y = 200, .horizontal = true},
                                           EdgeRow{
                                               .side = 1, .input = brDown, .x = 620, .y = 410, .horizontal = false}));

TEST_F(BatStep, NoForceAtTheEdgeOfItsArea)
{
    TBat& bat = pf.NewBat(0);
    // At x = 150 the 20 px wide bat already touches the right edge of its area at 170.
    bat.Position = bat.NextPosition = Vector(150, 200);
    bat.BeginFrame();
    bat.Input = brRight;
    bat.Move(0.01f);
    // The request is ignored before it becomes a force; holding the position alone would leave an
    // acceleration here.
    EXPECT_EQ(bat.Acceleration.x, 0.0f);
    EXPECT_EQ(bat.NextPosition.x, 150.0f);
    // Left from there does push.
    bat.BeginFrame();
    bat.Input = brLeft;
    bat.Move(0.01f);
    EXPECT_EQ(bat.Acceleration.x, -90000.0f);
}

TEST_F(BatStep, NarrowAreaKeepsTheBatAtItsLeftEdge)
{
    pf.Config.LeftArea = TRect{5, 10, 15, 40}; // narrower and lower than the bat
    TBat& bat = pf.NewBat(0);
    Frame(0.01f, brRight | brDown, bat);
    // The far limits fall before the near ones: 15 - 20 = -5 against 5, and 40 - 60 = -20 against
    // 10. The left and top edges must win, whichever way the bat is driven.
    EXPECT_EQ(bat.Position, Vector(5, 10));
}

TEST_F(BatStep, ServeRefusedUntilTheTimerRunsOut)
{
    TBat& bat = pf.NewBat(0);
    TBall& ball = pf.NewBall();
    GiveBall(bat, ball);
    EXPECT_EQ(pf.ServeTimer, 1.4f);
    EXPECT_TRUE(ball.Held);
    int servedAt = 0;
    // Runs one frame more than the serve needs, so that a second serve would be noticed.
    for (int frame = 1; frame <= 8; ++frame) {
        bool served = false;
        test::RunFrame(pf, 0.25f, [&] { served = Serve(bat, false); });
        if (served) {
            EXPECT_EQ(servedAt, 0) << "served twice";
            servedAt = frame;
        }
    }
    EXPECT_EQ(servedAt, 7); // timer 1.4 - 6 x 0.25 < 0 only in the seventh frame
    EXPECT_FALSE(ball.Held);

    GiveBall(bat, ball);
    // Giving the ball again starts the timer anew, so an ordinary serve is refused although the
    // last one had waited long enough.
    EXPECT_FALSE(Serve(bat, false));
    EXPECT_TRUE(Serve(bat, true)); // the network replays a serve
}

struct ServeRow {
    uint8_t side;
    float factor;
    float batVy;
};

class ServeFactor : public BatStep, public ::testing::WithParamInterface<ServeRow> {};

TEST_P(ServeFactor, MixesRandomAndBatSpeed)
{
    const ServeRow row = GetParam();
    pf.Config.BatServeFactor = row.factor;
    TBat& bat = pf.NewBat(row.side);
    TBall& ball = pf.NewBall();
    GiveBall(bat, ball);
    // Lets an ordinary serve through at once, without running frames that would change the bat's
    // velocity.
    pf.ServeTimer = 0;
    pf.RallyCount = 9;
    bat.Velocity.y = row.batVy;
    // Taken before the serve, because Serve shifts the offset.
    const TVector2D hold = bat.HoldOffset;

    RandSeed(77);
    const int32_t r = Random(700);
    // Seeding again with the same number makes Serve draw the value just stored in r. This holds
    // as long as Random(700) is the first draw Serve makes.
    RandSeed(77);
    ASSERT_TRUE(Serve(bat, false));
    // Factor 1 takes the bat's vertical speed alone, factor 0 the random part alone, centred by
    // taking off 350: a draw of 400 gives 50 px/s downward.
    const float expected = row.factor == 1.0f ? row.batVy : static_cast<float>(r - 350);
    EXPECT_EQ(ball.Velocity.y, expected);
    EXPECT_EQ(ball.Velocity.x, row.side == 0 ? 400.0f : -400.0f);
    // The ball is moved one pixel further from the bat: the offset goes from 21 to 22 on the left
    // and from -17 to -18 on the right, which leaves a gap of 2 px.
    EXPECT_EQ(bat.HoldOffset.x, hold.x + (row.side == 0 ? 1.0f : -1.0f));
    TVector2D at;
    Sum(bat.Position, bat.HoldOffset, at);
    EXPECT_EQ(ball.Position, at);
    // Both positions are set, so the end of the frame cannot put the ball back at an older place.
    EXPECT_EQ(ball.NextPosition, at);
    EXPECT_EQ(pf.RallyCount, 0);
    EXPECT_EQ(ball.IdleTime, 0.0f);
    EXPECT_EQ(bat.HeldBall, nullptr);
}

// The rows with factor 0 still give the bat a speed, to show that it is then ignored.
INSTANTIATE_TEST_SUITE_P(Factors, ServeFactor,
                         ::testing::Values(ServeRow{.side = 0, .factor = 1, .batVy = -123.5f},
                                           ServeRow{.side = 1, .factor = 1, .batVy = 80},
                                           ServeRow{.side = 0, .factor = 0, .batVy = 300},
                                           ServeRow{.side = 1, .factor = 0, .batVy = -300}));

TEST_F(BatStep, HoldingBatIgnoresSidewaysAndCarriesTheBall)
{
    TBat& bat = pf.NewBat(0);
    TBall& ball = pf.NewBall();
    // Starts away from the edge so that GiveBall has to move the bat.
    bat.Position = bat.NextPosition = Vector(50, 200);
    GiveBall(bat, ball);
    EXPECT_EQ(bat.Position.x, 0.0f); // moved to the area's outer edge
    // One pixel beyond the bat's 20 px width, and centred on its height: (60 - 16) / 2 = 22.
    EXPECT_EQ(bat.HoldOffset, Vector(21, 22));
    // Asks for both directions at once: the upward part must still work while the sideways part is
    // dropped.
    for (int i = 0; i < 5; ++i)
        Frame(0.01f, brRight | brUp, bat);
    EXPECT_EQ(bat.Position.x, 0.0f);
    EXPECT_LT(bat.Position.y, 200.0f);
    TVector2D at;
    Sum(bat.Position, bat.HoldOffset, at);
    // The ball follows the bat's position at the end of the frame and does not lag one frame
    // behind.
    EXPECT_EQ(ball.Position, at);

    TBat& right = pf.NewBat(1);
    TBall& other = pf.NewBall();
    GiveBall(right, other);
    // On the right side the ball sits left of the bat, so its own width counts: -16 - 1 = -17.
    EXPECT_EQ(right.HoldOffset, Vector(-17, 22));
    EXPECT_EQ(right.Position.x, 620.0f);
}

TEST_F(BatStep, WigglesCountQuickReversals)
{
    TBat& bat = pf.NewBat(0);
    for (int i = 0; i < 12; ++i)
        Frame(0.01f, i % 2 == 0 ? brUp : brDown, bat);
    EXPECT_EQ(bat.Wiggles, 11); // the first request meets a bat at rest
    EXPECT_GT(bat.WiggleTimer, 0.0f);

    Frame(0.01f, brLeft, bat); // sideways clears it
    EXPECT_EQ(bat.Wiggles, 0);

    for (int i = 0; i < 4; ++i)
        Frame(0.01f, i % 2 == 0 ? brDown : brUp, bat);
    // Makes sure there is a count to lose; otherwise the check after the idle frames would pass
    // without testing the timer.
    EXPECT_GT(bat.Wiggles, 0);
    for (int i = 0; i < 15; ++i) // 0.1 s without a reversal
        Frame(0.01f, 0, bat);
    EXPECT_EQ(bat.Wiggles, 0);
}

TEST_F(BatStep, ServeLockIgnoresSidewaysRequests)
{
    pf.Config.ServeLock = 0.05f;
    TBat& bat = pf.NewBat(0);
    TBall& ball = pf.NewBall();
    GiveBall(bat, ball);
    // Forced, since the timer started by GiveBall has not run down yet.
    ASSERT_TRUE(Serve(bat, true));
    EXPECT_EQ(bat.ServeLockTimer, 0.05f);
    Frame(0.02f, brRight, bat);
    Frame(0.02f, brRight, bat);
    EXPECT_EQ(bat.Velocity.x, 0.0f);
    Frame(0.02f, brRight, bat); // 0.01 left at the start of this frame
    // By now 0.05 - 3 x 0.02 is below 0, so this request is the first one certain to count.
    Frame(0.02f, brRight, bat);
    EXPECT_GT(bat.Velocity.x, 0.0f);
}

class BatPaint : public test::DisplayTest {};

TEST_F(BatPaint, HollowBatShowsOnlyItsEdge)
{
    TPlayField pf;
    TBat& bat = pf.NewBat(0);
    PaintBat(bat, 0x000000, 0xFF0000, true);
    bat.Position = Vector(100, 100);
    // Blue differs from the fill and edge colours of both bats, so a see-through pixel can be told
    // from a painted one.
    ASSERT_TRUE(ClearBackBuffer(0x0000FF));
    bat.Draw();
    TBat& solid = pf.NewBat(1);
    PaintBat(solid, 0xFFFF00, 0x00FF00, false);
    solid.Position = Vector(200, 100);
    solid.Draw();
    EXPECT_EQ(test::ReadPixel(BackBuffer, 100, 100), 0xFF0000u);
    // The bat covers x 100 to 119 and y 100 to 159, so this pixel and the next lie in its last
    // column and last row.
    EXPECT_EQ(test::ReadPixel(BackBuffer, 119, 130), 0xFF0000u);
    EXPECT_EQ(test::ReadPixel(BackBuffer, 110, 159), 0xFF0000u);
    EXPECT_EQ(test::ReadPixel(BackBuffer, 110, 130), 0x0000FFu); // keyed out: background shows
    EXPECT_EQ(test::ReadPixel(BackBuffer, 120, 130), 0x0000FFu); // nothing beyond the bat
    // With the last argument false the middle shows the fill colour, and the edge keeps its own.
    EXPECT_EQ(test::ReadPixel(BackBuffer, 210, 130), 0xFFFF00u);
    EXPECT_EQ(test::ReadPixel(BackBuffer, 200, 130), 0x00FF00u);
    // Saves the picture for looking at by eye when the variable names a file; no check depends on
    // it.
    if (const char* out = std::getenv("RKT2_SIM_SHOT"))
        test::SaveSurfaceBmp(BackBuffer, out);
}

TEST_F(BatPaint, PlayFieldDrawsBatsThenBallsAtTheirTruncatedPositions)
{
    TPlayField pf;
    TBat& bat = pf.NewBat(0);
    TBall& ball = pf.NewBall();
    bat.Position = Vector(100.9, 100.9);
    ball.Position = Vector(-0.5, 300); // truncated toward zero: drawn from x = 0
    ball.Spin = 0.5f;
    // Keeps the spin at exactly 0.5 through the step, so the painted colour is the half blend
    // expected below.
    ball.SpinDamp = 0;
    ball.BeginFrame();
    ball.Move(0.001f); // paints the spin colour
    // Places the ball partly over the bat, which ends at x = 119 and y = 159, so the drawing order
    // shows in the overlap.
    ball.Position = Vector(110.5, 150.5);
    ASSERT_TRUE(ClearBackBuffer(0x000000));
    pf.Draw();
    EXPECT_EQ(test::ReadPixel(BackBuffer, 99, 100), 0x000000u); // 100.9 is drawn from 100
    EXPECT_EQ(test::ReadPixel(BackBuffer, 100, 99), 0x000000u);
    EXPECT_EQ(test::ReadPixel(BackBuffer, 100, 100), 0xFFFFFFu);
    EXPECT_EQ(test::ReadPixel(BackBuffer, 119, 149), 0xFFFFFFu);
    EXPECT_EQ(test::ReadPixel(BackBuffer, 120, 100), 0x000000u);
    EXPECT_EQ(test::ReadPixel(BackBuffer, 110, 150), BlendColors(0x00FF00, 0xFFFFFF, 0.5f)); // over the bat
    // From 110, 150 a 16 px ball ends at 125, 165; the pixel diagonally beyond must be background.
    EXPECT_EQ(test::ReadPixel(BackBuffer, 125, 165), BlendColors(0x00FF00, 0xFFFFFF, 0.5f));
    EXPECT_EQ(test::ReadPixel(BackBuffer, 126, 166), 0x000000u);
    if (const char* out = std::getenv("RKT2_SIM_SHOT2"))
        test::SaveSurfaceBmp(BackBuffer, out);
}

} // namespace
} // namespace rkt2
