// The settings editor's controls against the settings record, both ways, on
// real files in temporary folders; and the launcher on a stand-in game.

#include "app/uSettings.h"
#include "support/TempFolder.h"
#include "tweak/uLaunch.h"
#include "tweak/uTweakMapping.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace rkt2 {
namespace {

// A fresh folder per test, removed afterwards.
class TweakFiles : public ::testing::Test {
  protected:
    // Creates the file or cuts an existing one to nothing before writing. Binary mode puts line
    // ends and NUL bytes on disk exactly as given, which the junk-file and unchanged-file tests
    // rely on.
    void Write(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // a loader that runs next sees the whole text.
        std::ofstream(dir_ + name, std::ios::binary) << text;
    }
    // Gives the file's bytes unchanged for exact comparison. A file that is missing or empty comes
    // back as an empty string, without an error.
    std::string Read(const std::string& name) const
    {
        std::ifstream in(dir_ + name, std::ios::binary);
        std::stringstream ss;
        // Inserting the stream buffer copies the rest of the file in one go. When there is nothing
        // to copy this only sets the fail bit on the string stream, and its text stays empty.
        ss << in.rdbuf();
        return ss.str();
    }
    // The record as the editor shows it from a file holding `text`.
    TSettings Loaded(const std::string& text) const
    {
        // Replaces whatever the previous case left in the same folder, so a table of cases can
        // call this in a loop without one file's keys reaching the next.
        Write("Settings.ini", text);
        TSettings s;
        // The path comes from the editor's own lookup and not from the name written above, so the
        // lookup is exercised together with the load.
        LoadSettings(TweakSettingsFile(dir_), s);
        return s;
    }

