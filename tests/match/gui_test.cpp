// The scoreboard: upper-case labels, its keyed picture, the glide.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>

#include "match/uGui.h"
#include "support/DisplayFixture.h"

namespace rkt2::test {
namespace {

// Tests one scoreboard, TScore, through its stored text, the pixels of its own picture and its
// movement. The constructor takes the home position first and the outer one second, and the board
// starts at the outer one. SlideIn and SlideOut choose the target, and each Step then brings the
// board nearer. The picture tests set Color or ShowValue before SetValue, because they read the
// picture right after that call.
class ScoreTest : public DisplayTest {};

struct TUpperCase {
    const char* in;
    const char* out;
};

class ScoreText : public ScoreTest, public ::testing::WithParamInterface<TUpperCase> {};

TEST_P(ScoreText, IsStoredInUpperCaseLettersOnly)
{
    TScore b(Vector(0, 10), Vector(-250, 10));
    b.SetText(GetParam().in);
    EXPECT_EQ(b.Text, GetParam().out);
}

// Only the letters a to z change. Digits, spaces and signs stay, and so do the two bytes of an
// accented letter in UTF-8, since altering one of them would break the character.
INSTANTIATE_TEST_SUITE_P(Texts, ScoreText,
                         ::testing::Values(TUpperCase{"You", "YOU"}, TUpperCase{"Player1", "PLAYER1"},
                                           TUpperCase{"granny bot won", "GRANNY BOT WON"},
                                           TUpperCase{"\xC3\xA9t\xC3\xA9-z!",
                                                      "\xC3\xA9T\xC3\xA9-Z!"}, // bytes past ASCII stay
                                           TUpperCase{"", ""}));

TEST_F(ScoreTest, StartsAtItsStartPositionWithPlayerAndZero)
{
    TScore b(Vector(400, 10), Vector(650, 10));
    EXPECT_EQ(b.Text, "PLAYER");
    EXPECT_EQ(b.Value, 0);
    EXPECT_TRUE(b.ShowValue);
    // The second argument is the starting place, and the target is the same point, so a new board
    // rests there until it is told to move.
    EXPECT_EQ(b.Position, Vector(650, 10));
    EXPECT_EQ(b.Target, b.OutPos);
    EXPECT_EQ(b.HomePos, Vector(400, 10));
    EXPECT_EQ(b.Width, 240);
    EXPECT_EQ(b.Height, 40);
}

// Counts the pixels of a rectangle of the picture that are not the key colour.
int Inked(const TScore& b, int top, int bottom)
{
    // Covers the full width of 240 and the rows from top up to but not including bottom. Each
    // comparison adds 1 or 0.
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < 240; ++x)
            n += ReadPixel(b.Picture.get(), x, y) != TScore::kKeyColor;
    return n;
}

TEST_F(ScoreTest, PictureIsKeyedAndShowsLabelAboveNumber)
{
    TScore b(Vector(0, 10), Vector(-250, 10));
    b.Color = 0x0000FF; // 0x00BBGGRR: red
    b.SetValue(12);
    EXPECT_TRUE(b.Picture.ColorKeyed);
    // Opposite corners must hold the key colour, so the board has no visible background of its
    // own.
    EXPECT_EQ(ReadPixel(b.Picture.get(), 0, 0), TScore::kKeyColor);
    EXPECT_EQ(ReadPixel(b.Picture.get(), 239, 39), TScore::kKeyColor);
    EXPECT_GT(Inked(b, 0, 12), 20);  // the label
    EXPECT_GT(Inked(b, 14, 40), 40); // the number, in the larger size
    // Red is the low byte of Color but the high byte of a pixel that was read, so 0x0000FF is
    // looked for as 0xFF0000.
    int red = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 240; ++x)
            red += ReadPixel(b.Picture.get(), x, y) == 0xFF0000u;
    EXPECT_GT(red, 40);
    // Centred on x = 120: ink on both sides of the middle, none at the far edges.
    int left = 0, right = 0, edges = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 240; ++x) {
            const bool ink = ReadPixel(b.Picture.get(), x, y) != TScore::kKeyColor;
            left += ink && x < 120;
            right += ink && x >= 120;
            // The text has to fit in the middle 120 columns, from 60 to 179.
            edges += ink && (x < 60 || x >= 180);
        }
    EXPECT_GT(left, 10);
    EXPECT_GT(right, 10);
    EXPECT_EQ(edges, 0);
}

