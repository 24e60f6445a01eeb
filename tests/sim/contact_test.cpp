// Ball against bat: the test, the response for every face, and the event.

#include <gtest/gtest.h>

#include <cmath>

#include "SimTestUtil.h"
#include "sim/uPlayField.h"

namespace rkt2 {
namespace {

using test::TRecordingListener;

// The left bat standing still at (130, 200); a 16 x 16 ball.
class Contact : public ::testing::Test {
  protected:
    void SetUp() override
    {
        pf.SetListener(&listener);
        bat = &pf.NewBat(0);
        ball = &pf.NewBall();
        bat->Position = bat->NextPosition = Vector(130, 200);
    }
    // The ball moved from `from` by velocity x dt in this frame.
    void Aim(TVector2D from, TVector2D velocity, float dt)
    {
        ball->BeginFrame();
        ball->Position = from;
        ball->Velocity = velocity;
        ball->NextPosition = Vector(from.x + velocity.x * dt, from.y + velocity.y * dt);
    }
    TPlayField pf;
    TRecordingListener listener;
    TBat* bat = nullptr;
    TBall* ball = nullptr;
};

TEST_F(Contact, WorkedExample)
{
    ball->Spin = 2;
    ball->IdleTime = 3;
    Aim(Vector(152, 222), Vector(-400, 0), 0.02f);
    EXPECT_EQ(ball->NextPosition, Vector(144, 222));
    CollideBallBat(pf, *ball, *bat, 0.02f);
    EXPECT_EQ(ball->Velocity, Vector(384, 0));
    EXPECT_EQ(ball->Position, Vector(152, 222));
    EXPECT_EQ(ball->NextPosition, Vector(152, 222));
    EXPECT_FALSE(ball->CommitMove);
    EXPECT_EQ(ball->IdleTime, 0.0f);
    EXPECT_EQ(ball->Spin, 1.0f); // halved, nothing added by a still bat
    EXPECT_EQ(bat->Velocity, Vector(0, 0));
    EXPECT_EQ(pf.RallyCount, 1);
    ASSERT_EQ(listener.hits.size(), 1u);
    EXPECT_EQ(listener.hits[0].face, bfRight);
    EXPECT_EQ(listener.hits[0].kind, hkNormal);
    EXPECT_EQ(listener.hits[0].bat, bat);
}

TEST_F(Contact, AimedByWhereTheBallMeetsTheBat)
{
    // r = 1: the ball's centre level with the bat's top end: 0.8 rad upward
    // before the mirror part, r = -1 downward, r = 0 straight.
    struct Row {
        float ballY;
        float r;
    };
    const Row rows[] = {{.ballY = 192, .r = 1}, {.ballY = 252, .r = -1}, {.ballY = 222, .r = 0}};
    for (const Row& row : rows) {
        listener.hits.clear();
        Aim(Vector(152, row.ballY), Vector(-400, 0), 0.02f);
        CollideBallBat(pf, *ball, *bat, 0.02f);
        ASSERT_EQ(listener.hits.size(), 1u);
        // aimed part: 400 x (cos, sin)(-0.8 r) x 0.8; mirror part: 320 x 0.2 along x only
        const double angle = -row.r * double(0.8f);
        EXPECT_NEAR(ball->Velocity.y, 400 * std::sin(angle) * 0.8, 1e-3) << row.r;
        EXPECT_NEAR(ball->Velocity.x, 400 * std::cos(angle) * 0.8 + 64, 1e-3) << row.r;
        EXPECT_NEAR(std::atan2(ball->Velocity.y, ball->Velocity.x - 64), -0.8 * row.r, 1e-6);
    }
}

struct KindRow {
    TVector2D batVelocity;
    uint8_t kind;
    float spin;      // after the contact, from 1.0 before
    float keptSpeed; // the ball's speed before the aim, share of 400
};

class ContactKind : public Contact, public ::testing::WithParamInterface<KindRow> {};

TEST_P(ContactKind, SpinAndSmash)
{
    const KindRow row = GetParam();
    ball->Spin = 1;
    bat->Velocity = row.batVelocity;
    // The bat's motion is subtracted: move it so that the relative path is the same.
    bat->NextPosition = Vector(130 + row.batVelocity.x * 0.02f, 200 + row.batVelocity.y * 0.02f);
    Aim(Vector(152, 222), Vector(-400, 0), 0.02f);
    CollideBallBat(pf, *ball, *bat, 0.02f);
    ASSERT_EQ(listener.hits.size(), 1u);
    EXPECT_EQ(listener.hits[0].kind, row.kind);
    EXPECT_FLOAT_EQ(ball->Spin, row.spin);
    EXPECT_EQ(bat->Velocity, row.batVelocity); // BallPushFactor 0: no recoil
    // x: aimed 400 x 0.8 + mirrored (400 kept) x 0.2 + the bat's sideways speed.
    const float r = ((30.0f + 200) - (8 + 222.0f)) / 30.0f;
    EXPECT_NEAR(ball->Velocity.x, 400 * std::cos(-r * 0.8) * 0.8 + 400 * row.keptSpeed * 0.2 + row.batVelocity.x, 1e-3);
    EXPECT_NEAR(ball->Velocity.y, 400 * std::sin(-r * 0.8) * 0.8 + row.batVelocity.y * 0.4, 1e-3);
    EXPECT_EQ(ball->Position.x, bat->NextPosition.x + 22);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ContactKind,
    ::testing::Values(
        // down at 300 px/s: 0.5 + 300/350, a spin hit, elasticity applied
        KindRow{.batVelocity = {0, 300}, .kind = hkSpin, .spin = 0.5f + 300.0f / 350.0f, .keptSpeed = 0.8f},
        // 30 px/s is below the threshold but still spins
        KindRow{.batVelocity = {0, 30}, .kind = hkNormal, .spin = 0.5f + 30.0f / 350.0f, .keptSpeed = 0.8f},
        // sideways at 150: a smash; no spin change, no elasticity loss
        KindRow{.batVelocity = {150, 0}, .kind = hkSmash, .spin = 1.0f, .keptSpeed = 1.0f},
        // 5 px/s sideways counts as still: 50 up/down makes it a spin hit
        KindRow{.batVelocity = {5, 50}, .kind = hkSpin, .spin = 0.5f + 50.0f / 350.0f, .keptSpeed = 0.8f},
        // moving up gives negative spin
        KindRow{.batVelocity = {0, -350}, .kind = hkSpin, .spin = 0.5f - 1.0f, .keptSpeed = 0.8f}));

TEST_F(Contact, TopFaceWithTheBatMovingUp)
{
    bat->Velocity = Vector(0, -200);
    bat->NextPosition = Vector(130, 196);
    Aim(Vector(135, 180), Vector(50, 300), 0.02f); // falling onto the top
    CollideBallBat(pf, *ball, *bat, 0.02f);
    ASSERT_EQ(listener.hits.size(), 1u);
    EXPECT_EQ(listener.hits[0].face, bfTop);
    EXPECT_EQ(listener.hits[0].kind, hkTopBottom);
    EXPECT_EQ(ball->Velocity, Vector(50, -500));
    EXPECT_EQ(ball->Position, Vector(135, 196 - 17)); // above the bat's next position
    EXPECT_EQ(ball->NextPosition, Vector(136, 186));  // not changed, nor committed
    EXPECT_FALSE(ball->CommitMove);
    EXPECT_EQ(bat->Velocity, Vector(0, -200));
}

TEST_F(Contact, SqueezedBallStaysOnTheCourt)
{
    // A bat near the top edge meets a ball on its top face: there is no room
    // above it on the court, so the ball is put on the edge, not beyond it.
    struct Row {
        float batY;
        float expectedY;
    };
    const Row rows[] = {
        {.batY = 40, .expectedY = 40 - 17}, {.batY = 27, .expectedY = 10}, {.batY = 12, .expectedY = 10}};
    for (const Row& r : rows) {
        bat->Position = bat->NextPosition = Vector(130, r.batY);
        Aim(Vector(135, r.batY - 16.5f), Vector(0, 300), 0.02f);
        CollideBallBat(pf, *ball, *bat, 0.02f);
        EXPECT_EQ(ball->Position.y, r.expectedY) << r.batY;
    }
    // The same at the bottom: bottom face of a bat near 470.
    bat->Position = bat->NextPosition = Vector(130, 400);
    Aim(Vector(135, 460.5f), Vector(0, -300), 0.02f);
    CollideBallBat(pf, *ball, *bat, 0.02f);
    EXPECT_EQ(ball->Position.y, 470.0f - 16);
}

TEST_F(Contact, PathEndingExactlyOnTheFaceIsNoContact)
{
    // Deliberate: D may not lie on the face. A ball whose frame ends exactly on
    // the face line gets no contact; next frame it starts over the bat's width,
    // where no front face is tested, and once inside it is pushed out instead.
    Aim(Vector(154, 222), Vector(-400, 0), 0.01f);
    ASSERT_EQ(ball->NextPosition.x, 150.0f);
    CollideBallBat(pf, *ball, *bat, 0.01f);
    EXPECT_TRUE(listener.hits.empty());
    Aim(Vector(150, 222), Vector(-400, 0), 0.01f);
    CollideBallBat(pf, *ball, *bat, 0.01f);
    EXPECT_TRUE(listener.hits.empty());
    EXPECT_EQ(ball->Velocity, Vector(-400, 0)); // touching only: not inside either
    Aim(Vector(146, 222), Vector(-400, 0), 0.01f);
    CollideBallBat(pf, *ball, *bat, 0.01f);
    EXPECT_TRUE(listener.hits.empty());
    EXPECT_EQ(ball->Velocity, Vector(1200, 2200)); // (next - bat's next) / dt
}

TEST_F(Contact, BottomFace)
{
    bat->Velocity = Vector(20, 100);
    bat->NextPosition = Vector(130.4f, 202);
    Aim(Vector(140, 262), Vector(0, -400), 0.02f);
    CollideBallBat(pf, *ball, *bat, 0.02f);
    ASSERT_EQ(listener.hits.size(), 1u);
    EXPECT_EQ(listener.hits[0].face, bfBottom);
    EXPECT_EQ(ball->Velocity, Vector(20, 500));
    EXPECT_EQ(ball->Position.y, 202.0f + 60 + 1);
}

TEST_F(Contact, LeftFaceSendsTheBallBackLeft)
{
    Aim(Vector(110, 222), Vector(400, 0), 0.02f);
    CollideBallBat(pf, *ball, *bat, 0.02f);
    ASSERT_EQ(listener.hits.size(), 1u);
    EXPECT_EQ(listener.hits[0].face, bfLeft);
    EXPECT_EQ(ball->Position.x, 130.0f - 16 - 2);
    EXPECT_NEAR(ball->Velocity.x, -384, 1e-3);
    EXPECT_NEAR(ball->Velocity.y, 0, 1e-3);
}

TEST_F(Contact, BallInsideTheBatIsPushedOutWithoutAnEvent)
{
    Aim(Vector(140, 230), Vector(-100, 0), 0.02f);
    ball->NextPosition = Vector(138, 230);
    CollideBallBat(pf, *ball, *bat, 0.02f);
    EXPECT_TRUE(listener.hits.empty());
    EXPECT_FLOAT_EQ(ball->Velocity.x, 8 / 0.02f);
    EXPECT_FLOAT_EQ(ball->Velocity.y, 30 / 0.02f);
    EXPECT_TRUE(ball->CommitMove);
    EXPECT_EQ(pf.RallyCount, 0);
}

TEST_F(Contact, WigglingBatTurnsOnTheCurve)
{
    struct Row {
        int32_t wiggles;
        bool crazy;
        bool curve;
    };
    const Row rows[] = {{11, false, true}, {10, false, false}, {0, true, true}};
    for (const Row& r : rows) {
        pf.Config.BallCrazySpin = r.crazy;
        ball->Curve = !r.curve;
        bat->Wiggles = r.wiggles;
        Aim(Vector(152, 222), Vector(-400, 0), 0.02f);
        CollideBallBat(pf, *ball, *bat, 0.02f);
        EXPECT_EQ(ball->Curve, r.curve) << r.wiggles;
        EXPECT_EQ(bat->Wiggles, 0);
    }
}

TEST_F(Contact, RecoilIsLimitedToTheBatsSpeed)
{
    ball->PushFactor = 2;
    Aim(Vector(152, 222), Vector(-400, 0), 0.02f);
    CollideBallBat(pf, *ball, *bat, 0.02f);
    EXPECT_FLOAT_EQ(Length(bat->Velocity), 350.0f);
    EXPECT_LT(bat->Velocity.x, 0.0f);
}

TEST_F(Contact, TwoBatsInThePathAreBothTested)
{
    TBat& second = pf.NewBat(0);
    second.Position = second.NextPosition = Vector(100, 200);
    Aim(Vector(152, 222), Vector(-3000, 0), 0.02f); // through both in one frame
    pf.Collide(0.02f);
    // The first bat sends it back to x = 152; the second then sees a ball
    // that stays right of it and does not touch it.
    ASSERT_EQ(listener.hits.size(), 1u);
    EXPECT_EQ(listener.hits[0].bat, bat);
    EXPECT_EQ(ball->Position.x, 152.0f);
}

TEST(Segments, StrictAndNonStrictEnds)
{
    // AB vertical at x = 10 from y = 0 to 10; CD moving left.
    const TVector2D A = Vector(10, 0), B = Vector(10, 10);
    struct Row {
        TVector2D C, D;
        bool cross;
    };
    const Row rows[] = {
        {.C = {12, 5}, .D = {8, 5}, .cross = true},
        {.C = {10, 5}, .D = {8, 5}, .cross = true},    // C on the line counts
        {.C = {12, 5}, .D = {10, 5}, .cross = false},  // D on the line does not
        {.C = {12, 0}, .D = {8, 0}, .cross = true},    // through A
        {.C = {12, 10}, .D = {8, 10}, .cross = false}, // through B moving left: no (deliberate)
        {.C = {8, 10}, .D = {12, 10}, .cross = true},  // through B moving right: yes
        {.C = {12, 11}, .D = {8, 11}, .cross = false}, // past B
        {.C = {12, 5}, .D = {12, 1}, .cross = false},  // parallel
        {.C = {8, 5}, .D = {12, 5}, .cross = true},    // the other way
    };
    for (const Row& r : rows)
        EXPECT_EQ(SegmentsCross(A, B, r.C, r.D), r.cross)
            << "C=" << r.C.x << "," << r.C.y << " D=" << r.D.x << "," << r.D.y;
}

} // namespace
} // namespace rkt2