    // Must stay declared ahead of dir_: members are initialised in declaration order, and dir_ is
    // built from this object's path.
    test::TTempFolder tmp_{"tweak"};
    // A copy of the path, so a test may point it at a subfolder and have Write and Read follow.
    // The folder that gets removed is still the one tmp_ made.
    std::string dir_ = tmp_.Dir(); // the editor's folder, with a trailing '/'
};

// --- Shown, then closed untouched -------------------------------------------

struct TShownCase {
    // Goes into the failure trace, because the checks sit in lambdas whose line alone would not
    // tell which case ran.
    const char* name;
    const char* ini;
    // Checks the controls computed from the loaded record. A case looks just at the fields it is
    // about.
    std::function<void(const TTweakValues&)> shown;
    std::function<void(const TSettings&)> saved; // after closing untouched
};

// Each case takes the full path of the editor: text on disk, settings record, controls, and back
// into the same record. Closing without an edit may still normalise a value, for instance a
// ColorDepth of 24 becomes 32, and the pairs of checks pin down which values change and which are
// kept.
TEST_F(TweakFiles, SettingsShownAndSavedUntouched)
{
    const TShownCase cases[] = {
        {.name = "ColorDepth 24 shows 32-bit and saves 32",
         .ini = "[Settings]\nColorDepth=24\n",
         .shown = [](const TTweakValues& v) { EXPECT_TRUE(v.color32); },
         .saved = [](const TSettings& s) { EXPECT_EQ(s.ColorDepth, 32); }},
        {.name = "ColorDepth 16 is the 16-bit mode",
         .ini = "[Settings]\nColorDepth=16\n",
         .shown = [](const TTweakValues& v) { EXPECT_FALSE(v.color32); },
         .saved = [](const TSettings& s) { EXPECT_EQ(s.ColorDepth, 16); }},
        {.name = "ColorDepth 0 shows 32-bit too",
         .ini = "[Settings]\nColorDepth=0\n",
         .shown = [](const TTweakValues& v) { EXPECT_TRUE(v.color32); },
         .saved = [](const TSettings& s) { EXPECT_EQ(s.ColorDepth, 32); }},
        {.name = "ipx in lower case shows IPX and saves IPX",
         .ini = "[Settings]\nNetProtocol=ipx\n",
         .shown = [](const TTweakValues& v) { EXPECT_TRUE(v.ipx); },
         .saved = [](const TSettings& s) { EXPECT_EQ(s.NetProtocol, "IPX"); }},
        {.name = "an unknown protocol leaves TCP/IP checked",
         .ini = "[Settings]\nNetProtocol=carrier pigeon\n",
         .shown = [](const TTweakValues& v) { EXPECT_FALSE(v.ipx); },
         .saved = [](const TSettings& s) { EXPECT_EQ(s.NetProtocol, "TCP/IP"); }},
        {.name = "a rate not in the list is shown and kept",
         .ini = "[Settings]\nAudioFrequency=32000\n",
         .shown = [](const TTweakValues& v) { EXPECT_EQ(v.soundQuality, "32000"); },
         .saved = [](const TSettings& s) { EXPECT_EQ(s.AudioFrequency, 32000); }},
        {.name = "a hexadecimal port is shown in decimal",
         .ini = "[Settings]\nNetPort=$1F90\n",
         .shown = [](const TTweakValues& v) { EXPECT_EQ(v.port, "8080"); },
         .saved = [](const TSettings& s) { EXPECT_EQ(s.NetPort, 8080); }},
        {.name = "a packet rate above the up-down's range is held at 100",
         .ini = "[Settings]\nNetPacketsPerSecond=250\n",
         .shown = [](const TTweakValues& v) { EXPECT_EQ(v.packetsPosition, 100); },
         .saved = [](const TSettings& s) { EXPECT_EQ(s.NetPacketsPerSecond, 100); }},
        {.name = "a negative packet rate is held at 0",
         .ini = "[Settings]\nNetPacketsPerSecond=-5\n",
         .shown = [](const TTweakValues& v) { EXPECT_EQ(v.packetsPosition, 0); },
         .saved = [](const TSettings& s) { EXPECT_EQ(s.NetPacketsPerSecond, 0); }},
        {.name = "a host address is shown and kept",
         .ini = "[Settings]\nNetHost=game.example.org:4001\n",
         .shown = [](const TTweakValues& v) { EXPECT_EQ(v.hostAddress, "game.example.org:4001"); },
         .saved = [](const TSettings& s) { EXPECT_EQ(s.NetHost, "game.example.org:4001"); }},
        // The rollback check box and the input delay list, as (checked, entry) and (NetRollback, NetInputDelay).
        {.name = "no protocol or input delay set: rollback, delay from the round trip",
         .ini = "[Settings]\nNetPort=4000\n",
         .shown = [](const TTweakValues& v) { EXPECT_EQ(std::pair(v.rollback, v.inputDelay), std::pair(true, 0)); },
         .saved = [](const TSettings& s) { EXPECT_EQ(std::pair(s.NetRollback, s.NetInputDelay), std::pair(1, -1)); }},
        {.name = "the classic protocol and a fixed input delay",
         .ini = "[Settings]\nNetRollback=0\nNetInputDelay=2\n",
         .shown = [](const TTweakValues& v) { EXPECT_EQ(std::pair(v.rollback, v.inputDelay), std::pair(false, 3)); },
         .saved = [](const TSettings& s) { EXPECT_EQ(std::pair(s.NetRollback, s.NetInputDelay), std::pair(0, 2)); }},
        {.name = "NetRollback 2 shows checked and saves 1; an input delay of 7 shows Automatic",
         .ini = "[Settings]\nNetRollback=2\nNetInputDelay=7\n",
         .shown = [](const TTweakValues& v) { EXPECT_EQ(std::pair(v.rollback, v.inputDelay), std::pair(true, 0)); },
         .saved = [](const TSettings& s) { EXPECT_EQ(std::pair(s.NetRollback, s.NetInputDelay), std::pair(1, -1)); }},
        {.name = "an input delay of -5 shows Automatic",
         .ini = "[Settings]\nNetInputDelay=-5\n",
         .shown = [](const TTweakValues& v) { EXPECT_EQ(v.inputDelay, 0); },
         .saved = [](const TSettings& s) { EXPECT_EQ(s.NetInputDelay, -1); }},
        {.name = "no pad settings: the first pad plays right, the second left",
         .ini = "[Settings]\nNetPort=4000\n",
         .shown =
             [](const TTweakValues& v) {
                 // A pad list entry is the pad number plus one, with entry 0 meaning None. The
                 // defaults Pad1=0 and Pad2=1 therefore show as entries 1 and 2.
                 EXPECT_EQ(v.rightPad, 1);
                 EXPECT_EQ(v.leftPad, 2);
                 // The list has None and four pads as long as no setting asks for a higher one.
                 EXPECT_EQ(PadChoices(v),
                           (std::vector<std::string>{"None", "Gamepad 1", "Gamepad 2", "Gamepad 3", "Gamepad 4"}));
             },
         .saved =
             [](const TSettings& s) {
                 EXPECT_EQ(s.Pad1, 0);
                 EXPECT_EQ(s.Pad2, 1);
             }},
        {.name = "no pad, and a pad beyond the usual four, shown as they are",
         .ini = "[Settings]\nPad1=-1\nPad2=6\n",
         .shown =
             [](const TTweakValues& v) {
                 // Pad1=-1 is the regular value for no pad, and -1 + 1 gives entry 0.
                 EXPECT_EQ(v.rightPad, 0);
                 EXPECT_EQ(v.leftPad, 7);
                 // Pad2=6 needs entry 7, so the list grows to None plus Gamepad 1 to 7, eight
                 // entries. Without the growth the chosen entry would lie past the end of the
                 // list.
                 EXPECT_EQ(PadChoices(v).size(), 8u);
                 EXPECT_EQ(PadChoices(v).back(), "Gamepad 7");
             },
         .saved =
             [](const TSettings& s) {
                 EXPECT_EQ(s.Pad1, -1);
                 EXPECT_EQ(s.Pad2, 6);
             }},
        {.name = "odd pad numbers show as None and are kept",
         .ini = "[Settings]\nPad1=-7\nPad2=2147483647\n",
         .shown =
             [](const TTweakValues& v) {
                 // Neither number has an entry of its own, so both fall back to entry 0. The upper
                 // one is the largest 32-bit signed integer, where adding one to get an entry
                 // would overflow.
                 EXPECT_EQ(v.rightPad, 0);
                 EXPECT_EQ(v.leftPad, 0);
                 // A number that falls back to None must not stretch the list either: it keeps its
                 // usual five entries.
                 EXPECT_EQ(PadChoices(v).size(), 5u);
             },
         .saved =
             [](const TSettings& s) {
                 // An untouched None has to leave the odd number alone, not turn it into -1. The
                 // controls show just entry 0, so the old number can come only from the record
                 // that the values are applied to.
                 EXPECT_EQ(s.Pad1, -7);
                 EXPECT_EQ(s.Pad2, 2147483647);
             }},
        {.name = "no host address: the LAN is searched",
         .ini = "[Settings]\nNetPort=4000\n",
         .shown = [](const TTweakValues& v) { EXPECT_EQ(v.hostAddress, ""); },
         .saved = [](const TSettings& s) { EXPECT_EQ(s.NetHost, ""); }},
        {.name = "recording of replays, off and on",
         .ini = "[Settings]\nRecordReplays=0\n",
         .shown = [](const TTweakValues& v) { EXPECT_FALSE(v.recordReplays); },
         .saved = [](const TSettings& s) { EXPECT_FALSE(s.RecordReplays); }},
        {.name = "recording of replays is on unless the file says otherwise",
         .ini = "[Settings]\n",
         .shown = [](const TTweakValues& v) { EXPECT_TRUE(v.recordReplays); },
         .saved = [](const TSettings& s) { EXPECT_TRUE(s.RecordReplays); }},
        {.name = "the inverted check boxes",
         .ini = "[Settings]\nFullScreen=0\nHardwareFlip=0\nAudioEnabled=0\nVerticalSync=0\n",
         .shown =
             [](const TTweakValues& v) {
                 // Three of these controls state the opposite of their setting, so a 0 in the file
                 // shows as checked. VerticalSync is the exception and maps straight, hence the
                 // one EXPECT_FALSE.
                 EXPECT_TRUE(v.playInWindow);
                 EXPECT_TRUE(v.softwareBlit);
                 EXPECT_TRUE(v.noSounds);
                 EXPECT_FALSE(v.vsync);
             },
         .saved =
             [](const TSettings& s) {
                 EXPECT_FALSE(s.FullScreen);
                 EXPECT_FALSE(s.HardwareFlip);
                 EXPECT_FALSE(s.AudioEnabled);
                 EXPECT_FALSE(s.VerticalSync);
             }},
        {.name = "key codes reach the fields of the right player (Keys1) and the left (Keys2)",
         .ini = "[Keys1]\nup=38\nfire=163\n[Keys2]\ndown=83\nfire=70000\n",
         .shown =
             [](const TTweakValues& v) {
                 // The ten slots are two runs of five in the order up, down, left, right, fire: 0
                 // to 4 for Keys1 and 5 to 9 for Keys2. The left player's down is thus 5 + 1 = 6
                 // and its fire 5 + 4 = 9.
                 EXPECT_EQ(v.keys[0], 38);
                 EXPECT_EQ(v.keys[4], 163);
                 EXPECT_EQ(v.keys[6], 83);
                 // A slot holds 16 bits, so 70000 is cut to 70000 - 65536 = 4464.
                 EXPECT_EQ(v.keys[9], 70000 & 0xFFFF);
             },
         .saved =
             [](const TSettings& s) {
                 // Keys that the initialiser leaves out take the defaults of TKeySet, so this also
                 // checks that no other key of the player was set.
                 EXPECT_EQ(s.Keys1, (TKeySet{.up = 38, .fire = 163}));
                 // The cut is not undone on saving: the record ends up with 4464 where the file
                 // had 70000.
                 EXPECT_EQ(s.Keys2, (TKeySet{.down = 83, .fire = 70000 & 0xFFFF}));
             }},
    };
    for (const TShownCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One record serves for loading and saving. ApplyValues writes over what was loaded, so
        // fields that the controls do not express keep their loaded content.
        TSettings s = Loaded(c.ini);
        const TTweakValues v = ValuesFromSettings(s);
        c.shown(v);
        ApplyValues(v, s);
        c.saved(s);
    }
}

// Loading must neither fail nor pick up stray values when there is no file or its content makes no
// sense; both situations have to give the same controls as a fresh record.
TEST_F(TweakFiles, MissingOrJunkFileShowsTheDefaults)
{
    // Spells out the defaults as control values and not as settings. The empty keys initialiser
    // means zero in every slot, which is the code shown as an empty key field.
    const TTweakValues expected{.playInWindow = false,
                                .vsync = true,
                                .color32 = false,
                                .softwareBlit = false,
                                .noSounds = false,
                                .soundQuality = "44100",
                                .ipx = false,
                                .port = "4000",
                                .packetsPosition = 20,
                                .hostAddress = "",
                                .rollback = true,
                                .inputDelay = 0,
                                .keys = {},
                                .rightPad = 1,
                                .leftPad = 2,
                                .recordReplays = true};
    TSettings missing;
    // Nothing has been written to the new folder yet, so the lookup returns a name that does not
    // exist and the load has to cope with that.
    LoadSettings(TweakSettingsFile(dir_), missing);
    EXPECT_EQ(ValuesFromSettings(missing), expected);
    // The length is given because the text contains a NUL, where a plain C string would end. The
    // literal is split after the first escape because a hexadecimal escape swallows the hex digits
    // that follow it, and E is one.
    EXPECT_EQ(ValuesFromSettings(Loaded(std::string("\x7f"
                                                    "ELF\0\x01\xff[[=\n==\r\n",
                                                    14))),
              expected);
}

// --- Edited controls, closed -------------------------------------------------

struct TEditCase {
    const char* name;
    // Changes the controls the way a user would, after they were filled from the record and before
    // they are applied.
    std::function<void(TTweakValues&)> edit;
    std::function<void(const TSettings&)> saved;
};

// Covers what typed or chosen control values become in the record, including text that is no
// number. Each case starts from a new record, so edits do not add up.
TEST(TweakMapping, EditedControlsAreSaved)
{
    // The fallback for a bad port is 13009, distinct from the 4000 shown when the file has none.
    // The packets case gives 40000 - 65536 = -25536: the limit of 0 to 100 that applies when a
    // setting is shown is not applied again on saving.
    const TEditCase cases[] = {
        {"a port that is not a number saves 13009, not 4000", [](TTweakValues& v) { v.port = "abc"; },
         [](const TSettings& s) { EXPECT_EQ(s.NetPort, 13009); }},
        {"an empty port saves 13009", [](TTweakValues& v) { v.port = ""; },
         [](const TSettings& s) { EXPECT_EQ(s.NetPort, 13009); }},
        {"a fractional port saves 13009", [](TTweakValues& v) { v.port = "12.5"; },
         [](const TSettings& s) { EXPECT_EQ(s.NetPort, 13009); }},
        {"a hexadecimal port is its number", [](TTweakValues& v) { v.port = "0x10"; },
         [](const TSettings& s) { EXPECT_EQ(s.NetPort, 16); }},
        {"blanks around the port do not matter", [](TTweakValues& v) { v.port = " 5000 "; },
         [](const TSettings& s) { EXPECT_EQ(s.NetPort, 5000); }},
        {"a sound quality that is not a number saves 44100", [](TTweakValues& v) { v.soundQuality = "best"; },
         [](const TSettings& s) { EXPECT_EQ(s.AudioFrequency, 44100); }},
        {"a listed sound quality", [](TTweakValues& v) { v.soundQuality = "8000"; },
         [](const TSettings& s) { EXPECT_EQ(s.AudioFrequency, 8000); }},
        {"a typed sound quality", [](TTweakValues& v) { v.soundQuality = "48000"; },
         [](const TSettings& s) { EXPECT_EQ(s.AudioFrequency, 48000); }},
        // Deliberate: the up-down's position is a signed 16-bit value.
        {"the packets position is read as signed 16 bits", [](TTweakValues& v) { v.packetsPosition = 40000; },
         [](const TSettings& s) { EXPECT_EQ(s.NetPacketsPerSecond, 40000 - 65536); }},
        {"a typed host address", [](TTweakValues& v) { v.hostAddress = "192.168.1.20:4001"; },
         [](const TSettings& s) { EXPECT_EQ(s.NetHost, "192.168.1.20:4001"); }},
        {"blanks around the host address do not matter", [](TTweakValues& v) { v.hostAddress = "  10.0.0.5 \t"; },
         [](const TSettings& s) { EXPECT_EQ(s.NetHost, "10.0.0.5"); }},
        {"an emptied host address searches the LAN again", [](TTweakValues& v) { v.hostAddress = "   "; },
         [](const TSettings& s) { EXPECT_EQ(s.NetHost, ""); }},
        {"TCP/IP checked saves TCP/IP", [](TTweakValues& v) { v.ipx = false; },
         [](const TSettings& s) { EXPECT_EQ(s.NetProtocol, "TCP/IP"); }},
        {"32-bit unchecked saves 16", [](TTweakValues& v) { v.color32 = false; },
         [](const TSettings& s) { EXPECT_EQ(s.ColorDepth, 16); }},
        {"a gamepad chosen for each player",
         [](TTweakValues& v) {
             // Entries are one above the pad number, so entry 2 saves pad 1 and entry 1 saves pad
             // 0. The players' choices are swapped against the defaults, so mixing up the two
             // fields would show.
             v.rightPad = 2;
             v.leftPad = 1;
         },
         [](const TSettings& s) {
             EXPECT_EQ(s.Pad1, 1);
             EXPECT_EQ(s.Pad2, 0);
         }},
        {"None saves -1", [](TTweakValues& v) { v.leftPad = 0; },
         [](const TSettings& s) {
             // The untouched right pad keeps its default of 0 while the left one goes to -1, so
             // clearing one player's pad does not affect the other's.
             EXPECT_EQ(s.Pad1, 0);
             EXPECT_EQ(s.Pad2, -1);
         }},
        {"the last entry of the longest list", [](TTweakValues& v) { v.rightPad = kPadChoicesMax; },
         [](const TSettings& s) { EXPECT_EQ(s.Pad1, kPadChoicesMax - 1); }},
        {"a captured key lands in its slot",
         [](TTweakValues& v) {
             // The first and the last slot belong to different players, which checks both ends of
             // the mapping to Keys1 and Keys2.
             v.keys[0] = 38;
             v.keys[9] = 162;
         },
         [](const TSettings& s) {
             EXPECT_EQ(s.Keys1.up, 38);
             EXPECT_EQ(s.Keys2.fire, 162);
         }},
    };
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSettings s;
        // Protocol and colour depth start away from their defaults of TCP/IP and 16. Otherwise the
        // cases that save exactly those two values would pass even if ApplyValues left the fields
        // alone.
        s.NetProtocol = "IPX";
        s.ColorDepth = 32;
        // The controls are filled from the record first, so what a case does not edit is written
        // back as it was.
        TTweakValues v = ValuesFromSettings(s);
        c.edit(v);
        ApplyValues(v, s);
        c.saved(s);
    }
}

