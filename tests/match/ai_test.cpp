// The computer opponents: the shared prediction and steering, and the edge
// cases of each level with the seeded generator.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/Random.h"
#include "match/MatchTestUtil.h"
#include "match/uAI_1.h"
#include "match/uAI_2.h"
#include "match/uAI_3.h"
#include "match/uAI_4.h"
#include "match/uAI_5.h"
#include "support/DisplayFixture.h"

namespace rkt2::test {
namespace {

// Drives the five computer opponents one decision at a time on a test court and checks the
// movement requests, states and shot choices that come out. A test builds a session, sets
// positions, velocities, state and timer by hand, and runs a single Think through ThinkOnce or
// calls the contact, serve and border hooks itself; only the level 5 serve test runs whole frames.
// The random generator is shared by test and session, so SetUp writes the court and seeds the
// generator before a test body builds its opponent. Random choices are then compared with a second
// generator of the same seed, or with a range.
class AITest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // No sounds: the banks then draw no random numbers, so the test can
        // follow the generator's sequence exactly.
        TCourtOptions o;
        o.sounds = false;
        world.WriteCourt("Test", o);
        RandSeed(11);
    }
    // A session is a local of the test body, so it is destroyed before these members, and the
    // display, court and key source outlive it. None of them is handed to a session's constructor;
    // a test that builds a session outside this fixture would have to provide them itself.
    TTestDisplay display{32};
    TMatchWorld world;
    TFakeHost host; // no keys held
};

// One think step as the match runs it: requests cleared first.
uint8_t ThinkOnce(TAISession& s, float dt = 0.016f)
{
    // Requests are bits that add up in Input, so without this a bit left by the previous step
    // would show up in the next result. Only Think runs here, not Frame, which lets a test place
    // the bats and the ball and then judge one decision for exactly that situation.
    s.AIBat->BeginFrame();
    s.Think(*s.AIBat, dt);
    return s.AIBat->Input;
}

// ------------------------------------------------------------ shared operations

struct TPredictCase {
    // The name becomes the suffix of the generated test's name, so it must be unique in its list
    // and consist of letters, digits or underscores.
    const char* name;
    TVector2D next;
    TVector2D velocity;
    float lineX;
    // True when the ball's centre crosses the line inside the court. Zero already counts as
    // outside: a top of 192 plus half the ball, 8, less 200 of climb gives exactly 0, and the
    // answer is false.
    bool answer;
    float y; // expected when vx != 0
};

// Deriving from both bases gives each case a fresh AITest set-up, so a new court and the same
// seed, along with its row of the table.
class PredictBallY : public AITest, public ::testing::WithParamInterface<TPredictCase> {};

