// The profile-file reader and writer, "Settings.ini" and the data folders.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/uConsts.h"
#include "app/uSettings.h"
#include "app/uUserSettings.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

namespace rkt2 {
namespace {

namespace fs = std::filesystem;

// Names of everything in the folder (to see that no temporary file is left).
std::vector<std::string> Entries(const test::TTempFolder& dir)
{
    // The order of directory_iterator is unspecified, so the names are sorted before they are
    // returned. Tests can then compare the result with an exact list, where a leftover file shows
    // up as an extra entry.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using test::ReadFile;
using test::WriteFile;

// ---------------------------------------------------------------------------
// Integers

TEST(ParseProfileInteger, Table)
{
    // The text is a std::string so that a case can hold an embedded NUL. An expected nullopt means
    // the text is refused, which keeps a refusal apart from a valid 0.
    struct TCase {
        std::string text;
        std::optional<int32_t> expected;
    };
    // 0x1F90 is 4096 + 3840 + 144 = 8080. Hexadecimal may fill all 32 bits, so $80000000 becomes
    // INT_MIN, while the same amount in decimal, 2147483648, is refused. A sign goes with decimal
    // digits only. In the last case the literal is split so that "\0" does not take the following
    // 2 into its octal escape, and the length 3 keeps the text from ending at the NUL.
    const TCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+7", 7},
        {"00012", 12},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        // Hexadecimal: "0x"/"0X" with more than two characters, or "$".
        {"0x1F90", 8080},
        {"0X1f90", 8080},
        {"$1F90", 8080},
        {"$1f90", 8080},
        {"0x0000000000FF", 255},
        {"0xFFFFFFFF", -1}, // 32 bits: the sign bit wraps
        {"$80000000", INT_MIN},
        // Beyond 32 bits: invalid (the default is used).
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"0x100000000", std::nullopt},
        {"$123456789", std::nullopt},
        // Not integers.
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"12abc", std::nullopt},
        {"1.5", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"0x-5", std::nullopt},
        {"-$10", std::nullopt},
        {"-0x10", std::nullopt},
        {"0xG", std::nullopt},
        {"$1G", std::nullopt},
        {std::string("1\0"
                     "2",
                     3),
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseProfileInteger(c.text), c.expected) << "\"" << c.text << "\"";
}

// ---------------------------------------------------------------------------
// The reader

TEST(ProfileReader, ValueTable)
{
    // The optional tells a key that is absent from one that is present with nothing after "=",
    // which must give an empty string.
    struct TCase {
        std::string text;
        std::string section;
        std::string key;
        std::optional<std::string> expected;
    };
    // Trimming comes before the quotes are removed, so quoted spaces survive and bare ones do not.
    // A pair needs two characters: a lone quote stays, and ""x"" loses just its outer pair and
    // gives "x". In the last case the search passes [B] and goes on into the second section named
    // A, where it finds 3. The length 12 of the NUL case counts the bytes on both sides of the
    // NUL.
    const TCase cases[] = {
        {"[settings]\nfullscreen=0\n", "Settings", "FullScreen", "0"},
        {"[SETTINGS]\nFULLSCREEN=0", "settings", "fullscreen", "0"},
        {"  [ Keys1 ]  \n  up  =  38  \n", "Keys1", "up", "38"},
        {"[Keys1]\r\nup=38\r\n", "Keys1", "up", "38"},       // CRLF
        {"\xEF\xBB\xBF[Keys1]\nup=1\n", "Keys1", "up", "1"}, // UTF-8 byte-order mark
        {"[Keys1] ; comment\nup=1\n", "Keys1", "up", "1"},
        {"[A]\nk=\n", "A", "k", ""},
        {"[A]\nk=a=b\n", "A", "k", "a=b"},
        // Quotes: one surrounding pair goes.
        {"[A]\nk=\"  Bob  \"\n", "A", "k", "  Bob  "},
        {"[A]\nk=  Bob  \n", "A", "k", "Bob"},
        {"[A]\nk=\"Bob\n", "A", "k", "\"Bob"}, // unterminated
        {"[A]\nk=Bob\"\n", "A", "k", "Bob\""},
        {"[A]\nk=\"\"\n", "A", "k", ""},
        {"[A]\nk=\"\n", "A", "k", "\""},
        {"[A]\nk=\"a\"b\"\n", "A", "k", "a\"b"},
        {"[A]\nk=\"\"x\"\"\n", "A", "k", "\"x\""},
        // A NUL ends the value.
        {std::string("[A]\nk=ab\0cd\n", 12), "A", "k", "ab"},
        // So does a carriage return inside the line (found by fuzzing: the
        // writer cut there and the reader did not, so a save changed the value).
        {"[A]\nk=normal\rj=normal\n", "A", "k", "normal"},
        // Not found.
        {"k=1\n[A]\n", "A", "k", std::nullopt},  // a key before any section
        {"[A]\nk\n", "A", "k", std::nullopt},    // no "="
        {"[A]\nkk=1\n", "A", "k", std::nullopt}, // a longer key
        {"[A]\n;k=1\n", "A", "k", std::nullopt}, // a comment
        {"[A]\nk=1\n", "B", "k", std::nullopt},
        {"[A\nk=1\n", "A", "k", std::nullopt}, // not a section header
        {"[A]\n[B]\nk=1\n", "A", "k", std::nullopt},
        {"", "A", "k", std::nullopt},
        // Repeated keys and sections: the first key in file order.
        {"[A]\nk=1\nk=2\n[a]\nk=3\n", "A", "k", "1"},
        {"[A]\nx=1\n[B]\nk=2\n[a]\nk=3\n", "A", "k", "3"},
    };
    // Each case gets a fresh object, so no text or section of an earlier case can answer for a
    // later one.
    for (const auto& c : cases) {
        TProfileFile f;
        f.LoadFromText(c.text);
        EXPECT_EQ(f.Value(c.section, c.key), c.expected) << "text: " << c.text;
    }
}

TEST(ProfileReader, TypedReadsFallBackToTheDefault)
{
    TProfileFile f;
    // One text serves all the reads below. The value of "long" has 5000 characters, well beyond
    // the default limit of ReadString.
    f.LoadFromText("[A]\nn=0x10\nbad=abc\nt=2\nz=0\nneg=-1\nempty=\nlong=" + std::string(5000, 'x') + "\n");
    // The section is asked for as "a" and the key as "N", so this checks the lookup without regard
    // to case along with the hexadecimal 0x10 = 16.
    EXPECT_EQ(f.ReadInteger("a", "N", 7), 16);
    EXPECT_EQ(f.ReadInteger("A", "bad", 7), 7);
    EXPECT_EQ(f.ReadInteger("A", "missing", 7), 7);
    // A key with an empty value is present but is no integer, so the default is used. ReadString
    // treats the same key differently below.
    EXPECT_EQ(f.ReadInteger("A", "empty", 7), 7);
    EXPECT_TRUE(f.ReadBool("A", "t", false));
    EXPECT_FALSE(f.ReadBool("A", "z", true));
    // A boolean is read as an integer and any value other than 0 counts as true, negative ones
    // included.
    EXPECT_TRUE(f.ReadBool("A", "neg", false));
    // The unreadable value is asked for with both defaults. A reader that gave a fixed answer for
    // bad text would fail one of the two.
    EXPECT_TRUE(f.ReadBool("A", "bad", true));
    EXPECT_FALSE(f.ReadBool("A", "bad", false));
    // Without an explicit limit a string is cut to 2047 characters. The next line passes a limit
    // of 10 and gets exactly the first 10.
    EXPECT_EQ(f.ReadString("A", "long", "").size(), 2047u);
    EXPECT_EQ(f.ReadString("A", "long", "", 10), std::string(10, 'x'));
    // A present but empty string is a real value and does not fall back to "def". A player's
    // cleared name depends on this to stay cleared.
    EXPECT_EQ(f.ReadString("A", "empty", "def"), "");
    EXPECT_EQ(f.ReadString("A", "missing", "def"), "def");
}

TEST(ProfileReader, SectionsInFileOrderOnce)
{
    TProfileFile f;
    // "[settings]" repeats "[Settings]" in another case, so it adds no entry and the first
    // spelling is kept. The key before the first section and the junk line give no section either.
    f.LoadFromText("x=1\n[Settings]\n[Keys1]\n[settings]\n junk\n[Keys2]\n");
    EXPECT_EQ(f.Sections(), (std::vector<std::string>{"Settings", "Keys1", "Keys2"}));
}

// ---------------------------------------------------------------------------
// The writer

TEST(ProfileWriter, Table)
{
    // Both texts are whole files, so a case also fails when a write disturbs a line it should
    // leave alone.
    struct TCase {
        std::string before;
        std::string section;
        std::string key;
        std::string value;
        std::string after;
    };
    // A blank line that ends a section is kept as the separator: the new key goes above it. A new
    // section gets one blank line before it, and an existing one is not doubled. The value "q"
    // with both quotes is wrapped once more, because the reader would strip its own pair. A value
    // with just an opening quote is written bare, because the reader leaves an unterminated quote
    // alone.
    const TCase cases[] = {
        // Into an empty file: the section is added.
        {"", "A", "k", "v", "[A]\nk=v\n"},
        // Replaced in place, keeping the line's spelling of the key.
        {"[a]\nK = old\nz=1\n", "A", "k", "new", "[a]\nK=new\nz=1\n"},
        {"[A]\nk=1\nk=2\n", "A", "k", "3", "[A]\nk=3\nk=2\n"},
        // Added at the end of its section, before the blank separator line.
        {"[A]\nx=1\n\n[B]\ny=2\n", "A", "k", "v", "[A]\nx=1\nk=v\n\n[B]\ny=2\n"},
        {"[A]\n[B]\n", "A", "k", "v", "[A]\nk=v\n[B]\n"},
        {"[A]\nx=1\n; note\n\n", "A", "k", "v", "[A]\nx=1\n; note\nk=v\n\n"},
        // A missing section goes at the end, after a blank line.
        {"[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"[A]\nx=1\n\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"k=1\n", "A", "k", "v", "k=1\n\n[A]\nk=v\n"}, // a key outside sections is not it
        // Values that the reader would change are quoted, so they read back as written.
        {"", "A", "k", " x ", "[A]\nk=\" x \"\n"},
        {"", "A", "k", "\"q\"", "[A]\nk=\"\"q\"\"\n"},
        {"", "A", "k", "\"q", "[A]\nk=\"q\n"},
        {"", "A", "k", "", "[A]\nk=\n"},
        // A line break would split the file: the value ends there.
        {"", "A", "k", "one\ntwo=2", "[A]\nk=one\n"},
        // CRLF input: written with LF.
        {"[A]\r\nk=1\r\n", "A", "k", "2", "[A]\nk=2\n"},
    };
    for (const auto& c : cases) {
        TProfileFile f;
        f.LoadFromText(c.before);
        // The change is made to the text in memory. Text() shows it without any file being saved.
        f.WriteString(c.section, c.key, c.value);
        EXPECT_EQ(f.Text(), c.after) << "before: " << c.before;
        // What was written must also read back. The value is expected up to its first line break:
        // "one\ntwo=2" gives "one". Without a break, find returns npos and substr keeps the whole
        // value.
        EXPECT_EQ(f.ReadString(c.section, c.key, "?"), c.value.substr(0, c.value.find('\n'))) << "before: " << c.before;
    }
}

TEST(ProfileWriter, IntegersAndBooleans)
{
    TProfileFile f;
    // The first write creates the section. The next two find it and add their keys at its end, so
    // the text lists the keys in the order of the calls.
    f.WriteInteger("A", "i", -123);
    f.WriteBool("A", "t", true);
    f.WriteBool("A", "f", false);
    EXPECT_EQ(f.Text(), "[A]\ni=-123\nt=1\nf=0\n");
}

TEST(ProfileWriter, SaveReplacesTheFileAndLeavesNoTemporary)
{
    test::TTempFolder dir{"settings"};
    const std::string path = dir / "x.ini";
    WriteFile(path, "old");
    // The mode is set by chmod, which the umask does not affect. 0640 differs from the 0600 of a
    // mkstemp file and from the usual 0644 of a new one, so finding it after the save shows that
    // it was carried over.
    chmod(path.c_str(), 0640);
    // This object never loaded the file, so the save holds just the one key. Save writes the
    // object's text and does not merge it with what is on disk.
    TProfileFile f;
    f.WriteString("A", "k", "v");
    f.Save(path);
    EXPECT_EQ(ReadFile(path), "[A]\nk=v\n");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"x.ini"});
    // The word struct is needed here because stat is also the name of the function called on the
    // next line.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask 0777 drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the file keeps its permissions
}

