/*
 * Runs the real menu session against a test world's folders and checks what it shows, what it
 * returns and what it leaves in the settings. Keys reach it either through a scripted host that
 * feeds Run, or straight through KeyDown with Frame called by hand for drawing and time. The
 * global Settings are shared by test and menu: the constructor reads them to place the selectors,
 * key presses change them, and the destructor writes the file. So a test prepares its files and
 * Settings before it builds the menu, and looks at the saved file after the menu's scope has
 * closed.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/VirtualKeys.h"
#include "audio/Audio.h"
#include "audio/AudioTestFiles.h"
#include "gfx/Display.h"
#include "menu/MenuTestUtil.h"
#include "menu/uMenuSession.h"
#include "support/DisplayFixture.h"
#include "support/FakeHost.h"

namespace rkt2 {
namespace {

using namespace std::string_literals;
using test::KeyDownStep;
using test::ReadPixel;
using test::TFakeHost;
using test::TMenuWorld;

// The world is a member, so it stands before SetUp runs and outlives the menus built inside a test
// body. Derived fixtures may therefore write courts and setups into it from their own SetUp.
class MenuTest : public test::DisplayTest {
  protected:
    // Runs a fresh menu on `keys` (key-downs, then the window closes) and
    // answers its result; the menu is freed, so the settings are written.
    int32_t RunMenu(const std::vector<uint16_t>& keys)
    {
        // Declared before the menu so that it is destroyed after it: the menu has its host for its
        // whole life, its destructor included.
        TFakeHost host;
        for (uint16_t k : keys)
            host.script.push_back(KeyDownStep(k));
        TMenuSession menu;
        // The result is taken first and the menu destroyed next, so by the time the caller has the
        // code the settings file can be read back.
        return menu.Run();
    }
    TMenuWorld world;
};

// --- result codes ---------------------------------------------------------------

struct TResultCase {
    // Also becomes the test's name in googletest, so it has to be unique within the table and made
    // of letters, digits or underscores.
    const char* name;
    // May lie outside the five opponents (0 to 4): the table feeds 7 and -1 to see the menu fall
    // back to the first.
    int32_t ai = 0;    // setting "AI" before
    int32_t multi = 0; // setting "Multi" before
    std::vector<uint16_t> keys;
    // 16 plus the opponent's index, 12 plus the multiplayer choice's index, 0 for leaving by Exit
    // or Escape, 1 when the window closes.
    int32_t result;
    // Differs from `ai` when keys browse the selector, and also when `ai` was out of range, since
    // the fallback choice is what gets saved.
    int32_t savedAI;
    int32_t savedMulti;
    // Test names show the row, not its bytes.
    friend void PrintTo(const TResultCase& c, std::ostream* os) { *os << c.name; }
};

class MenuResult : public MenuTest, public ::testing::WithParamInterface<TResultCase> {};

TEST_P(MenuResult, EveryEntryEndsTheMenuWithItsCode)
{
    const TResultCase& c = GetParam();
    // Set before RunMenu builds the menu, because the selectors take their starting choice from
    // these values at construction.
    Settings.AI = c.ai;
    Settings.Multi = c.multi;
    EXPECT_EQ(RunMenu(c.keys), c.result);
    // Reads the file rather than memory, so a menu that only changed the global Settings would
    // fail here.
    const TSettings saved = world.SavedSettings();
    EXPECT_EQ(saved.AI, c.savedAI);
    EXPECT_EQ(saved.Multi, c.savedMulti);
    EXPECT_EQ(Settings.AI, c.savedAI) << "the settings in memory are the saved ones";
}

using namespace vk;
// Browsing starts at the setting and wraps at both ends. AxelAndroid starts at 2, Right gives 3,
// and Enter answers 16 + 3 = 19; VirtualQuasar goes Left from 0 to 4 and answers 20; Join goes
// Left from 0 to 3 and answers 12 + 3 = 15. The focus wraps as well: Up from the first item lands
// on Exit. In WindowClosed the script ends after Right, so the close gives 1 while the browsed
// opponent, 4, is still saved.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuResult,
    ::testing::Values(
        TResultCase{.name = "GrannyBot", .keys = {Return}, .result = 16, .savedAI = 0, .savedMulti = 0},
        TResultCase{.name = "HectorVolley", .keys = {Right, Return}, .result = 17, .savedAI = 1, .savedMulti = 0},
        TResultCase{
            .name = "GretaTopspin", .keys = {Right, Right, Return}, .result = 18, .savedAI = 2, .savedMulti = 0},
        TResultCase{
            .name = "AxelAndroid", .ai = 2, .keys = {Right, Return}, .result = 19, .savedAI = 3, .savedMulti = 0},
        TResultCase{.name = "VirtualQuasar", .keys = {Left, Return}, .result = 20, .savedAI = 4, .savedMulti = 0},
        TResultCase{.name = "AIOutOfRangeShowsTheFirst",
                    .ai = 7,
                    .keys = {Return},
                    .result = 16,
                    .savedAI = 0,
                    .savedMulti = 0},
        TResultCase{
            .name = "NegativeAIShowsTheFirst", .ai = -1, .keys = {Return}, .result = 16, .savedAI = 0, .savedMulti = 0},
        TResultCase{.name = "TwoPlayers", .ai = 2, .keys = {Down, Return}, .result = 12, .savedAI = 2, .savedMulti = 0},
        TResultCase{.name = "HostDouble", .keys = {Down, Right, Return}, .result = 13, .savedAI = 0, .savedMulti = 1},
        TResultCase{
            .name = "HostSingle", .keys = {Down, Right, Right, Return}, .result = 14, .savedAI = 0, .savedMulti = 2},
        TResultCase{.name = "Join", .keys = {Down, Left, Return}, .result = 15, .savedAI = 0, .savedMulti = 3},
        TResultCase{.name = "JoinFromTheSetting",
                    .multi = 3,
                    .keys = {Down, Return},
                    .result = 15,
                    .savedAI = 0,
                    .savedMulti = 3},
        TResultCase{.name = "MultiOutOfRangeShowsTheFirst",
                    .multi = 4,
                    .keys = {Down, Return},
                    .result = 12,
                    .savedAI = 0,
                    .savedMulti = 0},
        TResultCase{.name = "Exit", .keys = {Up, Return}, .result = 0, .savedAI = 0, .savedMulti = 0},
        TResultCase{.name = "EscapeOnTheMainPage", .keys = {Escape}, .result = 0, .savedAI = 0, .savedMulti = 0},
        // Browsed choices are kept however the menu ends.
        TResultCase{.name = "BrowsedChoicesKeptOnEscape",
                    .keys = {Right, Down, Right, Escape},
                    .result = 0,
                    .savedAI = 1,
                    .savedMulti = 1},
        TResultCase{.name = "WindowClosed", .ai = 3, .keys = {Right}, .result = 1, .savedAI = 4, .savedMulti = 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- pages ----------------------------------------------------------------------

TEST_F(MenuTest, PagesHoldTheirItemsInFocusOrder)
{
    world.WriteCourt("Classic");
    TMenuSession menu;
    struct Item {
        const char* caption;
        float y;
    };
    // The count is checked first because the loop indexes the page by the expected list. A failed
    // ASSERT leaves just this lambda, so the other page is still checked.
    auto expectPage = [](TControlManager& page, const std::vector<Item>& items) {
        ASSERT_EQ(page.Count(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            // The reference cast throws std::bad_cast for an item that is no label, which fails
            // the test instead of reading a wrong type.
            auto& label = dynamic_cast<TLabel&>(page[i]);
            EXPECT_EQ(label.Caption, items[i].caption);
            EXPECT_EQ(label.Position, (TVector2D{100, items[i].y})) << items[i].caption;
        }
    };
    expectPage(menu.MainPage, {{"SinglePlayer", 120},
                               {"MultiPlayer", 175},
                               {"Court Theme", 225},
                               {"Options", 285},
                               {"Credits", 335},
                               {"Exit", 390}});
    expectPage(menu.OptionsPage, {{"Physics Setup", 120},
                                  {"Menu Music", 175},
                                  {"Network 1st Name", 230},
                                  {"Network 2nd Name", 285},
                                  {"Replays", 340},
                                  {"Back", 390}});
    // The order matters beyond the display: a choice's index is added to 16 here, and to 12 for
    // the multiplayer list, to form the result code, and it is also the number saved in the
    // settings. Reordering the texts would change what old settings files mean.
    EXPECT_EQ(
        menu.SinglePlayer->Choices,
        (std::vector<std::string>{"Granny Bot  (Beginner)", "Hector Volley  (Amateur)", "Greta Topspin  (Semi-Pro)",
                                  "Axel Android  (Professional)", "Virtual Quasar  (Champion!)"}));
    EXPECT_EQ(menu.MultiPlayer->Choices,
              (std::vector<std::string>{"Two Players on this machine", "Host Double Network Match",
                                        "Host Single Network Match", "Join Network Match"}));
    EXPECT_TRUE(menu.SinglePlayer->Focused);
    EXPECT_EQ(menu.MainPage.FocusIndex, 0);
    EXPECT_EQ(menu.Page, 0);
}

TEST_F(MenuTest, OptionsPageRoundTrip)
{
    TMenuSession menu;
    for (uint16_t k : {Down, Down, Down})
        menu.KeyDown(k);
    // Guards the rest of the test: with the focus elsewhere, Enter could end the menu instead of
    // opening the second page.
    ASSERT_EQ(menu.MainPage.FocusIndex, 3); // "Options"
    menu.KeyDown(Return);
    EXPECT_EQ(menu.Page, 1);
    EXPECT_EQ(menu.OptionsPage.FocusIndex, 0);
    EXPECT_TRUE(menu.PhysicsSetup->Focused);

    // Start editing a name, leave with Esc, come back: the focus is on the
    // first item again and the entry no longer edits.
    menu.KeyDown(Down);
    menu.KeyDown(Down);
    menu.KeyDown(Return);
    ASSERT_TRUE(menu.Name1->Editing);
    // One Escape during editing both drops the edit and leaves the page; it does not stop at
    // ending the edit.
    menu.KeyDown(Escape);
    EXPECT_EQ(menu.Page, 0);
    EXPECT_EQ(menu.MainPage.FocusIndex, 3) << "\"Options\" still focused";
    // Escape ends the menu from the main page alone; on the options page it goes back.
    EXPECT_NE(menu.RunState, TRunState::Terminated);
    menu.KeyDown(Return);
    EXPECT_EQ(menu.Page, 1);
    EXPECT_TRUE(menu.PhysicsSetup->Focused);
    EXPECT_FALSE(menu.Name1->Editing);
    EXPECT_FALSE(menu.Name1->Focused);

    // The focus is on the first item, so Up wraps round to the last one.
    menu.KeyDown(Up); // "Back"
    menu.KeyDown(Return);
    EXPECT_EQ(menu.Page, 0);
    menu.KeyDown(Escape);
    EXPECT_EQ(menu.RunState, TRunState::Terminated);
    EXPECT_EQ(menu.ResultCode, 0);
}

TEST_F(MenuTest, NamesTypedAreSavedAtTheEnd)
{
    Settings.DoubleName1 = "Ann";
    Settings.DoubleName2 = "Bo";
    {
        TFakeHost host;
        // Options, the first name: Enter, Backspace x3, "Zed Q", Enter; the
        // space also asks for an extra screen, which the close comes before.
        host.script = {KeyDownStep(Down), KeyDownStep(Down), KeyDownStep(Down),  KeyDownStep(Return),
                       KeyDownStep(Down), KeyDownStep(Down), KeyDownStep(Return)};
        // Three Backspaces remove exactly the three letters of "Ann", so what is typed next makes
        // up the whole name.
        for (int i = 0; i < 3; ++i)
            host.script.push_back(KeyDownStep(Back));
        for (char ch : std::string("Zed Q")) {
            // A typed letter arrives as two steps, as from a real keyboard: a key-down carrying
            // the virtual key, which for letters is the upper-case code, and then the character
            // itself. For 'e' that is key 'E' followed by character 'e', so the case of the name
            // comes from the character step.
            host.script.push_back(KeyDownStep(uint16_t(ch == ' ' ? Space : std::toupper(ch))));
            host.script.push_back(test::CharStep(uint8_t(ch)));
        }
        host.script.push_back(KeyDownStep(Return));
        TMenuSession menu;
        // 1 is the closed window's code: the script runs out while the options page is still open,
        // and the name has to be kept even so.
        EXPECT_EQ(menu.Run(), 1);
        EXPECT_EQ(menu.Name1->Text, "Zed Q");
    }
    // Read after the inner block, whose end destroys the menu and thereby writes the file.
    const TSettings saved = world.SavedSettings();
    EXPECT_EQ(saved.DoubleName1, "Zed Q");
    // Editing the first name must leave the second as it was.
    EXPECT_EQ(saved.DoubleName2, "Bo");
}

// --- courts and physics setups --------------------------------------------------

class CourtChange : public MenuTest {
  protected:
    // The three courts cover the three outcomes of a court change: a default setup that exists,
    // one that does not, and none at all. Settings must be in place here because each test builds
    // its menu as its first step.
    void SetUp() override
    {
        MenuTest::SetUp();
        world.WriteCourt("Alpha", "DefaultConfig=fast");
        world.WriteCourt("Beta", "DefaultConfig=NoSuchSetup");
        world.WriteCourt("Gamma");
        for (const char* c : {"fast", "normal", "slow"})
            world.WriteConfig(c);
        Settings.court = "gamma"; // case does not matter
        Settings.Userconfig = "SLOW";
    }
};

TEST_F(CourtChange, TableOfEffects)
{
    TMenuSession menu;
    ASSERT_EQ(menu.CourtTheme->Choices, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    ASSERT_EQ(menu.PhysicsSetup->Choices, (std::vector<std::string>{"fast", "normal", "slow"}));
    // "gamma" found "Gamma" at index 2, and below "SLOW" found "slow" at index 2 as well.
    EXPECT_EQ(menu.CourtTheme->ChoiceIndex, 2);
    EXPECT_EQ(menu.PhysicsSetup->ChoiceIndex, 2);
    int physicsChanges = 0;
    // Takes the place of whatever handler the selector had, so the Userconfig values checked below
    // can come only from the court's own change.
    menu.PhysicsSetup->OnChange = [&](TControl&) { ++physicsChanges; };
    menu.KeyDown(Down);
    menu.KeyDown(Down); // "Court Theme"

    // The shown setup and the stored one are separate columns because they can differ: on Beta the
    // selector shows index 0, "fast", while the setting keeps the name the court asked for.
    struct Step {
        uint16_t key;
        const char* court; // shown and set
        int32_t physics;   // shown setup
        const char* userconfig;
    } const steps[] = {
        {Right, "Alpha", 0, "fast"},       // an existing default setup is shown and set
        {Right, "Beta", 0, "NoSuchSetup"}, // a missing one shows the first, the setting holds it
        {Left, "Alpha", 0, "fast"},
        {Return, "Gamma", 0, "fast"}, // Enter is Left (wrapping); no default: setup unchanged
        {Right, "Alpha", 0, "fast"},
    };
    // The rows form one walk, each starting where the one before ended, so they cannot be
    // reordered freely. It begins on Gamma, index 2, where the first Right wraps to Alpha; Enter
    // later steps back from Alpha, index 0, to Gamma.
    for (const Step& s : steps) {
        menu.KeyDown(s.key);
        EXPECT_EQ(menu.CourtTheme->Choice(), s.court);
        EXPECT_EQ(Settings.court, s.court);
        EXPECT_EQ(menu.PhysicsSetup->ChoiceIndex, s.physics) << s.court;
        EXPECT_EQ(Settings.Userconfig, s.userconfig) << s.court;
    }
    EXPECT_EQ(physicsChanges, 0) << "a court change does not fire the setup's own change";
}

TEST_F(CourtChange, PhysicsSetupSetsUserconfigAndEnterIsLeft)
{
    TMenuSession menu;
    menu.KeyDown(Down);
    menu.KeyDown(Down);
    menu.KeyDown(Down);
    menu.KeyDown(Return); // options
    // From "slow" at index 2, Right wraps to 0, the first Enter steps back to 2 and the second to
    // 1.
    menu.KeyDown(Right);
    EXPECT_EQ(Settings.Userconfig, "fast"); // wrapped from "slow"
    menu.KeyDown(Return);
    EXPECT_EQ(Settings.Userconfig, "slow");
    menu.KeyDown(Return);
    EXPECT_EQ(Settings.Userconfig, "normal");
}

TEST_F(MenuTest, UnknownCourtShowsTheFirstAndPlaysOnIt)
{
    world.WriteCourt("Arena");
    world.WriteCourt("Classic");
    Settings.court = ""; // a fresh settings file
    TMenuSession menu;
    EXPECT_EQ(menu.CourtTheme->ChoiceIndex, 0);
    // No key has been pressed: building the menu alone stores the fallback court, so the name in
    // Settings and the one on the page agree from the start.
    EXPECT_EQ(Settings.court, "Arena") << "the match is played on the court the menu shows";
}

TEST_F(MenuTest, EmptyFoldersGiveSelectorsWithoutChoices)
{
    TMenuSession menu; // no courts, setups or music at all
    EXPECT_TRUE(menu.CourtTheme->Choices.empty());
    EXPECT_TRUE(menu.PhysicsSetup->Choices.empty());
    EXPECT_TRUE(menu.MenuMusic->Choices.empty());
    // Copied after the menu is built, since the constructor may itself adjust Settings; the
    // comparison is then about the keys alone.
    const TSettings before = Settings;
    menu.KeyDown(Down);
    menu.KeyDown(Down);
    // Right, Left and Enter on the court selector have no index to move to and must leave both the
    // selector and the setting alone.
    for (uint16_t k : {Right, Left, Return, Left})
        menu.KeyDown(k);
    menu.KeyDown(Down);
    menu.KeyDown(Return); // options
    // The first four keys go to the empty setup selector; Down then moves to the empty music
    // selector, where Enter would otherwise start the shown track.
    for (uint16_t k : {Right, Left, Return, Left, Down, Right, Return, Left, Return})
        menu.KeyDown(k);
    EXPECT_EQ(Settings.court, before.court);
    EXPECT_EQ(Settings.Userconfig, before.Userconfig);
    EXPECT_EQ(Settings.music, before.music);
    // Handle 0 stands for no track.
    EXPECT_EQ(menu.MusicChannel, 0u);
    menu.Frame(0.02f); // draws only titles
}

// --- settings file --------------------------------------------------------------

TEST_F(MenuTest, SettingsFileWrittenAtTheEndKeepsOtherLines)
{
    world.WriteCourt("Arena");
    world.WriteCourt("Clay", "DefaultConfig=slow");
    world.WriteConfig("slow");
    // Written as raw text so that it holds a key the menu has no use for and a comment line; both
    // have to survive the rewrite.
    test::WriteFile(world.Dir() / "Settings.ini",
                    "[Settings]\nAI=1\nMulti=2\nNetPort=4123\nMyOwnKey=kept\n; my comment\n");
    // The menu works from the Settings in memory, so the file has to be loaded before the menu is
    // built.
    LoadSettings(SettingsFileName(), Settings);
    {
        TMenuSession menu;
        menu.KeyDown(Right); // opponent 3
        menu.KeyDown(Down);
        menu.KeyDown(Left); // Two Players
        menu.KeyDown(Down);
        menu.KeyDown(Right); // Clay, with its setup
        // The file is written when the menu goes, not before.
        EXPECT_EQ(world.SavedSettings().AI, 1);
    }
    // Right moved the opponent from 1 to 2, and Left moved the multiplayer choice from 2 to 1. The
    // file names no court, so the menu began on Arena, and one Right reached Clay.
    const TSettings saved = world.SavedSettings();
    EXPECT_EQ(saved.AI, 2);
    EXPECT_EQ(saved.Multi, 1);
    EXPECT_EQ(saved.court, "Clay");
    EXPECT_EQ(saved.Userconfig, "slow");
    // The menu page offers no port, yet saving has to carry the loaded value through.
    EXPECT_EQ(saved.NetPort, 4123);
    const TProfileFile file(SettingsFileName());
    EXPECT_EQ(file.ReadString("Settings", "MyOwnKey", ""), "kept");
    EXPECT_NE(file.Text().find("; my comment"), std::string::npos);
}

TEST_F(MenuTest, SettingsThatCannotBeWrittenAreReportedNotThrown)
{
    // A folder where the file should be: no rename can replace it.
    std::filesystem::create_directories(world.Dir() / "Settings.ini/inside");
    test::TScopedEnv noDisplay("DISPLAY", ""); // the message box has no screen to block on
    // Capturing starts before the menu's block and ends after it, because the message is printed
    // by the destructor at the closing brace.
    testing::internal::CaptureStderr();
    {
        // The write fails inside the destructor. An exception leaving a destructor normally ends
        // the whole program, so the failure has to be caught and reported there.
        TMenuSession menu;
        menu.KeyDown(Escape);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to write to"), std::string::npos) << err;
}

TEST_F(MenuTest, MissingMenuPictureRaisesTheLoadersError)
{
    // Removed before the menu is built, as the constructor is what loads the picture.
    std::filesystem::remove(MenuPath + "menu_bats.jpg");
    try {
        TMenuSession menu;
        FAIL() << "a menu without its picture";
    } catch (const EPictureError& e) {
        // The error has to name the file, so that a player with a damaged install can tell what is
        // absent. Another exception type would pass this handler and fail the test.
        EXPECT_NE(std::string(e.what()).find("menu_bats.jpg"), std::string::npos) << e.what();
    }
}

// --- message of the day -----------------------------------------------------------

TEST_F(MenuTest, ThreeLinesGiveFourMessagesChosenByTheGenerator)
{
    // Three lines: the first loses its carriage return, the third is empty, and the last newline
    // closes that third line rather than opening a fourth. With the built-in message that makes
    // four to pick from.
    world.WriteMotd("first tip\r\nsecond tip\n\n");
    const std::vector<std::string> all = {"..Back with a Grand Slam", "first tip", "second tip", ""};
    std::set<std::string> seen;
    // Tries seeds until each of the four messages has turned up, giving up after seed 99 so that a
    // message that is never picked fails the count below instead of looping for ever.
    for (uint64_t seed = 1; seen.size() < all.size() && seed < 100; ++seed) {
        RandSeed(seed);
        // The first draw after seeding, reduced modulo the number of messages, is the pick. The
        // menu gets the same seed, so another draw placed ahead of its pick would break the match.
        const std::string expected = all[size_t(Random(65535) % 4)];
        TMenuSession menu(seed);
        EXPECT_EQ(menu.MessageLabel->Caption, expected) << "seed " << seed;
        seen.insert(menu.MessageLabel->Caption);
    }
    EXPECT_EQ(seen.size(), all.size());
}

struct TMotdCase {
    const char* name;
    bool write;
    std::string text;
    // One less than the number of messages to pick from, since the built-in one is added.
    int32_t lines;      // lines the file gives (besides the built-in one)
    // 0 is the built-in message, 1 the first line of the file.
    int32_t pick;       // which to pick
    std::string prefix; // the message starts so
    // Test names show the row, not its bytes.
    friend void PrintTo(const TMotdCase& c, std::ostream* os) { *os << c.name; }
};

class Motd : public MenuTest, public ::testing::WithParamInterface<TMotdCase> {};

TEST_P(Motd, BadFilesGiveADrawableMessageThatFits)
{
    const TMotdCase& c = GetParam();
    if (c.write)
        world.WriteMotd(c.text);
    // The seed is searched for the wanted pick: LongLine needs message 1 out of 1 + 1 = 2.
    TMenuSession menu(test::SeedPickingMessage(c.pick, c.lines + 1));
    const std::string& m = menu.MessageLabel->Caption;
    EXPECT_EQ(m.substr(0, c.prefix.size()), c.prefix);
    int32_t w = 0, h = 0;
    // Measured in pixels with the bold 10 point Arial, not in characters, because letters differ
    // in width.
    TextExtent(TTextFont{.Name = "Arial", .Size = 10, .Bold = true}, m, w, h);
    EXPECT_LE(w, TMenuSession::kMessageWidth);
    // The cast matters where char is signed: a byte above 127 would otherwise turn into a negative
    // number.
    for (char ch : m)
        EXPECT_TRUE(FontHasGlyph(TTextFont{.Name = "Arial", .Size = 10, .Bold = true}, uint8_t(ch))) << int(ch);
    // 200 frames are more than three seconds, long enough to draw the message both while it glides
    // and once it rests.
    for (int i = 0; i < 200; ++i)
        menu.Frame(1.0f / 60.0f);
}

// A repeatable line of mixed bytes. As 37 is odd, each run of 256 steps passes through all 256
// byte values once, so a newline is sure to occur; it comes at i = 83 (83 * 37 + 11 = 3082, which
// is 10 modulo 256), and the 83 bytes before it are returned.
std::string Binary()
{
    std::string s;
    for (int i = 0; i < 4096; ++i)
        s += char((i * 37 + 11) & 0xFF);
    return s.substr(0, s.find('\n')); // one line
}

// The last row needs the s suffix: a std::string literal keeps the zero byte in its middle, while
// a plain literal would end there and lose the "c". Tab and zero byte are both dropped from the
// message, which leaves "abc".
INSTANTIATE_TEST_SUITE_P(Table, Motd,
                         ::testing::Values(TMotdCase{"Missing", false, "", 0, 0, "..Back with a Grand Slam"},
                                           TMotdCase{"Empty", true, "", 0, 0, "..Back with a Grand Slam"},
                                           TMotdCase{"LongLine", true, "Rally " + std::string(100000, 'x'), 1, 1,
                                                     "Rally xxxxxxxx"},
                                           TMotdCase{"Binary", true, Binary(), 1, 1, ""},
                                           TMotdCase{"NulsAndTabs", true, "a\tb\0c"s, 1, 1, "abc"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, MessageGlidesInAndSettles)
{
    TMenuSession menu(1);
    TLabel& m = *menu.MessageLabel;
    // Starts to the right of the visible page, 600 px from its resting place at x = 50.
    EXPECT_EQ(m.Position, (TVector2D{650, 90}));
    menu.Frame(0.1f);
    EXPECT_FLOAT_EQ(m.Position.x, 350.0f) << "half the way in a tenth of a second (5 per second)";
    // The speed is five times the distance left: (50 - 650) * 5 = -3000 px per second, and a tenth
    // of a second at that speed moves the label 300 px, from 650 to 350.
    EXPECT_FLOAT_EQ(m.Velocity.x, -3000.0f);
    EXPECT_FLOAT_EQ(m.Position.y, 90.0f);
    float last = m.Position.x;
    // At 1/60 s a frame takes off 5/60, a twelfth, of the distance left, so the label closes in
    // without passing its place. After 120 frames about 0.009 of the 300 px remain, well inside
    // the tolerance below.
    for (int i = 0; i < 120; ++i) {
        menu.Frame(1.0f / 60.0f);
        EXPECT_LT(m.Position.x, last);
        EXPECT_GE(m.Position.x, 50.0f);
        last = m.Position.x;
    }
    EXPECT_NEAR(m.Position.x, 50.0f, 0.05f);
}

// --- how it looks -------------------------------------------------------------------

TEST_F(MenuTest, DrawsTheFramedPageWithBothPages)
{
    // Stands in for the fixture's world during this test, and must come before the menu, which
    // loads its pictures when built.
    TMenuWorld shipped(TMenuWorld::Shipped);
    Settings.court = "Classic";
    TMenuSession menu(1);
    // Clears to black before each frame, so a pixel the menu failed to paint reads as 0 and is not
    // mistaken for part of the page.
    auto frame = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ClearBackBuffer(0);
            menu.Frame(1.0f / 60.0f);
        }
    };
    // Pictures are written just when the environment variable names a folder; the checks do not
    // depend on them.
    auto save = [&](const char* name) {
        if (const char* dir = std::getenv("RKT2_MENU_SHOTS"))
            test::SaveSurfaceBmp(BackBuffer, std::string(dir) + "/" + name);
    };
    frame(120);
    save("menu_main.bmp");
    EXPECT_EQ(ReadPixel(BackBuffer, 320, 440), 0xFFFFFFu) << "white page";
    EXPECT_NE(ReadPixel(BackBuffer, 2, 240), 0xFFFFFFu) << "framed";
    // Not white and not the cleared black either, so something was really drawn at the left edge.
    EXPECT_NE(ReadPixel(BackBuffer, 2, 240), 0u);
    // "SinglePlayer" is focused: the ball is drawn 40 px left of it.
    int ball = 0;
    // The focused item stands at (100, 120), so the ball's square covers x 60 to 91 and y 120 to
    // 151: 1024 pixels, of which more than 200 have to differ from the white page.
    for (int y = 120; y < 152; ++y)
        for (int x = 60; x < 92; ++x)
            ball += ReadPixel(BackBuffer, x, y) != 0xFFFFFFu;
    EXPECT_GT(ball, 200);

    menu.KeyDown(Down);
    menu.KeyDown(Down);
    menu.KeyDown(Down);
    menu.KeyDown(Return);
    menu.KeyDown(Down);
    menu.KeyDown(Down);
    frame(3);
    save("menu_options.bmp");
    EXPECT_EQ(menu.Page, 1);
}

// --- resting ---------------------------------------------------------------------------

// A menu at rest sleeps until the next thing that changes on its page.
struct TQuietCase {
    const char* name;
    // Counts down; the focus is bright in the early part and plain towards the end.
    float blinkTimer; // s left on the focus's blink clock
    float idleTime;   // s since the last key
    bool gliding;     // the message still 3 px from its place
    uint32_t ms;
};

class MenuQuiet : public MenuTest, public ::testing::WithParamInterface<TQuietCase> {};

// QuietMs has to answer the nearest of several coming changes, capped, so that the loop may sleep
// that long without missing one.
TEST_P(MenuQuiet, RestsUntilTheNextChangeOnThePage)
{
    TMenuSession menu;
    // A new menu has its message off the page and gliding, which would make the answer 0 in each
    // row; putting it on its target lets the other clocks show.
    menu.MessageLabel->Position = menu.MessageLabel->Target;
    if (GetParam().gliding)
        menu.MessageLabel->Position.x += 3;
    menu.MainPage.BlinkTimer = GetParam().blinkTimer;
    menu.IdleTime = GetParam().idleTime;
    // One millisecond of slack for the rounding of float seconds to whole milliseconds.
    EXPECT_NEAR(double(menu.QuietMs()), double(GetParam().ms), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Table, MenuQuiet,
                         ::testing::Values(TQuietCase{"BrightFocusTurnsDim", 0.30f, 0, false, 50},
                                           TQuietCase{"DimFocusTurnsBrightWhenItsClockRunsOut", 0.07f, 0, false, 70},
                                           TQuietCase{"ALongQuietIsCut", 0.20f, 0, false, 100},
                                           TQuietCase{"ClockRunOutRestartsNextFrame", 0.0f, 0, false, 0},
                                           TQuietCase{"TheExtraScreenComesFirst", 0.30f, 9.97f, false, 30},
                                           TQuietCase{"AGlidingMessageNeverRests", 0.30f, 0, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- music ----------------------------------------------------------------------------

class MenuMusic : public MenuTest {
  protected:
    // Sound is opened here, before a test builds its menu, so the configured track can start in
    // the constructor. A failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override
    {
        MenuTest::SetUp();
        ASSERT_TRUE(AudioInit(44100)) << SDL_GetError();
    }
    void TearDown() override
    {
        AudioFree();
        MenuTest::TearDown();
    }
    // A short tracker module that ends after a few rows.
    void WriteTrack(const std::string& name)
    {
        std::filesystem::create_directories(world.MusicFolder());
        test::WriteMod(world.MusicFolder() + name);
    }
    // Waits until the menu's track reached its end, then lets the audio layer
    // tell the game's thread, as the game's loop does on every pass.
    void EndTrack(TMenuSession& menu)
    {
        // Copied first, because AudioPollEvents lets the menu start its next track and so replaces
        // MusicChannel.
        const TAudioHandle playing = menu.MusicChannel;
        ASSERT_NE(playing, 0u);
        ASSERT_TRUE(test::WaitFor([&] { return !MusicIsPlaying(playing); }));
        // The end of the track is handled on this thread during the call, so a test may check the
        // playlist as soon as EndTrack returns.
        AudioPollEvents();
    }
};

TEST_F(MenuMusic, PlaylistStartsAtTheConfiguredTrackAndWraps)
{
    std::filesystem::create_directories(world.MusicFolder());
    for (const char* t : {"a.mod", "b.mod", "c.mod"})
        WriteTrack(t);
    // Matches "b" regardless of case; the choices are file names without their extension.
    Settings.music = "B";
    TMenuSession menu;
    ASSERT_EQ(menu.MenuMusic->Choices, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(menu.MenuMusic->ChoiceIndex, 1);
    EXPECT_EQ(menu.PlaylistPos, 1);
    EXPECT_EQ(menu.PlayingTrack, 1);
    EXPECT_TRUE(MusicIsPlaying(menu.MusicChannel));
    // Starting from position 1 the playlist goes to 2, wraps to 0 and runs on.
    for (int32_t next : {2, 0, 1, 2}) {
        EndTrack(menu);
        EXPECT_EQ(menu.PlaylistPos, next);
        EXPECT_EQ(menu.PlayingTrack, next);
        EXPECT_TRUE(MusicIsPlaying(menu.MusicChannel));
    }
}

// The game opens the sound once the menu's first frame is on screen: the
// configured track starts with the first frame after that.
TEST_F(MenuMusic, TheTrackWaitsForTheSoundToStart)
{
    WriteTrack("a.mod");
    WriteTrack("b.mod");
    Settings.music = "b";
    // Undoes the fixture's AudioInit so that the menu is built without sound; the second AudioInit
    // below leaves it open again for TearDown.
    AudioFree();
    TMenuSession menu;
    EXPECT_EQ(menu.MusicChannel, 0u);
    menu.Frame(0.016f);
    EXPECT_EQ(menu.MusicChannel, 0u) << "no sound yet";
    ASSERT_TRUE(AudioInit(44100)) << SDL_GetError();
    menu.Frame(0.016f);
    EXPECT_EQ(menu.PlayingTrack, 1);
    EXPECT_TRUE(MusicIsPlaying(menu.MusicChannel));
    // A restart would give a new handle, so an unchanged one shows that later frames leave the
    // track alone.
    const TAudioHandle playing = menu.MusicChannel;
    menu.Frame(0.016f);
    EXPECT_EQ(menu.MusicChannel, playing) << "started once";
}

TEST_F(MenuMusic, EnterPlaysTheShownTrackWithoutMovingThePlaylist)
{
    for (const char* t : {"a.mod", "b.mod", "c.mod"})
        WriteTrack(t);
    Settings.music = "b";
    TMenuSession menu;
    for (uint16_t k : {Down, Down, Down, Return, Down, Right, Return}) // options, "Menu Music", c, play
        menu.KeyDown(k);
    // The track being heard and the playlist's place are kept apart: Enter changes the first to 2
    // and leaves the second at 1.
    EXPECT_EQ(menu.PlayingTrack, 2);
    EXPECT_EQ(menu.PlaylistPos, 1);
    EXPECT_EQ(Settings.music, "c");
    // The next track is counted from the playlist's place, 1 + 1 = 2, and not from the track just
    // heard, so "c" plays a second time.
    EndTrack(menu);
    EXPECT_EQ(menu.PlaylistPos, 2) << "the track after the playlist's place";
    EXPECT_EQ(menu.PlayingTrack, 2);
}

TEST_F(MenuMusic, NoConfiguredTrackIsSilentUntilChosen)
{
    for (const char* t : {"a.mod", "b.mod"})
        WriteTrack(t);
    TMenuSession menu; // a fresh settings file has no "music"
    EXPECT_EQ(menu.MusicChannel, 0u);
    // -1 means nothing chosen; Right moves from there to index 0.
    EXPECT_EQ(menu.MenuMusic->ChoiceIndex, -1);
    EXPECT_EQ(menu.PlaylistPos, -1);
    for (uint16_t k : {Down, Down, Down, Return, Down, Right, Return})
        menu.KeyDown(k);
    EXPECT_EQ(menu.PlayingTrack, 0);
    EXPECT_TRUE(MusicIsPlaying(menu.MusicChannel));
    EXPECT_EQ(Settings.music, "a");
    // The playlist still stands at -1, so its next place is 0 and "a" plays again.
    EndTrack(menu);
    EXPECT_EQ(menu.PlaylistPos, 0);
}

TEST_F(MenuMusic, UnplayableFilesAreSkippedAndNeverSpun)
{
    WriteTrack("a.mod");
    test::WriteFile(world.MusicFolder() + "b.txt", "not music");
    // Has a module's extension but not its contents, so it can be turned down only by trying to
    // load it, unlike a check of the name.
    test::WriteFile(world.MusicFolder() + "c.mod", "not a module");
    WriteTrack("d.mod");
    Settings.music = "a";
    TMenuSession menu;
    EndTrack(menu);
    // Skipped files keep their places in the list, so "d" is at 3 and not at 1.
    EXPECT_EQ(menu.PlaylistPos, 3) << "b and c cannot be played";
    EXPECT_EQ(menu.PlayingTrack, 3);
    EXPECT_TRUE(MusicIsPlaying(menu.MusicChannel));
}

TEST_F(MenuMusic, AFolderOfUnplayableFilesStaysSilent)
{
    test::WriteFile(world.MusicFolder() + "readme.txt", "not music");
    test::WriteFile(world.MusicFolder() + "broken.mp3", "ID3 but nothing more");
    Settings.music = "readme";
    TMenuSession menu;
    EXPECT_EQ(menu.MusicChannel, 0u);
    // From place 1 the search tries 0, then 1 again, and stops after that full round, which is why
    // the place below is unchanged.
    menu.TrackEnded(); // as if a track had ended: one round, then silence
    EXPECT_EQ(menu.MusicChannel, 0u);
    EXPECT_EQ(menu.PlaylistPos, 1);
}

TEST_F(MenuMusic, MissingFolderIsSilent)
{
    Settings.music = "anything";
    TMenuSession menu;
    EXPECT_TRUE(menu.MusicFiles.empty());
    EXPECT_EQ(menu.MusicChannel, 0u);
    // With an empty list not even index 0 is valid; both calls have to return without starting
    // anything.
    menu.TrackEnded();
    menu.PlayTrack(0);
    EXPECT_EQ(menu.MusicChannel, 0u);
}

TEST_F(MenuMusic, TheMenusEndStopsItsTrack)
{
    WriteTrack("a.mod");
    Settings.music = "a";
    // Kept outside the block so that the track can still be asked about once the menu is gone.
    TAudioHandle h = 0;
    {
        TMenuSession menu;
        h = menu.MusicChannel;
        ASSERT_TRUE(MusicIsPlaying(h));
    }
    EXPECT_FALSE(MusicIsPlaying(h));
    // Polled after the menu's end on purpose: a leftover end-of-track event must not call into the
    // destroyed menu.
    AudioPollEvents(); // nothing left to call
}

} // namespace
} // namespace rkt2