// The expected heights are those of the ball's centre, starting from NextPosition. For "Rising"
// the line is 200 px to the left at 400 px/s, so 0.5 s away; 200 + 8 - 200 * 0.5 = 108. For a line
// behind the ball the time is negative: "BehindTheBall" has -0.5 s and gives 208 - 50 = 158, still
// answered with true.
TEST_P(PredictBallY, CrossesTheLineInAStraightLine)
{
    const TPredictCase& c = GetParam();
    // The opponent serves only as a source of a ball with the court's real size; the prediction is
    // static and belongs to no level, so any other level would do as well.
    TAI1 s;
    s.Ball->NextPosition = c.next;
    s.Ball->Velocity = c.velocity;
    // A marker no case expects, so an untouched y can be told from a delivered one.
    float y = -12345;
    EXPECT_EQ(TAISession::PredictBallY(*s.Ball, c.lineX, y), c.answer);
    // The height is delivered even when the answer is false, as long as the ball moves sideways:
    // "LeavesAtBottom" must yield 400 + 8 + 200 = 608. Callers therefore have to look at the
    // answer before using y. With no sideways speed there is no crossing to compute, and y must
    // stay as it was.
    if (c.velocity.x != 0) {
        EXPECT_FLOAT_EQ(y, c.y);
    } else {
        EXPECT_EQ(y, -12345); // nothing delivered
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PredictBallY,
    ::testing::Values(
        TPredictCase{
            .name = "Level", .next = {300, 200}, .velocity = {-400, 0}, .lineX = 100, .answer = true, .y = 208},
        TPredictCase{
            .name = "Rising", .next = {300, 200}, .velocity = {-400, -200}, .lineX = 100, .answer = true, .y = 108},
        TPredictCase{
            .name = "Vertical", .next = {300, 200}, .velocity = {0, 300}, .lineX = 100, .answer = false, .y = 0},
        TPredictCase{.name = "LeavesAtTop",
                     .next = {300, 100},
                     .velocity = {-400, -400},
                     .lineX = 100,
                     .answer = false,
                     .y = -92},
        TPredictCase{.name = "ExactlyZeroIsOut",
                     .next = {300, 192},
                     .velocity = {-400, -400},
                     .lineX = 100,
                     .answer = false,
                     .y = 0},
        TPredictCase{.name = "LeavesAtBottom",
                     .next = {300, 400},
                     .velocity = {-200, 200},
                     .lineX = 100,
                     .answer = false,
                     .y = 608},
        TPredictCase{.name = "BehindTheBall",
                     .next = {300, 200},
                     .velocity = {400, 100},
                     .lineX = 100,
                     .answer = true,
                     .y = 158}),
    [](const auto& info) { return std::string(info.param.name); });

struct TSteerCase {
    const char* name;
    // One number serves both axes, and since the bat is not square its centre differs: 170 puts
    // the centre at y = 200, on the band's edge, but at x = 180, still left of it. That is why the
    // two expected requests of a row often differ.
    float pos; // top (SteerY) or left (SteerX) of a 20 x 60 bat
    // Both ends belong to the band. A centre exactly on min or max asks for nothing; at 191 the
    // centre y is 221, one past a max of 220, and the bat is sent up.
    float min, max;
    uint8_t y; // requests of SteerY
    uint8_t x; // requests of SteerX
};

class Steer : public AITest, public ::testing::WithParamInterface<TSteerCase> {};

// Each direction is tried alone, with the other coordinate at zero. SteerY and SteerX look at the
// bat's centre, not its corner, and set at most one direction bit in these cases, none when the
// centre is inside the band.
TEST_P(Steer, AddsTheRequestTowardTheBand)
{
    const TSteerCase& c = GetParam();
    TAI1 s;
    TBat& b = *s.AIBat;
    b.Input = 0;
    b.Position = Vector(0, c.pos);
    TAISession::SteerY(b, c.min, c.max);
    EXPECT_EQ(b.Input, c.y);
    // Cleared again because the steering adds to Input: in the "Below" row the brDown of the first
    // call would otherwise still be there and the comparison with brRight alone would fail.
    b.Input = 0;
    b.Position = Vector(c.pos, 0);
    TAISession::SteerX(b, c.min, c.max);
    EXPECT_EQ(b.Input, c.x);
}

// Centre y = pos + 30, centre x = pos + 10.
INSTANTIATE_TEST_SUITE_P(Bands, Steer,
                         ::testing::Values(TSteerCase{"Below", 100, 200, 220, brDown, brRight},
                                           TSteerCase{"OnMinY", 170, 200, 220, 0, brRight},
                                           TSteerCase{"OnMaxY", 190, 200, 220, 0, 0},
                                           TSteerCase{"AboveY", 191, 200, 220, brUp, 0},
                                           TSteerCase{"OnMinX", 190, 200, 250, 0, 0},
                                           TSteerCase{"OnMaxX", 240, 200, 250, brUp, 0},
                                           TSteerCase{"Beyond", 240.5f, 200, 250, brUp, brLeft}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ common to all levels

template <class T> std::unique_ptr<TAISession> Make()
{
    return std::make_unique<T>();
}

struct TLevelCase {
    const char* name;
    // A function, not a finished session: the table is built before any test's SetUp has run, when
    // there is no court to load yet. The test calls it once its own set-up is done. It also keeps
    // the row copyable, which a unique_ptr member would prevent.
    std::unique_ptr<TAISession> (*make)();
    const char* board;
};

class EveryLevel : public AITest, public ::testing::WithParamInterface<TLevelCase> {};

// Walks through two points to see the state follow the ball: person serves, ball coming, computer
// serves, ball away, person serves again. The computer plays on the left with the left score, so a
// ball leaving at bdRight is its point, and whoever scores is handed the ball.
TEST_P(EveryLevel, StartsWithThePersonServingAndFollowsThePoints)
{
    auto s = GetParam().make();
    EXPECT_EQ(s->State, aiPersonServing);
    EXPECT_EQ(s->LeftScore->Text, GetParam().board);
    EXPECT_EQ(s->RightScore->Text, "YOU");
    // The ball is already in the person's bat after construction, which is what makes the Serve
    // below possible.
    EXPECT_EQ(s->HumanBat->HeldBall, s->Ball);
    EXPECT_EQ(s->LeftScore->Target, s->LeftScore->HomePos); // slid out by the first Served, then in
    EXPECT_FLOAT_EQ(s->PlayField->ServeTimer, 1.4f);

    // Served is called by hand after Serve because the state change belongs to the session's hook,
    // not to the release of the ball. The assertion stops the test if the ball was not released,
    // since the steps after it would then mean nothing.
    ASSERT_TRUE(Serve(*s->HumanBat, true));
    s->Served(*s->HumanBat);
    EXPECT_EQ(s->State, aiBallComing);
    s->BallAtBorder(*s->Ball, bdRight); // the computer's point: it serves
    EXPECT_EQ(s->LeftScore->Value, 1);
    EXPECT_EQ(s->AIBat->HeldBall, s->Ball);
    EXPECT_EQ(s->State, aiServing);

    ASSERT_TRUE(Serve(*s->AIBat, true));
    s->Served(*s->AIBat);
    EXPECT_EQ(s->State, aiBallAway);
    s->BallAtBorder(*s->Ball, bdLeft); // the person's point: the person serves
    EXPECT_EQ(s->RightScore->Value, 1);
    EXPECT_EQ(s->HumanBat->HeldBall, s->Ball);
    EXPECT_EQ(s->State, aiPersonServing);
}

TEST_P(EveryLevel, ReadsTheLevelsOwnPhysicsSetup)
{
    // The digit is taken out of the case name: character 5 of "Level3" is '3', which gives level 3
    // and configuration slot 2. Cases of this suite must therefore keep the form "Level" plus one
    // digit.
    const int level = int(GetParam().name[5] - '0');
    // Both the setting and the file have to be in place before make() builds the session, which
    // reads its level's setup as it is constructed. The height of 44 differs from the 60 the other
    // tests rely on, so a level reading some other setup is noticed.
    Settings.AIConfig[size_t(level - 1)] = "levelsetup";
    world.WriteConfig("levelsetup", "[GameConfig]\nPointsToWin=4\nBatHeight=44\n");
    auto s = GetParam().make();
    EXPECT_EQ(s->Level, level);
    EXPECT_EQ(s->PlayField->Config.PointsToWin, 4);
    EXPECT_EQ(s->AIBat->Height, 44);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel,
                         ::testing::Values(TLevelCase{"Level1", &Make<TAI1>, "GRANNY BOT"},
                                           TLevelCase{"Level2", &Make<TAI2>, "HECTOR VOLLEY"},
                                           TLevelCase{"Level3", &Make<TAI3>, "GRETA TOPSPIN"},
                                           TLevelCase{"Level4", &Make<TAI4>, "AXEL ANDROID"},
                                           TLevelCase{"Level5", &Make<TAI5>, "VIRTUAL QUASAR"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ one think step per rule

// One frame of Think in a given situation: the bat 20 x 60, the ball 16 x 16,
// next positions equal to positions.
struct TThinkCase {
    const char* name;
    std::unique_ptr<TAISession> (*make)();
    // Overrides the state the constructor leaves, so a row can start in the middle of a rally
    // without playing up to it.
    uint8_t state;
    // The level 3 rows start at 0.4 s so that their aim survives: after one step of 0.016 s the
    // timer is still running, and no random aim replaces the one in the row. For level 4 with the
    // ball away, the same field decides between going forward and withdrawing.
    float timer;
    TVector2D aim;
    TVector2D aiBat;
    TVector2D human;
    TVector2D humanVelocity;
    // The ball's top left corner. The level 5 distances count from the bat's right face: with the
    // bat at x = 0 and 20 wide, a ball at x = 79 is 59 px away and one at x = 80 is 60 px away. A
    // top of 222 puts the ball's centre at 230, level with a bat at y = 200, so no vertical
    // request mixes in.
    TVector2D ball;
    TVector2D ballVelocity;
    uint8_t shot; // level 5 only
    // Compared as a whole, so a row also fails on an extra request, not just on a missing one.
    uint8_t requests;
    // Think can change the state itself: level 5 goes from aiBallComing to aiStroke in the step
    // where the gap falls below 30.
    uint8_t stateAfter;
};

class ThinkRule : public AITest, public ::testing::WithParamInterface<TThinkCase> {};

// Builds the row's opponent, overwrites the whole situation, runs one step and compares the
// requests and the state. Because the fields are set after construction, nothing the constructor
// chose for them affects the result.
TEST_P(ThinkRule, AddsTheRequestsOfItsSituation)
{
    const TThinkCase& c = GetParam();
    auto s = c.make();
    // The positions and distances in the table were worked out for these sizes. Should the court's
    // defaults change, the test stops here instead of reporting many puzzling mismatches.
    ASSERT_EQ(s->AIBat->Width, 20);
    ASSERT_EQ(s->AIBat->Height, 60);
    ASSERT_EQ(s->Ball->Height, 16);
    // ShotChoice exists only in level 5, and make() returns the base type; for the other levels
    // the cast gives null and the column is ignored.
    if (auto* five = dynamic_cast<TAI5*>(s.get()))
        five->ShotChoice = c.shot;
    s->State = c.state;
    s->Timer = c.timer;
    s->Aim = c.aim;
    // The prediction starts from NextPosition while the steering reads Position, so both are set
    // to the same point; setting one alone would mix the new situation with the place the session
    // started from.
    s->AIBat->Position = s->AIBat->NextPosition = c.aiBat;
    s->HumanBat->Position = s->HumanBat->NextPosition = c.human;
    s->HumanBat->Velocity = c.humanVelocity;
    s->Ball->Position = s->Ball->NextPosition = c.ball;
    s->Ball->Velocity = c.ballVelocity;
    EXPECT_EQ(ThinkOnce(*s), c.requests);
    EXPECT_EQ(s->State, c.stateAfter);
}

// Bat at (0, 200) has its centre at 230. Person at (620, 100) unless said.
INSTANTIATE_TEST_SUITE_P(
    Situations, ThinkRule,
    ::testing::Values(
        // Level 1 waits at 220..240 height while the ball is away: nothing at all.
        TThinkCase{"L1BallAwayNothing",
                   &Make<TAI1>,
                   aiBallAway,
                   0,
                   {},
                   {0, 10},
                   {620, 100},
                   {},
                   {300, 100},
                   {400, 0},
                   0,
                   0,
                   aiBallAway},
        // Level 2 stands still while the person serves, wherever it is.
        TThinkCase{"L2PersonServingNothing",
                   &Make<TAI2>,
                   aiPersonServing,
                   0,
                   {},
                   {0, 10},
                   {620, 100},
                   {},
                   {600, 100},
                   {},
                   0,
                   0,
                   aiPersonServing},
        // Level 3 wanders while the person serves and drifts forward only when Aim.x > 0.
        TThinkCase{"L3DriftsForwardOnAimOne",
                   &Make<TAI3>,
                   aiPersonServing,
                   0.4f,
                   {1, 170},
                   {0, 200},
                   {620, 100},
                   {},
                   {600, 100},
                   {},
                   0,
                   brRight,
                   aiPersonServing},
        TThinkCase{"L3DriftsBackOnAimZero",
                   &Make<TAI3>,
                   aiPersonServing,
                   0.4f,
                   {0, 100},
                   {0, 200},
                   {620, 100},
                   {},
                   {600, 100},
                   {},
                   0,
                   brLeft | brUp,
                   aiPersonServing},
        // Level 3 ignores a ball beyond x = 400.
        TThinkCase{"L3BallBeyond400Nothing",
                   &Make<TAI3>,
                   aiBallComing,
                   0,
                   {},
                   {0, 10},
                   {620, 100},
                   {},
                   {400, 300},
                   {-400, 0},
                   0,
                   0,
                   aiBallComing},
        // Level 4 after a return: forward while the timer runs, then back; always toward 180..300.
        TThinkCase{"L4AwayForwardWhileTimerRuns",
                   &Make<TAI4>,
                   aiBallAway,
                   0.3f,
                   {},
                   {0, 210},
                   {620, 100},
                   {},
                   {300, 100},
                   {400, 0},
                   0,
                   brRight,
                   aiBallAway},
        TThinkCase{"L4AwayWithdrawsToTheMiddle",
                   &Make<TAI4>,
                   aiBallAway,
                   0,
                   {},
                   {50, 10},
                   {620, 100},
                   {},
                   {300, 100},
                   {400, 0},
                   0,
                   brLeft | brDown,
                   aiBallAway},
        // Level 4 while the person serves: back, toward halfway between 240 and the person (170..210).
        TThinkCase{"L4PersonServingFollowsHalfway",
                   &Make<TAI4>,
                   aiPersonServing,
                   0,
                   {},
                   {0, 300},
                   {620, 100},
                   {},
                   {600, 100},
                   {},
                   0,
                   brLeft | brUp,
                   aiPersonServing},
        // Level 4 without a prediction follows a ball left of 200, ignores one right of it.
        TThinkCase{"L4NoPredictionFollowsNearBall",
                   &Make<TAI4>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {150, 50},
                   {0, 300},
                   0,
                   brUp,
                   aiBallComing},
        TThinkCase{"L4BallBeyond460Nothing",
                   &Make<TAI4>,
                   aiBallComing,
                   0,
                   {},
                   {0, 10},
                   {620, 100},
                   {},
                   {500, 300},
                   {-300, 0},
                   0,
                   0,
                   aiBallComing},
        // Level 5 while the ball goes away: follows a slow ball, holds 200..280 against a fast
        // one, unless the person's bat moves sideways faster than 100 px/s.
        TThinkCase{"L5AwaySlowBallFollowed",
                   &Make<TAI5>,
                   aiBallAway,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {300, 100},
                   {300, 0},
                   scStraight,
                   brUp,
                   aiBallAway},
        TThinkCase{"L5AwayFastBallHoldsMiddle",
                   &Make<TAI5>,
                   aiBallAway,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {300, 100},
                   {500, 0},
                   scStraight,
                   0,
                   aiBallAway},
        TThinkCase{"L5AwayPersonMovingSideways",
                   &Make<TAI5>,
                   aiBallAway,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {-150, 0},
                   {300, 100},
                   {500, 0},
                   scStraight,
                   brUp,
                   aiBallAway},
        // Level 5 receiving: far off it closes in, or backs off from a ball of 800 px/s; 30..60 px it backs off.
        TThinkCase{"L5FarSlowBallAdvances",
                   &Make<TAI5>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {300, 222},
                   {-400, 0},
                   scStraight,
                   brRight,
                   aiBallComing},
        TThinkCase{"L5FarFastBallBacksOff",
                   &Make<TAI5>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {300, 222},
                   {-800, 0},
                   scStraight,
                   brLeft,
                   aiBallComing},
        TThinkCase{"L5NearBacksOff",
                   &Make<TAI5>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {60, 222},
                   {-400, 0},
                   scStraight,
                   brLeft,
                   aiBallComing},
        // The gap between ball and bat face at its boundaries: 60 is far, 59 near, 30 near, 29 the stroke.
        TThinkCase{"L5Gap60IsFar",
                   &Make<TAI5>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {80, 222},
                   {-400, 0},
                   scStraight,
                   brRight,
                   aiBallComing},
        TThinkCase{"L5Gap59IsNear",
                   &Make<TAI5>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {79, 222},
                   {-400, 0},
                   scStraight,
                   brLeft,
                   aiBallComing},
        TThinkCase{"L5Gap30IsNear",
                   &Make<TAI5>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {50, 222},
                   {-400, 0},
                   scStraight,
                   brLeft,
                   aiBallComing},
        TThinkCase{"L5Gap29StartsTheStroke",
                   &Make<TAI5>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {49, 222},
                   {-400, 0},
                   scStraight,
                   0,
                   aiStroke},
        // Stroke 0 aims 25 px lower: the crossing at 230 becomes 255, below the centre.
        TThinkCase{"L5LowStrokeAimsLower",
                   &Make<TAI5>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {300, 222},
                   {-400, 0},
                   scLow,
                   brDown | brRight,
                   aiBallComing},
        // Without a prediction: below 700 px/s toward the ball's lower half, faster toward halfway.
        TThinkCase{"L5NoPredictionSlow",
                   &Make<TAI5>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {300, 100},
                   {0, 300},
                   scStraight,
                   brUp,
                   aiBallComing},
        TThinkCase{"L5NoPredictionFast",
                   &Make<TAI5>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {300, 400},
                   {0, 800},
                   scStraight,
                   brDown,
                   aiBallComing},
        // A crossing outside the court (it would bounce first) is not tracked; each level's other rule applies.
        TThinkCase{"L1OutOfCourtCopiesThePerson",
                   &Make<TAI1>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 10},
                   {},
                   {200, 50},
                   {-300, -300},
                   0,
                   brUp,
                   aiBallComing},
        TThinkCase{"L3OutOfCourtNothing",
                   &Make<TAI3>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {300, 50},
                   {-300, -300},
                   0,
                   0,
                   aiBallComing},
        TThinkCase{"L4OutOfCourtFollowsNearBall",
                   &Make<TAI4>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {150, 50},
                   {-300, -300},
                   0,
                   brUp,
                   aiBallComing},
        TThinkCase{"L5OutOfCourtFollowsTheBall",
                   &Make<TAI5>,
                   aiBallComing,
                   0,
                   {},
                   {0, 200},
                   {620, 100},
                   {},
                   {300, 50},
                   {-300, -300},
                   scStraight,
                   brUp,
                   aiBallComing}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows the generator draw by draw: a replica with the same seed must produce the same aims,
// which fixes the number, order and ranges of the draws. Swapping x and y, or one additional draw
// in between, would make the two sequences part.
TEST_F(AITest, WanderDrawsXThenYAndWaitsItsPeriod)
{
    TAI1 s;
    s.BallAtBorder(*s.Ball, bdRight); // its point: it holds the ball and wanders
    ASSERT_EQ(s.State, aiServing);
    // Seeded after the session is built and has its point, so that any draws made up to then do
    // not count and both generators start level.
    RandSeed(5);
    TRandom replica(5);
    // A timer that has run out makes the next step draw at once.
    s.Timer = 0;
    ThinkOnce(s, 0.1f);
    // One of -2, -1, 0 and 1. The height drawn next lies in 0..419, the court's 480 less the bat's
    // 60, so the aimed top keeps the whole bat inside.
    EXPECT_FLOAT_EQ(s.Aim.x, float(replica.Below(4) - 2));
    EXPECT_FLOAT_EQ(s.Aim.y, float(replica.Below(480 - 60)));
    // The step that draws sets the full period and does not take its own 0.1 s off it.
    EXPECT_FLOAT_EQ(s.Timer, 0.5f);
    const TVector2D aim = s.Aim;
    for (int i = 0; i < 5; ++i)
        ThinkOnce(s, 0.1f); // 0.5 s run down (within single precision) ...
    EXPECT_EQ(s.Aim, aim);
    EXPECT_EQ(s.AIBat->HeldBall, s.Ball); // ... while the serve delay still holds the ball
    // Five subtractions of 0.1 from 0.5 need not end at exactly zero in single precision. If a
    // tiny rest is left, one more step uses it up here, so the step after the loop is certain to
    // be the one that draws.
    while (s.Timer > 0)
        ThinkOnce(s, 0.1f);
    ThinkOnce(s, 0.1f); // the next draw
    EXPECT_FLOAT_EQ(s.Aim.x, float(replica.Below(4) - 2));
    EXPECT_FLOAT_EQ(s.Aim.y, float(replica.Below(480 - 60)));
}

// ------------------------------------------------------------ level 1

TEST_F(AITest, Level1ReactLineFallsByFivePerContactAndAServeRestoresIt)
{
    // The line starts at x = 270 and moves 5 px toward the computer's side with each contact,
    // whichever bat made it. After 54 contacts it has come down by 54 * 5 = 270, to zero. The last
    // pass has i = 53, which is odd, so the computer's bat makes the final contact and the state
    // ends as aiBallAway.
    TAI1 s;
    EXPECT_FLOAT_EQ(s.ReactLine, 270.0f);
    for (int i = 0; i < 54; ++i)
        s.BallHitBat(*s.Ball, i % 2 == 0 ? *s.HumanBat : *s.AIBat, bfLeft, hkNormal);
    EXPECT_FLOAT_EQ(s.ReactLine, 0.0f);
    EXPECT_EQ(s.State, aiBallAway); // the last contact was its own

    // A ball coming straight at it at x = 5 is no longer predicted: it copies
    // the person's height instead (the ball is left of 310).
    s.State = aiBallComing;
    s.Ball->Position = s.Ball->NextPosition = Vector(5, 100);
    s.Ball->Velocity = Vector(-400, 0);
    s.Ball->Spin = 0;
    // The centres decide: the bat's is at 330 and the person's at 40, so copying the person means
    // going up.
    s.AIBat->Position = Vector(0, 300);
    s.HumanBat->Position = Vector(620, 10);
    EXPECT_EQ(ThinkOnce(s), brUp);

    s.Served(*s.HumanBat); // any serve, either side
    EXPECT_FLOAT_EQ(s.ReactLine, 270.0f);
}

TEST_F(AITest, Level1TracksAStraightBallAndBacksAwayWhenClose)
{
    TAI1 s;
    s.State = aiBallComing;
    s.Ball->Velocity = Vector(-400, 0);
    s.AIBat->Position = Vector(0, 300); // centre 330
    s.HumanBat->Position = Vector(620, 300);
    // 200 is left of the fresh reaction line at 270 and the ball has no sideways spin, so the
    // prediction applies; the height of 108 is the ball's top of 100 plus half its size.
    s.Ball->Position = s.Ball->NextPosition = Vector(200, 100);
    EXPECT_EQ(ThinkOnce(s), brUp); // predicted at 108: up toward it
    s.Ball->Position = s.Ball->NextPosition = Vector(45, 100);
    EXPECT_EQ(ThinkOnce(s), brLeft); // 25 px in front of its face: back away
    // With spin of 0.1 it does not predict; right of 310 it goes home.
    s.Ball->Spin = 0.1f;
    // The spin set above stays on for both checks that follow. They differ in the side of the 310
    // limit: at 200 the person is copied, and since both bats stand at 300 there is nothing to do;
    // at 320 the bat withdraws, for which it is first placed away from the left edge.
    s.Ball->Position = s.Ball->NextPosition = Vector(200, 100);
    EXPECT_EQ(ThinkOnce(s), 0); // copies the person's height (centre already inside)
    s.Ball->Position = s.Ball->NextPosition = Vector(320, 100);
    s.AIBat->Position = Vector(100, 300);
    EXPECT_EQ(ThinkOnce(s), brLeft);
}

TEST_F(AITest, Level1HoldsTheMiddleWhileThePersonServes)
{
    TAI1 s;
    // The centre is at 40, well above the band of 220..240, and y grows downward, so the request
    // is brDown.
    s.AIBat->Position = Vector(0, 10);
    EXPECT_EQ(ThinkOnce(s), brDown);
    s.AIBat->Position = Vector(0, 200); // centre 230: inside 220..240
    EXPECT_EQ(ThinkOnce(s), 0);
}

// ------------------------------------------------------------ level 2

TEST_F(AITest, Level2ReturnsAt85PerCent)
{
    // Calls the contact hook directly, without a real collision, so the speed before and after
    // shows what the hook itself does: 400 * 0.85 = 340.
    TAI2 s;
    s.Ball->Velocity = Vector(400, 0);
    s.BallHitBat(*s.Ball, *s.AIBat, bfRight, hkNormal);
    EXPECT_FLOAT_EQ(s.Ball->Velocity.x, 340.0f);
    EXPECT_EQ(s.State, aiBallAway);
    // The velocity is set anew because the call before has already slowed the ball, and the
    // vertical part is now non-zero so that a change to either component would be seen.
    s.Ball->Velocity = Vector(-400, 100);
    s.BallHitBat(*s.Ball, *s.HumanBat, bfLeft, hkNormal);
    EXPECT_EQ(s.Ball->Velocity, Vector(-400, 100)); // the person's returns keep their speed
    EXPECT_EQ(s.State, aiBallComing);
}

TEST_F(AITest, Level2StepsIntoASlowBallAndIgnoresOneItCannotPredict)
{
    TAI2 s;
    s.State = aiBallComing;
    s.AIBat->Position = Vector(0, 200);
    // The ball is 20 px in front of the bat's face and its centre, 222 + 8 = 230, is level with
    // the bat's, so only the forward or backward request remains. Between 400 and 420 px/s the
    // answer turns from stepping in to backing off.
    s.Ball->Position = s.Ball->NextPosition = Vector(40, 222);
    s.Ball->Velocity = Vector(-400, 0);
    EXPECT_EQ(ThinkOnce(s), brRight);
    s.Ball->Velocity = Vector(-420, 0);
    EXPECT_EQ(ThinkOnce(s), brLeft);
    // Heading out over the top before it reaches the line: nothing at all.
    s.Ball->Position = s.Ball->NextPosition = Vector(300, 50);
    // The centre starts at 58 and rises one pixel for each pixel travelled left, so the ball is
    // out after 58 px, long before it gets from x = 300 to the bat.
    s.Ball->Velocity = Vector(-300, -300);
    EXPECT_EQ(ThinkOnce(s), 0);
    s.State = aiPersonServing;
    s.Ball->Position = s.Ball->NextPosition = Vector(100, 222);
    EXPECT_EQ(ThinkOnce(s), 0);
}

// ------------------------------------------------------------ level 3

TEST_F(AITest, Level3ReceivesRightAfterItsServeAndMovesWithTheBall)
{
    TAI3 s;
    s.BallAtBorder(*s.Ball, bdRight); // its point: it serves
    ASSERT_EQ(s.State, aiServing);
    // Ends the serve delay by hand so that a single Think is enough to release the ball.
    s.PlayField->ServeTimer = 0;
    ThinkOnce(s);
    EXPECT_EQ(s.AIBat->HeldBall, nullptr);
    // For level 3 this state comes from Think, not from the hook: Served for its own bat leaves
    // aiBallAway, as the test of all levels shows, and the score board below proves that the hook
    // ran too. The level starts tracking immediately.
    EXPECT_EQ(s.State, aiBallComing);
    EXPECT_EQ(s.LeftScore->Target, s.LeftScore->OutPos); // Served ran

    // The ball still near the bat (and level with it, so tracking adds
    // nothing), going down: forward and down with it.
    s.AIBat->Position = Vector(0, 200);
    s.Ball->Position = s.Ball->NextPosition = Vector(10, 222);
    s.Ball->Velocity = Vector(400, 120);
    // The mask narrows the check to forward, up and down. Other bits, brLeft among them, are left
    // open here.
    EXPECT_EQ(ThinkOnce(s) & (brRight | brDown | brUp), brRight | brDown);
    s.Ball->Velocity = Vector(400, -120);
    EXPECT_EQ(ThinkOnce(s) & (brRight | brDown | brUp), brRight | brUp);
}

TEST_F(AITest, Level3WandersAfterItsOwnReturn)
{
    TAI3 s;
    s.BallHitBat(*s.Ball, *s.AIBat, bfRight, hkNormal);
    // No serve is taking place: the level uses this state for its waiting time after a return as
    // well, because it is the one in which it wanders. The person's next contact brings it back to
    // receiving.
    EXPECT_EQ(s.State, aiPersonServing);
    s.BallHitBat(*s.Ball, *s.HumanBat, bfLeft, hkNormal);
    EXPECT_EQ(s.State, aiBallComing);
}

// ------------------------------------------------------------ level 4

TEST_F(AITest, Level4DrawsAggressiveOnEveryContactOneInFour)
{
    // The flag is drawn afresh with each contact, and the replica shows that each takes exactly
    // one Below(4), with 0 meaning aggressive. A contact that drew nothing, or drew twice, would
    // shift the sequence, and the assertion inside the loop would stop at the first contact that
    // differs.
    TAI4 s;
    EXPECT_FALSE(s.Aggressive);
    RandSeed(99);
    TRandom replica(99);
    int aggressive = 0;
    for (int i = 0; i < 400; ++i) {
        TBat& bat = i % 2 == 0 ? *s.HumanBat : *s.AIBat; // the person's contacts draw too
        s.BallHitBat(*s.Ball, bat, bfLeft, hkNormal);
        ASSERT_EQ(s.Aggressive, replica.Below(4) == 0) << i;
        aggressive += s.Aggressive;
    }
    // A quarter of 400 contacts is 100. The seed is fixed, so the count is the same on each run;
    // the margin only keeps the check independent of the chosen seed.
    EXPECT_NEAR(aggressive, 100, 30);
    s.Served(*s.HumanBat);
    EXPECT_FALSE(s.Aggressive);
}

// Within 30 px of the crossing, level 4 steps forward into a slow ball (above
// -450 px/s) whatever its mood, into a fast one only when aggressive, and then
// plays forward 0.7 s instead of 0.3 s.
TEST_F(AITest, Level4StepsIntoSlowBallsAndIntoFastOnesWhenAggressive)
{
    struct Row {
        bool aggressive;
        float vx;
        bool forward;
        float timer;
    };
    // The row with -450 pins the edge: that speed still counts as fast, and -449 is the first
    // listed one that is slow. An expected timer of 0 means that the bat did not step in and no
    // forward time was started.
    const Row rows[] = {{false, -500, false, 0.0f}, {false, -450, false, 0.0f}, {false, -449, true, 0.3f},
                        {false, -200, true, 0.3f},  {true, -500, true, 0.7f},   {true, -200, true, 0.7f}};
    for (const Row& r : rows) {
        // A new session for each row, so a timer started by one row cannot be taken for the result
        // of the next.
        TAI4 s;
        s.State = aiBallComing;
        // Set directly instead of being drawn at a contact, so the row alone decides the mood.
        s.Aggressive = r.aggressive;
        s.AIBat->Position = Vector(0, 200);
        s.Ball->Position = s.Ball->NextPosition = Vector(40, 222);
        s.Ball->Velocity = Vector(r.vx, 0);
        const uint8_t in = ThinkOnce(s);
        // Only the forward bit is compared. The timer set in the same step is what later keeps the
        // bat going forward while the ball is away.
        EXPECT_EQ((in & brRight) != 0, r.forward) << "aggressive " << r.aggressive << " vx " << r.vx;
        EXPECT_FLOAT_EQ(s.Timer, r.timer) << "aggressive " << r.aggressive << " vx " << r.vx;
    }
}

// ------------------------------------------------------------ level 5

TEST_F(AITest, Level5ServesTheMomentTheDelayEndsWithoutMoving)
{
    // Plays a short point first, because the opponent has to win the ball before it can serve: the
    // person serves and the ball leaves on the right.
    TAI5 s;
    ASSERT_TRUE(Serve(*s.HumanBat, true));
    s.Served(*s.HumanBat);
    s.BallAtBorder(*s.Ball, bdRight);
    ASSERT_EQ(s.State, aiServing);
    const TVector2D start = s.AIBat->Position;
    int frame = 0;
    float timerBefore = 0;
    // The limit of 200 frames, 4 s of play, ends the loop if the serve never comes; the checks
    // after it then fail instead of the test hanging.
    while (s.AIBat->HeldBall != nullptr && frame < 200) {
        timerBefore = s.PlayField->ServeTimer;
        // A whole frame, not just a Think: the serve delay has to run down and the bat has to be
        // free to move, or the check that it stays in place would prove nothing.
        s.Frame(0.02f);
        ++frame;
        if (s.AIBat->HeldBall != nullptr) {
            EXPECT_EQ(s.AIBat->Position, start) << frame;
        }
    }
    EXPECT_LE(timerBefore, 0.0f);             // it served in the first frame the delay allowed ...
    // 1.4 s in steps of 0.02 s is 70 frames, and the next one serves, which makes 71. The
    // tolerance allows a frame either way for rounding in the timer.
    EXPECT_NEAR(frame, 1.4 / 0.02 + 1, 1.01); // ... which is right after 1.4 s
    EXPECT_EQ(s.State, aiBallAway);
    EXPECT_GT(s.Ball->Velocity.x, 0.0f);
}

struct TKillerCase {
    int32_t personScore;
    // Bounds instead of exact counts, except at the ends of the scale: up to 7 points there must
    // be none, from 14 on each return must be a killer.
    int minKillers, maxKillers; // out of 300 returns
};

class Level5Killer : public AITest, public ::testing::WithParamInterface<TKillerCase> {};

// Plays 300 returns at a fixed score and counts the killers, checking with each one that the shot,
// the curve and the speed belong together. The person's score is the right one.
TEST_P(Level5Killer, ChanceGrowsWithThePersonsScore)
{
    TAI5 s;
    s.RightScore->SetValue(GetParam().personScore);
    int killers = 0;
    for (int i = 0; i < 300; ++i) {
        // Set again on each pass because a killer adds 200 px/s to the sideways speed; without the
        // reset 300 would become 500, then 700, and the exact comparisons would fail. The vertical
        // speed must come through unchanged.
        s.Ball->Velocity = Vector(300, -50);
        s.BallHitBat(*s.Ball, *s.AIBat, bfRight, hkNormal);
        if (s.ShotChoice == scKiller) {
            ++killers;
            EXPECT_TRUE(s.Ball->Curve);
            EXPECT_EQ(s.Ball->Velocity, Vector(500, -50));
        } else {
            // A killer in an earlier pass has left the curve switched on, so this also shows that
            // an ordinary return switches it off again.
            EXPECT_FALSE(s.Ball->Curve);
            EXPECT_EQ(s.Ball->Velocity, Vector(300, -50));
        }
    }
    EXPECT_GE(killers, GetParam().minKillers);
    EXPECT_LE(killers, GetParam().maxKillers);
}

INSTANTIATE_TEST_SUITE_P(Scores, Level5Killer,
                         ::testing::Values(TKillerCase{0, 0, 0}, TKillerCase{7, 0, 0}, TKillerCase{8, 20, 70},
                                           TKillerCase{12, 75, 125}, TKillerCase{14, 300, 300},
                                           TKillerCase{15, 300, 300}, TKillerCase{40, 300, 300}),
                         [](const auto& info) { return "Person" + std::to_string(info.param.personScore); });

TEST_F(AITest, Level5AimsByThePersonsHeightAndCancelsThePersonsCurl)
{
    // With the person still at zero points the killer is out of the question, so the shot follows
    // from the height of the person's bat alone. 240 itself belongs to the high shot, and 300
    // gives the low one.
    TAI5 s;
    s.HumanBat->Position.y = 300;
    s.BallHitBat(*s.Ball, *s.AIBat, bfRight, hkNormal);
    EXPECT_EQ(s.ShotChoice, scLow);
    s.HumanBat->Position.y = 240; // not below 240
    s.BallHitBat(*s.Ball, *s.AIBat, bfRight, hkNormal);
    EXPECT_EQ(s.ShotChoice, scHigh);
    // Switched on by hand to show that the person's contact takes the curve off the ball, whoever
    // gave it.
    s.Ball->Curve = true;
    s.BallHitBat(*s.Ball, *s.HumanBat, bfLeft, hkNormal);
    EXPECT_FALSE(s.Ball->Curve);
    EXPECT_EQ(s.State, aiBallComing);
    s.Served(*s.HumanBat);
    EXPECT_EQ(s.ShotChoice, scStraight);
}

TEST_F(AITest, Level5StrokeLastsThreeTenthsThenTheBallGoesAway)
{
    TAI5 s;
    s.State = aiBallComing;
    s.ShotChoice = scHigh;
    s.AIBat->Position = s.AIBat->NextPosition = Vector(100, 200);
    s.Ball->Position = s.Ball->NextPosition = Vector(140, 222); // 20 px from its face
    s.Ball->Velocity = Vector(-400, 0);
    // This step only starts the stroke: the ball is 20 px from the bat's face, inside the 30 px
    // limit. The timer therefore still holds its full 0.3 s afterwards.
    ThinkOnce(s);
    ASSERT_EQ(s.State, aiStroke);
    EXPECT_FLOAT_EQ(s.Timer, 0.3f);
    int frames = 0;
    while (s.State == aiStroke && frames < 100) {
        // The shot choice shapes the stroke: scHigh swings forward and down, while scKiller, at
        // the end of this test, goes up only. The request is expected in the last frame too, the
        // one that changes the state.
        EXPECT_EQ(ThinkOnce(s, 0.05f), brRight | brDown);
        ++frames;
    }
    // The timer runs down in single precision; the frame after it ran out passes to state 1.
    int decrements = 0;
    // Repeats the session's own subtractions to learn how many steps empty the timer. By plain
    // arithmetic it is 0.3 / 0.05 = 6, but rounding can add or save one, so the frame count is
    // compared with this result and not with a fixed 7.
    for (float t = 0.3f; t > 0; t -= 0.05f)
        ++decrements;
    EXPECT_NEAR(decrements, 6, 1);
    EXPECT_EQ(frames, decrements + 1);
    EXPECT_EQ(s.State, aiBallAway);
    // Put back by hand. The timer has already run out, so this single step is again the closing
    // frame of a stroke, and it must still give the killer's request.
    s.State = aiStroke;
    s.ShotChoice = scKiller;
    EXPECT_EQ(ThinkOnce(s), brUp);
}

TEST_F(AITest, Level5StandsForwardMirroringThePersonWhileThePersonServes)
{
    // A new session begins with the person serving, so no state has to be set.
    TAI5 s;
    s.HumanBat->Position.y = 50;
    s.AIBat->Position = Vector(0, 200);
    const uint8_t in = ThinkOnce(s);
    // The person's top of 50 becomes the aim's height, far above the bat's 200, hence up. The
    // aim's x is checked only as a range, from 0 to just under 50, and the timer shows that this
    // aim is renewed after 0.2 s, sooner than the 0.5 s of the wandering in level 1.
    EXPECT_EQ(in, brUp | brRight);
    EXPECT_FLOAT_EQ(s.Aim.y, 50.0f);
    EXPECT_GE(s.Aim.x, 0.0f);
    EXPECT_LT(s.Aim.x, 50.0f);
    EXPECT_FLOAT_EQ(s.Timer, 0.2f);
}

} // namespace
} // namespace rkt2::test