// The rollback check box and each entry of the "Input delay" list, both ways:
// each row's settings show as its controls, and its controls saved over any
// other row's settings give its settings.
TEST(TweakMapping, RollbackAndInputDelayBothWays)
{
    // The list entry is the delay plus one: -1 is Automatic at entry 0, and 2 frames is entry 3.
    // The rollback flag alternates from row to row, so it cannot be confused with a value derived
    // from the delay.
    const struct {
        int32_t netRollback, netInputDelay;
        bool rollback;
        int entry;
        const char* text;
    } rows[] = {
        {1, -1, true, 0, "Automatic"}, {0, 0, false, 1, "0 frames"}, {1, 1, true, 2, "1 frame"},
        {0, 2, false, 3, "2 frames"},  {1, 3, true, 4, "3 frames"},
    };
    // Stops the test when the list and the rows differ in length. This makes a new choice need a
    // row of its own, and it keeps the indexing below within the list.
    ASSERT_EQ(std::size(rows), kInputDelayChoices.size());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_STREQ(kInputDelayChoices[size_t(row.entry)], row.text);
        TSettings s;
        s.NetRollback = row.netRollback;
        s.NetInputDelay = row.netInputDelay;
        const TTweakValues v = ValuesFromSettings(s);
        EXPECT_EQ(v.rollback, row.rollback);
        EXPECT_EQ(v.inputDelay, row.entry);
        // Saving over the other rows makes sure that both fields are really written, Automatic
        // included: a leftover delay of 2 must turn back into -1. The row itself is among them,
        // which covers saving with no change.
        for (const auto& other : rows) {
            TSettings saved;
            saved.NetRollback = other.netRollback;
            saved.NetInputDelay = other.netInputDelay;
            ApplyValues(v, saved);
            // Both records started from the defaults, so comparing them whole also shows that no
            // further field was touched.
            EXPECT_EQ(saved, s) << "over " << other.text;
        }
    }
}

