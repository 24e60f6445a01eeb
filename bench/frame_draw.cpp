// One drawn frame at 640 x 480 on the dummy video driver, the way a match
// draws it: clear, full-screen background, five colour-keyed sprites that
// move from frame to frame, two lines of text, present. The baseline is three
// plain copies of a frame's worth of pixels, the least any presentation path
// can cost.
//
// The dummy driver has no GPU, so the display presents through the window's
// framebuffer with its own copy, as on a machine without one. BM_FrameTexture
// forces the renderer's streaming texture (SDL's software renderer here) for
// comparison; BM_FrameEveryRowChanged is the worst case of the framebuffer
// way, a picture that changes on every row; BM_ScaleTo1080p is the full-screen
// copy into a 1920 x 1080 desktop (whole-number scale 2).
//
// BM_Frame draws and compares every frame whole (region drawing off), as
// every frame was drawn before region drawing; BM_FrameRegions draws the same
// frames as the game does now: the background as the frame's backdrop,
// restored only where the sprites and texts were, and only those rectangles
// compared and copied.
//
// Set RKT2_FRAME_BMP=<file> to save the drawn frame for looking at.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/utils.h"
#include "gfx/Display.h"
#include "gfx/Surfaces.h"

namespace {

using namespace rkt2;

struct TScene {
    SDL_Window* window = nullptr;
    TSurface background;
    TSurface sprite;

    explicit TScene(int32_t bits, const char* path = nullptr, bool regions = false)
    {
        SetRegionDrawing(regions);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        if (path)
            setenv("RKT2_PRESENT", path, 1);
        CreateDisplay(window, 640, 480, bits, false, doNoVSync);
        unsetenv("RKT2_PRESENT");
        CreateSurface(background, 640, 480);
        // A court: green with lines and a band of colour steps.
        FillSurface(background, 0x1E6B2E);
        FillSurface(background, 0xFFFFFF, TRect{318, 0, 322, 480});
        FillSurface(background, 0xFFFFFF, TRect{0, 40, 640, 42});
        FillSurface(background, 0xFFFFFF, TRect{0, 438, 640, 440});
        for (int i = 0; i < 16; ++i)
            FillSurface(background, uint32_t(i * 16) << 16 | 0x3060, TRect{i * 40, 460, i * 40 + 40, 480});
        CreateSurface(sprite, 32, 32);
        FillSurface(sprite, 0x000000);
        FillSurface(sprite, 0xFFD000, TRect{6, 6, 26, 26});
        FillSurface(sprite, 0xFF4000, TRect{12, 12, 20, 20});
        SetColorKey(sprite, 0x000000);
        TextFont = TTextFont{.Name = "Arial", .Size = 14, .Bold = true};
    }
    ~TScene()
    {
        ReleaseSurface(background);
        ReleaseSurface(sprite);
        ShutdownDisplay();
        SetRegionDrawing(true);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // `frame` moves the sprites, as a match moves ball and bats.
    void Draw(int frame = 0)
    {
        if (RegionDrawing()) {
            DrawBackdrop(background);
        } else {
            ClearBackBuffer(0);
            DrawSurface(background, 0, 0);
        }
        for (int i = 0; i < 5; ++i)
            DrawSurface(sprite, 40 + i * 120 + frame % 7, 100 + i * 50 + (frame * (i + 1)) % 11);
        WriteText(BackBuffer, "Player1   3", 20, 10, 0x00FFFF, AlignLeft);
        WriteText(BackBuffer, "Player2   5", 620, 10, 0x00FFFF, AlignRight);
    }
};

void BM_Frame(benchmark::State& state)
{
    TScene scene(int32_t(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
        scene.Draw(++frame);
        Present();
    }
    if (const char* file = std::getenv("RKT2_FRAME_BMP")) {
        scene.Draw();
        const std::string name = std::string(file) + "." + std::to_string(state.range(0)) + ".bmp";
        SDL_SaveBMP(BackBuffer, name.c_str());
    }
}
BENCHMARK(BM_Frame)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_FrameRegions(benchmark::State& state)
{
    TScene scene(int32_t(state.range(0)), nullptr, true);
    int frame = 0;
    for (auto _ : state) {
        scene.Draw(++frame);
        Present();
    }
    // The bookkeeping must really have drawn by regions, not fallen back.
    if (PresentCounts().regions + 1 < uint64_t(frame)) // the first frame is whole
        state.SkipWithError("frames were drawn whole");
}
BENCHMARK(BM_FrameRegions)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_FrameTexture(benchmark::State& state)
{
    TScene scene(int32_t(state.range(0)), "texture");
    int frame = 0;
    for (auto _ : state) {
        scene.Draw(++frame);
        Present();
    }
}
BENCHMARK(BM_FrameTexture)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_FrameEveryRowChanged(benchmark::State& state)
{
    TScene scene(int32_t(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
        scene.Draw(++frame);
        // A column of changing colour on every row (reported as drawn, as
        // the drawing calls report theirs).
        SDL_Rect stripe{0, 0, 2, 480};
        SDL_FillRect(BackBuffer, &stripe, ColorToPixel(uint32_t(frame) * 0x010203u & 0xFFFFFF));
        FrameRegions().Drawn(TRegion{0, 0, 2, 480});
        Present();
    }
}
BENCHMARK(BM_FrameEveryRowChanged)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_ScaleTo1080p(benchmark::State& state)
{
    TScene scene(int32_t(state.range(0)));
    scene.Draw();
    const TPictureLayout l = FitPicture(640, 480, 1920, 1080);
    std::vector<uint32_t> desktop(size_t(1920) * 1080);
    for (auto _ : state) {
        CopyPictureToXrgb(BackBuffer->pixels, BackBuffer->pitch, BackBuffer->format->BytesPerPixel, 640, 480,
                          desktop.data() + size_t(l.y) * 1920 + size_t(l.x), 1920 * 4, l.scale);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScaleTo1080p)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

// The same desktop filled to its height (1440 x 1080, not a whole multiple):
// the whole picture, as after a resize or on the first frame.
void BM_FitTo1080p(benchmark::State& state)
{
    TScene scene(int32_t(state.range(0)));
    scene.Draw();
    const TPictureLayout l = FitPicture(640, 480, 1920, 1080, false);
    std::vector<uint32_t> desktop(size_t(1920) * 1080);
    for (auto _ : state) {
        CopyPictureRowsFitted(BackBuffer->pixels, BackBuffer->pitch, BackBuffer->format->BytesPerPixel, 640, 480, 0,
                              480, desktop.data() + size_t(l.y) * 1920 + size_t(l.x), 1920 * 4, l.w, l.h);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FitTo1080p)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

// The parts of a frame, to see where the time goes.
void BM_FrameDrawOnly(benchmark::State& state)
{
    TScene scene(int32_t(state.range(0)));
    for (auto _ : state) {
        scene.Draw();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameDrawOnly)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_PresentOnly(benchmark::State& state)
{
    TScene scene(int32_t(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Draw(++frame);
        state.ResumeTiming();
        Present();
    }
}
BENCHMARK(BM_PresentOnly)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

// Three copies of a 640 x 480 frame at the given depth.
void BM_ThreeCopies(benchmark::State& state)
{
    const size_t bytes = 640 * 480 * size_t(state.range(0) / 8);
    std::vector<uint8_t> a(bytes, 1), b(bytes), c(bytes), d(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        std::memcpy(c.data(), b.data(), bytes);
        std::memcpy(d.data(), c.data(), bytes);
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ThreeCopies)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
