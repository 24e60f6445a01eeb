// The shipped data, walked through the game's own loaders: the default
// settings, the physics setups, every court (theme, background, music, sound
// banks and their samples), the menu and screen pictures and the menu tracks.
// A file that the game would fail on, or that would look wrong where the game
// puts it, fails here first.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/DirTravel.h"
#include "app/uSettings.h"
#include "audio/Audio.h"
#include "audio/uSoundBank.h"
#include "gfx/Surfaces.h"
#include "gfx/uGraphicDef.h"
#include "sim/uConfig.h"
#include "support/DisplayFixture.h"

namespace rkt2 {
namespace {

namespace fs = std::filesystem;

// These strings are initialised in the order they stand, and each builds on an earlier one, so
// kRoot and kData have to stay above the folders. The data folders end in a slash and take a file
// name directly; kRoot does not, so a path made from it adds its own.
const std::string kRoot = RKT2_SOURCE_DIR;
const std::string kData = kRoot + "/data/";
const std::string kCourts = kData + "Courts/";
const std::string kConfigs = kData + "Configs/";
const std::string kMenu = kData + "Menu/";
const std::string kMusic = kData + "Music/";

// Works on its own copy, so the caller's string keeps its case. The lambda takes unsigned char
// because tolower is undefined for the negative values a plain char can hold.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Reads in binary so that line ends arrive as they are stored; the check for carriage returns in
// the messages of the day depends on that. A file that cannot be opened gives an empty string, not
// an error, so callers check that the file exists or that the text is not empty.
std::string ReadAll(const std::string& path)
{
    std::ifstream f(ResolvePath(path), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Returns bare folder names, sorted so that the order of the court tests does not depend on the
// order in which the file system lists them.
TStringList Courts()
{
    TStringList list;
    ListFolders(kCourts, list);
    std::sort(list.begin(), list.end());
    return list;
}

// Relative luminance (sRGB) and the contrast ratio of two 0x00RRGGBB colours.
double Luminance(uint32_t rgb)
{
    // Undoes the sRGB curve before the channels are weighted. A channel of 128 is 0.502 of full
    // scale but only about 0.216 of full light. The three weights add up to 1, so black gives 0
    // and white gives 1.
    auto lin = [](uint32_t c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin((rgb >> 16) & 255) + 0.7152 * lin((rgb >> 8) & 255) + 0.0722 * lin(rgb & 255);
}

// The order of the two colours does not matter, since the lighter one is put on top. Equal colours
// give 1; white on black gives (1 + 0.05) / (0 + 0.05) = 21, the largest ratio possible.
double Contrast(uint32_t a, uint32_t b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Swaps the outer two bytes and leaves green in place: 0x00FF8000 becomes 0x000080FF. The same
// swap turns the result back again.
uint32_t BgrToRgb(uint32_t bgr)
{
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// Mean colour of a region of a surface, 0x00RRGGBB.
uint32_t MeanColor(const SDL_Surface* s, int x0, int y0, int x1, int y1)
{
    // Takes every second pixel in both directions, so a region of 640 by 40 is judged from 320 *
    // 20 = 6400 samples. x1 and y1 are exclusive, and the region must hold at least one pixel,
    // because n is the divisor at the end. The mean is of the stored channel values, not of linear
    // light.
    uint64_t r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y1; y += 2)
        for (int x = x0; x < x1; x += 2) {
            const uint32_t p = test::ReadPixel(s, x, y);
            r += (p >> 16) & 255;
            g += (p >> 8) & 255;
            b += p & 255;
            ++n;
        }
    return uint32_t(((r / n) << 16) | ((g / n) << 8) | (b / n));
}

// ---------------------------------------------------------------------------
// Settings

TEST(ShippedSettings, DefaultFileGivesWindowedPlayWithBothKeySets)
{
    const std::string file = kRoot + "/dist/Settings.ini";
    ASSERT_TRUE(fs::exists(file));
    TSettings loaded;
    // A text the defaults do not have goes in first, so that a load which leaves old contents
    // standing shows up in the comparison below.
    loaded.Userconfig = "changed by the reader?";
    LoadSettings(file, loaded);

    // Everything but the keys and the window is the game's own default.
    TSettings expected;
    // The fields set here are the only permitted differences between dist/Settings.ini and a fresh
    // TSettings. Any other change to the shipped file, or to a default it repeats, has to be
    // matched here.
    expected.FullScreen = false;
    expected.Keys1 = {.up = 38, .down = 40, .left = 37, .right = 39, .fire = 163};
    expected.Keys2 = {.up = 87, .down = 83, .left = 65, .right = 68, .fire = 162};
    EXPECT_EQ(loaded, expected);

    TProfileFile profile(file);
    // Compared as a list, so an extra section, a missing one or a changed order fails.
    EXPECT_EQ(profile.Sections(), (std::vector<std::string>{"Settings", "Keys1", "Keys2"}));
}

TEST(ShippedSettings, NoBatKeyIsTakenByMenuOrMatch)
{
    TSettings s;
    LoadSettings(kRoot + "/dist/Settings.ini", s);
    // Enter, Escape, Pause, F6, F7 and Space are handled by the menu and the matches.
    const std::set<uint16_t> reserved{13, 27, 19, 117, 118, 32};
    // One set serves both players, so a key shared between them is caught as well as a key that
    // one player has twice. insert reports false in second when the key is already there.
    std::set<uint16_t> used;
    for (const TKeySet& k : {s.Keys1, s.Keys2})
        for (uint16_t key : {k.up, k.down, k.left, k.right, k.fire}) {
            EXPECT_NE(key, 0);
            EXPECT_FALSE(reserved.count(key)) << key;
            EXPECT_TRUE(used.insert(key).second) << "key " << key << " used twice";
        }
}

// ---------------------------------------------------------------------------
// Physics setups

const char* const kConfigKeys[] = {"PointsToWin",    "BatReflectionFactor",
                                   "BatMaxSpeed",    "BatAccel",
                                   "BatDamp",        "BatHitFactor",
                                   "BatWidth",       "BatHeight",
                                   "BatSpinFactor",  "BatServeFactor",
                                   "BallMaxSpeed",   "BallMinSpeed",
                                   "BallSpinFactor", "BallMaxSpin",
                                   "BallDamp",       "BallSpinDamp",
                                   "BallPushFactor", "BallChangeColor",
                                   "BallSize",       "BallCrazySpin",
                                   "BallElasticity", "SmashThreshold",
                                   "SpinThreshold",  "PlayArea",
                                   "LeftArea",       "RightArea"};

// Normal play exists twice, as a file and as the defaults in code. This keeps the two from
// drifting apart: a change to one must be made in the other.
TEST(ShippedConfigs, NormalIsExactlyTheDefaults)
{
    TGameConfig normal, defaults;
    // A load that left the struct untouched must not pass for equal. No playable setup has -1
    // here, since EverySetupIsPlayable wants more than 0.
    normal.PointsToWin = -1;
    LoadGameConfig(kConfigs + "normal.ini", normal);
    LoadDefaultGameConfig(defaults);
    EXPECT_EQ(normal, defaults);
}

// The name is both the file name without its extension and the name of the test, and character
// appears only in the failure message. fits is a plain function pointer, so the lambdas in the
// table cannot capture anything.
struct TSetupCase {
    const char* name;
    const char* character;
    bool (*fits)(const TGameConfig& c, const TGameConfig& normal);
};

// The predicates compare with the defaults and not with fixed numbers, so a change to normal play
// moves the bar for these setups too. In topspin, for example, the spin factor and the maximum
// spin must be above normal while the spin damping is below it, and crazy spin must be off.
const TSetupCase kSetups[] = {
    {.name = "fast",
     .character = "faster ball and bats",
     .fits =
         [](const TGameConfig& c, const TGameConfig& n) {
             return c.BallMaxSpeed > n.BallMaxSpeed && c.BallMinSpeed > n.BallMinSpeed && c.BatMaxSpeed > n.BatMaxSpeed;
         }},
    {.name = "topspin",
     .character = "more spin, longer lasting",
     .fits =
         [](const TGameConfig& c, const TGameConfig& n) {
             return c.BatSpinFactor > n.BatSpinFactor && c.BallMaxSpin > n.BallMaxSpin &&
                    c.BallSpinDamp < n.BallSpinDamp && !c.BallCrazySpin;
         }},
    {.name = "crazy",
     .character = "crazy spin",
     .fits = [](const TGameConfig& c, const TGameConfig&) { return c.BallCrazySpin; }},
    {.name = "beginner",
     .character = "longer bats, bigger and slower ball",
     .fits =
         [](const TGameConfig& c, const TGameConfig& n) {
             return c.BatHeight > n.BatHeight && c.BallSize > n.BallSize && c.BallMaxSpeed < n.BallMaxSpeed &&
                    c.BallMinSpeed < n.BallMinSpeed && c.PointsToWin < n.PointsToWin;
         }},
};

class SetupTest : public ::testing::TestWithParam<TSetupCase> {};

// Checks the setup twice: through LoadGameConfig for its character, and key by key on the raw
// text, where a value the loader would quietly replace can still be seen.
TEST_P(SetupTest, HasItsCharacterAndEveryValueReads)
{
    const TSetupCase& c = GetParam();
    const std::string file = kConfigs + c.name + ".ini";
    ASSERT_TRUE(PathExists(file)) << file;
    TGameConfig config, normal;
    LoadGameConfig(file, config);
    LoadDefaultGameConfig(normal);
    EXPECT_TRUE(c.fits(config, normal)) << c.name << " should have " << c.character;

    // A float written with a decimal point would silently read as the default:
    // every key must be present and readable as written.
    TProfileFile profile(file);
    for (const char* key : kConfigKeys) {
        const auto v = profile.Value("GameConfig", key);
        ASSERT_TRUE(v.has_value()) << c.name << ": " << key;
        // The three keys with "Area" in their name hold rectangles and not one number, so only
        // their presence is checked.
        if (std::string(key).find("Area") == std::string::npos) {
            // NaN is the fallback because a default of, say, 0 could not be told from a written 0.
            // If it comes back, the text was not readable as a number.
            const float f = ParseConfigFloat(*v, std::numeric_limits<float>::quiet_NaN());
            EXPECT_FALSE(std::isnan(f)) << c.name << ": " << key << "=" << *v;
        }
    }
    // It says what it is for, first thing in the file.
    EXPECT_EQ(ReadAll(file).rfind(";", 0), 0u) << c.name;
}

// normal.ini has no row here, since NormalIsExactlyTheDefaults already fixes every value of it.
// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Shipped, SetupTest, ::testing::ValuesIn(kSetups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShippedConfigs, EverySetupIsPlayable)
{
    TStringList files;
    // With true, the entries can be opened as they stand, which the loop does. The music test
    // passes false and puts the folder in front itself.
    ListFiles(kConfigs, "*.ini", files, true);
    // Five are normal.ini and the four files of kSetups. Further setups are picked up by the loop
    // without a change here.
    ASSERT_GE(files.size(), 5u);
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        TGameConfig c;
        LoadGameConfig(f, c);
        EXPECT_GT(c.PointsToWin, 0);
        EXPECT_LT(c.BallMinSpeed, c.BallMaxSpeed);
        // An area must be at least as wide as a bat and more than two bats high: with a BatHeight
        // of 60, a height of 120 fails and 121 passes.
        for (const TRect& area : {c.LeftArea, c.RightArea}) {
            EXPECT_GE(area.Right - area.Left, c.BatWidth);
            EXPECT_GT(area.Bottom - area.Top, 2 * c.BatHeight);
        }
        EXPECT_GT(c.PlayArea.Bottom - c.PlayArea.Top, 4 * c.BallSize);
        EXPECT_GT(c.SmashThreshold, 0.0f);
        EXPECT_GT(c.SpinThreshold, 0.0f);
    }
}

// ---------------------------------------------------------------------------
// Courts

const char* const kBankFiles[] = {"lefthit.sb", "Righthit.sb", "score.sb",     "border.sb",    "Smash.sb",    "spin.sb",
                                  "Fumble.sb",  "Ace.sb",      "longball1.sb", "longball2.sb", "longball3.sb"};
// Events that happen many times a match: a random choice among variants is heard.
const std::set<std::string> kFrequentBanks{"lefthit.sb", "Righthit.sb", "score.sb", "border.sb", "spin.sb"};

const char* const kCourtKeys[][2] = {
    {"Graphics", "Background"},   {"Graphics", "BatColor"},        {"Graphics", "BatAltColor"},
    {"Graphics", "BatEdgeColor"}, {"Graphics", "BatAltEdgeColor"}, {"Graphics", "BatTransparent"},
    {"Graphics", "BallColor"},    {"Graphics", "BallSpincolor"},   {"Graphics", "GUIFontColor"},
    {"Sound", "GameMusic"},       {"Sound", "MusicVolume"},        {"Graphics", "DefaultConfig"}};

// Judges the courts as a set. No single court has to be hollow-batted or suggest a setup, but at
// least one of them must, and together they must use all three kinds of background picture, so
// that each way of loading one is exercised by shipped data.
TEST(ShippedCourts, ClassicAndAtLeastFourCourtsWithEveryKindOfBackground)
{
    const TStringList courts = Courts();
    ASSERT_GE(courts.size(), 4u);
    // The demo and the network match fall back to "Classic".
    EXPECT_TRUE(PathExists(kCourts + "Classic/Court.ini"));
    std::set<std::string> kinds;
    bool suggestsSetup = false, hollowBats = false;
    for (const std::string& name : courts) {
        TGraphicDef def;
        LoadCourtDef(kCourts + name + "/court.ini", def);
        // LowerExt gives the extension with its dot and in lower case, so the spelling in the
        // theme file does not matter.
        kinds.insert(LowerExt(def.Background));
        suggestsSetup |= !def.DefaultConfig.empty();
        hollowBats |= def.BatTransparent;
    }
    EXPECT_TRUE(kinds.count(".rct"));
    EXPECT_TRUE(kinds.count(".jpg"));
    EXPECT_TRUE(kinds.count(".bmp"));
    EXPECT_TRUE(suggestsSetup);
    EXPECT_TRUE(hollowBats);
}

// DisplayTest already brings the gtest Test base, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base. The parameter is the court's folder name.
class CourtTest : public test::DisplayTest, public ::testing::WithParamInterface<std::string> {
  protected:
    // The display comes up before the audio, and TearDown takes them down in the opposite order. A
    // fatal failure here skips the test body, so the tests can count on def being loaded, but
    // TearDown still runs.
    void SetUp() override
    {
        test::DisplayTest::SetUp();
        ASSERT_TRUE(AudioInit(44100)) << SDL_GetError();
        folder = kCourts + GetParam() + "/";
        LoadCourtDef(folder + "Court.ini", def);
    }
    void TearDown() override
    {
        AudioFree();
        test::DisplayTest::TearDown();
    }
    std::string folder;
    TGraphicDef def;
};

TEST_P(CourtTest, ThemeWritesEveryKey)
{
    // The raw file is asked, because a loaded TGraphicDef cannot tell a key that was left out from
    // one that was written with the same value.
    TProfileFile profile(folder + "Court.ini");
    for (const auto& key : kCourtKeys)
        EXPECT_TRUE(profile.Value(key[0], key[1]).has_value()) << key[0] << "/" << key[1];
    // A court's music has to be audible, so a volume below 20 is refused as well as one above 100.
    EXPECT_GE(def.MusicVolume, 20);
    EXPECT_LE(def.MusicVolume, 100);
    // An empty DefaultConfig means that the court suggests no setup. Otherwise it names a file in
    // Configs without the extension.
    if (!def.DefaultConfig.empty()) {
        EXPECT_TRUE(PathExists(kConfigs + def.DefaultConfig + ".ini")) << def.DefaultConfig;
    }
    // Hollow bats show only their outline: the outline must not be the body colour.
    if (def.BatTransparent) {
        EXPECT_NE(def.BatColor, def.BatEdgeColor);
        EXPECT_NE(def.BatAltColor, def.BatAltEdgeColor);
    }
}

// Paints the background on a surface of the full court size, then compares the theme's colours
// with the mean colour of the part of the court where each is drawn. Means hide small details, so
// this finds a bad overall match and not one bright spot behind the ball.
TEST_P(CourtTest, BackgroundLoadsAndKeepsBatsBallAndScoresReadable)
{
    TSurface bg;
    ASSERT_TRUE(CreateSurface(bg, 640, 480));
    ASSERT_TRUE(LoadBackground(folder + def.Background, bg)) << def.Background;

    // Not a black court: the picture was painted over the whole surface.
    for (auto [x, y] : {std::pair{5, 5}, {634, 5}, {320, 240}, {5, 474}, {634, 474}, {100, 300}})
        EXPECT_NE(test::ReadPixel(bg.get(), x, y), 0u) << x << "," << y;

    // The scoreboards' text sits at the top of the court.
    const uint32_t top = MeanColor(bg.get(), 0, 10, 640, 50);
    // GUIFontColor holds its red and blue the other way round and is turned first; the bat and
    // ball colours below are used as they stand. Without the swap the ratio would be wrong, since
    // red weighs 0.2126 and blue 0.0722. White text on a mean luminance of 0.25 gives 1.05 / 0.30
    // = 3.5 and passes.
    EXPECT_GE(Contrast(BgrToRgb(def.GUIFontColor), top), 3.0) << "scoreboard text on the court";

    // Bats play at the ends, the ball everywhere.
    const uint32_t leftEnd = MeanColor(bg.get(), 0, 10, 170, 470);
    const uint32_t rightEnd = MeanColor(bg.get(), 470, 10, 640, 470);
    const uint32_t middle = MeanColor(bg.get(), 170, 10, 470, 470);
    // A hollow bat shows the court through its body, so its outline colour is the one that has to
    // stand out.
    const uint32_t batLook = def.BatTransparent ? def.BatEdgeColor : def.BatColor;
    for (uint32_t end : {leftEnd, rightEnd})
        EXPECT_GE(Contrast(batLook, end), 2.5) << "bat on the court";
    EXPECT_GE(Contrast(def.BallColor, middle), 2.5) << "ball on the court";
    // The spinning ball has a lower limit than the ball at rest, 1.8 against 2.5, which leaves a
    // theme more room in choosing the second colour.
    EXPECT_GE(Contrast(def.BallSpincolor, middle), 1.8) << "spinning ball on the court";
}

TEST_P(CourtTest, MusicLoads)
{
    ASSERT_FALSE(def.GameMusic.empty());
    const std::string file = folder + def.GameMusic;
    ASSERT_TRUE(PathExists(file)) << file;
    // MP3 files go through the stream loader and everything else through the module loader. Both
    // return the same handle type, with 0 for failure, and from there on playing and freeing are
    // the same.
    const bool stream = LowerExt(file) == ".mp3";
    const TAudioHandle h = stream ? StreamLoad(file) : MusicLoad(file);
    ASSERT_NE(h, 0u) << file;
    EXPECT_TRUE(MusicPlay(h));
    EXPECT_TRUE(MusicIsPlaying(h));
    MusicFree(h);
}

// Follows each bank from its text to playable samples: the names in the file, the files they point
// at, and then the game's own TSoundBank made from the same file.
TEST_P(CourtTest, EveryBankNamesExistingSamplesThatLoad)
{
    for (const char* bankFile : kBankFiles) {
        SCOPED_TRACE(bankFile);
        ASSERT_TRUE(PathExists(folder + bankFile));
        const std::vector<std::string> names = SplitBankList(ReadAll(folder + bankFile));
        ASSERT_FALSE(names.empty());
        // One sample repeated many times a match wears thin, so these banks need at least two to
        // choose from.
        if (kFrequentBanks.count(bankFile)) {
            EXPECT_GE(names.size(), 2u) << "variants for a frequent event";
        }
        for (const std::string& n : names) {
            EXPECT_FALSE(n.empty()) << "a blank line is a silent entry";
            EXPECT_TRUE(PathExists(folder + n)) << n;
        }
        TSoundBank bank(folder, bankFile);
        // The counts must agree before the loop, because names[i] is used to say which file entry
        // i came from.
        ASSERT_EQ(bank.Count(), int32_t(names.size()));
        for (int32_t i = 0; i < bank.Count(); ++i) {
            const TSampleEntry& e = bank.Entry(i);
            ASSERT_NE(e.Handle(), 0u) << names[size_t(i)];
            EXPECT_GT(e.Info.Length, 0u);
            // Short effects: at most 4 s of 16-bit stereo at the mix rate.
            EXPECT_LT(e.Info.Length, 4u * 44100u * 4u) << names[size_t(i)];
            EXPECT_TRUE(SamplePlay(e.Handle()));
        }
    }
}

// The folders are listed when the tests are registered, so a new court gets all the court tests
// without a change here. Its folder name becomes the test name, and gtest accepts only letters,
// digits and underscores there, so a court folder with a space or a dash in its name would stop
// the test program.
INSTANTIATE_TEST_SUITE_P(Shipped, CourtTest, ::testing::ValuesIn(Courts()),
                         [](const auto& info) { return info.param; });

// Every WAV of the courts: 16-bit PCM, mono, faded in and out (no click).
TEST(ShippedSamples, AreSixteenBitMonoAndStartAndEndQuietly)
{
    // Counts the files looked at, so that a walk that finds no WAV files fails at the end instead
    // of passing without having checked anything.
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kCourts)) {
        if (Lower(entry.path().extension().string()) != ".wav")
            continue;
        SCOPED_TRACE(entry.path().string());
        SDL_AudioSpec spec;
        Uint8* buf = nullptr;
        Uint32 len = 0;
        ASSERT_NE(SDL_LoadWAV(entry.path().c_str(), &spec, &buf, &len), nullptr) << SDL_GetError();
        // Frees the samples at the end of each round, and also when an ASSERT leaves the test
        // early.
        std::unique_ptr<Uint8, decltype(&SDL_FreeWAV)> hold(buf, &SDL_FreeWAV);
        EXPECT_EQ(spec.format, AUDIO_S16LSB);
        EXPECT_EQ(spec.channels, 1);
        EXPECT_TRUE(spec.freq == 22050 || spec.freq == 44100);
        const auto* pcm = reinterpret_cast<const int16_t*>(buf);
        // Two bytes make one sample, so n counts samples and not bytes.
        const size_t n = len / 2;
        // Also protects the reads of the first and last sample below, which need n to be at least
        // 1.
        ASSERT_GT(n, 100u);
        int peak = 0;
        for (size_t i = 0; i < n; ++i)
            peak = std::max(peak, std::abs(int(pcm[i])));
        // 32767 * 55 / 100 is 18021 in whole numbers, so the loudest sample must reach at least
        // 18022. Together with the next check this keeps the effects at a similar loudness without
        // touching full scale.
        EXPECT_GT(peak, 32767 * 55 / 100) << "normalised";
        EXPECT_LT(peak, 32767) << "not clipped";
        // 64 is about 0.2 % of full scale. A wave that starts or ends further from zero makes a
        // jump, which is heard as a click.
        EXPECT_LE(std::abs(int(pcm[0])), 64);
        EXPECT_LE(std::abs(int(pcm[n - 1])), 64);
        ++checked;
    }
    // Four courts with eleven bank files each, at one sample a bank, make 44. This is the same
    // minimum of courts as in ShippedCourts.
    EXPECT_GE(checked, 4 * 11);
}

// ---------------------------------------------------------------------------
// Menu and screen pictures

struct TPlacedPicture {
    const char* name;
    int x, y;     // where the menu or a screen draws it
    int maxRight; // its right edge must not pass this (what stands beside it)
    // Both limits are exclusive edges, so x plus the width may equal maxRight. A picture at x = 25
    // with a limit of 627 can be 602 pixels wide.
    int maxBottom;
};

// The limits 627 and 456 are where the right and bottom frame pieces begin in kFrame; smaller ones
// belong to whatever stands beside or below the picture. A picture that is moved on its screen
// needs its row changed as well, as the positions here are copies.
const TPlacedPicture kMenuPictures[] = {
    {.name = "menu_hdr2.jpg", .x = 25, .y = 15, .maxRight = 627, .maxBottom = 90}, // above the message of the day
    {.name = "menu_bats.jpg", .x = 455, .y = 140, .maxRight = 627, .maxBottom = 456},
    {.name = "menu_Court.jpg", .x = 38, .y = 109, .maxRight = 455, .maxBottom = 456}, // not under the bats
    {.name = "Menu_hdr.jpg", .x = 0, .y = 18, .maxRight = 640, .maxBottom = 120},     // above the rule
    {.name = "mallet4.jpg", .x = 345, .y = 253, .maxRight = 627, .maxBottom = 300},
    {.name = "spy1.jpg", .x = 50, .y = 168, .maxRight = 627, .maxBottom = 456},
    {.name = "spy2.jpg", .x = 310, .y = 160, .maxRight = 627, .maxBottom = 456},
    {.name = "qr2.jpg", .x = 40, .y = 150, .maxRight = 260, .maxBottom = 456}, // text from x = 260
    {.name = "qr3.jpg", .x = 40, .y = 150, .maxRight = 260, .maxBottom = 456},
    {.name = "rook4.jpg", .x = 350, .y = 150, .maxRight = 627, .maxBottom = 456},
    {.name = "rook5.jpg", .x = 350, .y = 150, .maxRight = 627, .maxBottom = 456},
    {.name = "lille-rook.jpg", .x = 60, .y = 290, .maxRight = 220, .maxBottom = 456}, // names centred at 320
    {.name = "lille-qr.jpg", .x = 500, .y = 270, .maxRight = 627, .maxBottom = 456},
    {.name = "vqr.jpg", .x = 220, .y = 135, .maxRight = 420, .maxBottom = 420}, // text below at y = 420
};

class PictureFit : public test::DisplayTest, public ::testing::WithParamInterface<TPlacedPicture> {};

TEST_P(PictureFit, LoadsAndFitsItsPlace)
{
    const TPlacedPicture& p = GetParam();
    TSurface s;
    ASSERT_TRUE(LoadPicture(s, kMenu + p.name)) << p.name;
    const int w = s.get()->w, h = s.get()->h;
    // The limits above catch a picture that is too big; these two catch one too small to be a real
    // picture.
    EXPECT_GE(w, 32);
    EXPECT_GE(h, 24);
    EXPECT_LE(p.x + w, p.maxRight) << p.name << " is " << w << " wide";
    EXPECT_LE(p.y + h, p.maxBottom) << p.name << " is " << h << " high";
}

// A fixture of its own, because PictureFit needs a parameter and a TEST_F has none to give.
class BannerTest : public test::DisplayTest {};

INSTANTIATE_TEST_SUITE_P(Shipped, PictureFit, ::testing::ValuesIn(kMenuPictures), [](const auto& info) {
    std::string n = info.param.name;
    // Test names allow no dots or dashes, so "lille-rook.jpg" becomes "lille_rook_jpg". Two files
    // that differ only in such characters would end up with the same name.
    std::replace_if(
        n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return n;
});

// The banner's tagline (grey letters right of the logo, below "BAT BALL
// SPIN") is whole: no pixel of the ball's yellow-green lies on its rows.
TEST_F(BannerTest, BannerBallLeavesTheTaglineClear)
{
    TSurface s;
    ASSERT_TRUE(LoadPicture(s, kMenu + "menu_hdr2.jpg"));
    const int w = s.get()->w, h = s.get()->h;
    auto channels = [&](int x, int y, int& r, int& g, int& b) {
        const uint32_t p = test::ReadPixel(s.get(), x, y);
        r = int((p >> 16) & 0xFF);
        g = int((p >> 8) & 0xFF);
        b = int(p & 0xFF);
    };
    const int textLeft = 232; // where the texts beside the logo begin
    // Starts as an empty range. If no row qualifies, bottom - top stays at -1 - h, which is
    // negative, and the assertion below fails instead of the ball check passing on nothing.
    int top = h, bottom = -1;
    for (int y = 36; y < h; ++y) {
        int grey = 0;
        for (int x = textLeft; x < w; ++x) {
            int r, g, b;
            channels(x, y, r, g, b);
            // Adds 1 for a pixel that is fairly dark and nearly colourless. (120, 125, 118)
            // counts, with a maximum of 125 and a spread of 7; (200, 200, 200) is too light, and
            // (160, 100, 60) too colourful.
            grey += std::max({r, g, b}) < 170 && std::max({r, g, b}) - std::min({r, g, b}) < 30;
        }
        // Three such pixels are needed, so that a stray one left by JPEG compression does not make
        // a row part of the tagline. Rows between the first and last hit belong to the range even
        // if they fall short themselves.
        if (grey >= 3) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(bottom - top, 8) << "the tagline's rows are found";
    int ball = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = textLeft; x < w; ++x) {
            int r, g, b;
            channels(x, y, r, g, b);
            // Yellow-green means a strong green far above the blue: (190, 220, 60) gives 160 and
            // counts. The tagline's greys have a spread below 30, so a letter cannot be taken for
            // the ball.
            ball += g > 120 && g - b > 90; // the ball's felt and its rim
        }
    EXPECT_EQ(ball, 0) << "ball pixels on the tagline's rows " << top << " to " << bottom;
}

struct TFramePiece {
    const char* name;
    int x, y;
    bool keyed; // drawn with white as its transparent colour
};

// Where the menu and the screens draw the eight pieces of the page frame.
const TFramePiece kFrame[] = {
    {"frame_UpperLeft.bmp", 0, 0, true},      {"frame_Top.jpg", 64, 0, false},
    {"frame_UpperRight.bmp", 575, 0, true},   {"frame_Right.jpg", 627, 65, false},
    {"frame_LowerRight.bmp", 568, 401, true}, {"frame_Bottom.jpg", 62, 456, false},
    {"frame_LowerLeft.bmp", 0, 406, true},    {"frame_Left.jpg", 0, 63, false},
};

class FrameTest : public test::DisplayTest {};

// Lays all eight pieces on a page of 640 by 480 and counts how often each pixel is covered, then
// checks that the border has no gap and that no two pieces overlap anywhere.
TEST_F(FrameTest, PiecesFrameThePageExactly)
{
    std::vector<int> cover(640 * 480, 0);
    for (const TFramePiece& p : kFrame) {
        TSurface s;
        ASSERT_TRUE(LoadPicture(s, kMenu + p.name)) << p.name;
        const int w = s.get()->w, h = s.get()->h;
        // These two limits must hold before the count below: a piece that is too wide would run on
        // into the next row of cover, and one too high would write past its end.
        ASSERT_LE(p.x + w, 640) << p.name;
        ASSERT_LE(p.y + h, 480) << p.name;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ++cover[size_t((p.y + y) * 640 + p.x + x)];
        if (p.keyed) {
            // The page side of a corner is the transparent white; the edge side is frame.
            const int ix = p.x == 0 ? w - 1 : 0, iy = p.y == 0 ? h - 1 : 0;
            EXPECT_EQ(test::ReadPixel(s.get(), ix, iy), 0xFFFFFFu) << p.name;
            // Four pixels in from the screen's edge and halfway down, where the frame itself must
            // be drawn; a piece that is white there would vanish with the key colour.
            EXPECT_NE(test::ReadPixel(s.get(), p.x == 0 ? 3 : w - 4, h / 2), 0xFFFFFFu) << p.name;
        }
    }
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // The border is 13 pixels wide at the left and right, 12 high at the top and 24 at the
            // bottom. Corner pieces reach further into the page, so inside the border one piece is
            // allowed but not demanded.
            const bool edge = x < 13 || x >= 627 || y < 12 || y >= 456;
            const int c = cover[size_t(y * 640 + x)];
            // ASSERT stops at the first bad pixel; with EXPECT, a piece that is off by one would
            // report hundreds. The whole rectangle of a piece counts, its transparent part
            // included.
            ASSERT_LE(c, 1) << "pieces overlap at " << x << "," << y;
            if (edge) {
                ASSERT_EQ(c, 1) << "frame gap at " << x << "," << y;
            }
        }
}

TEST_F(FrameTest, MenuBallIsKeyedWithoutAHalo)
{
    TSurface s;
    ASSERT_TRUE(LoadPicture(s, kMenu + "menu_ball.bmp"));
    ASSERT_EQ(s.get()->w, 32);
    ASSERT_EQ(s.get()->h, 32);
    // The corner pixel has to be the exact key colour, since a key matches one value and not a
    // near one, and the middle must not be, or the ball would have a hole.
    EXPECT_EQ(test::ReadPixel(s.get(), 0, 0), 0xFF00FFu);
    EXPECT_NE(test::ReadPixel(s.get(), 16, 16), 0xFF00FFu);
    // Pinkish pixels next to the key would show as a fringe around the ball.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t p = test::ReadPixel(s.get(), x, y);
            const int r = int(p >> 16), g = int((p >> 8) & 255), b = int(p & 255);
            if (p != 0xFF00FFu) {
                // A blend of the ball's edge with the key colour looks like (220, 100, 210): not
                // the key itself, so it would be drawn.
                EXPECT_FALSE(r > 180 && b > 180 && g < 120) << x << "," << y;
            }
        }
}

TEST(ShippedMenu, MessagesOfTheDayFitTheLine)
{
    const std::string text = ReadAll(kMenu + "menu_motd.txt");
    std::istringstream in(text);
    std::string line;
    int count = 0;
    // The widths measured below hold for this font, size and weight only, so they must follow the
    // font the message is drawn in.
    TTextFont f;
    f.Name = "Arial";
    f.Size = 10;
    f.Bold = true;
    while (std::getline(in, line)) {
        EXPECT_FALSE(line.empty()) << "an empty line is an empty message";
        // getline removes only the line feed, so a file saved with Windows line ends would leave a
        // carriage return at the end of each message.
        EXPECT_EQ(line.find('\r'), std::string::npos);
        int32_t w = 0, h = 0;
        TextExtent(f, line, w, h);
        // The message settles at x = 50 and must end before the right frame.
        EXPECT_LE(50 + w, 627) << line;
        ++count;
    }
    EXPECT_GE(count, 12);
    // There is no fixture here to clean up, so the test itself closes the text drawing that
    // TextExtent used.
    ShutdownText();
}

// ---------------------------------------------------------------------------
// Menu music

class MusicFolder : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(AudioInit(44100)) << SDL_GetError(); }
    void TearDown() override { AudioFree(); }
};