TEST(ProfileWriter, SaveReplacesTheFileInsteadOfWritingIntoIt)
{
    // A hard link taken before the save still holds the old text: the new
    // text went to a new file renamed over the old name, so a crash in the
    // middle of a save can never leave a half-written file behind.
    test::TTempFolder dir{"settings"};
    const std::string path = dir / "x.ini";
    WriteFile(path, "[A]\nk=old\n");
    // Both names refer to the same file data until one of them is replaced by a rename. Writing
    // into the existing file would change the text seen under both.
    fs::create_hard_link(path, dir / "before.ini");
    TProfileFile f(path);
    f.WriteString("A", "k", "new");
    f.Save(path);
    EXPECT_EQ(ReadFile(path), "[A]\nk=new\n");
    EXPECT_EQ(ReadFile(dir / "before.ini"), "[A]\nk=old\n");
}

TEST(ProfileWriter, SaveWritesThroughASymbolicLink)
{
    test::TTempFolder dir{"settings"};
    WriteFile(dir / "real.ini", "[A]\nk=1\n");
    // The target is a relative name, which counts from the folder of the link and not from the
    // current folder of the process. A save that follows the link has to join the two.
    fs::create_symlink("real.ini", dir / "link.ini");
    TProfileFile f(dir / "link.ini");
    f.WriteString("A", "k", "2");
    f.Save(dir / "link.ini");
    // A rename onto the link's own name would put a regular file in its place and leave real.ini
    // with the old text. The target therefore has to be found before the file is replaced.
    EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadFile(dir / "real.ini"), "[A]\nk=2\n");
}

TEST(ProfileWriter, LoadResolvesTheNameWithoutRegardToCase)
{
    test::TTempFolder dir{"settings"};
    WriteFile(dir / "settings.ini", "[A]\nk=1\n");
    TProfileFile f;
    // The file on disk begins with a small letter. On a file system that tells case apart, opening
    // the given name directly would find nothing.
    EXPECT_TRUE(f.Load(dir / "Settings.ini"));
    EXPECT_EQ(f.Value("A", "k"), "1");
    f.WriteString("A", "k", "2");
    f.Save(dir / "Settings.ini"); // writes the existing "settings.ini"
    // Save looks the name up in the same way as Load. If it used the name as given, a second file
    // "Settings.ini" would appear next to the old one, and later loads would have two candidates.
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"settings.ini"});
    EXPECT_EQ(ReadFile(dir / "settings.ini"), "[A]\nk=2\n");
}

TEST(ProfileWriter, MissingOrUnreadableFileIsEmpty)
{
    test::TTempFolder dir{"settings"};
    TProfileFile f;
    // The object is filled first, so the checks below show that a failed Load empties it.
    // Otherwise a caller could go on to save the text of some earlier file.
    f.LoadFromText("[A]\nk=1\n");
    EXPECT_FALSE(f.Load(dir / "missing.ini"));
    EXPECT_EQ(f.Text(), "");
    // On Linux a folder can be opened for reading and fails only at the read, so a successful open
    // does not prove that there is a file to load.
    EXPECT_FALSE(f.Load(dir.Dir())); // a folder
    EXPECT_EQ(f.Text(), "");
    // A pipe (no writer: opening it must not wait), a device, a broken link.
    ASSERT_EQ(mkfifo((dir / "pipe.ini").c_str(), 0644), 0);
    // Reading /dev/zero never reaches an end, so a loader that reads to the end of the file must
    // refuse it beforehand. The link also shows that the check applies to the target and not to
    // the link.
    fs::create_symlink("/dev/zero", dir / "zero.ini");
    fs::create_symlink("nowhere.ini", dir / "broken.ini");
    for (const char* name : {"pipe.ini", "zero.ini", "broken.ini"}) {
        // The text is put back before each name, because the Load of the previous round has
        // emptied it.
        f.LoadFromText("[A]\nk=1\n");
        EXPECT_FALSE(f.Load(dir / name)) << name;
        EXPECT_EQ(f.Text(), "") << name;
    }
}

