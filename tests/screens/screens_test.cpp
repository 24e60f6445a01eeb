// The credits, backstage and champion screens as the menu runs them: through
// TSession::Run on a scripted host, with the real pictures of data/Menu.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/uConsts.h"
#include "gfx/Display.h"
#include "screens/uBackstage.h"
#include "screens/uCredits.h"
#include "screens/uVQRsession.h"
#include "support/DisplayFixture.h"
#include "support/FakeHost.h"
#include "support/TempFolder.h"

namespace rkt2 {
namespace {

using test::TFakeHost;

constexpr uint32_t kFrameMs = 20; // 50 frames a second

// Points the data folders at the shipped data/ for one test (folder names
// are matched without regard to case, so "Data/Menu/" finds data/Menu).
class ScreenTest : public test::DisplayTest {
  protected:
    void SetUp() override
    {
        test::DisplayTest::SetUp();
        oldProgram = ProgramPath;
        InitPaths(RKT2_SOURCE_DIR);
    }
    void TearDown() override
    {
        if (oldProgram.empty())
            ProgramPath = DataPath = CourtsPath = ConfigsPath = MenuPath = "";
        else
            InitPaths(oldProgram);
        test::DisplayTest::TearDown();
    }
    std::string oldProgram;
};

struct TScreenKind {
    const char* name;
    std::function<std::unique_ptr<TScriptedScreen>()> make;
    float length;
};

const std::vector<TScreenKind>& Screens()
{
    static const std::vector<TScreenKind> kinds = {
        {"credits", [] { return std::make_unique<TCreditSession>(); }, 56.0f},
        {"backstage", [] { return std::make_unique<TBackStageSession>(); }, 107.0f},
        {"champion", [] { return std::make_unique<TVQRSession>(); }, 26.0f},
    };
    return kinds;
}

// A host that, after every presented frame, checks that each picture on show
// has its image: a pending file is loaded by the time its piece is drawn.
class TCheckingHost : public TFakeHost {
  public:
    TScriptedScreen* screen = nullptr;
    int picturesMissing = 0;
    int picturesShown = 0;
    void Present() override
    {
        TFakeHost::Present();
        for (size_t i = 0; i < screen->Script.Count(); ++i) {
            auto* p = dynamic_cast<TPicture*>(&screen->Script[i]);
            if (!p || p->State == psWaiting)
                continue;
            ++picturesShown;
            if (!p->Image || !p->PendingFile.empty())
                ++picturesMissing;
        }
    }
};

TEST_F(ScreenTest, EveryScriptRunsToItsEndWithAllItsPictures)
{
    for (const TScreenKind& kind : Screens()) {
        auto screen = kind.make();
        ASSERT_EQ(screen->Length, kind.length) << kind.name;
        TCheckingHost host;
        host.screen = screen.get();
        // Frames until the script's clock, summed in floats, passes the length.
        int frames = 0;
        for (float t = 0; !(t > kind.length); t += float(kFrameMs / 1000.0))
            ++frames;
        host.AddIdleRun(frames + 20, 1000, kFrameMs);
        EXPECT_EQ(screen->Run(), result::Exit) << kind.name;
        // The first idle pass starts the clock; the frame that passes L ends it.
        EXPECT_EQ(host.presents, frames) << kind.name;
        EXPECT_GT(screen->Script.Elapsed, kind.length) << kind.name;
        EXPECT_GT(host.picturesShown, 0) << kind.name;
        EXPECT_EQ(host.picturesMissing, 0) << kind.name;
        // The page is white where nothing stands (inside the frame, below the header).
        EXPECT_EQ(test::ReadPixel(BackBuffer, 600, 140), 0xFFFFFFu) << kind.name;
    }
}

TEST_F(ScreenTest, AnyKeyEndsEachScreenWithZeroAndCharactersDoNot)
{
    for (const TScreenKind& kind : Screens()) {
        for (uint16_t key : {uint16_t('A'), uint16_t(27), uint16_t(13), uint16_t(32)}) {
            auto screen = kind.make();
            TFakeHost host;
            host.AddIdleRun(50, 1000, kFrameMs);
            host.script.push_back(test::CharStep('x'));
            host.AddIdleRun(50, 2000, kFrameMs);
            host.script.push_back(test::KeyDownStep(key));
            host.AddIdleRun(50, 3000, kFrameMs);
            EXPECT_EQ(screen->Run(), result::Exit) << kind.name << " key " << key;
            // 49 frames, then 50 after the typed character: it ended nothing.
            EXPECT_EQ(host.presents, 99) << kind.name << " key " << key;
        }
    }
}

TEST_F(ScreenTest, ClosingTheWindowGivesOne)
{
    for (const TScreenKind& kind : Screens()) {
        auto screen = kind.make();
        TFakeHost host;
        host.AddIdleRun(30, 1000, kFrameMs);
        host.script.push_back(test::QuitStep());
        host.AddIdleRun(30, 2000, kFrameMs);
        EXPECT_EQ(screen->Run(), result::WindowClosed) << kind.name;
        EXPECT_EQ(host.presents, 29) << kind.name;
    }
}

TEST_F(ScreenTest, CreditsEndAtFiftySixSecondsWithTheLastTextInPlace)
{
    TCreditSession credits;
    TFakeHost host;
    host.AddIdleRun(56 * 50 + 100, 1000, kFrameMs);
    ASSERT_EQ(credits.Run(), result::Exit);
    EXPECT_GT(credits.Script.Elapsed, 56.0f);
    EXPECT_LT(credits.Script.Elapsed, 56.0f + 0.03f);
    // The last piece is the line about the backstage screen; it rose from below.
    auto& last = dynamic_cast<TTextPiece&>(credits.Script[credits.Script.Count() - 1]);
    ASSERT_EQ(last.Lines.size(), 3u);
    EXPECT_EQ(last.Lines[2], "backstage scene");
    EXPECT_EQ(last.State, psShown);
    EXPECT_EQ(last.Position, (TVector2D{320, 200}));
    EXPECT_EQ(last.Font.Color, 0u) << "fully black";
    // The page frame would have lasted until 80 s: all eight still shown.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(credits.Script[i].State, psShown) << "frame piece " << i;
    // Its words are on the last frame drawn.
    bool ink = false;
    for (int y = 200; y < 260 && !ink; ++y)
        for (int x = 200; x < 440 && !ink; ++x)
            ink = test::ReadPixel(BackBuffer, x, y) != 0xFFFFFFu;
    EXPECT_TRUE(ink);
}

// The version the credits show is the one `RKT2 --version` prints.
TEST_F(ScreenTest, CreditsShowTheProgramsVersion)
{
    std::string printed;
    FILE* p = popen((std::string("'") + RKT2_BIN_DIR + "/RKT2' --version").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr)
        printed += buffer;
    ASSERT_EQ(pclose(p), 0) << printed;
    ASSERT_EQ(printed.rfind("RKT2 ", 0), 0u) << printed;
    const std::string version = printed.substr(5, printed.find('\n') - 5);
    ASSERT_FALSE(version.empty());

    TCreditSession credits;
    int found = 0;
    for (size_t i = 0; i < credits.Script.Count(); ++i)
        if (auto* t = dynamic_cast<TTextPiece*>(&credits.Script[i]); t && t->Lines.at(0).rfind("Version", 0) == 0) {
            EXPECT_EQ(t->Lines, std::vector<std::string>{"Version: " + version});
            ++found;
        }
    EXPECT_EQ(found, 1);
}

// Software is thanked under the thanks titles, never listed as playtesters.
TEST_F(ScreenTest, CreditsThankLibrariesOnlyUnderTheThanksTitles)
{
    TCreditSession credits;
    const TFrame& s = credits.Script;
    // The titles (bold, at y = 230) and the rows that stand below each.
    struct TTitle {
        std::string text;
        float start, end;
    };
    std::vector<TTitle> titles;
    for (size_t i = 0; i < s.Count(); ++i)
        if (auto* t = dynamic_cast<const TTextPiece*>(&s[i]); t && t->ShownPos.y == 230 && t->Font.Bold)
            titles.push_back({t->Lines.at(0), t->StartTime, t->EndTime});
    auto titleOver = [&](const TPiece& row) {
        for (const TTitle& t : titles)
            if (row.StartTime >= t.start && row.StartTime < t.end && t.text != "RKT2")
                return t.text;
        return std::string();
    };
    const char* libraries[] = {"SDL", "ENet", "libjpeg", "fontconfig", "wxWidgets", "GoogleTest", "DejaVu"};
    std::set<std::pair<std::string, std::string>> thankedUnder; // title, line
    size_t named = 0;
    for (size_t i = 0; i < s.Count(); ++i) {
        auto* t = dynamic_cast<const TTextPiece*>(&s[i]);
        if (t == nullptr || t->ShownPos.y == 230)
            continue;
        for (const std::string& line : t->Lines)
            for (const char* lib : libraries)
                if (line.find(lib) != std::string::npos) {
                    thankedUnder.insert({titleOver(*t), line});
                    ++named;
                }
    }
    EXPECT_GE(titles.size(), 10u);
    EXPECT_GE(named, std::size(libraries)) << "every library is still thanked";
    for (const auto& [title, line] : thankedUnder)
        EXPECT_TRUE(title == "Special Thanks to:" || title == "RKT2 is Powered by:")
            << line << " under \"" << title << "\"";
}

TEST_F(ScreenTest, BackstageOpensWithTheFrameAndTwoSlidingPicturesOnly)
{
    TBackStageSession backstage;
    TFrame& s = backstage.Script;
    ASSERT_EQ(s.Count(), 8u + 24u);
    // After the page frame: the two sliding pictures (8, 9), then the title
    // (10), the rule (11), the header (12) and the hint (13).
    struct TEntry {
        const char* name;
        size_t index;
        float after; // s: the first update past this time starts the fade-in
    };
    const TEntry entries[] = {{"title", 10, 2.8f}, {"rule", 11, 2.4f}, {"header", 12, 2.0f}, {"hint", 13, 4.0f}};
    const float dt = 1.0f / 60;
    float started[14] = {};
    while (s.Elapsed < 4.5f) {
        backstage.Frame(dt);
        for (size_t i = 0; i < 14; ++i)
            if (started[i] == 0 && s[i].State != psWaiting)
                started[i] = s.Elapsed;
        if (s.Elapsed <= 2.0f) {
            for (size_t i = 10; i < s.Count(); ++i)
                ASSERT_EQ(s[i].State, psWaiting) << "piece " << i << " at " << s.Elapsed;
        }
    }
    for (size_t i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(started[i], dt) << "piece " << i << " begins at the first update";
    for (const TEntry& e : entries) {
        EXPECT_GT(started[e.index], e.after) << e.name;
        EXPECT_LE(started[e.index], e.after + dt * 1.01f) << e.name;
    }
    for (size_t i = 14; i < s.Count(); ++i)
        EXPECT_EQ(s[i].State, psWaiting) << "piece " << i;
    EXPECT_EQ(dynamic_cast<TTextPiece&>(s[13]).Lines.at(0), "(Don't touch ANYthing! Coolness coming up!)");
}

TEST_F(ScreenTest, ScriptsKeepTheirLineCounts)
{
    struct TCase {
        size_t screen; // index into Screens()
        size_t piece;  // index in the script; the page frame takes 0..7
        size_t lines;
    };
    for (const TCase& c : {
             TCase{0, 25, 3},  TCase{0, 26, 3},  TCase{0, 27, 3},                   // playtester rows
             TCase{0, 29, 1},  TCase{0, 33, 1},  TCase{0, 34, 3},                   // thanks, tool, the way backstage
             TCase{1, 15, 11}, TCase{1, 17, 11}, TCase{1, 19, 9}, TCase{1, 21, 13}, // making-of pages
             TCase{1, 22, 2},  TCase{1, 24, 5},  TCase{1, 25, 5}, TCase{1, 27, 5},
             TCase{1, 28, 4},  TCase{1, 31, 1},                   // dedication
             TCase{2, 12, 2},  TCase{2, 13, 2},  TCase{2, 14, 2}, // champion paragraphs
         }) {
        auto screen = Screens()[c.screen].make();
        auto* t = dynamic_cast<TTextPiece*>(&screen->Script[c.piece]);
        ASSERT_NE(t, nullptr) << Screens()[c.screen].name << " piece " << c.piece;
        EXPECT_EQ(t->Lines.size(), c.lines) << Screens()[c.screen].name << " piece " << c.piece;
        for (const std::string& line : t->Lines)
            EXPECT_FALSE(line.empty()) << Screens()[c.screen].name << " piece " << c.piece;
    }
}

// A menu folder holding the shipped pictures but one; the data folders point at it.
class MissingPictureTest : public ScreenTest {
  protected:
    void UseMenuWithout(const std::string& missing)
    {
        namespace fs = std::filesystem;
        fs::create_directories(folder / "Data/Menu");
        for (const auto& e : fs::directory_iterator(std::string(RKT2_SOURCE_DIR) + "/data/Menu"))
            if (e.path().filename() != missing)
                fs::copy_file(e.path(), folder / ("Data/Menu/" + e.path().filename().string()));
        InitPaths(folder.Path());
    }
    test::TTempFolder folder{"screens"};
};

TEST_F(MissingPictureTest, MissingCornerFailsWhenTheScreenIsMade)
{
    UseMenuWithout("frame_LowerRight.bmp");
    for (const TScreenKind& kind : Screens())
        EXPECT_THROW(kind.make(), EPictureError) << kind.name;
}

TEST_F(MissingPictureTest, MissingPendingPictureFailsAtItsFadeInOutOfRun)
{
    struct TCase {
        const char* file;
        size_t screen;   // index into Screens()
        uint32_t frames; // idle passes before the picture's fade-in
    };
    for (const TCase& c : {TCase{"spy1.jpg", 1, 0}, TCase{"mallet4.jpg", 0, 100}, TCase{"vqr.jpg", 2, 0}}) {
        SCOPED_TRACE(c.file);
        UseMenuWithout(c.file);
        auto screen = Screens()[c.screen].make(); // only the corners are read here
        TFakeHost host;
        host.AddIdleRun(int(c.frames) + 10, 1000, kFrameMs);
        EXPECT_THROW(screen->Run(), EPictureError);
        // It fails at the first update past its start, not before.
        EXPECT_GE(host.presents, int(c.frames));
        std::filesystem::remove_all(folder / "Data");
    }
}

// ------------------------------------------------------- the texts fit the page

// Where a text piece's line would be inked at rest: the extent of the words
// (trailing spaces only move centred words aside) placed by the whole line.
SDL_Rect LineBox(const TTextPiece& t, size_t i)
{
    int32_t whole = 0, words = 0, h = 0;
    std::string trimmed = t.Lines[i];
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.pop_back();
    TextExtent(t.Font, t.Lines[i], whole, h);
    TextExtent(t.Font, trimmed, words, h);
    int32_t left = int32_t(t.ShownPos.x);
    if (t.Alignment == 0)
        left -= whole / 2;
    else if (t.Alignment != -1)
        left -= whole;
    TTextPiece probe(0, 1);
    probe.Font = t.Font;
    probe.Position = t.ShownPos;
    return SDL_Rect{left, probe.LineY(i), words, FontHeightPixels(t.Font)};
}

bool Overlap(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST_F(ScreenTest, EveryLineFitsInsideThePageAndClearOfThePicturesBesideIt)
{
    for (const TScreenKind& kind : Screens()) {
        auto screen = kind.make();
        TFrame& s = screen->Script;
        // Load every pending picture to know its size (the real loader, as at fade-in).
        for (size_t i = 0; i < s.Count(); ++i)
            if (auto* p = dynamic_cast<TPicture*>(&s[i]); p && !p->PendingFile.empty())
                p->SetState(psFadingIn);
        for (size_t i = 0; i < s.Count(); ++i) {
            auto* t = dynamic_cast<TTextPiece*>(&s[i]);
            if (!t)
                continue;
            for (size_t line = 0; line < t->Lines.size(); ++line) {
                const SDL_Rect box = LineBox(*t, line);
                const std::string what = std::string(kind.name) + " \"" + t->Lines[line] + "\"";
                // The frame's sides are 13 px wide; the bottom edge begins at 456.
                EXPECT_GE(box.x, 13) << what;
                EXPECT_LE(box.x + box.w, 627) << what;
                EXPECT_LE(box.y + box.h, 456) << what;
                // Pictures standing below the header at the same time (portraits, logo).
                for (size_t j = 8; j < s.Count(); ++j) {
                    auto* p = dynamic_cast<TPicture*>(&s[j]);
                    if (!p || !p->Image || p->ShownPos.y < 130)
                        continue;
                    const bool together = p->StartTime < t->EndTime && t->StartTime < p->EndTime;
                    const SDL_Rect pic{int(p->ShownPos.x), int(p->ShownPos.y), p->Image.get()->w, p->Image.get()->h};
                    EXPECT_FALSE(together && Overlap(box, pic)) << what << " over picture " << j;
                }
            }
        }
    }
}

} // namespace
} // namespace rkt2
