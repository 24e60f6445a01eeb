// Physics setup files: decimal comma, defaults for anything unreadable.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "app/Random.h"
#include "sim/uConfig.h"
#include "support/TempFolder.h"

namespace rkt2 {
namespace {

// Runs setup text through LoadGameConfig and compares the resulting TGameConfig with expected
// values or with a freshly constructed one. The fixture writes small files into its own temporary
// folder. LoadLines wraps the rows of kLines in a [GameConfig] section, so one parameterized test
// covers the value syntax. Tests that expect defaults first spoil a field, so a load that left the
// struct alone would fail. The last test calls the float reader directly, without a file.
class ConfigFile : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string p = dir_ / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller loads it. Binary mode keeps junk bytes and line ends as
        // given.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    TGameConfig LoadLines(const std::string& lines)
    {
        TGameConfig c;
        c.PointsToWin = -1; // every field must be written by the load
        // The text may itself contain a line break, so one row can hold several settings, as the
        // row with the unknown key does.
        LoadGameConfig(Write("setup.ini", "[GameConfig]\n" + lines + "\n"), c);
        return c;
    }

    test::TTempFolder dir_{"sim_cfg"};
};

TEST(Config, EmptyNameGivesTheDefaults)
{
    TGameConfig c;
    // Three values that differ from the defaults; an empty name must reset them, not just return
    // early.
    c.PointsToWin = 99;
    c.ServeLock = 0.05f;
    c.PlayArea = TRect{1, 2, 3, 4};
    LoadGameConfig("", c);
    EXPECT_EQ(c, TGameConfig{});
    EXPECT_EQ(c.PointsToWin, 15);
    EXPECT_EQ(c.BatReflectionFactor, 0.8f);
    EXPECT_EQ(c.BatAccel, 90000.0f);
    EXPECT_EQ(c.BallMaxSpeed, 860.0f);
    EXPECT_EQ(c.BallSpinDamp, 0.3f);
    EXPECT_TRUE(c.BallChangeColor);
    EXPECT_FALSE(c.BallCrazySpin);
    EXPECT_EQ(c.ServeLock, 0.0f);
    EXPECT_EQ(c.PlayArea, (TRect{0, 10, 640, 470}));
    EXPECT_EQ(c.LeftArea, (TRect{0, 10, 170, 470}));
    EXPECT_EQ(c.RightArea, (TRect{470, 10, 640, 470}));

    TGameConfig d;
    d.BallSize = 3;
    LoadDefaultGameConfig(d);
    EXPECT_EQ(d, TGameConfig{});
}

struct LineRow {
    const char* line;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*check)(const TGameConfig&);
};

class ConfigLine : public ConfigFile, public ::testing::WithParamInterface<LineRow> {};

TEST_P(ConfigLine, ReadsTheValue)
{
    const TGameConfig c = LoadLines(GetParam().line);
    GetParam().check(c);
    // Checked for each row, including the one that sets ServeLock=5: this field keeps its default
    // whatever the setup text says.
    EXPECT_EQ(c.ServeLock, 0.0f);
}

const LineRow kLines[] = {
    {"BallDamp=0,35", [](const TGameConfig& c) { EXPECT_EQ(c.BallDamp, 0.35f); }},
    {"BallDamp=0.35", [](const TGameConfig& c) { EXPECT_EQ(c.BallDamp, 0.2f); }}, // decimal point: default
    {"BallDamp=", [](const TGameConfig& c) { EXPECT_EQ(c.BallDamp, 0.2f); }},
    {"BallDamp=  -1,5e2 ", [](const TGameConfig& c) { EXPECT_EQ(c.BallDamp, -150.0f); }},
    {"BallDamp=+3", [](const TGameConfig& c) { EXPECT_EQ(c.BallDamp, 3.0f); }},
    {"BallDamp=0,3,5", [](const TGameConfig& c) { EXPECT_EQ(c.BallDamp, 0.2f); }},
    {"BallDamp=1e400", [](const TGameConfig& c) { EXPECT_EQ(c.BallDamp, 0.2f); }},
    {"BallDamp=1e39", [](const TGameConfig& c) { EXPECT_EQ(c.BallDamp, 0.2f); }}, // beyond single range
    {"BallDamp=nan", [](const TGameConfig& c) { EXPECT_EQ(c.BallDamp, 0.2f); }},
    {"BallDamp=inf", [](const TGameConfig& c) { EXPECT_EQ(c.BallDamp, 0.2f); }},
    {"BallDamp=0x10", [](const TGameConfig& c) { EXPECT_EQ(c.BallDamp, 0.2f); }},
    {"BatMaxSpeed=350", [](const TGameConfig& c) { EXPECT_EQ(c.BatMaxSpeed, 350.0f); }},
    {"BatReflectionFactor=0,1", [](const TGameConfig& c) { EXPECT_EQ(c.BatReflectionFactor, 0.1f); }},
    {"BatWidth=0x10", [](const TGameConfig& c) { EXPECT_EQ(c.BatWidth, 16); }},
    {"BatWidth=$1F", [](const TGameConfig& c) { EXPECT_EQ(c.BatWidth, 31); }},
    {"BatWidth=abc", [](const TGameConfig& c) { EXPECT_EQ(c.BatWidth, 20); }},
    {"batheight=-5", [](const TGameConfig& c) { EXPECT_EQ(c.BatHeight, -5); }}, // nonsense is kept
    {"PointsToWin=7", [](const TGameConfig& c) { EXPECT_EQ(c.PointsToWin, 7); }},
    {"LeftArea=0 10 170",
     [](const TGameConfig& c) {
         // A missing number becomes 0; it does not fall back to the default bottom of 470.
         EXPECT_EQ(c.LeftArea, (TRect{0, 10, 170, 0}));
     }},
    {"PlayArea=",
     [](const TGameConfig& c) {
         // Unlike an empty float, an empty rectangle gives four zeros, not the default area.
         EXPECT_EQ(c.PlayArea, (TRect{0, 0, 0, 0}));
     }},
    {"PlayArea=0,10,640,470",
     [](const TGameConfig& c) {
         // Commas do not separate the numbers here. This result looks the same as for empty text,
         // so the next row starts with 5 to tell the two apart.
         EXPECT_EQ(c.PlayArea, (TRect{0, 0, 0, 0}));
     }},
    {"PlayArea=5,10,640,470",
     [](const TGameConfig& c) {
         EXPECT_EQ(c.PlayArea, (TRect{5, 0, 0, 0}));
     }}, // first number only
    {"BallDamp=1e-400", [](const TGameConfig& c) { EXPECT_EQ(c.BallDamp, 0.0f); }},
    {"RightArea=$10 1 2 3",
     [](const TGameConfig& c) {
         // The dollar sign marks hexadecimal inside a rectangle too: $10 is 16.
         EXPECT_EQ(c.RightArea, (TRect{16, 1, 2, 3}));
     }},
    {"BallChangeColor=0", [](const TGameConfig& c) { EXPECT_FALSE(c.BallChangeColor); }},
    {"BallChangeColor=yes", [](const TGameConfig& c) { EXPECT_TRUE(c.BallChangeColor); }},
    {"BallCrazySpin=yes", [](const TGameConfig& c) { EXPECT_FALSE(c.BallCrazySpin); }},
    {"BallCrazySpin=2", [](const TGameConfig& c) { EXPECT_TRUE(c.BallCrazySpin); }},
    {"BallSize=100000", [](const TGameConfig& c) { EXPECT_EQ(c.BallSize, 100000); }},
    {"ServeLock=5", [](const TGameConfig& c) { EXPECT_EQ(c.ServeLock, 0.0f); }},
    {"Unknown=1\nSpinThreshold=12,5", [](const TGameConfig& c) { EXPECT_EQ(c.SpinThreshold, 12.5f); }},
};