// ---------------------------------------------------------------------------
// Settings.ini

TEST(SettingsFile, MissingFileGivesDefaults)
{
    test::TTempFolder dir{"settings"};
    TSettings s;
    // The record starts with values that are not the defaults. LoadSettings must reset them even
    // when there is no file, and not just leave the record untouched.
    s.NetPort = 1;
    s.Keys1.up = 38;
    LoadSettings(dir / "Settings.ini", s);
    EXPECT_EQ(s, TSettings{});
    // The comparison above would follow any change of the defaults. These literals pin some of
    // them, so that an accidental change is noticed.
    EXPECT_EQ(s.NetPort, 4000);
    EXPECT_EQ(s.Userconfig, "normal");
    EXPECT_EQ(s.AudioFrequency, 44100);
    EXPECT_TRUE(s.HardwareFlip);
    EXPECT_EQ(s.NetRollback, 1);
    EXPECT_EQ(s.NetInputDelay, -1);
}

// The expected value is a whole record, so a key that changes a second field as well fails its
// case.
struct TLoadCase {
    std::string name;
    std::string text;
    TSettings expected;
};

// Builds an expected record from the defaults plus the changes of a case. The auto parameter takes
// any callable that accepts a TSettings reference, and the result is a copy of its own.
TSettings With(auto change)
{
    TSettings s;
    change(s);
    return s;
}

TEST(SettingsFile, LoadTable)
{
    // An unreadable or refused value gives the field's default, so such cases expect a plain
    // TSettings{}. The text 4294967298 is 2^32 + 2: cut to 32 bits it would pass as the valid
    // delay 2, so it has to be refused before the range check. Keys are tied to their section,
    // which is why "up" under [Settings] changes nothing.
    const TLoadCase cases[] = {
        {"lower-case section and key", "[settings]\nfullscreen=0\n", With([](TSettings& s) { s.FullScreen = false; })},
        {"NetPort 0x", "[Settings]\nNetPort=0x1F90\n", With([](TSettings& s) { s.NetPort = 8080; })},
        {"NetPort $", "[Settings]\nNetPort=$1F90\n", With([](TSettings& s) { s.NetPort = 8080; })},
        {"NetPort abc", "[Settings]\nNetPort=abc\n", TSettings{}},
        {"NetPort beyond 32 bits", "[Settings]\nNetPort=4294971296\n", TSettings{}},
        {"FullScreen=2 is true", "[Settings]\nFullScreen=2\n", TSettings{}},
        {"booleans", "[Settings]\nAudioEnabled=0\nVerticalSync=0\nHardwareFlip=0\n",
         With([](TSettings& s) { s.AudioEnabled = s.VerticalSync = s.HardwareFlip = false; })},
        {"HardWareFlip spelling", "[Settings]\nHardWareFlip=0\n", With([](TSettings& s) { s.HardwareFlip = false; })},
        {"bad boolean", "[Settings]\nFullScreen=yes\nAudioEnabled=\n", TSettings{}},
        {"strings", "[Settings]\nUserconfig=fast\ncourt=\"Classic\"\nmusic= menu.mod \nNetProtocol=IPX\n",
         With([](TSettings& s) {
             // The quotes around Classic and the spaces around menu.mod are gone by the time the
             // values reach the record.
             s.Userconfig = "fast";
             s.court = "Classic";
             s.music = "menu.mod";
             s.NetProtocol = "IPX";
         })},
        {"AI configs", "[Settings]\naiconfig1=a\nAIConfig5=e\nAIConfig6=x\nAIConfig0=y\n", With([](TSettings& s) {
             // The keys count from 1 and the array from 0: AIConfig1 fills element 0 and AIConfig5
             // fills element 4. AIConfig0 and AIConfig6 match no field and are ignored.
             s.AIConfig[0] = "a";
             s.AIConfig[4] = "e";
         })},
        {"keys", "[Keys1]\nup=38\ndown=40\nleft=37\nright=39\nfire=0x20\n[KEYS2]\nUP=87\nFire=$11\n",
         With([](TSettings& s) {
             // The order of the initializer is up, down, left, right, fire, and 0x20 is 32. The
             // second section changes two keys and leaves its other three at their default.
             s.Keys1 = {38, 40, 37, 39, 32};
             s.Keys2.up = 87;
             s.Keys2.fire = 17;
         })},
        {"keys keep their low 16 bits", "[Keys1]\nup=65573\ndown=-1\nleft=0x12345\nright=bad\n", With([](TSettings& s) {
             // 65573 is 65536 + 37, so 37 remains. -1 has all its low bits set and gives 65535,
             // and 0x12345 loses its leading 1. "right=bad" is no integer and keeps the default 0.
             s.Keys1.up = 37;
             s.Keys1.down = 65535;
             s.Keys1.left = 0x2345;
         })},
        {"numbers", "[Settings]\nAI=4\nMulti=3\nColorDepth=32\nNetPacketsPerSecond=30\nAudioFrequency=22050\n",
         With([](TSettings& s) {
             s.AI = 4;
             s.Multi = 3;
             s.ColorDepth = 32;
             s.NetPacketsPerSecond = 30;
             s.AudioFrequency = 22050;
         })},
        {"NetHost", "[Settings]\nnethost= 192.168.1.20:4001 \n",
         With([](TSettings& s) { s.NetHost = "192.168.1.20:4001"; })},
        {"keys in the wrong section", "[Settings]\nup=38\n[Keys1]\nNetPort=1\n", TSettings{}},
        // The protocol of a hosted match: only an explicit 0 is the classic one.
        {"NetRollback 0", "[Settings]\nNetRollback=0\n", With([](TSettings& s) { s.NetRollback = 0; })},
        {"NetRollback 2 is 1", "[Settings]\nNetRollback=2\n", TSettings{}},
        {"NetRollback -1 is 1", "[Settings]\nNetRollback=-1\n", TSettings{}},
        {"NetRollback unreadable", "[Settings]\nNetRollback=off\n", TSettings{}},
        // The input delay: -1 (from the round trip) or 0..3 frames; anything else is -1.
        {"NetInputDelay 0", "[Settings]\nNetInputDelay=0\n", With([](TSettings& s) { s.NetInputDelay = 0; })},
        {"NetInputDelay 3", "[Settings]\nnetinputdelay=3\n", With([](TSettings& s) { s.NetInputDelay = 3; })},
        {"NetInputDelay 4", "[Settings]\nNetInputDelay=4\n", TSettings{}},
        {"NetInputDelay 7", "[Settings]\nNetInputDelay=7\n", TSettings{}},
        {"NetInputDelay -2", "[Settings]\nNetInputDelay=-2\n", TSettings{}},
        {"NetInputDelay -5", "[Settings]\nNetInputDelay=-5\n", TSettings{}},
        {"NetInputDelay beyond 32 bits", "[Settings]\nNetInputDelay=4294967298\n", TSettings{}},
        {"both, beside each other", "[Settings]\nNetRollback=0\nNetInputDelay=2\n", With([](TSettings& s) {
             // Each of the two values has its own rule. A classic match with an explicit delay
             // keeps both as written.
             s.NetRollback = 0;
             s.NetInputDelay = 2;
         })},
    };
    test::TTempFolder dir{"settings"};
    for (const auto& c : cases) {
        // The same file is overwritten for each case, so a case never sees the keys of the one
        // before it.
        WriteFile(dir / "Settings.ini", c.text);
        TSettings s;
        LoadSettings(dir / "Settings.ini", s);
        EXPECT_EQ(s, c.expected) << c.name;
    }
}