TEST_F(MusicFolder, ModulesAndAStreamThatAllPlay)
{
    TStringList files;
    // With false, the list holds bare file names, which both the displayed name and the paths
    // below rely on.
    ListFiles(kMusic, "*.*", files, false);
    int modules = 0, streams = 0;
    std::set<std::string> shown;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const std::string ext = LowerExt(f);
        // The menu shows the name up to its first dot: names must stay apart.
        EXPECT_TRUE(shown.insert(Lower(f.substr(0, f.find('.')))).second);
        const TAudioHandle h = ext == ".mp3" ? StreamLoad(kMusic + f) : MusicLoad(kMusic + f);
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(MusicPlay(h));
        MusicFree(h);
        // A file of another kind still has to load and play, but counts for neither total.
        modules += ext == ".xm" || ext == ".mod";
        streams += ext == ".mp3";
    }
    EXPECT_GE(files.size(), 3u);
    EXPECT_GE(modules, 2);
    EXPECT_GE(streams, 1);
}

// ---------------------------------------------------------------------------

TEST(ShippedData, StaysUnderFifteenMegabytes)
{
    uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kData))
        if (entry.is_regular_file())
            total += entry.file_size();
    // 15 * 1024 * 1024 is 15728640 bytes, summed over the regular files of the data folder and all
    // folders below it.
    EXPECT_LT(total, 15u * 1024u * 1024u);
}

} // namespace
} // namespace rkt2
