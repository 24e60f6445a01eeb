// The rules of a match: sounds by event, the win test, the keys every match
// shares, loading the court. Real files in a temporary court, the dummy video
// and audio drivers, the scripted host for the run loop.

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/Random.h"
#include "audio/Audio.h"
#include "match/MatchTestUtil.h"
#include "match/uGameSession.h"
#include "match/uTwoPlayer.h"
#include "support/DisplayFixture.h"
#include "support/Readability.h"

namespace rkt2::test {
namespace {

// Checks a match session from outside: a test writes a court and sometimes a config to disk,
// builds a session on them, feeds it events, then reads back sounding samples, scores, board
// targets or pixels. The events come from direct calls such as BallAtBorder and BallHitBat, or
// from Run with a scripted list of keys and idle steps. Files and the chosen court must be in
// place before the session is built, because its constructor loads them. The fixtures stack: this
// one gives a display and a court, and others add audio, the scripted host or a recorded sleep.
class MatchSessionTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        world.WriteCourt("Test");
        // A fixed seed starts each test from the same random state. Tests that need the first
        // server still ask which bat holds the ball and do not rely on the seed.
        RandSeed(7);
    }
    // Members are built in this order and destroyed in reverse, so the display is up before the
    // world exists and outlives it.
    TTestDisplay display{32};
    TMatchWorld world;
};

// Sound really plays: the dummy audio driver runs a real mixer, so a bank
// that was played has its sample sounding.
class MatchSoundTest : public MatchSessionTest {
  protected:
    void SetUp() override
    {
        MatchSessionTest::SetUp();
        // A fatal failure here makes the test framework skip the test body, so no sound test runs
        // without a mixer. TearDown is still called.
        ASSERT_TRUE(AudioInit(44100));
    }
    // Runs after the test body has returned, so a session local to the body is already destroyed
    // while the audio is still open.
    void TearDown() override { AudioFree(); }
};

// The names of the banks whose (one) sample is sounding.
std::set<std::string> Sounding(const TGameSession& s)
{
    const std::vector<std::pair<std::string, TSoundBank*>> banks = {
        {"lefthit", s.LeftHitBank},     {"righthit", s.RightHitBank},
        {"score", s.ScoreBank},         {"border", s.BorderBank},
        {"smash", s.SmashBank},         {"spin", s.SpinBank},
        {"fumble", s.FumbleBank},       {"ace", s.AceBank},
        {"longball1", s.LongBall1Bank}, {"longball2", s.LongBall2Bank},
        {"longball3", s.LongBall3Bank}};
    std::set<std::string> playing;
    // A null bank and a bank without entries both add nothing, so a court that lacks a bank can be
    // asked in the same way. The result is the complete set, so comparing it also catches a bank
    // that should have stayed silent.
    for (const auto& [name, bank] : banks)
        for (int32_t i = 0; bank != nullptr && i < bank->Count(); ++i)
            if (SampleIsPlaying(bank->Entry(i).Handle()))
                playing.insert(name);
    return playing;
}