// The editor has no control for these fields, so a save from it must carry them through. Each gets
// a recognisable value before the controls are read.
TEST(TweakMapping, SettingsWithoutControlsPassThrough)
{
    TSettings s;
    s.Userconfig = "fast";
    s.court = "Grass";
    s.music = "intro.mod";
    s.AI = 4;
    s.SingleName1 = "Anna";
    s.SingleName2 = "Ben";
    s.DoubleName1 = "Cleo";
    s.DoubleName2 = "Dan";
    s.Multi = 3;
    s.AIConfig = {"a", "b", "c", "d", "e"};
    // Taken before anything is applied, as the reference for what must survive.
    const TSettings before = s;

    TTweakValues v = ValuesFromSettings(s);
    // Some real edits are made so that ApplyValues has changes to write while the other fields are
    // watched.
    v.playInWindow = !v.playInWindow;
    v.port = "1234";
    // The same key in all slots is a conflict throughout, yet it is applied like any other:
    // conflicts do not hold back saving.
    v.keys.fill(65);
    ApplyValues(v, s);

    TSettings onlyControls = before;
    ApplyValues(v, onlyControls);
    // Both records began equal and received the same values, so they must agree as a whole. That
    // alone would not notice a field lost in both, which is why the fields are then compared with
    // their original values.
    EXPECT_EQ(s, onlyControls);
    EXPECT_EQ(s.Userconfig, "fast");
    EXPECT_EQ(s.court, "Grass");
    EXPECT_EQ(s.music, "intro.mod");
    EXPECT_EQ(s.AI, 4);
    EXPECT_EQ(s.Multi, 3);
    EXPECT_EQ(s.SingleName1, "Anna");
    EXPECT_EQ(s.DoubleName2, "Dan");
    EXPECT_EQ(s.AIConfig, before.AIConfig);
}

