// Region drawing changes no pixel. The same frames are drawn twice, once
// whole (region drawing off: every frame draws its whole backdrop and the
// present compares the whole picture) and once by regions, and on every frame
// the back buffer and the picture on the window must be the same: over
// recorded matches played back headless (computer, two players, a double
// network match) and over the menu (the gliding message, the blinking focus,
// keys moving it, the options page, the replay list drawn over the menu's
// page, an extra screen run from the menu and the return from it), at 16 and
// 32 bits.
//
// Each picture is compared through a 64-bit hash of all its pixel bytes, so
// that thousands of frames need not be kept; a difference names its frame.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/VirtualKeys.h"
#include "app/uSettings.h"
#include "gfx/Display.h"
#include "menu/MenuTestUtil.h"
#include "menu/uMenuSession.h"
#include "replay/uReplayFile.h"
#include "replay/uReplayTape.h"
#include "support/DisplayFixture.h"
#include "support/FakeHost.h"

namespace rkt2 {
namespace {

using test::KeyDownStep;
using test::TFakeHost;
using test::TMenuWorld;
using test::TTestDisplay;

// All the bytes of a picture's pixels (not the row padding), 8 at a time.
uint64_t PictureHash(const SDL_Surface* s)
{
    uint64_t h = 0x9E3779B97F4A7C15ull;
    const size_t rowBytes = size_t(s->w) * s->format->BytesPerPixel;
    for (int32_t y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch);
        size_t i = 0;
        for (; i + 8 <= rowBytes; i += 8) {
            uint64_t v;
            std::memcpy(&v, row + i, 8);
            h = (h ^ v) * 0x100000001B3ull;
            h ^= h >> 29;
        }
        for (; i < rowBytes; ++i)
            h = (h ^ row[i]) * 0x100000001B3ull;
    }
    return h;
}

struct TFrames {
    std::vector<uint64_t> back, shown;
    TPresentCounts counts; // at the end
    uint64_t held = 0;     // frames the menu kept instead of drawing
    size_t rests = 0;      // rests the menu asked of the loop
    void Take(SDL_Window* window)
    {
        back.push_back(PictureHash(BackBuffer));
        shown.push_back(PictureHash(SDL_GetWindowSurface(window)));
    }
};

void ExpectSameFrames(const TFrames& whole, const TFrames& regions)
{
    ASSERT_GT(whole.back.size(), 10u) << "too few frames to compare";
    // Each way really ran: no frame by regions in the one, most in the other.
    EXPECT_EQ(whole.counts.regions, 0u);
    EXPECT_GT(regions.counts.regions, regions.back.size() * 3 / 4) << "whole: " << regions.counts.whole;
    ASSERT_EQ(whole.back.size(), regions.back.size()) << "both ways played the same frames";
    for (size_t i = 0; i < whole.back.size(); ++i) {
        ASSERT_EQ(whole.back[i], regions.back[i]) << "the back buffer differs first at frame " << i;
        ASSERT_EQ(whole.shown[i], regions.shown[i]) << "the window's picture differs first at frame " << i;
    }
}

// Region drawing as asked for the life of a test, on again afterwards.
class TDrawingMode {
  public:
    explicit TDrawingMode(bool regions) { SetRegionDrawing(regions); }
    ~TDrawingMode() { SetRegionDrawing(true); }
};

// --- recorded matches -------------------------------------------------------------

struct TReplayCase {
    const char* file;
    int32_t bits;
    friend void PrintTo(const TReplayCase& c, std::ostream* os) { *os << c.file << " " << c.bits << " bit"; }
};

class RegionDrawingReplay : public ::testing::TestWithParam<TReplayCase> {
  protected:
    // Plays the recorded match headless, presenting each frame, and keeps the pictures.
    TFrames Play(bool regions)
    {
        const TReplayCase& c = GetParam();
        TReplay replay;
        std::string error;
        EXPECT_TRUE(ReadReplayFile(std::string(RKT2_SOURCE_DIR) + "/tests/replays/" + c.file, replay, error)) << error;
        TTestDisplay display(c.bits);
        TDrawingMode mode(regions);
        TFrames frames;
        TReplayRun run(replay);
        while (run.Step()) {
            Present();
            frames.Take(display.Window());
        }
        frames.counts = PresentCounts();
        EXPECT_EQ(run.FirstDifference(), nullptr) << "the replay played as recorded";
        return frames;
    }
    TMenuWorld world{TMenuWorld::Shipped}; // the shipped courts
};

TEST_P(RegionDrawingReplay, EveryFrameIsTheWholeFramesPicture)
{
    const TFrames whole = Play(false);
    const TFrames regions = Play(true);
    ExpectSameFrames(whole, regions);
}

INSTANTIATE_TEST_SUITE_P(Recorded, RegionDrawingReplay,
                         ::testing::Values(TReplayCase{"computer-1.rkr", 16}, TReplayCase{"computer-3.rkr", 32},
                                           TReplayCase{"two-players.rkr", 32}, TReplayCase{"net-double-host.rkr", 16}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name + "_" + std::to_string(info.param.bits);
                         });

// --- the menu -------------------------------------------------------------------

// Presents on the display and keeps each presented picture.
class TPresentingHost : public TFakeHost {
  public:
    TPresentingHost(SDL_Window* window, TFrames& frames) : window_(window), frames_(frames) {}
    void ClearBackBuffer(uint32_t color) override { rkt2::ClearBackBuffer(color); }
    void Present() override
    {
        rkt2::Present();
        frames_.Take(window_);
    }