// The [Settings] lines a save of the defaults writes, in the writer's order.
// Spelled out here, not taken from the writer's table, so that a change of
// order or format shows.
const char* const kDefaultSettingsLines = "Userconfig=normal\n"
                                          "court=\n"
                                          "music=\n"
                                          "SingleName1=Player1\n"
                                          "SingleName2=Player2\n"
                                          "DoubleName1=Player1\n"
                                          "DoubleName2=Player2\n"
                                          "AI=0\n"
                                          "AIConfig1=normal\n"
                                          "AIConfig2=normal\n"
                                          "AIConfig3=normal\n"
                                          "AIConfig4=normal\n"
                                          "AIConfig5=normal\n"
                                          "NetProtocol=TCP/IP\n"
                                          "NetPort=4000\n"
                                          "NetPacketsPerSecond=20\n"
                                          "NetHost=\n"
                                          "NetRollback=1\n"
                                          "NetInputDelay=-1\n"
                                          "Multi=0\n"
                                          "ColorDepth=16\n"
                                          "FullScreen=1\n"
                                          "AudioEnabled=1\n"
                                          "HardwareFlip=1\n"
                                          "VerticalSync=1\n"
                                          "AudioFrequency=44100\n"
                                          "Pad1=0\n"
                                          "Pad2=1\n"
                                          "WindowWidth=640\n"
                                          "WindowHeight=480\n"
                                          "IntegerScaling=0\n"
                                          "RecordReplays=1\n";

// kDefaultSettingsLines without the lines of `keys` (which a file already
// held, so they are rewritten in place rather than added).
std::string DefaultSettingsLinesBut(const std::vector<std::string>& keys)
{
    // The part of each line before "=" is compared exactly, so the names must be spelled as in the
    // list above: "fullscreen" would remove nothing. getline takes off the line break, and it is
    // put back when a line is kept.
    std::istringstream in(kDefaultSettingsLines);
    std::string lines;
    for (std::string line; std::getline(in, line);)
        if (std::find(keys.begin(), keys.end(), line.substr(0, line.find('='))) == keys.end())
            lines += line + "\n";
    return lines;
}

// The two key sections a save of the defaults adds at the end of a file,
// each after a blank line.
const std::string kDefaultKeySections = [] {
    std::string text;
    for (const char* section : {"Keys1", "Keys2"})
        text += std::string("\n[") + section + "]\nup=0\ndown=0\nleft=0\nright=0\nfire=0\n";
    return text;
}();

// This is built from kDefaultKeySections, so it must stay below it. Within one source file such
// objects are initialized in the order of their definitions, and the other way round it would read
// a string that does not exist yet.
const std::string kNewFile = "[Settings]\n" + std::string(kDefaultSettingsLines) + kDefaultKeySections;

TEST(SettingsFile, NewFileHasTheKeysInWriterOrder)
{
    test::TTempFolder dir{"settings"};
    // No file exists beforehand, so every line of the result comes from the writer. The comparison
    // is with the full text, so order, spelling, blank lines and the final line break all count.
    SaveSettings(dir / "Settings.ini", TSettings{});
    EXPECT_EQ(ReadFile(dir / "Settings.ini"), kNewFile);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"Settings.ini"});
}

// A value read as another one is written back as it was read, in place; the
// file's unknown key and section stay where they were.
TEST(SettingsFile, OddValuesAreWrittenBackAsRead)
{
    // Hexadecimal input comes back in decimal: 0x0 is saved as 0 and $2 as 2. The unreadable x is
    // saved as the default, -1.
    const struct {
        const char* key;
        const char* inFile;
        const char* written;
    } cases[] = {
        {"FullScreen", "2", "1"},     {"NetRollback", "2", "1"},    {"NetRollback", "-3", "1"},
        {"NetRollback", "0x0", "0"},  {"NetInputDelay", "7", "-1"}, {"NetInputDelay", "-5", "-1"},
        {"NetInputDelay", "$2", "2"}, {"NetInputDelay", "x", "-1"},
    };
    test::TTempFolder dir{"settings"};
    const std::string path = dir / "Settings.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.inFile);
        const std::string key = c.key;
        // The key under test stands between an unknown key and the blank line before [Other]. This
        // shows that it is rewritten where it is, and where the missing keys are put.
        WriteFile(path, "[Settings]\nExtra=keep me\n" + key + "=" + c.inFile + "\n\n[Other]\nfoo=bar\n");
        TSettings s;
        LoadSettings(path, s);
        SaveSettings(path, s);
        // The missing keys go in after the last line of [Settings] and above its blank line. The
        // two key sections follow at the end of the file and bring their own blank lines, so
        // [Other] keeps its place.
        EXPECT_EQ(ReadFile(path), "[Settings]\nExtra=keep me\n" + key + "=" + c.written + "\n" +
                                      DefaultSettingsLinesBut({key}) + "\n[Other]\nfoo=bar\n" + kDefaultKeySections);
    }
}

// A record holding what no file reads (set by code) is saved as it would read.
TEST(SettingsFile, NetValuesOutOfRangeAreSavedAsTheyRead)
{
    // The third case shows that one bad value does not affect the other: rollback 0 is kept while
    // delay 4 becomes -1. The last case holds the largest delay that is still accepted.
    const struct {
        int32_t rollback, inputDelay;
        const char *rollbackLine, *inputDelayLine;
    } cases[] = {
        {5, 7, "NetRollback=1", "NetInputDelay=-1"},
        {-1, -2, "NetRollback=1", "NetInputDelay=-1"},
        {0, 4, "NetRollback=0", "NetInputDelay=-1"},
        {1, 3, "NetRollback=1", "NetInputDelay=3"},
    };
    test::TTempFolder dir{"settings"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputDelayLine);
        TSettings s;
        s.NetRollback = c.rollback;
        s.NetInputDelay = c.inputDelay;
        // Starts each case without a file, so the lines found below were written by this save.
        // Removing a file that is not there is no error, which covers the first round.
        fs::remove(dir / "Settings.ini");
        SaveSettings(dir / "Settings.ini", s);
        // The file is read with the plain reader and not with LoadSettings. LoadSettings turns a 7
        // into -1 by itself and would hide a wrong number in the file.
        const TProfileFile f(dir / "Settings.ini");
        // A missing key gives "?" and so fails the comparison with a readable message, where using
        // the empty optional would throw or be undefined.
        EXPECT_EQ("NetRollback=" + f.Value("Settings", "NetRollback").value_or("?"), c.rollbackLine);
        EXPECT_EQ("NetInputDelay=" + f.Value("Settings", "NetInputDelay").value_or("?"), c.inputDelayLine);
    }
}

TEST(SettingsFile, UnknownContentStaysInPlaceAndKeysAreRewrittenInPlace)
{
    test::TTempFolder dir{"settings"};
    const std::string path = dir / "Settings.ini";
    // The file mixes what a hand-edited one may hold: CRLF line ends, a key before any section,
    // spaces around "=", a line without "=", another case of a known key and a foreign section.
    WriteFile(path, "; my comment\r\n"
                    "orphan=1\r\n"
                    "[Settings]\r\n"
                    "Extra=keep me\r\n"
                    "NetPort = 1234\r\n"
                    "junk line without equals\r\n"
                    "fullscreen=0\r\n"
                    "\r\n"
                    "[Other]\r\n"
                    "foo=bar\r\n");
    TSettings s;
    LoadSettings(path, s);
    EXPECT_EQ(s.NetPort, 1234);
    EXPECT_FALSE(s.FullScreen);
    // NetPort is changed between load and save while FullScreen is left as read, so the result
    // covers a rewritten value and an unchanged one.
    s.NetPort = 5000;
    SaveSettings(path, s);
    // The line ends become LF and the spaces around "=" of NetPort go, because that line is
    // written anew. "fullscreen" keeps its spelling and is not added a second time as
    // "FullScreen".
    const std::string expected = "; my comment\n"
                                 "orphan=1\n"
                                 "[Settings]\n"
                                 "Extra=keep me\n"
                                 "NetPort=5000\n"
                                 "junk line without equals\n"
                                 "fullscreen=0\n" +
                                 DefaultSettingsLinesBut({"NetPort", "FullScreen"}) +
                                 "\n"
                                 "[Other]\n"
                                 "foo=bar\n" +
                                 kDefaultKeySections;
    EXPECT_EQ(ReadFile(path), expected);
    // A second save changes nothing.
    SaveSettings(path, s);
    // By now each key has a line, so the second save finds and rewrites them all and adds nothing.
    // If a lookup missed its key, the file would grow with each save.
    EXPECT_EQ(ReadFile(path), expected);
}

