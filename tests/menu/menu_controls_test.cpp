/*
 * Drives the menu's controls directly with key and character calls, and checks their fields, their
 * callbacks and the pixels they draw. Tables of rows feed the selector and entry length tests,
 * each row giving a start state, the input and the expected end state. The single-control tests
 * need no page or display. The ControlPage tests put controls on a TControlManager, which moves
 * the focus and advances the blink as it draws, so there the number of Draw calls decides what a
 * check sees. The pixel tests clear the back buffer before each frame they read, so nothing
 * counted is left over from an earlier one.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/VirtualKeys.h"
#include "gfx/Display.h"
#include "menu/MenuTestUtil.h"
#include "menu/uMenuControls.h"
#include "support/DisplayFixture.h"

namespace rkt2 {
namespace {

using test::ReadPixel;

// --- selectors ----------------------------------------------------------------

struct TSelectorCase {
    const char* name;
    int32_t choices;
    int32_t index;
    uint16_t key;
    // ChoiceIndex after the key. It need not be a valid index: with an empty list the rows expect
    // -1 after Left and 0 after Right.
    int32_t expected;
    bool changed; // OnChange fired
    // Test names show the row, not its bytes.
    friend void PrintTo(const TSelectorCase& c, std::ostream* os) { *os << c.name; }
};

class SelectorKeys : public ::testing::TestWithParam<TSelectorCase> {};

// Sends one key to a selector put in the row's state and compares the index and the number of
// callbacks. The callbacks are attached after the set-up, so only the key press can be counted.
TEST_P(SelectorKeys, StepAndWrapAround)
{
    const TSelectorCase& c = GetParam();
    TSelector s("Court Theme", 0, kMenuYellow);
    for (int32_t i = 0; i < c.choices; ++i)
        s.Choices.push_back("choice " + std::to_string(i));
    s.ChoiceIndex = c.index;
    int changes = 0, enters = 0;
    s.OnChange = [&](TControl& sender) {
        EXPECT_EQ(&sender, &s);
        ++changes;
    };
    s.OnEnter = [&](TControl&) { ++enters; };
    s.KeyDown(c.key);
    EXPECT_EQ(s.ChoiceIndex, c.expected);
    EXPECT_EQ(changes, c.changed ? 1 : 0);
    EXPECT_EQ(enters, c.key == vk::Return ? 1 : 0);
}

// With three choices, Right from 2 gives 0 and Left from 0 gives 2. From -1, Right steps to 0 and
// Left goes to the last, 2. In an empty list the last index is 0 - 1 = -1, which is why Left stays
// there. OnChange reports the arrow key rather than a new value: it fires even when a single
// choice leaves the index at 0.
INSTANTIATE_TEST_SUITE_P(
    Table, SelectorKeys,
    ::testing::Values(
        TSelectorCase{.name = "RightOnLastShowsFirst",
                      .choices = 3,
                      .index = 2,
                      .key = vk::Right,
                      .expected = 0,
                      .changed = true},
        TSelectorCase{
            .name = "LeftOnFirstShowsLast", .choices = 3, .index = 0, .key = vk::Left, .expected = 2, .changed = true},
        TSelectorCase{.name = "RightSteps", .choices = 3, .index = 1, .key = vk::Right, .expected = 2, .changed = true},
        TSelectorCase{.name = "LeftSteps", .choices = 3, .index = 2, .key = vk::Left, .expected = 1, .changed = true},
        TSelectorCase{.name = "SingleChoiceStillChanges",
                      .choices = 1,
                      .index = 0,
                      .key = vk::Right,
                      .expected = 0,
                      .changed = true},
        TSelectorCase{
            .name = "SingleChoiceLeft", .choices = 1, .index = 0, .key = vk::Left, .expected = 0, .changed = true},
        TSelectorCase{.name = "NoneShownRightShowsFirst",
                      .choices = 3,
                      .index = -1,
                      .key = vk::Right,
                      .expected = 0,
                      .changed = true},
        TSelectorCase{.name = "NoneShownLeftShowsLast",
                      .choices = 3,
                      .index = -1,
                      .key = vk::Left,
                      .expected = 2,
                      .changed = true},
        TSelectorCase{.name = "EmptyLeftLeavesMinusOne",
                      .choices = 0,
                      .index = -1,
                      .key = vk::Left,
                      .expected = -1,
                      .changed = true},
        TSelectorCase{.name = "EmptyRightLeavesZero",
                      .choices = 0,
                      .index = -1,
                      .key = vk::Right,
                      .expected = 0,
                      .changed = true},
        TSelectorCase{.name = "EnterFiresOnEnterOnly",
                      .choices = 3,
                      .index = 1,
                      .key = vk::Return,
                      .expected = 1,
                      .changed = false},
        TSelectorCase{
            .name = "OtherKeysDoNothing", .choices = 3, .index = 1, .key = vk::Up, .expected = 1, .changed = false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Selector, EmptyOrNegativeShowsNoChoice)
{
    TSelector s("Menu Music", 0, kMenuYellow);
    EXPECT_FALSE(s.HasChoice());
    EXPECT_EQ(s.Choice(), "");
    s.Choices = {"a", "b"};
    // The list is filled by now, so only the negative index can make HasChoice false.
    s.ChoiceIndex = -1;
    EXPECT_FALSE(s.HasChoice());
    s.ChoiceIndex = 1;
    EXPECT_EQ(s.Choice(), "b");
}

// --- text entries -------------------------------------------------------------

void Type(TControl& c, const std::string& text)
{
    // Where char is signed, a byte above 127 would be negative; the cast passes it on as 128 to
    // 255.
    for (char ch : text)
        c.KeyPress(uint8_t(ch));
}

// Walks one entry through browsing, editing, leaving by Enter and leaving by loss of focus. The
// steps build on each other: the text left by one is what the next starts from.
TEST(LabelWriter, EnterTogglesEditingAndOnlyEditingTakesText)
{
    TLabelWriter w("Network 1st Name", 0, kMenuYellow);
    w.SetFocused(true);
    int enters = 0;
    w.OnEnter = [&](TControl&) { ++enters; };

    Type(w, "no");
    EXPECT_EQ(w.Text, "") << "browsing ignores typing";
    w.KeyDown(vk::Back);
    EXPECT_EQ(w.Text, "");

    w.KeyDown(vk::Return);
    EXPECT_TRUE(w.Editing);
    Type(w, "Ann Lee");
    EXPECT_EQ(w.Text, "Ann Lee");
    w.KeyDown(vk::Back);
    w.KeyDown(vk::Back);
    EXPECT_EQ(w.Text, "Ann L");
    // Five characters are left, so the last three of the eight presses meet an empty text.
    for (int i = 0; i < 8; ++i)
        w.KeyDown(vk::Back); // more than there is: stops at empty
    EXPECT_EQ(w.Text, "");
    Type(w, "Bo");
    w.KeyDown(vk::Left); // no cursor keys in an entry
    EXPECT_EQ(w.Text, "Bo");

    w.KeyDown(vk::Return);
    EXPECT_FALSE(w.Editing);
    // One Enter opened the entry and one closed it; the callback fires for both.
    EXPECT_EQ(enters, 2) << "Enter also fires OnEnter";

    w.KeyDown(vk::Return);
    ASSERT_TRUE(w.Editing);
    w.SetFocused(false);
    EXPECT_FALSE(w.Editing) << "losing the focus ends editing";
    Type(w, "x");
    // Losing the focus keeps the text typed so far and only shuts out further typing.
    EXPECT_EQ(w.Text, "Bo");
}

struct TEntryBoundCase {
    const char* name;
    size_t startLength;
    std::string typed;
    // Length after both the start text and the typing.
    size_t expectedLength;
    // Test names show the row, not its bytes.
    friend void PrintTo(const TEntryBoundCase& c, std::ostream* os) { *os << c.name; }
};

class EntryBound : public ::testing::TestWithParam<TEntryBoundCase> {};

// Tests both ways into the text: SetText with a start text of the row's length, then typing while
// editing.
TEST_P(EntryBound, HoldsAtMostTheNetworkRecordsLength)
{
    const TEntryBoundCase& c = GetParam();
    TLabelWriter w("Network 2nd Name", 0, kMenuYellow);
    w.SetText(std::string(c.startLength, 'n'));
    // Checked before any typing, so it is SetText itself that must cut a long text.
    EXPECT_LE(w.Text.size(), kMaxEntryLength);
    w.SetFocused(true);
    w.KeyDown(vk::Return);
    Type(w, c.typed);
    EXPECT_EQ(w.Text.size(), c.expectedLength);
}

// From 126, typing three characters takes two and drops the third, giving 128. A start text of
// 2047 is cut to 128 and then takes nothing more.
INSTANTIATE_TEST_SUITE_P(Table, EntryBound,
                         ::testing::Values(TEntryBoundCase{"Short", 5, "abc", 8},
                                           TEntryBoundCase{"UpToTheBound", 126, "abc", 128},
                                           TEntryBoundCase{"AtTheBound", 128, "abc", 128},
                                           TEntryBoundCase{"LongSettingIsCut", 2047, "", 128},
                                           TEntryBoundCase{"LongSettingTakesNoMore", 2047, "z", 128}),
                         [](const auto& info) { return std::string(info.param.name); });

// Of the six bytes sent, 127 and 0x85 are dropped without ending the entry: the characters after
// them still arrive. '~' is 126, the last one below the skipped 127.
TEST(LabelWriter, CharactersTheFontCannotDrawAreSkipped)
{
    TLabelWriter w("Network 1st Name", 0, kMenuYellow);
    w.SetFocused(true);
    w.KeyDown(vk::Return);
    // 127 reaches KeyPress from the run loop but is no character to draw.
    for (uint8_t ch : {uint8_t('A'), uint8_t(127), uint8_t(' '), uint8_t('b'), uint8_t(0x85), uint8_t('~')})
        w.KeyPress(ch);
    EXPECT_EQ(w.Text, "A b~");
}

// --- pages: focus, blink, ball ------------------------------------------------

class ControlPage : public test::DisplayTest {
  protected:
    // Built before the test body and destroyed after it, so the data paths point at the temporary
    // folder for as long as a page of the test exists.
    test::TMenuWorld world;
};

// With three controls the focus goes from 0 back to 2, on to 0, then to 1, the text entry. Each
// move must also clear the old control's Focused flag, since the controls hold it themselves.
TEST_F(ControlPage, FocusMovesAndWraps)
{
    TControlManager page;
    TLabel& a = page.AddLabel("A", 100, 100);
    TLabelWriter& b = page.AddTextEntry("B", 100, 150);
    TLabel& c = page.AddLabel("C", 100, 200);
    a.SetFocused(true);

    page.FocusPrevious();
    EXPECT_EQ(page.FocusIndex, 2) << "before the first is the last";
    EXPECT_FALSE(a.Focused);
    EXPECT_TRUE(c.Focused);
    page.FocusNext();
    EXPECT_EQ(page.FocusIndex, 0) << "after the last is the first";
    EXPECT_TRUE(a.Focused);
    EXPECT_FALSE(c.Focused);

    page.FocusNext();
    ASSERT_EQ(page.Focused(), &b);
    b.KeyDown(vk::Return);
    ASSERT_TRUE(b.Editing);
    // Moves the blink timer off zero; otherwise the check for zero after the focus change would
    // prove nothing.
    page.Draw(0.1f);
    EXPECT_GT(page.BlinkTimer, 0);
    page.FocusNext();
    EXPECT_FALSE(b.Editing) << "moving the focus away ends editing";
    EXPECT_FALSE(b.Focused);
    EXPECT_EQ(page.BlinkTimer, 0) << "the new focus blinks at once";
}

TEST_F(ControlPage, BlinkCycleIs22FramesWithSixBright)
{
    TControlManager page;
    TLabel& a = page.AddLabel("Options", 100, 285);
    page.AddLabel("Exit", 100, 390);
    a.SetFocused(true);
    std::string pattern;
    // 44 frames are two cycles of 22, which shows that the pattern repeats without drifting. Blink
    // is read after Draw, so each character is the state that frame was drawn with.
    for (int frame = 0; frame < 44; ++frame) {
        page.Draw(1.0f / 60.0f);
        pattern += a.Blink ? 'B' : '.';
    }
    const std::string cycle = "BBBBBB" + std::string(16, '.');
    EXPECT_EQ(pattern, cycle + cycle);
}

// Pixels of `color` (0x00RRGGBB) in a box of the back buffer.
int CountColor(int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t color)
{
    int n = 0;
    // The box is half open: column x0 + w and row y0 + h are not read. Only exact matches count,
    // so a blended shade is neither colour.
    for (int32_t y = y0; y < y0 + h; ++y)
        for (int32_t x = x0; x < x0 + w; ++x)
            n += ReadPixel(BackBuffer, x, y) == color;
    return n;
}

// The boxes follow from the positions given to the page: the ball's starts at 100 - 40 = 60, and
// the selector's choice line is looked for 25 pixels below its title, at 120 + 25 = 145.
TEST_F(ControlPage, FocusedTitleFlashesYellowWithTheBallBeside)
{
    TControlManager page;
    TLabel& a = page.AddLabel("Options", 100, 285);
    TSelector& s = page.AddSelector("Court Theme", 100, 120);
    s.Choices = {"Classic"};
    a.SetFocused(true);
    const uint32_t yellow = 0xFFFF00, white = 0xFFFFFF;

    ClearBackBuffer(white);
    page.Draw(1.0f / 60.0f); // first frame of a cycle: bright
    EXPECT_GT(CountColor(100, 285, 150, 30, yellow), 20) << "focused title in its focus colour";
    // The ball: 32 x 32 at (x - 40, y), its magenta corners left out.
    EXPECT_GT(CountColor(60, 285, 32, 32, white), 0);
    // More than 100 of the 1024 pixels must be covered, while the check above needs some
    // background to show through.
    EXPECT_LT(CountColor(60, 285, 32, 32, white), 32 * 32 - 100);
    EXPECT_EQ(CountColor(60, 285, 32, 32, 0xFF00FF), 0);
    EXPECT_EQ(CountColor(60, 120, 32, 32, white), 32 * 32) << "no ball beside an unfocused item";
    EXPECT_EQ(CountColor(100, 145, 200, 20, yellow), 0) << "unfocused choice line is black";
    EXPECT_GT(CountColor(100, 145, 200, 20, 0x000000), 0);

    // One frame is drawn already, so these six end on the seventh, the first one after the six
    // bright frames.
    for (int frame = 1; frame < 7; ++frame) {
        ClearBackBuffer(white);
        page.Draw(1.0f / 60.0f);
    }
    EXPECT_EQ(CountColor(100, 285, 150, 30, yellow), 0) << "seventh frame: plain colour";
    EXPECT_GT(CountColor(100, 285, 150, 30, 0x000000), 20);
    EXPECT_LT(CountColor(60, 285, 32, 32, white), 32 * 32 - 100) << "the ball stays";

    page.FocusNext(); // the selector: its choice line turns yellow and does not blink
    // Eight frames go past the six bright ones, so a choice line that blinked would have lost its
    // yellow by the last.
    for (int frame = 0; frame < 8; ++frame) {
        ClearBackBuffer(white);
        page.Draw(1.0f / 60.0f);
    }
    EXPECT_GT(CountColor(100, 145, 200, 20, yellow), 10);
}

TEST_F(ControlPage, EntryValueShowsItsState)
{
    TControlManager page;
    TLabel& other = page.AddLabel("Back", 100, 390);
    TLabelWriter& w = page.AddTextEntry("Network 1st Name", 100, 255);
    w.SetText("Ann");
    other.SetFocused(true);
    const uint32_t white = 0xFFFFFF, green = 0x008800, yellow = 0xFFFF00;
    auto drawAgain = [&] {
        ClearBackBuffer(white);
        page.Draw(1.0f / 60.0f);
    };
    auto valueWidth = [&](uint32_t color) {
        // Holds the x of the rightmost matching pixel in the value line, not a width, and stays -1
        // when the colour is absent.
        int right = -1;
        for (int32_t y = 280; y < 300; ++y)
            for (int32_t x = 100; x < 300; ++x)
                if (ReadPixel(BackBuffer, x, y) == color)
                    right = std::max(right, int(x));
        return right;
    };

    drawAgain();
    const int plain = valueWidth(0x000000);
    EXPECT_GT(plain, 100) << "unfocused: the text in black";
    EXPECT_EQ(valueWidth(yellow), -1);

    page.FocusNext();
    drawAgain();
    // The same text is drawn in both states, so a right edge beyond the plain one comes from the
    // bar.
    EXPECT_GT(valueWidth(yellow), plain) << "focused: yellow with a bar after it";

    w.KeyDown(vk::Return);
    drawAgain();
    EXPECT_GT(valueWidth(green), plain) << "editing: green with a bar after it";
    // This is only the second frame since the entry got the focus, well within the six bright
    // ones, so the missing yellow is due to editing and not to the dark part of the blink. The box
    // ends at row 280, where the value line starts.
    EXPECT_EQ(CountColor(100, 255, 250, 25, yellow), 0) << "the title does not flash while editing";
}

} // namespace
} // namespace rkt2