// Whatever a control changes is a key of the settings file's table: each
// control's edit of the defaults changes the record and survives a save and
// a load.
TEST_F(TweakFiles, EveryControlsEditIsKeptByTheSettingsFile)
{
    // Each edit moves its control off the default, by flipping it or with another value, such as
    // 22050 where 44100 is the default or entry 3 where the right pad has 1.
    std::vector<std::pair<std::string, std::function<void(TTweakValues&)>>> edits = {
        {"play in window", [](TTweakValues& v) { v.playInWindow = !v.playInWindow; }},
        {"vsync", [](TTweakValues& v) { v.vsync = !v.vsync; }},
        {"32-bit colour", [](TTweakValues& v) { v.color32 = !v.color32; }},
        {"software blitting", [](TTweakValues& v) { v.softwareBlit = !v.softwareBlit; }},
        {"no sounds", [](TTweakValues& v) { v.noSounds = !v.noSounds; }},
        {"sound quality", [](TTweakValues& v) { v.soundQuality = "22050"; }},
        {"IPX", [](TTweakValues& v) { v.ipx = !v.ipx; }},
        {"port", [](TTweakValues& v) { v.port = "2300"; }},
        {"packets", [](TTweakValues& v) { v.packetsPosition = 55; }},
        {"host address", [](TTweakValues& v) { v.hostAddress = "10.0.0.5"; }},
        {"rollback", [](TTweakValues& v) { v.rollback = !v.rollback; }},
        {"input delay", [](TTweakValues& v) { v.inputDelay = 4; }},
        {"right pad", [](TTweakValues& v) { v.rightPad = 3; }},
        {"left pad", [](TTweakValues& v) { v.leftPad = 0; }},
        {"record replays", [](TTweakValues& v) { v.recordReplays = !v.recordReplays; }},
    };
    // Adds one edit per key slot with a code that is neither zero nor shared: slot 0 gets 65 and
    // slot 9 gets 74. A slot stored under another slot's key would therefore come back different.
    for (size_t i = 0; i < kKeyFieldCount; ++i)
        edits.emplace_back(KeyFieldAction(int(i)), [i](TTweakValues& v) { v.keys[i] = uint16_t(65 + i); });
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        TSettings s;
        TTweakValues v = ValuesFromSettings(s);
        edit(v);
        ApplyValues(v, s);
        // An edit that left the record at its defaults would pass the round trip without proving
        // anything, so it ends the test here.
        ASSERT_NE(s, TSettings{});
        // SaveSettings keeps what it finds in an existing file, so the previous edit's file has to
        // go. Removing a file that is not there, as in the first pass, is no error.
        fs::remove(TweakSettingsFile(dir_));
        SaveSettings(TweakSettingsFile(dir_), s);
        // Starts from the defaults, so a field that is not written or not read back stays at its
        // default and makes the comparison fail.
        TSettings back;
        LoadSettings(TweakSettingsFile(dir_), back);
        EXPECT_EQ(back, s);
    }
}