// The on/off fields, in the order of TOnOff.
struct TOnOff {
    // The designated initializers below must follow this order, and so must the list of values in
    // the pattern test. A new on/off setting has to be added in all of these places.
    bool flip, audio, full, vsync, integer, record;
    // GoogleTest finds this by argument-dependent lookup when it prints a parameter. The first
    // pattern is shown as 100110 instead of as raw bytes.
    friend void PrintTo(const TOnOff& p, std::ostream* os)
    {
        *os << p.flip << p.audio << p.full << p.vsync << p.integer << p.record;
    }
};

// Three patterns give every on/off field a column of its own (each one on at
// least once and off at least once), so any two keys swapped between reader
// and writer differ in at least one pattern.
const std::array<TOnOff, 3> kOnOffPatterns = {{
    {.flip = true, .audio = false, .full = false, .vsync = true, .integer = true, .record = false},
    {.flip = false, .audio = true, .full = false, .vsync = true, .integer = false, .record = true},
    {.flip = false, .audio = false, .full = true, .vsync = false, .integer = true, .record = true},
}};

TEST(SettingsRoundTripPatterns, EveryTwoOnOffFieldsDifferInOnePattern)
{
    // Each field gets a column of three bits, for example flip 100, audio 010 and vsync 110. Three
    // patterns allow eight columns, and leaving out all-on and all-off makes six, which the six
    // fields use up. A seventh field therefore needs a fourth pattern.
    std::vector<std::vector<bool>> columns(6);
    for (const TOnOff& p : kOnOffPatterns) {
        const bool v[] = {p.flip, p.audio, p.full, p.vsync, p.integer, p.record};
        for (size_t k = 0; k < 6; ++k)
            columns[k].push_back(v[k]);
    }
    // Each pair is compared once, as b starts behind a. Two equal columns would let a swap of
    // those two keys go unnoticed in the round trip below.
    for (size_t a = 0; a < 6; ++a)
        for (size_t b = a + 1; b < 6; ++b)
            EXPECT_NE(columns[a], columns[b]) << "fields " << a << " and " << b;
}

class SettingsRoundTrip : public ::testing::TestWithParam<TOnOff> {};

TEST_P(SettingsRoundTrip, EveryFieldComesBack)
{
    const TOnOff& p = GetParam();
    // Apart from the on/off fields, each field is given a value that differs from its default. A
    // field that is not saved or not loaded comes back as the default and breaks the comparison at
    // the end.
    TSettings s;
    s.Userconfig = "fast";
    s.court = "Classic Court";
    // The outer spaces survive because the writer puts quotes around such a value. Written bare,
    // it would come back trimmed.
    s.music = " spaced.mod ";
    s.AI = 4;
    // The quotes belong to the name itself. The writer adds a second pair, and the reader takes
    // off just that one.
    s.SingleName1 = "\"Quoted\"";
    // A line is split at its first "=", so a further one stays part of the value.
    s.SingleName2 = "Ann=Bob";
    // An empty name must come back empty and not as the default "Player1".
    s.DoubleName1 = "";
    s.DoubleName2 = "Zoë";
    s.Multi = 3;
    s.AIConfig = {"a", "b", "c", "d", "e"};
    // 65535 is the largest key code that fits the 16 bits kept on loading. A larger one would come
    // back changed.
    s.Keys1 = {38, 40, 37, 39, 65535};
    s.Keys2 = {87, 83, 65, 68, 17};
    s.NetProtocol = "IPX";
    // The port is saved and loaded without a range check, as are the two extreme integers below,
    // which must survive the trip through decimal text.
    s.NetPort = -5;
    s.NetPacketsPerSecond = INT_MAX;
    s.NetHost = "rkt2.example.org:4001";
    // These two are normalized on saving, so the round trip needs values that are accepted as they
    // are. A delay of 7 would come back as -1.
    s.NetRollback = 0;
    s.NetInputDelay = 2;
    s.HardwareFlip = p.flip;
    s.ColorDepth = 32;
    s.AudioEnabled = p.audio;
    s.FullScreen = p.full;
    s.VerticalSync = p.vsync;
    s.AudioFrequency = INT_MIN;
    s.Pad1 = -1;
    s.Pad2 = 7;
    s.WindowWidth = 1918;
    s.WindowHeight = 1003;
    s.IntegerScaling = p.integer;
    s.RecordReplays = p.record;
    test::TTempFolder dir{"settings"};
    SaveSettings(dir / "Settings.ini", s);
    TSettings back;
    LoadSettings(dir / "Settings.ini", back);
    EXPECT_EQ(back, s);
}

// Runs the round trip once for each pattern, as tests of their own, so a failure names the pattern
// that showed it.
INSTANTIATE_TEST_SUITE_P(OnOffPatterns, SettingsRoundTrip, ::testing::ValuesIn(kOnOffPatterns));

// Every row of the table reads a field of its own and writes it back under
// its key: a file with only that key, at a value other than the default,
// loads a record no other row's key gives, and a save of that record holds
// the key in its section and reads back the same.
TEST(SettingsTable, EveryKeyReadsAFieldOfItsOwnAndWritesItBack)
{
    test::TTempFolder dir{"settings"};
    std::vector<TSettings> loaded; // one a row
    // The rows are taken from the table itself, so a row added later is tested here without any
    // change to this loop.
    for (const TProfileField<TSettings>& row : SettingsFields()) {
        const std::string section(row.section);
        const std::string key(row.key);
        SCOPED_TRACE(section + "/" + key);
        // 7 differs from every default but an on/off that is on, and 0 from that.
        TSettings s;
        // FullScreen is on by default and 7 also reads as on, so 0 is needed to see a change. The
        // same goes for NetRollback and NetInputDelay, where 7 reads as their defaults 1 and -1.
        // LoadSettings resets the record each time, so the second value starts from the defaults
        // again.
        for (const char* value : {"7", "0"}) {
            WriteFile(dir / "In.ini", "[" + section + "]\n" + key + "=" + value + "\n");
            LoadSettings(dir / "In.ini", s);
            if (s != TSettings{})
                break;
        }
        // A row without an effect ends the test here, before its unchanged record joins the list
        // that later rows are compared with.
        ASSERT_NE(s, TSettings{}) << "the key reads no field";
        // Two rows tied to the same field would turn the same text into the same record, so equal
        // records reveal a row copied without changing its field.
        for (const TSettings& other : loaded)
            EXPECT_NE(s, other) << "another key reads the same field";
        loaded.push_back(s);

        // Removes the file of the previous row. An old file would already hold this row's key and
        // would hide that the save did not write it.
        fs::remove(dir / "Out.ini");
        SaveSettings(dir / "Out.ini", s);
        // Value gives an optional, and this checks that the key is present. An empty value would
        // count as present too.
        EXPECT_TRUE(TProfileFile(dir / "Out.ini").Value(section, key));
        TSettings back;
        LoadSettings(dir / "Out.ini", back);
        EXPECT_EQ(back, s);
    }
    // The text of a new file has one "=" for each key: 32 under [Settings] and five in each of the
    // two key sections, 42 in all. This count relies on no default value containing "=".
    EXPECT_EQ(loaded.size(), size_t(std::count(kNewFile.begin(), kNewFile.end(), '='))); // every key of a new file
}