// The tests are numbered by row position, so a row inserted in the middle renames the ones after
// it.
INSTANTIATE_TEST_SUITE_P(Lines, ConfigLine, ::testing::ValuesIn(kLines));

TEST_F(ConfigFile, WholeFileWithOtherSectionsAndCase)
{
    const std::string name = Write("Fast.INI", "[Other]\nBallSize=3\n[gameconfig]\nballsize=8\nBALLMINSPEED=500\n");
    TGameConfig c;
    LoadGameConfig(dir_ / "fast.ini", c); // file names match without regard to case
    // The 3 under [Other] comes first in the file but must not be taken; the section and key match
    // despite their different case.
    EXPECT_EQ(c.BallSize, 8);
    EXPECT_EQ(c.BallMinSpeed, 500.0f);
    // A key that the file does not mention has its default, even when other keys were read.
    EXPECT_EQ(c.BatWidth, 20);
}

TEST_F(ConfigFile, MissingFileGivesDefaults)
{
    TGameConfig c;
    c.BallSize = 1;
    LoadGameConfig(dir_ / "nothere.ini", c);
    EXPECT_EQ(c, TGameConfig{});
}

TEST_F(ConfigFile, JunkBytesGiveDefaults)
{
    // The fixed seed repeats the same byte sequence on each run, so the file number in a failure
    // message identifies the content.
    TRandom rng(1234);
    for (int file = 0; file < 20; ++file) {
        std::string bytes(4096, '\0');
        for (char& b : bytes)
            b = static_cast<char>(rng.Below(256));
        TGameConfig c;
        c.BallSize = 1;
        // The same name is used each round; opening the stream for output truncates the previous
        // junk.
        LoadGameConfig(Write("junk.ini", bytes), c);
        EXPECT_EQ(c, TGameConfig{}) << "file " << file;
    }
}

// 1 followed by 400 zeros, times 10^-10: far beyond the range despite the minus.
const std::string kHugeWithNegativeExponent = "1" + std::string(400, '0') + "e-10";

TEST(Config, FloatReader)
{
    struct Row {
        const char* text;
        float expected;
    };
    const Row rows[] = {
        {"0,8", 0.8f},
        {"350", 350.0f},
        {" 1,25 ", 1.25f},
        {"-0,5", -0.5f},
        {",5", 0.5f},
        {"2,", 2.0f},
        {"1E2", 100.0f},
        {"1e", -1.0f},
        {"0.8", -1.0f},
        {"", -1.0f},
        {",", -1.0f},
        {"-", -1.0f},
        {"1 2", -1.0f},
        {"NaN", -1.0f},
        {"-inf", -1.0f},
        // Too small for single precision, or even for a double: 0, not the default.
        {"1e-50", 0.0f},
        {"1e-400", 0.0f},
        {"-2,5e-400", -0.0f},
        {"0,0001e-320", 0.0f},
        {kHugeWithNegativeExponent.c_str(), -1.0f}, // still too large: the default
    };
    for (const Row& r : rows) {
        // The fallback is -1, which none of the readable rows yields, so rejected text cannot be
        // mistaken for a parsed value.
        const float f = ParseConfigFloat(r.text, -1.0f);
        EXPECT_EQ(f, r.expected) << '"' << r.text << '"';
        // 0.0 and -0.0 compare equal, so the sign needs its own check: -2,5e-400 underflows to
        // zero but must keep its minus.
        EXPECT_EQ(std::signbit(f), std::signbit(r.expected)) << '"' << r.text << '"';
    }
}

} // namespace
} // namespace rkt2