// Works on two levels: the record must be the same after the controls were applied, and the file
// must be the same byte for byte after the save.
TEST_F(TweakFiles, OpenAndCloseUntouchedRewritesTheSameFile)
{
    // Canonical values, foreign keys and a foreign section: all must survive.
    const std::string text = "; written by hand\n"
                             "[Settings]\nUserconfig=fast\ncourt=Grass\nmusic=m.mp3\nSingleName1=A\n"
                             "SingleName2=B\nDoubleName1=C\nDoubleName2=D\nAI=2\nAIConfig1=x\nAIConfig2=y\n"
                             "AIConfig3=z\nAIConfig4=normal\nAIConfig5=hard\nNetProtocol=IPX\nNetPort=2300\n"
                             "NetPacketsPerSecond=35\nNetHost=10.0.0.5\nNetRollback=0\nNetInputDelay=1\nMulti="
                             "1\nColorDepth=32\nFullScreen=0\nAudioEnabled=1\n"
                             "HardwareFlip=0\nVerticalSync=1\nAudioFrequency=22050\nPad1=-1\nPad2=0\nWindowWidth=1280\n"
                             "WindowHeight=960\nIntegerScaling=1\nRecordReplays=0\nForeign=kept\n"
                             "[Keys1]\nup=38\ndown=40\nleft=37\nright=39\nfire=163\n"
                             "[Keys2]\nup=87\ndown=83\nleft=65\nright=68\nfire=162\n"
                             "[Other]\nname=value\n";
    TSettings s = Loaded(text);
    const TSettings loaded = s;
    // The values are fully computed before ApplyValues starts to write, so reading from and
    // writing to the same record does not interfere.
    ApplyValues(ValuesFromSettings(s), s);
    EXPECT_EQ(s, loaded);
    SaveSettings(TweakSettingsFile(dir_), s);
    // The comment line, the foreign key, the foreign section and the order of the keys are part of
    // the comparison. SaveSettings therefore has to update an existing file in place and not
    // compose a new one from the record.
    EXPECT_EQ(Read("Settings.ini"), text);
}