TEST(SettingsFile, JunkFileGivesDefaultsAndSurvivesASave)
{
    // Binary bytes (with NULs), a 10 MB line, lines without "=", an unterminated
    // quote, keys outside sections, an unterminated section header, CRLF.
    std::string junk;
    // 37 is odd, so any 256 steps in a row run through every byte value once, and 4096 steps do so
    // 16 times. Leaving out the line ends and "[" keeps the bytes on one line that cannot hold a
    // section header. It also matters to the comparison below, since a carriage return would not
    // survive a save unchanged.
    for (int i = 0; i < 4096; ++i) {
        const char c = static_cast<char>((i * 37 + 11) % 256);
        if (c != '\n' && c != '\r' && c != '[')
            junk += c;
    }
    junk += "\n";
    junk += std::string(10 * 1024 * 1024, 'x') + "\n";
    // "[Settings" is not closed, so it opens no section, and AI=3 is as much outside any section
    // as NetPort=1 and FullScreen=0 are. None of the three may reach the record.
    junk += "NetPort=1\nFullScreen=0\n=novalue\n[Settings\nAI=3\n";
    // The explicit length keeps the three NULs. Without it the string would be empty.
    junk += std::string("\0\0\0\n", 4);
    // The first valid section starts here. NetPort is unreadable, the name has an opening quote
    // only, FullScreen lacks its "=", and the quoted 32 must still be read as a number.
    junk += "[Settings]\nNetPort=abc\nSingleName1=\"Bob\nFullScreen\nColorDepth=\"32\"\n";
    // Three million digits overflow any integer type, so the frequency must fall back to its
    // default without the digits being wrapped or cut.
    junk += "AudioFrequency=" + std::string(3 * 1024 * 1024, '9') + "\n";
    // Longer than a string setting may be: the load keeps the first 2047 characters.
    junk += "Userconfig=" + std::string(1024 * 1024, 'u') + "\n";
    junk += "[" + std::string(1024 * 1024, 'y') + "\n"; // a header that never closes
    junk += "[Keys1]\r\nup=38\r\n";

    test::TTempFolder dir{"settings"};
    const std::string path = dir / "Settings.ini";
    WriteFile(path, junk);

    TSettings s;
    LoadSettings(path, s);
    TSettings expected;
    // Just these four fields differ from the defaults. The name keeps its quote because there is
    // no closing one to pair it with.
    expected.SingleName1 = "\"Bob";
    expected.ColorDepth = 32;
    expected.Userconfig = std::string(2047, 'u');
    expected.Keys1.up = 38;
    EXPECT_EQ(s, expected);

    SaveSettings(path, s); // its speed on such a file is bench_settings' business

    // Everything up to the "[Settings]" section is byte for byte the same.
    const std::string text = ReadFile(path);
    // The earlier "[Settings" has no closing bracket, so this search passes it and stops at the
    // real header.
    const size_t head = junk.find("[Settings]\n");
    ASSERT_NE(head, std::string::npos);
    // All of this lies outside any section, so the save has nothing to rewrite in it. The stray
    // NetPort=1 stays there although the real key is written further down.
    EXPECT_EQ(text.substr(0, head), junk.substr(0, head));
    // Unknown lines after it survive, in order.
    const size_t unknown1 = text.find("\nFullScreen\n");
    const size_t unknown2 = text.find("\n[" + std::string(1024 * 1024, 'y') + "\n");
    EXPECT_NE(unknown1, std::string::npos);
    EXPECT_NE(unknown2, std::string::npos);
    EXPECT_LT(unknown1, unknown2);
    // The unreadable "abc" was loaded as the default, and the save writes that default over it in
    // the same line.
    EXPECT_NE(text.find("\nNetPort=4000\n"), std::string::npos);
    // And what was saved reads back the same.
    TSettings back;
    LoadSettings(path, back);
    EXPECT_EQ(back, s);
}

TEST(SettingsFile, ReadOnlyFileRaisesAndStaysIntact)
{
    test::TTempFolder dir{"settings"};
    const std::string path = dir / "Settings.ini";
    const std::string old = "[Settings]\nNetPort=1234\nunknown=1\n";
    WriteFile(path, old);
    // A rename needs write permission on the folder and not on the file it replaces. Save must
    // therefore look at the file itself, or it would replace a file that was made read-only.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    TSettings s;
    s.NetPort = 9;
    try {
        SaveSettings(path, s);
        // Reached only when nothing was thrown. The try block is used in place of EXPECT_THROW
        // because the exact message is checked too.
        FAIL() << "no EFileWriteError";
    } catch (const EFileWriteError& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + path).c_str());
    }
    EXPECT_EQ(ReadFile(path), old);
    // A failed save must not leave a temporary file behind either.
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"Settings.ini"});
}

TEST(SettingsFile, ReadOnlyFolderRaises)
{
    test::TTempFolder dir{"settings"};
    const std::string path = dir / "Settings.ini";
    WriteFile(path, "[Settings]\nNetPort=1234\n");
    // With 0555 the folder can be listed and entered, but no entry can be created or renamed in
    // it. The existing file is itself writable, yet the save raises, because its replacement needs
    // a new entry.
    ASSERT_EQ(chmod(dir.Dir().c_str(), 0555), 0);
    EXPECT_THROW(SaveSettings(path, TSettings{}), EFileWriteError);
    EXPECT_THROW(SaveSettings(dir / "New.ini", TSettings{}), EFileWriteError);
    // The folder is made writable again so that its contents can be deleted. The checks above are
    // EXPECT and not ASSERT, so this line is reached even when one of them fails.
    chmod(dir.Dir().c_str(), 0755);
    EXPECT_EQ(ReadFile(path), "[Settings]\nNetPort=1234\n");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"Settings.ini"});
}

TEST(SettingsFile, FolderInTheWayRaises)
{
    test::TTempFolder dir{"settings"};
    // A folder can hold the file's name just as well, and a file cannot be renamed over a folder.
    fs::create_directory(dir / "Settings.ini");
    EXPECT_THROW(SaveSettings(dir / "Settings.ini", TSettings{}), EFileWriteError);
    // SaveSettings does not create missing parent folders but reports the failure. Making the
    // per-user folder belongs to the saving of the user settings, tested further down.
    EXPECT_THROW(SaveSettings(dir / "missing/Settings.ini", TSettings{}), EFileWriteError);
}

// ---------------------------------------------------------------------------
// Folders and the user settings file

// Restores the global folders and settings record after a test.
class PathsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Both are copies, so a test may change the globals freely. The program folder is enough
        // for the paths, because the others are derived from it.
        program_ = ProgramPath;
        settings_ = Settings;
    }
    void TearDown() override
    {
        // An empty program folder means that the paths had not been set before the test. They are
        // then cleared by hand, because there is no folder to derive them from.
        if (program_.empty()) {
            ProgramPath = DataPath = SettingsPath = CourtsPath = ConfigsPath = MenuPath = UserDataPath = "";
        } else {
            // Works out the other paths again from the saved folder. The environment counts in
            // this, so a test that changes XDG variables has to put them back before its body
            // ends.
            InitPaths(program_);
        }
        Settings = settings_;
    }

  private:
    std::string program_;
    TSettings settings_;
};

TEST_F(PathsTest, FoldersFromAGivenProgramFolder)
{
    // The folder is given with and without its final slash. Both must give the same paths, with
    // exactly one slash, since file names are appended to them directly.
    for (const std::string folder : {"/opt/rkt2", "/opt/rkt2/"}) {
        InitPaths(folder);
        EXPECT_EQ(ProgramPath, "/opt/rkt2/");
        EXPECT_EQ(DataPath, "/opt/rkt2/Data/");
        EXPECT_EQ(CourtsPath, "/opt/rkt2/Data/Courts/");
        EXPECT_EQ(ConfigsPath, "/opt/rkt2/Data/Configs/");
        EXPECT_EQ(MenuPath, "/opt/rkt2/Data/Menu/");
    }
}