TEST_F(MatchSoundTest, EveryBankLoadsItsListFromTheUsersCourt)
{
    T2PlayerSession s;
    EXPECT_EQ(s.Banks.Count(), 11);
    for (int32_t i = 0; i < s.Banks.Count(); ++i) {
        // Fatal, because the next line reads entry 0, which an empty bank does not have.
        ASSERT_EQ(s.Banks.Bank(i).Count(), 1) << i;
        EXPECT_NE(s.Banks.Bank(i).Entry(0).Handle(), 0u) << i;
    }
    EXPECT_TRUE(Sounding(s).empty());
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct THitCase {
    const char* name;
    int side; // 0 left bat, 1 right bat
    uint8_t kind;
    bool withSpinBank;
    std::set<std::string> expected;
};

class HitSounds : public MatchSoundTest, public ::testing::WithParamInterface<THitCase> {};

TEST_P(HitSounds, ContactPlaysTheBanksOfItsKindAndSide)
{
    const THitCase& c = GetParam();
    // The court without spin.sb must be written and chosen before the session below loads its
    // banks.
    if (!c.withSpinBank) {
        TCourtOptions o;
        o.omitBanks = {"spin.sb"};
        world.WriteCourt("NoSpin", o);
        Settings.court = "NoSpin";
    }
    T2PlayerSession s;
    TBat& bat = c.side == 0 ? *s.LeftBat : *s.RightBat;
    // Each bat is struck on the face turned towards its opponent: the left bat on its right face,
    // the right bat on its left.
    s.BallHitBat(*s.Ball, bat, c.side == 0 ? bfRight : bfLeft, c.kind);
    EXPECT_EQ(Sounding(s), c.expected);
}

// A spin replaces the sound of the side, while a smash is added to it. Without a spin bank a spin
// falls back to the sound of the side, and an edge contact plays the fumble alone.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HitSounds,
    ::testing::Values(
        THitCase{.name = "NormalLeft", .side = 0, .kind = hkNormal, .withSpinBank = true, .expected = {"lefthit"}},
        THitCase{.name = "NormalRight", .side = 1, .kind = hkNormal, .withSpinBank = true, .expected = {"righthit"}},
        THitCase{.name = "Spin", .side = 1, .kind = hkSpin, .withSpinBank = true, .expected = {"spin"}},
        THitCase{
            .name = "SpinWithoutSpinBank", .side = 0, .kind = hkSpin, .withSpinBank = false, .expected = {"lefthit"}},
        THitCase{
            .name = "SmashRight", .side = 1, .kind = hkSmash, .withSpinBank = true, .expected = {"righthit", "smash"}},
        THitCase{
            .name = "SmashLeft", .side = 0, .kind = hkSmash, .withSpinBank = true, .expected = {"lefthit", "smash"}},
        THitCase{.name = "Edge", .side = 0, .kind = hkTopBottom, .withSpinBank = true, .expected = {"fumble"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TRallyCase {
    int32_t rally;
    std::set<std::string> expected;
};

class RallySounds : public MatchSoundTest, public ::testing::WithParamInterface<TRallyCase> {};

TEST_P(RallySounds, PointPlaysScoreAndTheSoundOfTheRallyLength)
{
    T2PlayerSession s;
    // The count is set by hand in place of playing the hits, and before the point, since the point
    // is what turns it into a sound.
    s.PlayField->RallyCount = GetParam().rally;
    EXPECT_FALSE(s.BallAtBorder(*s.Ball, bdLeft)); // a point: the ball is not bounced
    EXPECT_EQ(Sounding(s), GetParam().expected);
    EXPECT_EQ(s.RightScore->Value, 1);
}

// The cases sit on both sides of each limit: 0 is an ace, 1 to 6 add nothing to the score sound, 7
// to 12 give longball1, 13 to 16 longball2, and from 17 on longball3.
INSTANTIATE_TEST_SUITE_P(
    Lengths, RallySounds,
    ::testing::Values(TRallyCase{0, {"score", "ace"}}, TRallyCase{1, {"score"}}, TRallyCase{6, {"score"}},
                      TRallyCase{7, {"score", "longball1"}}, TRallyCase{12, {"score", "longball1"}},
                      TRallyCase{13, {"score", "longball2"}}, TRallyCase{16, {"score", "longball2"}},
                      TRallyCase{17, {"score", "longball3"}}, TRallyCase{60, {"score", "longball3"}}),
    [](const auto& info) { return "Rally" + std::to_string(info.param.rally); });

struct TBorderCase {
    const char* name;
    uint8_t border;
    float x;
    float speed; // px/s, horizontal
    int32_t pan;
    int32_t rate; // with AudioFrequency 22050 and the minimum speed 400
};

class BorderSound : public MatchSoundTest, public ::testing::WithParamInterface<TBorderCase> {};

TEST_P(BorderSound, PanFollowsXAndRateFollowsSpeed)
{
    const TBorderCase& c = GetParam();
    // The mixer was opened at 44100, yet the expected rates are built on 22050: the base is this
    // setting and not the rate of the device.
    Settings.AudioFrequency = 22050;
    T2PlayerSession s;
    // The border is passed as an argument, so y can stay 10 even in the bdBottom cases.
    s.Ball->Position = Vector(c.x, 10);
    s.Ball->Velocity = Vector(c.speed, 0);
    // The expected rates are differences from this minimum, so with another value the checks below
    // would mean nothing.
    ASSERT_FLOAT_EQ(s.Ball->MinSpeed, 400.0f);

    // The result tells the playfield whether to bounce the ball: true at the top and bottom, false
    // when the border gave a point.
    EXPECT_TRUE(s.BallAtBorder(*s.Ball, c.border)); // the playfield bounces it
    EXPECT_EQ(Sounding(s), std::set<std::string>{"border"});
    TSampleInfo info;
    ASSERT_TRUE(SampleGetInfo(s.BorderBank->Entry(0).Handle(), info));
    EXPECT_EQ(info.Pan, c.pan);
    EXPECT_EQ(info.Rate, c.rate);
    EXPECT_EQ(s.RightScore->Value + s.LeftScore->Value, 0);
}

// The numbers fit a pan of x * 100 / 640 and a rate of 22050 plus ten times the speed above the
// minimum, both cut to whole numbers. So x 623 gives 97.3 and pan 97, x 12.7 gives 1.98 and pan 1,
// speed 300 gives 22050 - 1000 = 21050, and speed 512.38 gives 22050 + 1123.8, cut to 23173.
INSTANTIATE_TEST_SUITE_P(
    Bounces, BorderSound,
    ::testing::Values(
        TBorderCase{.name = "LeftEndAtMinimumSpeed", .border = bdTop, .x = 2, .speed = 400, .pan = 0, .rate = 22050},
        TBorderCase{.name = "RightEnd", .border = bdBottom, .x = 623, .speed = 400, .pan = 97, .rate = 22050},
        TBorderCase{.name = "Middle", .border = bdTop, .x = 320, .speed = 400, .pan = 50, .rate = 22050},
        TBorderCase{.name = "TruncatedPan", .border = bdTop, .x = 12.7f, .speed = 400, .pan = 1, .rate = 22050},
        TBorderCase{.name = "SlowerIsLower", .border = bdTop, .x = 320, .speed = 300, .pan = 50, .rate = 21050},
        TBorderCase{
            .name = "FasterIsHigher", .border = bdBottom, .x = 320, .speed = 512.38f, .pan = 50, .rate = 23173}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BorderSoundMath, TruncatesTowardZero)
{
    EXPECT_EQ(BorderPan(6.39f), 0);
    // -6.5 * 100 / 640 is about -1.02. Truncation gives -1 where rounding down would give -2.
    EXPECT_EQ(BorderPan(-6.5f), -1);
    EXPECT_EQ(BorderFrequency(399.95f, 400.0f, 44100), 44100); // -0.5 truncates to 0
    // The speed is 0.15 below the minimum, which makes -1.5 and truncates to -1. Rounding down
    // would give 44098.
    EXPECT_EQ(BorderFrequency(399.85f, 400.0f, 44100), 44099);
    // Converting a float beyond the range of int32_t is undefined in C++, so the limit has to be
    // applied before the conversion.
    EXPECT_EQ(BorderFrequency(1e30f, 400.0f, 44100), INT32_MAX); // saturates instead of overflowing
}

struct TWinCase {
    const char* name;
    int32_t toWin;
    std::vector<uint8_t> borders; // in order; bdLeft gives the right player the point
    bool over;
    // Compared only when the match is over; the other cases leave it empty.
    std::string message;
};

class WinTest : public MatchSessionTest, public ::testing::WithParamInterface<TWinCase> {};

TEST_P(WinTest, MatchIsDecidedAtPointsToWin)
{
    const TWinCase& c = GetParam();
    // Written before the session is built, since the session reads its config while it is
    // constructed.
    world.WriteConfig("match", "[GameConfig]\nPointsToWin=" + std::to_string(c.toWin) + "\n");
    T2PlayerSession s;
    // Shows that the file was really read, and that 0 and -3 reach the win test as they are,
    // without being raised to a usable number.
    ASSERT_EQ(s.PlayField->Config.PointsToWin, c.toWin);
    for (uint8_t b : c.borders)
        s.BallAtBorder(*s.Ball, b);
    EXPECT_EQ(s.Over, c.over);
    if (c.over) {
        EXPECT_EQ(s.MessageBoard->Text, c.message);
        EXPECT_EQ(s.MessageBoard->Target, s.MessageBoard->HomePos);
    } else {
        // While the match goes on, the message board must keep aiming at its place off the court.
        EXPECT_EQ(s.MessageBoard->Target, s.MessageBoard->OutPos);
    }
}

// Builds a list of borders that gives each side its number of points, in turn and with the right
// player first, until the longer side is used up. Points(2, 1) gives bdLeft, bdRight, bdLeft.
// Taking turns keeps the score level, so Points(14, 14) never brings a side to 15 on the way.
std::vector<uint8_t> Points(int right, int left)
{
    std::vector<uint8_t> v;
    for (int i = 0; i < right || i < left; ++i) {
        if (i < right)
            v.push_back(bdLeft);
        if (i < left)
            v.push_back(bdRight);
    }
    return v;
}

// 15 to 14 ends the match, so no lead of two points is needed. With a limit of 0 or less both
// sides have reached it as soon as the first point is tested. The right player is tested first and
// wins with 0 points, although bdRight gave that point to the left player.
INSTANTIATE_TEST_SUITE_P(
    Scores, WinTest,
    ::testing::Values(
        TWinCase{.name = "FourteenAllGoesOn", .toWin = 15, .borders = Points(14, 14), .over = false, .message = ""},
        TWinCase{.name = "FifteenFourteenEndsIt",
                 .toWin = 15,
                 .borders =
                     [] {
                         auto v = Points(14, 14);
                         v.push_back(bdRight);
                         return v;
                     }(),
                 .over = true,
                 .message = "LEFT PLAYER WON"},
        TWinCase{
            .name = "FifteenNil", .toWin = 15, .borders = Points(15, 0), .over = true, .message = "RIGHT PLAYER WON"},
        TWinCase{.name = "ZeroFirstPointRightIsTestedFirst",
                 .toWin = 0,
                 .borders = {bdRight},
                 .over = true,
                 .message = "RIGHT PLAYER WON"},
        TWinCase{.name = "NegativeLikeZero",
                 .toWin = -3,
                 .borders = {bdRight},
                 .over = true,
                 .message = "RIGHT PLAYER WON"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatchSessionTest, ThePointsWinnerServesTheNextPoint)
{
    T2PlayerSession s;
    // Either player may open the match, so the server is found by the ball it holds.
    TBat& first = s.LeftBat->HeldBall != nullptr ? *s.LeftBat : *s.RightBat;
    // The ball must leave the first server, or the check below could find it in the left bat
    // merely because it had never been served.
    ASSERT_TRUE(Serve(first, true));
    s.BallAtBorder(*s.Ball, bdRight); // past the right end: the left player's point
    EXPECT_EQ(s.LeftScore->Value, 1);
    EXPECT_EQ(s.LeftBat->HeldBall, s.Ball);
    EXPECT_EQ(s.RightBat->HeldBall, nullptr);
    // The new server waits out the full delay again before the ball may go.
    EXPECT_FLOAT_EQ(s.PlayField->ServeTimer, s.PlayField->ServeDelay);
    ASSERT_TRUE(Serve(*s.LeftBat, true));
    s.BallAtBorder(*s.Ball, bdLeft);
    EXPECT_EQ(s.RightScore->Value, 1);
    EXPECT_EQ(s.RightBat->HeldBall, s.Ball);
    EXPECT_EQ(s.LeftBat->HeldBall, nullptr);
}

TEST_F(MatchSessionTest, BoardsShowTheNamesInCapitalsAndSlideOutOnAServeAndInOnAPoint)
{
    T2PlayerSession s;
    EXPECT_EQ(s.LeftScore->Text, "LEFT PLAYER");
    EXPECT_EQ(s.RightScore->Text, "RIGHT PLAYER");
    EXPECT_EQ(s.LeftScore->Color, 0x00FFFFu); // the theme's GUIFontColor
    EXPECT_EQ(s.LeftScore->Target, s.LeftScore->HomePos);
    // Reports a serve without making one: the boards react to the event itself, wherever the ball
    // is.
    s.Served(*s.LeftBat);
    EXPECT_EQ(s.LeftScore->Target, s.LeftScore->OutPos);
    EXPECT_EQ(s.RightScore->Target, s.RightScore->OutPos);
    s.BallAtBorder(*s.Ball, bdLeft);
    EXPECT_EQ(s.LeftScore->Target, s.LeftScore->HomePos);
    EXPECT_EQ(s.RightScore->Target, s.RightScore->HomePos);
}

// ------------------------------------------------------------ the run loop

class MatchKeysTest : public MatchSessionTest {
  protected:
    TFakeHost host;
};

TEST_F(MatchKeysTest, EnterDuringPlayDoesNothing)
{
    T2PlayerSession s;
    host.script = {IdleStep(100), IdleStep(116), KeyDownStep(vk::Return), IdleStep(132)};
    EXPECT_EQ(s.Run(), result::WindowClosed); // the script ran out: only the quit ended it
    // Three idle steps give two frames, because the first one only starts the clock. The other
    // present counts in these tests follow the same rule.
    EXPECT_EQ(host.presents, 2);
    EXPECT_FALSE(s.Over);
}

TEST_F(MatchKeysTest, EnterAfterTheResultEndsTheMatch)
{
    world.WriteConfig("match", "[GameConfig]\nPointsToWin=1\n");
    T2PlayerSession s;
    // The match is decided before Run starts, so Enter meets a finished match from the first step
    // on.
    s.BallAtBorder(*s.Ball, bdRight);
    ASSERT_TRUE(s.Over);
    host.script = {IdleStep(100), IdleStep(116), KeyDownStep(vk::Return), IdleStep(132)};
    EXPECT_EQ(s.Run(), result::Exit);
    // The frame at 116 is the last one. Enter ends the loop before the step at 132 is drawn.
    EXPECT_EQ(host.presents, 1);
}

TEST_F(MatchKeysTest, PauseStopsFramesAndEscapeEndsEvenWhilePaused)
{
    T2PlayerSession s;
    host.script = {IdleStep(100), IdleStep(116),           KeyDownStep(vk::Pause), IdleStep(132),
                   IdleStep(148), KeyDownStep(vk::Escape), IdleStep(164)};
    EXPECT_EQ(s.Run(), result::Exit);
    // One frame; then the pause shows its picture once, and no frame follows.
    EXPECT_EQ(host.presents, 2);
    // Escape may leave the session marked as paused or as terminated; the test accepts both.
    EXPECT_TRUE(s.IsPaused() || s.RunState == TRunState::Terminated);
}

TEST_F(MatchKeysTest, PauseAgainResumes)
{
    T2PlayerSession s;
    // The pause comes right after the step that starts the clock, so no frame is drawn before it.
    host.script = {IdleStep(100),          KeyDownStep(vk::Pause), IdleStep(116),
                   KeyDownStep(vk::Pause), IdleStep(132),          IdleStep(148)};
    EXPECT_EQ(s.Run(), result::WindowClosed);
    // The pause showed its picture once; the paused pass kept the clock
    // going, so both passes after resuming draw.
    EXPECT_EQ(host.presents, 3);
}

// What the screen holds now, as 0x00RRGGBB.
std::vector<uint32_t> Screen()
{
    // Filled row by row, so the pixel at x, y is found at index y * 640 + x. The tests below rely
    // on this layout.
    std::vector<uint32_t> px;
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x)
            px.push_back(ReadPixel(BackBuffer, x, y));
    return px;
}

// Puts a picture taken with Screen() back on the screen, to measure it there.
void ShowScreen(const std::vector<uint32_t>& px)
{
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) {
            // The colour is packed as red, green, blue from the high byte down. The casts to Uint8
            // below keep the lowest byte of each shifted value.
            const uint32_t c = px[size_t(y * 640 + x)];
            SDL_Rect r{x, y, 1, 1};
            SDL_FillRect(BackBuffer, &r, SDL_MapRGB(BackBuffer->format, Uint8(c >> 16), Uint8(c >> 8), Uint8(c)));
        }
}

TEST_F(MatchKeysTest, APausedMatchShowsPausedCentredAndReadableAndOnlyThen)
{
    T2PlayerSession s;
    std::vector<uint32_t> before, paused, after;
    int presentsWhenPaused = 0;
    host.AddIdleRun(60, 100, 16); // the boards arrive; nobody serves, so the scene stands still
    host.script.push_back(CallStep([&] { before = Screen(); }));
    host.script.push_back(KeyDownStep(vk::Pause));
    // Read before another idle step runs, so the paused picture has to come from the key press
    // itself and not from a later pass.
    host.script.push_back(CallStep([&] { presentsWhenPaused = host.presents; }));
    // The idle run ended at 100 + 59 * 16 = 1044, so nearly a second passes while paused. The
    // picture must still be there after it.
    host.script.push_back(IdleStep(2000));
    host.script.push_back(IdleStep(2016));
    host.script.push_back(CallStep([&] { paused = Screen(); }));
    host.script.push_back(KeyDownStep(vk::Pause));
    host.script.push_back(IdleStep(2032));
    host.script.push_back(CallStep([&] { after = Screen(); }));
    // The steps above run inside this call and write to the locals they captured by reference.
    s.Run();
    // An empty picture means its step was never reached, and the indexing below would then read
    // out of range.
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(paused.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(presentsWhenPaused, 60) << "59 frames, then the paused picture at once";

    // What pausing changed: a box in the middle of the court.
    int32_t left = 640, right = -1, top = 480, bottom = -1;
    // The bounds start inside out, with left at 640 and right at -1. If no pixel differs they stay
    // that way, and the next assertion catches it.
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x)
            if (paused[size_t(y * 640 + x)] != before[size_t(y * 640 + x)]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left) << "nothing shows the pause";
    EXPECT_GT(right - left, 60) << "a word's width";
    // Columns run from 0 to 639, so the middle lies between two pixels at 319.5. A box from 280 to
    // 359 would be centred exactly.
    EXPECT_NEAR((left + right) / 2.0, 319.5, 1.0) << "centred across";
    EXPECT_NEAR((top + bottom) / 2.0, 239.5, 1.0) << "centred down";

    // Its letters, in the court's scoreboard colour ($00FFFF: yellow), stand out.
    const uint32_t yellow = 0xFFFF00;
    // The bounds are inclusive, hence the + 1. The mask is placed at the box's corner but filled
    // with screen coordinates.
    TCoverage letters(left, top, right - left + 1, bottom - top + 1);
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            if (paused[size_t(y * 640 + x)] == yellow)
                letters.set(x, y, 255);
    // By now the screen holds the resumed match, while the measurement reads the back buffer, so
    // the paused picture has to go back there first.
    ShowScreen(paused);
    const TReadability r = MeasureReadability(BackBuffer, letters);
    EXPECT_GT(r.letters, 100);
    EXPECT_EQ(r.letterColor, yellow);
    EXPECT_EQ(r.dim, 0) << r;

    // Resumed, the next frame shows the match as it was, without the word.
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            ASSERT_EQ(after[size_t(y * 640 + x)], before[size_t(y * 640 + x)]) << x << "," << y;
}

TEST_F(MatchKeysTest, HeldKeysMoveTheirOwnBatAndTheServeKeyServes)
{
    T2PlayerSession s;
    TBat& server = s.LeftBat->HeldBall != nullptr ? *s.LeftBat : *s.RightBat;
    TBat& other = &server == s.LeftBat ? *s.RightBat : *s.LeftBat;
    const float serverY = server.Position.y;
    const float otherY = other.Position.y;
    // Both players hold their serve keys all along; the right player also
    // holds up, the left player down.
    host.script = {HoldStep('P'), HoldStep('Q'), HoldStep(vk::Up), HoldStep('S')};
    ScriptPlay(host, 60, 0, 20); // 1.2 s: the serve delay still runs
    // The run ends when the script is used up, not because the match is over, so the same session
    // can be run again below.
    s.Run();
    EXPECT_EQ(server.HeldBall, s.Ball);
    EXPECT_EQ(s.LeftScore->Target, s.LeftScore->HomePos); // nobody served yet
    // The bats have had time to reach the end of their areas; one pixel of tolerance is allowed.
    // Position is the upper edge of a bat, so at the bottom the height has to be taken off.
    EXPECT_LT(s.RightBat->Position.y, s.PlayField->Config.RightArea.Top + 1.0f);
    EXPECT_GT(s.LeftBat->Position.y, s.PlayField->Config.LeftArea.Bottom - s.LeftBat->Height - 1.0f);
    EXPECT_NE(server.Position.y, serverY);
    EXPECT_NE(other.Position.y, otherY);

    host.script = {};
    // The first run gave 59 frames of 20 ms, or 1180 ms. These 15 steps add 14 more frames, or 280
    // ms, which makes 1460 ms. The serve keys are not pressed again: they still count as held from
    // the first run.
    ScriptPlay(host, 15, 0, 20); // past 1.4 s
    s.Run();
    EXPECT_EQ(server.HeldBall, nullptr);
    EXPECT_EQ(other.HeldBall, nullptr);
    EXPECT_FALSE(s.Ball->Held);
    EXPECT_EQ(s.LeftScore->Target, s.LeftScore->OutPos);
    // The sign depends on who served, so only the size is tested.
    EXPECT_GT(std::abs(s.Ball->Velocity.x), 0.0f);
}

// A global, because SetFrameSleep takes a plain function, which cannot capture anything. The
// fixture clears it so that one test does not see the sleeps of another.
std::vector<int32_t> gSleeps;
// Notes the time without waiting, so the tests stay fast and can count the delays exactly.
void RecordSleep(int32_t ms)
{
    gSleeps.push_back(ms);
}

class FrameDelayTest : public MatchKeysTest {
  protected:
    void SetUp() override
    {
        MatchKeysTest::SetUp();
        gSleeps.clear();
        SetFrameSleep(&RecordSleep);
    }
    // Takes the recorder out even after a failed test, so that it does not stay in place for later
    // ones.
    void TearDown() override { SetFrameSleep(nullptr); }
};

TEST_F(FrameDelayTest, F6SlowsEveryFrameAndF7StopsIt)
{
    T2PlayerSession s;
    // The frames at 116 and 132 do not sleep, and F7 without a delay changes nothing. The frames
    // at 148 and 164 sleep 50 each, so a second F6 does not add to the first. The frame at 180 is
    // free again.
    host.script = {IdleStep(100),       IdleStep(116), KeyDownStep(vk::F7), IdleStep(132), // no delay
                   KeyDownStep(vk::F6), IdleStep(148), KeyDownStep(vk::F6), IdleStep(164),
                   KeyDownStep(vk::F7), IdleStep(180)};
    s.Run();
    EXPECT_EQ(gSleeps, (std::vector<int32_t>{50, 50}));
    EXPECT_EQ(s.FrameDelay, 0);
    EXPECT_EQ(host.presents, 5);
}

TEST_F(FrameDelayTest, F6StillSlowsTheResultScreen)
{
    world.WriteConfig("match", "[GameConfig]\nPointsToWin=1\n");
    T2PlayerSession s;
    s.BallAtBorder(*s.Ball, bdLeft);
    ASSERT_TRUE(s.Over);
    // Three steps make two frames and so two sleeps; the pass that only starts the clock does not
    // sleep.
    host.script = {KeyDownStep(vk::F6), IdleStep(100), IdleStep(116), IdleStep(132)};
    s.Run();
    EXPECT_EQ(gSleeps, (std::vector<int32_t>{50, 50}));
}

// ------------------------------------------------------------ loading

TEST_F(MatchSessionTest, AnotherCourtGivesItsBackgroundButTheUsersSounds)
{
    TCourtOptions other;
    // One rectangle over the whole court. Its colour reads back below as red, green, blue, unlike
    // GUIFontColor in the theme, which has blue first.
    other.rct = "0 0 640 480 $803000\n";
    other.sounds = false;
    world.WriteCourt("Other", other);

    // Built without loading, so that the test can choose the theme, the config and the court in
    // its own call to LoadMatch.
    TGameSession s{TGameSession::TNoLoad{}};
    TGraphicDef theme;
    theme.Background = "court.rct";
    s.LoadMatch(theme, nullptr, "Other");
    EXPECT_EQ(ReadPixel(s.Background.get(), 100, 300), 0x803000u);
    // Fatal, because the pointer is followed on the next line.
    ASSERT_NE(s.BorderBank, nullptr);
    EXPECT_EQ(s.BorderBank->Count(), 1); // from "Test", the user's court
}

TEST_F(MatchSessionTest, AGivenConfigReplacesTheDefaults)
{
    TGameSession s{TGameSession::TNoLoad{}};
    TGameConfig config;
    config.PointsToWin = 3;
    config.BallSize = 10;
    s.LoadMatch(TGraphicDef{}, &config, "");
    // Compares the whole config, so the fields the test left alone must arrive unchanged too.
    EXPECT_EQ(s.PlayField->Config, config);
    EXPECT_EQ(s.PlayField->Listener, &s);
}

TEST_F(MatchSessionTest, AMissingBackgroundLeavesABlackCourtAndSaysWhichFile)
{
    TCourtOptions o;
    // Names a file that the test never creates.
    o.background = "gone.bmp";
    world.WriteCourt("Test", o);
    // The complaint is written while the session loads, so capturing has to begin before the
    // constructor runs.
    testing::internal::CaptureStderr();
    T2PlayerSession s;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadPixel(s.Background.get(), 100, 300), 0u);
    EXPECT_NE(err.find("gone.bmp"), std::string::npos) << err;
    // Exactly one line: the missing file is reported once and nothing else is printed.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The match goes on.
    TFakeHost host;
    ScriptPlay(host, 10, 0);
    EXPECT_EQ(s.Run(), result::WindowClosed);
    EXPECT_EQ(host.presents, 9);
}

TEST_F(MatchSessionTest, ABrokenPictureIsLikeAMissingOne)
{
    TCourtOptions o;
    o.background = "broken.jpg";
    world.WriteCourt("Test", o);
    // The two bytes are the start marker of a JPEG, so the file begins like a picture but cannot
    // be decoded. The space after \xD8 ends the escape, which would otherwise swallow any hex
    // digits that follow.
    WriteFile(world.CourtFolder("Test") + "broken.jpg", "\xFF\xD8 not really a jpeg");
    testing::internal::CaptureStderr();
    T2PlayerSession s;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadPixel(s.Background.get(), 100, 300), 0u);
    EXPECT_NE(err.find("broken.jpg"), std::string::npos) << err;
}

TEST_F(MatchSessionTest, ACourtWithoutThemeFileOrSoundsIsPlayable)
{
    // No court of this name was written, so the theme file, the background and the sound lists are
    // all absent.
    Settings.court = "Nowhere";
    T2PlayerSession s;
    // The banks still exist, merely empty, so the event handlers have something to play from even
    // here.
    EXPECT_EQ(s.Banks.Count(), 11);
    EXPECT_EQ(s.BorderBank->Count(), 0);
    EXPECT_EQ(s.Music.get(), 0u);
    s.BallHitBat(*s.Ball, *s.LeftBat, bfRight, hkSpin); // empty banks: silent, no fault
    s.BallAtBorder(*s.Ball, bdTop);
    EXPECT_EQ(ReadPixel(s.Background.get(), 320, 240), 0u);
}

// ------------------------------------------------------------ drawing

TEST_F(MatchSessionTest, AFrameDrawsCourtBoardsBatsAndBall)
{
    T2PlayerSession s;
    // Let the boards arrive.
    for (int i = 0; i < 60; ++i)
        s.Frame(0.016f);
    // Wipes the earlier frames, so the pixels below come from a single frame with the boards
    // already in place.
    ClearBackBuffer(0);
    s.Frame(0.016f);
    SDL_Surface* bb = BackBuffer;
    EXPECT_EQ(ReadPixel(bb, 100, 300), 0x1E6B3Au); // the court
    EXPECT_EQ(ReadPixel(bb, 320, 300), 0xFFFFFFu); // its centre line
    const TBat& l = *s.LeftBat;
    // Five pixels in from the corner lies inside the bat's fill, while the check after it reads
    // the leftmost column, where the black edge runs.
    EXPECT_EQ(ReadPixel(bb, int(l.Position.x) + 5, int(l.Position.y) + 5), 0xFFD700u);
    EXPECT_EQ(ReadPixel(bb, int(l.Position.x), int(l.Position.y) + 5), 0x000000u); // its edge
    // Some board text in GUIFontColor (0x00BBGGRR $00FFFF = yellow) at the top.
    int yellow = 0;
    for (int y = 10; y < 50; ++y)
        for (int x = 0; x < 640; ++x)
            yellow += ReadPixel(bb, x, y) == 0xFFFF00u;
    EXPECT_GT(yellow, 50);
    // With this variable set to a path, the frame is also saved as a picture to look at. The
    // result of the test does not change.
    if (const char* out = std::getenv("RKT2_MATCH_FRAME_BMP"))
        SaveSurfaceBmp(bb, out);
}

TEST_F(MatchSessionTest, TheResultShowsOnlyWhenTheMatchIsOver)
{
    world.WriteConfig("match", "[GameConfig]\nPointsToWin=1\n");
    T2PlayerSession s;
    // Draws one fresh frame on a cleared screen and counts the message's colour in a box 240 wide
    // and 40 high. Without the clearing, text from earlier frames would be counted as well.
    auto yellowInMiddle = [&] {
        ClearBackBuffer(0);
        s.Frame(0.016f);
        int n = 0;
        for (int y = 200; y < 240; ++y)
            for (int x = 200; x < 440; ++x)
                n += ReadPixel(BackBuffer, x, y) == 0xFFFF00u;
        return n;
    };
    EXPECT_EQ(yellowInMiddle(), 0);
    s.BallAtBorder(*s.Ball, bdLeft);
    // The message board glides in from outside, so it needs these frames, nearly a second of play,
    // before its text stands in the box.
    for (int i = 0; i < 60; ++i)
        s.Frame(0.016f);
    EXPECT_GT(yellowInMiddle(), 50);
    if (const char* out = std::getenv("RKT2_MATCH_RESULT_BMP"))
        SaveSurfaceBmp(BackBuffer, out);
}

} // namespace
} // namespace rkt2::test

namespace rkt2::test {
namespace {

TEST_F(MatchSoundTest, TheCourtsModulePlaysForTheMatchAndStopsWithIt)
{
    const std::string xm = std::string(RKT2_SOURCE_DIR) + "/data/Courts/Classic/Classic.xm";
    // Without the module there is nothing to test, so the test is skipped and does not fail.
    if (!std::filesystem::exists(xm))
        GTEST_SKIP() << "no shipped module to play";
    TCourtOptions o;
    o.extraIni = "";
    world.WriteCourt("Test", o);
    // Replaces the Court.ini of the court just written. The name is given in capitals while the
    // copied file is in lower case, so loading must ignore case.
    WriteFile(world.CourtFolder("Test") + "Court.ini",
              "[Graphics]\nBackground=court.rct\n[Sound]\nGameMusic=TUNE.XM\nMusicVolume=30\n");
    std::filesystem::copy_file(xm, world.CourtFolder("Test") + "tune.xm");
    // Declared outside the block, because the handle is needed after the session is gone.
    TAudioHandle music = 0;
    {
        T2PlayerSession s;
        music = s.Music.get();
        ASSERT_NE(music, 0u); // found without regard to case, loaded as a module
        EXPECT_TRUE(MusicIsPlaying(music));
    }
    // Audio is still open here, so the silence comes from the end of the session and not from
    // closing the mixer.
    EXPECT_FALSE(MusicIsPlaying(music));
}

TEST_F(MatchSoundTest, MusicThatCannotBeOpenedLeavesTheMatchSilentButPlayable)
{
    WriteFile(world.CourtFolder("Test") + "Court.ini", "[Sound]\nGameMusic=missing.mp3\n");
    T2PlayerSession s;
    EXPECT_EQ(s.Music.get(), 0u);
    // A frame must still run when there is no music handle.
    s.Frame(0.016f);
}

} // namespace
} // namespace rkt2::test