TEST_F(TweakFiles, SettingsFileIsFoundWithoutRegardToCase)
{
    EXPECT_EQ(TweakSettingsFile(dir_), dir_ + "Settings.ini"); // none yet: the usual name
    Write("SETTINGS.INI", "[Settings]\nNetPort=777\n");
    // The result carries the spelling found on disk. With the usual name instead, a case-sensitive
    // file system would have the load miss this file and a save put a second one beside it.
    EXPECT_EQ(TweakSettingsFile(dir_), dir_ + "SETTINGS.INI");
    TSettings s;
    LoadSettings(TweakSettingsFile(dir_), s);
    EXPECT_EQ(ValuesFromSettings(s).port, "777");
}

TEST_F(TweakFiles, UnwritableFileRaisesTheWriteError)
{
    Write("Settings.ini", "[Settings]\nFullScreen=1\n");
    // Replaces the file's mode with read-only for everyone. It need not be restored, since
    // deleting a file takes write permission on its folder, which is unchanged.
    fs::permissions(dir_ + "Settings.ini", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TSettings s;
    LoadSettings(TweakSettingsFile(dir_), s);
    ApplyValues(ValuesFromSettings(s), s);
    try {
        SaveSettings(TweakSettingsFile(dir_), s);
        // Reached when the save returns normally. An exception of another type is not caught
        // below, and gtest then reports it as a failure of the test.
        FAIL() << "no error for a read-only file";
    } catch (const EFileWriteError& e) {
        // The message names the full path, so the user can tell which file refused the write.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir_ + "Settings.ini");
    }
}

// --- Key fields --------------------------------------------------------------

TEST(TweakMapping, KeyFieldTextUsesTheGamesKeyNames)
{
    const struct {
        uint16_t vk;
        // Zero stands for no key and shows as nothing, while a code without a name falls back to
        // its number, as 999 does.
        const char* text;
    } cases[] = {{38, "Up"}, {0, ""}, {163, "Right Ctrl"}, {160, "Left Shift"}, {0x41, "A"}, {999, "Key 999"}};
    for (const auto& c : cases)
        EXPECT_EQ(KeyFieldText(c.vk), c.text) << c.vk;
}

TEST(TweakMapping, KeyConflictsAreMarkedOnBothFields)
{
    using TKeys = std::array<uint16_t, kKeyFieldCount>;
    using TConflicts = std::array<std::vector<int>, kKeyFieldCount>;
    // The result has one list per field, naming the other fields that clash with it in rising
    // order. With key 65 in fields 0, 2 and 5, field 0 lists 2 and 5, field 2 lists 0 and 5, and
    // field 5 lists 0 and 2. Fields at zero are left out.
    const struct {
        const char* name;
        TKeys keys;
        // Lists omitted at the end are empty, so an empty initialiser expects no conflict at all.
        // Clashes do not carry over: generic Ctrl (17) clashes with 163 and with 162, but those
        // two do not clash with each other.
        TConflicts expected;
    } cases[] = {
        {"all different", {38, 40, 37, 39, 13, 87, 83, 65, 68, 32}, {}},
        {"no keys never conflict", {}, {}},
        {"within one player", {38, 38, 0, 0, 0, 0, 0, 0, 0, 0}, {{{1}, {0}}}},
        {"across the players", {38, 40, 37, 39, 13, 87, 83, 65, 68, 13}, {{{}, {}, {}, {}, {9}, {}, {}, {}, {}, {4}}}},
        {"three fields on one key", {65, 0, 65, 0, 0, 65, 0, 0, 0, 0}, {{{2, 5}, {}, {0, 5}, {}, {}, {0, 2}}}},
        {"generic Ctrl is held by either side",
         {17, 163, 0, 0, 0, 0, 0, 0, 0, 162},
         {{{1, 9}, {0}, {}, {}, {}, {}, {}, {}, {}, {0}}}},
        {"the two Ctrl keys are different keys", {162, 163, 160, 161, 164, 165, 0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyConflicts(c.keys), c.expected);
    }
}

// The numbers are the slots of the key array, here turned into player and action names. Slot 5 is
// the left player's first, and the slot stored as fire is called Serve. With no conflict the text
// is empty.
TEST(TweakMapping, ConflictTextNamesTheOtherActions)
{
    EXPECT_EQ(ConflictText({}), "");
    EXPECT_EQ(ConflictText({5}), "Also used for Left Player Up");
    EXPECT_EQ(ConflictText({1, 9}), "Also used for Right Player Down, Left Player Serve");
}

// --- Launching ---------------------------------------------------------------

// Runs the launcher on a stand-in game that records where and how it ran.
class Launcher : public TweakFiles {
  protected:
    void InstallStandIn(const std::string& name)
    {
        // The script writes to a relative path, so the place where started.txt turns up shows the
        // working directory it was given; its content adds that directory's name and the number of
        // arguments.
        Write(name, "#!/bin/sh\n{ pwd; echo \"args=$#\"; } > started.txt\n");
        // A new file has no execute permission. The script needs read permission as well, because
        // the shell named in its first line opens it.
        fs::permissions(dir_ + name, fs::perms::owner_all);
    }
    int WaitFor(int pid)
    {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(Launcher, StartsTheGameBesideItWithoutAShell)
{
    // Blanks and shell syntax in the folder: a shell would split or run them.
    const std::string folder = dir_ + "my games; touch pwned $(touch pwned2)/";
    fs::create_directories(folder);
    // From here on the fixture's helpers work in the subfolder. It lies inside the temporary
    // folder and is removed along with it.
    dir_ = folder;
    InstallStandIn("RKT2");
    const int pid = LaunchProgram(folder, kGameProgram);
    // Must stop the test on failure: waitpid takes -1 as a request to wait for any child, not as
    // an invalid process.
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitFor(pid), 0);
    // pwd prints no trailing slash, so one character is cut off the folder name. The zero shows
    // that the game is started without arguments.
    EXPECT_EQ(Read("started.txt"), folder.substr(0, folder.size() - 1) + "\nargs=0\n");
    // Had the path gone through a shell, the touch commands in its name could have left these
    // files, so one is looked for in the folder and the other in the test's own working directory.
    EXPECT_FALSE(fs::exists(folder + "pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

TEST_F(Launcher, FindsTheGameWithoutRegardToCase)
{
    InstallStandIn("rkt2");
    const int pid = LaunchProgram(dir_, kGameProgram);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitFor(pid), 0);
    EXPECT_TRUE(fs::exists(dir_ + "started.txt"));
}

TEST_F(Launcher, MissingGameIsNotStarted)
{
    EXPECT_EQ(LaunchProgram(dir_, kGameProgram), -1);
    // Now the name is found but cannot be run. The launcher has to report this through its return
    // value too, and not hand back the number of a process that never became the game.
    Write("RKT2", "not a program");
    fs::permissions(dir_ + "RKT2", fs::perms::owner_read);
    EXPECT_EQ(LaunchProgram(dir_, kGameProgram), -1);
}

TEST(TweakPaths, ExecutableFolderHoldsTheRunningProgram)
{
    const std::string folder = ExecutableFolder();
    // Ends the test on an empty result, because calling back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The expected folder is read from the link that Linux keeps to the running program.
    // equivalent compares the folders themselves, not their spelling, so the trailing slash or a
    // symbolic link in the path makes no difference.
    EXPECT_TRUE(fs::equivalent(fs::read_symlink("/proc/self/exe").parent_path(), fs::path(folder)));
}

} // namespace
} // namespace rkt2