// Where the data and "Settings.ini" are for each way the game is laid out.
struct LayoutCase {
    // This becomes part of the test's name, so it may hold only letters, digits and underscores,
    // and no two cases may share one.
    const char* name;
    std::vector<const char*> folders; // made under the test folder
    std::vector<const char*> files;
    const char* program; // the program's folder
    bool readOnlyProgram;
    const char* data;     // expected, relative to the test folder
    const char* settings; // expected; "@" stands for the per-user folder
};

// PathsTest already derives from ::testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class SettingsLayout : public PathsTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(SettingsLayout, DataAndSettingsAreFoundWhereTheGameIsLaidOut)
{
    const LayoutCase c = GetParam();
    test::TTempFolder dir{"layout"};
    for (const char* f : c.folders)
        fs::create_directories(dir / f);
    for (const char* f : c.files)
        WriteFile(dir / f, "[Settings]\n");
    const std::string program = dir / c.program;
    // This comes after the folders and files are made, because nothing can be created in the
    // program folder once it is read-only.
    if (c.readOnlyProgram)
        chmod(program.c_str(), 0555);
    // The text is copied because a later setenv may invalidate what getenv returned. The pointer
    // is used afterwards only to tell whether the variable was set.
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    // Puts the per-user folder inside the test folder, so the result does not depend on the
    // account that runs the test. The folder is not created, so its path must be given even when
    // it does not exist.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

    InitPaths(program);
    EXPECT_EQ(DataPath, dir / c.data);
    // One side is a std::string, so the texts are compared. Two plain char pointers would be
    // compared by address.
    const std::string settings = c.settings == std::string("@") ? dir / "config/rkt2/" : dir / c.settings;
    EXPECT_EQ(SettingsPath, settings);
    EXPECT_EQ(SettingsFolderFor(program), settings); // the editor's answer is the game's

    // The program folder has to be writable again before its contents can be deleted. For the
    // other layouts this changes nothing that matters.
    chmod(program.c_str(), 0755);
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// A Settings.ini beside the program, in any case of letters, decides for the program folder, even
// a read-only one. Without it, a game with its data beside it uses the program folder if it is
// writable and the per-user folder if not. A game with its data under ../share/rkt2 uses the
// per-user folder even when usr/bin is writable. With no data anywhere the paths are those of a
// portable copy. The "usr/bin/.." is expected literally, as the path is not shortened.
INSTANTIATE_TEST_SUITE_P(Layouts, SettingsLayout,
                         ::testing::Values(LayoutCase{.name = "Portable",
                                                      .folders = {"game/Data"},
                                                      .files = {},
                                                      .program = "game",
                                                      .readOnlyProgram = false,
                                                      .data = "game/Data/",
                                                      .settings = "game/"},
                                           LayoutCase{.name = "PortableLowerCase",
                                                      .folders = {"game/data"},
                                                      .files = {},
                                                      .program = "game",
                                                      .readOnlyProgram = false,
                                                      .data = "game/data/",
                                                      .settings = "game/"},
                                           LayoutCase{.name = "PortableReadOnly",
                                                      .folders = {"game/Data"},
                                                      .files = {},
                                                      .program = "game",
                                                      .readOnlyProgram = true,
                                                      .data = "game/Data/",
                                                      .settings = "@"},
                                           LayoutCase{.name = "PortableReadOnlyWithItsSettings",
                                                      .folders = {"game/Data"},
                                                      .files = {"game/Settings.ini"},
                                                      .program = "game",
                                                      .readOnlyProgram = true,
                                                      .data = "game/Data/",
                                                      .settings = "game/"},
                                           LayoutCase{.name = "Installed",
                                                      .folders = {"usr/bin", "usr/share/rkt2"},
                                                      .files = {},
                                                      .program = "usr/bin",
                                                      .readOnlyProgram = false,
                                                      .data = "usr/bin/../share/rkt2/",
                                                      .settings = "@"},
                                           LayoutCase{.name = "InstalledWithSettingsBeside",
                                                      .folders = {"usr/bin", "usr/share/rkt2"},
                                                      .files = {"usr/bin/settings.INI"},
                                                      .program = "usr/bin",
                                                      .readOnlyProgram = false,
                                                      .data = "usr/bin/../share/rkt2/",
                                                      .settings = "usr/bin/"},
                                           LayoutCase{.name = "NoDataAnywhere",
                                                      .folders = {"game"},
                                                      .files = {},
                                                      .program = "game",
                                                      .readOnlyProgram = false,
                                                      .data = "game/Data/",
                                                      .settings = "game/"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The per-user folders for settings and for data follow the base directory
// spec alike: a relative XDG variable is invalid and ignored.
struct HomeCase {
    const char* name;
    const char* xdgHome; // the value of XDG_CONFIG_HOME or XDG_DATA_HOME; nullptr: unset
    const char* home;    // nullptr: unset
    const char* settings;
    const char* data;
};

// Sets the XDG variable and HOME of a case, asks for a folder, and puts both
// variables back as they were.
static std::string FolderUnder(const char* xdgName, const HomeCase& c, std::string (*folder)())
{
    // An unset variable is stored as nullopt and an empty one as an empty string, so that each is
    // put back as it was. The values are copied because the changes below may invalidate the
    // pointers.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : {xdgName, "HOME"}) {
        const char* v = std::getenv(name);
        saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    // A null value removes the variable, while "" sets it to nothing. The cases need both, as
    // "XdgUnset" and "XdgEmpty" show.
    const auto put = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    put(xdgName, c.xdgHome);
    put("HOME", c.home);
    // The folder must be asked for between setting the variables and putting them back. The result
    // is a string of its own and is not affected by the restoring.
    std::string result = folder();
    for (const auto& [name, value] : saved)
        put(name.c_str(), value ? value->c_str() : nullptr);
    return result;
}

class UserFolders : public ::testing::TestWithParam<HomeCase> {};

TEST_P(UserFolders, FollowTheBaseDirectorySpec)
{
    const HomeCase c = GetParam();
    // The one xdgHome value of a case is used for both variables in turn, so the two functions are
    // held to the same rules. They differ in the fallback below HOME: .config for settings,
    // .local/share for data.
    EXPECT_EQ(FolderUnder("XDG_CONFIG_HOME", c, UserSettingsFolder), c.settings);
    EXPECT_EQ(FolderUnder("XDG_DATA_HOME", c, UserDataFolder), c.data);
}

// An empty or relative XDG value is treated as unset, and a final slash is not doubled. With
// neither variable the settings go to the current folder, "./", while the data folder is empty,
// meaning there is none.
INSTANTIATE_TEST_SUITE_P(
    Homes, UserFolders,
    ::testing::Values(
        HomeCase{"Xdg", "/xdg", "/home/p", "/xdg/rkt2/", "/xdg/rkt2/"},
        HomeCase{"XdgWithSlash", "/xdg/", "/home/p", "/xdg/rkt2/", "/xdg/rkt2/"},
        HomeCase{"XdgUnset", nullptr, "/home/p", "/home/p/.config/rkt2/", "/home/p/.local/share/rkt2/"},
        HomeCase{"XdgEmpty", "", "/home/p", "/home/p/.config/rkt2/", "/home/p/.local/share/rkt2/"},
        HomeCase{"XdgRelativeIsIgnored", "xdg", "/home/p", "/home/p/.config/rkt2/", "/home/p/.local/share/rkt2/"},
        HomeCase{"XdgDotRelativeIsIgnored", "./xdg", "/home/p", "/home/p/.config/rkt2/", "/home/p/.local/share/rkt2/"},
        HomeCase{"Neither", nullptr, nullptr, "./", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An installed game's first start: the per-user folder (a HOME without
// .config) is made when the settings are first saved.
TEST_F(PathsTest, FirstSaveMakesThePerUserFolder)
{
    test::TTempFolder dir{"layout"};
    fs::create_directories(dir / "usr/bin");
    fs::create_directories(dir / "usr/share/rkt2");
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedConfig = oldConfig ? oldConfig : "";
    // With this variable gone the folder has to come from HOME, which is the path this test is
    // about.
    unsetenv("XDG_CONFIG_HOME");
    // This home folder does not exist yet, so the save has to create the whole chain
    // home/.config/rkt2 and not just its last part.
    setenv("HOME", (dir / "home").c_str(), 1);

    InitPaths(dir / "usr/bin");
    Settings.court = "Clay";
    // The callback runs only when a save fails. It turns the message into a test failure, so the
    // reason appears in the output next to the false result.
    EXPECT_TRUE(SaveUserSettingsOrSay([](const std::string& what) { ADD_FAILURE() << what; }));
    TSettings back;
    LoadSettings(dir / "home/.config/rkt2/Settings.ini", back);
    EXPECT_EQ(back.court, "Clay");
    // The program folder is writable here, so a save into the wrong place would succeed silently.
    // This check would find it.
    EXPECT_FALSE(fs::exists(dir / "usr/bin/Settings.ini"));

    setenv("HOME", savedHome.c_str(), 1);
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

// An installed game lists a player's own courts and setups (in
// $XDG_DATA_HOME/rkt2/) beside the shipped ones; the player's of the same name
// wins. A portable copy keeps to its own Data folder.
TEST_F(PathsTest, PlayersOwnCourtsAndSetupsJoinTheShippedOnes)
{
    test::TTempFolder dir{"layout"};
    // A court is a folder and a setup is an .ini file. "classic" and, below, "Fast.ini" differ
    // from the shipped names in case only, to test that they count as the same name.
    for (const char* f :
         {"usr/bin", "usr/share/rkt2/Courts/Classic", "usr/share/rkt2/Courts/Clay", "usr/share/rkt2/Configs",
          "data/rkt2/Courts/classic", "data/rkt2/Courts/Mine", "data/rkt2/Configs", "game/Data/Courts/Classic"})
        fs::create_directories(dir / f);
    for (const char* f : {"usr/share/rkt2/Configs/normal.ini", "usr/share/rkt2/Configs/fast.ini",
                          "data/rkt2/Configs/Fast.ini", "data/rkt2/Configs/custom.ini"})
        WriteFile(dir / f, "[Game]\n");
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    // The variable names the base folder, and "rkt2/" is added to it.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

    InitPaths(dir / "usr/bin");
    EXPECT_EQ(UserDataPath, dir / "data/rkt2/");
    // The two spellings of Classic give one entry, shown as the shipped one is spelled, and the
    // list is sorted across both sources.
    EXPECT_EQ(CourtNames(), (std::vector<std::string>{"Classic", "Clay", "Mine"}));
    // The name from the list leads to the player's folder, in that folder's own spelling. A menu
    // can therefore pass on the listed name without knowing where the court comes from.
    EXPECT_EQ(CourtFolder("Classic"), dir / "data/rkt2/Courts/classic/");
    EXPECT_EQ(CourtFolder("Clay"), dir / "usr/bin/../share/rkt2/Courts/Clay/");
    EXPECT_EQ(CourtFolder("Mine"), dir / "data/rkt2/Courts/Mine/");
    // Setups are listed without their extension, and fast.ini and Fast.ini are one entry.
    EXPECT_EQ(ConfigNames(), (std::vector<std::string>{"custom", "fast", "normal"}));
    EXPECT_EQ(ConfigFile("fast"), dir / "data/rkt2/Configs/Fast.ini");
    EXPECT_EQ(ConfigFile("normal"), dir / "usr/bin/../share/rkt2/Configs/normal.ini");

    InitPaths(dir / "game");
    // XDG_DATA_HOME is still set at this point, so the empty path comes from the portable layout.
    // It also shows that a second InitPaths clears what the first one found.
    EXPECT_EQ(UserDataPath, "");
    EXPECT_EQ(CourtNames(), std::vector<std::string>{"Classic"});
    // This copy has no court of that name, yet a path in its own Data folder is returned. The
    // result does not tell whether the court exists.
    EXPECT_EQ(CourtFolder("Mine"), dir / "game/Data/Courts/Mine/");

    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(PathsTest, FoldersFromTheExecutable)
{
    InitPaths();
    // On Linux this link names the running executable, which gives an expected value that does not
    // depend on the current folder.
    const std::string exe = fs::read_symlink("/proc/self/exe").string();
    // The + 1 keeps the final slash, as the paths are expected to end in one.
    EXPECT_EQ(ProgramPath, exe.substr(0, exe.rfind('/') + 1));
    EXPECT_EQ(DataPath, ProgramPath + "Data/");
    // Only the folder is compared, because the spelling of the file name depends on what is found
    // there.
    EXPECT_EQ(SettingsFileName().substr(0, ProgramPath.size()), ProgramPath);
}

TEST_F(PathsTest, SettingsFileNameFindsAnyCase)
{
    test::TTempFolder dir{"settings"};
    InitPaths(dir.Dir());
    EXPECT_EQ(SettingsFileName(), dir / "Settings.ini"); // not there yet: the name to create
    WriteFile(dir / "settings.ini", "[Settings]\nAI=2\n");
    // The file appeared after InitPaths, so the name must be looked up at each call. A name
    // remembered from the first call would lead to a second file.
    EXPECT_EQ(SettingsFileName(), dir / "settings.ini");
}

TEST_F(PathsTest, SaveUserSettingsWritesTheGlobalRecord)
{
    test::TTempFolder dir{"settings"};
    InitPaths(dir.Dir());
    WriteFile(dir / "settings.ini", "[Settings]\nAI=2\n");
    // Loads into the global record, which is the one SaveUserSettings takes its values from. The
    // fixture puts it back afterwards.
    LoadSettings(SettingsFileName(), Settings);
    EXPECT_EQ(Settings.AI, 2);
    Settings.court = "Grass";
    SaveUserSettings();
    // The save went to the file with the small letter and did not add one under the usual name.
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"settings.ini"});
    TSettings back;
    LoadSettings(dir / "settings.ini", back);
    EXPECT_EQ(back, Settings);
    EXPECT_EQ(back.court, "Grass");
}

// The menu saves each time it ends and the program again at its end: a file
// that cannot be written is said once, not at every save; a different reason
// is said again.
TEST_F(PathsTest, AFailedSaveIsSaidOncePerReason)
{
    test::TTempFolder dir{"settings"};
    InitPaths(dir.Dir());
    WriteFile(dir / "Settings.ini", "[Settings]\nAI=2\n");
    LoadSettings(SettingsFileName(), Settings);
    // Makes the save fail while loading still works, like a file that a player or an installer has
    // protected.
    chmod((dir / "Settings.ini").c_str(), 0444);
    std::vector<std::string> said;
    // Collects the messages so that they can be counted. The count tells a repeated failure, which
    // is silent, from a new one.
    const auto say = [&](const std::string& what) { said.push_back(what); };
    EXPECT_FALSE(SaveUserSettingsOrSay(say));
    // The save is tried again and still returns false. Only the message is held back, so a caller
    // can rely on the result each time.
    EXPECT_FALSE(SaveUserSettingsOrSay(say));
    // This is an ASSERT because the next line reads said[0], which must exist.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "Unable to write to " + (dir / "Settings.ini"));
    EXPECT_EQ(ReadFile(dir / "Settings.ini"), "[Settings]\nAI=2\n");

    chmod((dir / "Settings.ini").c_str(), 0644);
    EXPECT_TRUE(SaveUserSettingsOrSay(say));
    // A save that succeeds says nothing, so the count stays at 1.
    EXPECT_EQ(said.size(), 1u);

    test::TTempFolder other{"settings"};
    InitPaths(other.Dir());
    // A folder under the file's name makes the save fail in a second place. Its path differs from
    // the first one, so it counts as a new reason and is said.
    std::filesystem::create_directory(other / "Settings.ini");
    EXPECT_FALSE(SaveUserSettingsOrSay(say));
    EXPECT_EQ(said.size(), 2u);
}

} // namespace
} // namespace rkt2