  private:
    SDL_Window* window_;
    TFrames& frames_;
};

class RegionDrawingMenu : public ::testing::TestWithParam<int32_t> {
  protected:
    TFrames Play(bool regions)
    {
        // Both ways start from the same choices (the menu keeps the ones the keys make).
        Settings = settings_;
        TTestDisplay display(GetParam());
        TDrawingMode mode(regions);
        TFrames frames;
        TPresentingHost host(display.Window(), frames);
        uint32_t tick = 0;
        auto idle = [&](int n) {
            host.AddIdleRun(n, tick + 16, 16);
            tick += uint32_t(n) * 16;
        };
        auto key = [&](uint16_t k) { host.script.push_back(KeyDownStep(k)); };
        idle(1);  // the loop's first pass only reads the clock
        idle(90); // the message glides in; the focus blinks
        key(vk::Down);
        idle(20);
        key(vk::Down);
        idle(10);
        key(vk::Right); // a selector's choice changes its text
        idle(30);
        key(vk::Up);
        idle(20);
        key(vk::Down);
        key(vk::Down); // "Options"
        key(vk::Return);
        idle(30);
        key(vk::Down);
        key(vk::Down); // "Network 1st Name"
        idle(10);
        key(vk::Return); // typing shows in the value line
        idle(10);
        host.script.push_back(test::CharStep('Q'));
        idle(10);
        key(vk::Back);
        idle(10);
        key(vk::Return);
        idle(10);
        key(vk::Down);
        key(vk::Down); // "Replays"
        idle(10);
        key(vk::Return); // the replay list over the menu's page
        idle(1);
        idle(40);
        key(vk::Escape);
        idle(30);
        key(vk::Escape); // back to the main page
        idle(30);
        key(vk::Space); // an extra screen, run inside the menu
        idle(1);
        idle(80);
        key(vk::Escape);
        idle(1);
        idle(60); // the menu again
        {
            TMenuSession menu(uint64_t(7));
            menu.Run();
            frames.held = menu.HeldFrames;
        }
        frames.rests = host.rests.size();
        frames.counts = PresentCounts();
        return frames;
    }
    TMenuWorld world{TMenuWorld::Shipped};
    const TSettings settings_ = Settings;
};

TEST_P(RegionDrawingMenu, EveryFrameIsTheWholeFramesPicture)
{
    const TFrames whole = Play(false);
    const TFrames regions = Play(true);
    ExpectSameFrames(whole, regions);
    // The resting menu keeps its picture for most frames (so the comparison
    // above covers frames that were kept, not drawn); drawn whole, never.
    EXPECT_EQ(whole.held, 0u);
    EXPECT_GT(regions.held, regions.back.size() / 3);
    // A kept frame asks the loop to rest until the next change; a drawn one never.
    EXPECT_EQ(whole.rests, 0u);
    EXPECT_GT(regions.rests, 0u);
}

INSTANTIATE_TEST_SUITE_P(Depths, RegionDrawingMenu, ::testing::Values(16, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_bit"; });

} // namespace
} // namespace rkt2