TEST_F(ScoreTest, WithoutShowValueOnlyTheLabelIsDrawn)
{
    TScore b(Vector(200, 200), Vector(200, -50));
    b.ShowValue = false;
    // The value is set although it is hidden, so an empty lower part shows that ShowValue was
    // obeyed.
    b.SetValue(88);
    EXPECT_GT(Inked(b, 0, 12), 10);
    EXPECT_EQ(Inked(b, 14, 40), 0);
}

TEST_F(ScoreTest, ANegativeValueShowsItsSign)
{
    TScore a(Vector(0, 10), Vector(0, 10));
    TScore b(Vector(0, 10), Vector(0, 10));
    a.Color = b.Color = 0xFFFFFF;
    a.SetValue(5);
    b.SetValue(-5);
    // Both boards show the same digit, so any extra ink must come from the minus sign.
    EXPECT_GT(Inked(b, 14, 40), Inked(a, 14, 40));
}

// One frame in the order the board expects. The time is in seconds, and the tests read Position
// only after EndFrame.
void Step(TScore& b, float dt)
{
    b.BeginFrame();
    b.Move(dt);
    b.EndFrame();
}

TEST_F(ScoreTest, SlidesInEasingAndStopsShortOfHomeWithoutSnapping)
{
    TScore b(Vector(0, 10), Vector(-250, 10));
    Step(b, 1.0f / 60);
    EXPECT_EQ(b.Position, Vector(-250, 10)); // stays out until told
    b.SlideIn();
    // Large enough for the first step to pass the check that each step is shorter than the one
    // before.
    float lastStep = 1e9f;
    int frames = 0;
    // The limit keeps a board that never stops from hanging the test; the frame count below would
    // then fail.
    while (frames < 200) {
        const float before = b.Position.x;
        Step(b, 1.0f / 60);
        ++frames;
        const float step = b.Position.x - before;
        // Ends on a frame without any movement at all. That frame is counted too, so 25 means 24
        // moving steps.
        if (step == 0)
            break;
        EXPECT_LT(step, lastStep); // slower as it arrives
        lastStep = step;
    }
    // Deliberate: within about 3.16 px of home it stands still, not on home.
    EXPECT_LT(b.Position.x, 0.0f);
    EXPECT_GT(b.Position.x, -3.17f);
    EXPECT_NEAR(frames, 25, 3);
    const TVector2D rest = b.Position;
    for (int i = 0; i < 10; ++i)
        Step(b, 1.0f / 60);
    // Ten more frames must not creep on towards home, so the stop is final and not just a very
    // small step.
    EXPECT_EQ(b.Position, rest);
}

TEST_F(ScoreTest, SlideInRightAfterSlideOutTurnsBackAtOnce)
{
    TScore b(Vector(0, 10), Vector(-250, 10));
    // Both positions are set, so neither still holds the outer place when the next frame begins.
    b.Position = b.NextPosition = Vector(0, 10);
    b.SlideOut();
    Step(b, 1.0f / 60);
    EXPECT_LT(b.Position.x, 0.0f);
    const float x = b.Position.x;
    // The board is still on its way out here, and the new target must take effect in the very next
    // frame, without the old glide being finished first.
    b.SlideIn();
    Step(b, 1.0f / 60);
    EXPECT_GT(b.Position.x, x);
}

} // namespace
} // namespace rkt2::test
