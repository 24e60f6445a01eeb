// The display: one software back buffer that sessions draw into, shown on the
// game window in one of two ways (chosen once at start-up, see
// DisplayPresent.h):
// - Texture: copied each frame into a streaming texture of the same pixel
//   format and drawn by SDL's accelerated renderer, whose logical size scales
//   the 640 x 480 picture to a full-screen desktop keeping 4:3, with bars.
// - WindowSurface: written by our own copy (RGB565 widened to XRGB8888, or
//   32-bit copied as it is) straight into the window's framebuffer, which on
//   X11 is shared memory the server reads without another copy; full screen
//   magnifies by a whole number into the desktop-sized framebuffer, centred,
//   and only the picture's rectangle is sent each frame. No GL is loaded on
//   this way: SDL is told not to back the framebuffer with a texture.
// Region drawing (FrameRegions.h): what the drawing calls report bounds the
// backdrop's restoring and, on the window-surface way, the comparison and
// the copy of a present; the texture way and SDL's own conversion take the
// whole picture.
// When VerticalSync is asked for and the way has no real vertical sync,
// presents are paced to the display's refresh rate by a precise sleep.

#include "gfx/Display.h"

#include "app/AppWindow.h"
#include "app/WindowSystem.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <time.h>
#include <vector>

#include "gfx/SdlPtrs.h"
#include "gfx/Surfaces.h"

namespace rkt2 {

SDL_Surface* BackBuffer = nullptr;
int32_t PixelBits = 32;

namespace {

class TMonotonicClock final : public TPacingClock {
  public:
    uint64_t NowNs() override
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return uint64_t(t.tv_sec) * 1'000'000'000ull + uint64_t(t.tv_nsec);
    }
    void SleepUntil(uint64_t ns) override
    {
        // An absolute deadline: a signal that wakes us early sleeps on to the
        // same instant, and nothing accumulates from one frame to the next.
        timespec t{time_t(ns / 1'000'000'000ull), long(ns % 1'000'000'000ull)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        }
    }
};

TMonotonicClock gMonotonic;
TPacingClock* gClock = &gMonotonic;

struct TDisplayState {
    SDL_Window* window = nullptr;
    TPresentPath path = TPresentPath::WindowSurface;
    // Texture way.
    RendererPtr renderer;
    TexturePtr texture;
    // Window-surface way: the framebuffer last laid out, and where the picture sits on it.
    SDL_Surface* windowSurface = nullptr;
    int32_t surfaceW = 0, surfaceH = 0;
    TPictureLayout layout;
    int32_t layoutW = 0, layoutH = 0; // the area it was laid out in
    bool wholeUpdate = true;          // the bars are new: send the whole framebuffer once
    uint32_t exposuresSeen = 0;       // WindowExposures when the whole framebuffer was last sent
    // The area the window really shows (see ShownArea), asked again after
    // every size change the window layer counted.
    uint32_t sizeChangesSeen = 0;
    bool sizeKnown = false;
    int32_t shownW = 0, shownH = 0;
    // Texture way: the picture's place when SDL's idea of the window's size
    // is not what the window really has (logical size off then).
    bool textureFitted = false;
    SDL_Rect textureAt{};
    TChangedRowCopier copier;
    std::vector<SDL_Rect> rects;
    std::vector<TRegion> damage; // this present's changed rectangles (region drawing)
    TPresentCounts counts;
    OwnedSurface backBuffer;
    uint32_t options = 0;
    bool fullScreen = false; // we switched the window to full screen
    bool vsync = false;      // presenting waits for the refresh by itself
    bool paced = false;      // we wait for the refresh's time ourselves
    TPresentPacer pacer;
    int32_t rate = TPresentPacer::kDefaultRate;
};

TDisplayState display;
TFrameRegions gRegions;
std::vector<TRegion> gRestore; // a backdrop colour's rectangles, kept for their memory

void ReleaseAll()
{
    BackBuffer = nullptr;
    display.backBuffer.reset();
    display.texture.reset();
    display.renderer.reset();
    display.windowSurface = nullptr;
    display.surfaceW = display.surfaceH = 0;
    display.layoutW = display.layoutH = 0;
    display.wholeUpdate = true;
    display.copier = TChangedRowCopier{};
    display.counts = {};
    gRegions.Invalidate();
    display.sizeKnown = false;
    display.shownW = display.shownH = 0;
    display.textureFitted = false;
    if (display.fullScreen && display.window)
        SDL_SetWindowFullscreen(display.window, 0);
    display.fullScreen = false;
    display.window = nullptr;
    display.vsync = false;
    display.paced = false;
    display.path = TPresentPath::WindowSurface;
}

// Accelerated first, then whatever exists (only when the texture way is forced).
SDL_Renderer* MakeRenderer(SDL_Window* window, bool vsync, bool acceleratedOnly)
{
    const Uint32 v = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    const Uint32 tries[] = {SDL_RENDERER_ACCELERATED | v, v, SDL_RENDERER_SOFTWARE | v, SDL_RENDERER_SOFTWARE};
    for (Uint32 flags : tries) {
        if (acceleratedOnly && (flags & SDL_RENDERER_ACCELERATED) == 0)
            break;
        if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, flags))
            return r;
    }
    return nullptr;
}

// A GPU shows as a device node; without one any GL is software, and looking
// would only load it.
bool HasGpuDevice()
{
#ifdef __linux__
    std::error_code ec;
    if (std::filesystem::exists("/dev/nvidiactl", ec))
        return true;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0)
            return true;
    }
    return false;
#else
    return true;
#endif
}

// GL_RENDERER of the context the renderer made current, "" when there is none.
std::string CurrentGlRenderer()
{
    if (SDL_GL_GetCurrentContext() == nullptr)
        return {};
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* s = getString ? getString(kGlRenderer) : nullptr;
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

int32_t RefreshRate(SDL_Window* window)
{
    SDL_DisplayMode mode{};
    const int index = SDL_GetWindowDisplayIndex(window);
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return TPresentPacer::kDefaultRate;
}

[[noreturn]] void Fail(const char* text)
{
    ReleaseAll();
    throw EDDrawError(text);
}

// The part of a w x h drawing area (SDL's idea of the window's size) that the
// window really shows. SDL takes a switch to full screen as granted; without a
// window manager nothing grants it, the window keeps its size, and only the
// top-left part of a desktop-sized framebuffer would be seen. So the real size
// is asked after every size change and every switch, never per frame (it is
// a round trip to the X server).
bool ShownArea(int32_t w, int32_t h, int32_t& shownW, int32_t& shownH)
{
    if (!display.sizeKnown || WindowSizeChanges != display.sizeChangesSeen) {
        display.sizeChangesSeen = WindowSizeChanges;
        display.sizeKnown = true;
        TScreenRect real;
        if (RealWindowRect(display.window, real)) {
            display.shownW = real.w;
            display.shownH = real.h;
        } else {
            display.shownW = display.shownH = 0; // not known: SDL's size holds
        }
    }
    shownW = display.shownW > 0 ? std::min(w, display.shownW) : w;
    shownH = display.shownH > 0 ? std::min(h, display.shownH) : h;
    return shownW != w || shownH != h;
}

// Lays the picture out again when the framebuffer is new or changed size
// (the switch to full screen arrives some frames later on X11), or the window
// really shows another part of it: bars black, the whole framebuffer sent once.
bool TakeWindowSurface(SDL_Surface*& ws)
{
    ws = SDL_GetWindowSurface(display.window);
    if (!ws)
        return false;
    int32_t shownW = ws->w, shownH = ws->h;
    ShownArea(ws->w, ws->h, shownW, shownH);
    const bool newSurface = ws != display.windowSurface || ws->w != display.surfaceW || ws->h != display.surfaceH;
    if (newSurface || shownW != display.layoutW || shownH != display.layoutH) {
        display.windowSurface = ws;
        display.surfaceW = ws->w;
        display.surfaceH = ws->h;
        display.layoutW = shownW;
        display.layoutH = shownH;
        display.layout =
            FitPicture(BackBuffer->w, BackBuffer->h, shownW, shownH, (display.options & doWholeScale) != 0);
        SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 0, 0, 0));
        display.wholeUpdate = true;
        display.copier.Invalidate();
    }
    return true;
}

bool PresentWindowSurface(bool whole)
{
    SDL_Surface* ws = nullptr;
    if (!TakeWindowSurface(ws))
        return false;
    const TPictureLayout& l = display.layout;
    SDL_Rect at{l.x, l.y, l.w, l.h};
    const int bpp = BackBuffer->format->BytesPerPixel;
    const bool own = ws->format->format == SDL_PIXELFORMAT_RGB888 && (bpp == 2 || bpp == 4);
    // The window system lost the window's picture: rows that did not change
    // since are not on screen any more, so the whole framebuffer goes again.
    if (WindowExposures != display.exposuresSeen) {
        display.exposuresSeen = WindowExposures;
        display.wholeUpdate = true;
    }
    display.rects.clear();
    if (own) {
        // Our tight copy: the rows that changed, straight into the framebuffer.
        if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0)
            return false;
        auto* dst = static_cast<uint8_t*>(ws->pixels) + size_t(l.y) * size_t(ws->pitch) + size_t(l.x) * 4;
        // Region drawing: only the rectangles drawn in since the last present
        // are compared and copied (the rest is what the framebuffer holds).
        const bool regions = !whole && display.copier.Valid(BackBuffer->w, BackBuffer->h, bpp);
        ++(regions ? display.counts.regions : display.counts.whole);
        if (regions && l.scale >= 1) {
            for (const TRegion& r :
                 display.copier.CopyRegions(BackBuffer->pixels, BackBuffer->pitch, bpp, BackBuffer->w, BackBuffer->h,
                                            display.damage, dst, ws->pitch, l.scale))
                display.rects.push_back(
                    SDL_Rect{l.x + r.x * l.scale, l.y + r.y * l.scale, r.w * l.scale, r.h * l.scale});
        } else if (regions) {
            for (const TRegion& r :
                 display.copier.CopyRegionsFitted(BackBuffer->pixels, BackBuffer->pitch, bpp, BackBuffer->w,
                                                  BackBuffer->h, display.damage, dst, ws->pitch, l.w, l.h)) {
                const TRowSpan rows = FittedRows(r.y, r.h, BackBuffer->h, l.h);
                if (rows.count > 0)
                    display.rects.push_back(SDL_Rect{l.x, l.y + rows.first, l.w, rows.count});
            }
        } else if (l.scale >= 1) {
            for (const auto& b : display.copier.Copy(BackBuffer->pixels, BackBuffer->pitch, bpp, BackBuffer->w,
                                                     BackBuffer->h, dst, ws->pitch, l.scale))
                display.rects.push_back(SDL_Rect{l.x, l.y + b.y * l.scale, l.w, b.h * l.scale});
        } else {
            // A size that is not a whole multiple (a resized window, a desktop
            // of another shape, a window smaller than the picture).
            for (const auto& b : display.copier.CopyFitted(BackBuffer->pixels, BackBuffer->pitch, bpp, BackBuffer->w,
                                                           BackBuffer->h, dst, ws->pitch, l.w, l.h)) {
                const TRowSpan rows = FittedRows(b.y, b.h, BackBuffer->h, l.h);
                if (rows.count > 0)
                    display.rects.push_back(SDL_Rect{l.x, l.y + rows.first, l.w, rows.count});
            }
        }
        if (SDL_MUSTLOCK(ws))
            SDL_UnlockSurface(ws);
    } else {
        // Another framebuffer format (a 16-bit X server, ...): SDL's general conversion.
        const int r =
            l.scale == 1 ? SDL_BlitSurface(BackBuffer, nullptr, ws, &at) : SDL_BlitScaled(BackBuffer, nullptr, ws, &at);
        if (r != 0)
            return false;
        display.rects.push_back(at);
    }
    if (display.wholeUpdate) {
        if (SDL_UpdateWindowSurface(display.window) != 0)
            return false;
        display.wholeUpdate = false;
        return true;
    }
    // Only what changed is sent. An unchanged frame (a menu at rest, a match
    // waiting for the serve) sends nothing: the update would only cost a
    // round trip to the X server. The frame's rhythm is kept by the pacing or
    // the display, not by this call.
    if (display.rects.empty())
        return true;
    return SDL_UpdateWindowSurfaceRects(display.window, display.rects.data(), int(display.rects.size())) == 0;
}

bool PresentTexture()
{
    SDL_Renderer* r = display.renderer.get();
    if (SDL_UpdateTexture(display.texture.get(), nullptr, BackBuffer->pixels, BackBuffer->pitch) != 0)
        return false;
    // The renderer scales to what SDL believes the window's size is; where
    // the window really shows less, the picture is fitted to that part.
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(r, &outW, &outH) == 0) {
        const bool known = display.sizeKnown && WindowSizeChanges == display.sizeChangesSeen;
        int32_t shownW = outW, shownH = outH;
        const bool fitted = ShownArea(outW, outH, shownW, shownH);
        if (!known || fitted != display.textureFitted) {
            display.textureFitted = fitted;
            if (fitted) {
                SDL_RenderSetLogicalSize(r, 0, 0);
                const TPictureLayout l =
                    FitPicture(BackBuffer->w, BackBuffer->h, shownW, shownH, (display.options & doWholeScale) != 0);
                display.textureAt = SDL_Rect{l.x, l.y, l.w, l.h};
                // GL counts from the bottom of the drawable, which SDL takes
                // to be as high as it believes; the real one is lower.
                SDL_RendererInfo info{};
                if (SDL_GetRendererInfo(r, &info) == 0 && info.name != nullptr &&
                    std::strncmp(info.name, "opengl", 6) == 0)
                    display.textureAt.y += outH - shownH;
            } else {
                SDL_RenderSetLogicalSize(r, BackBuffer->w, BackBuffer->h);
            }
        }
    }
    if (SDL_RenderClear(r) != 0 ||
        SDL_RenderCopy(r, display.texture.get(), nullptr, display.textureFitted ? &display.textureAt : nullptr) != 0)
        return false;
    SDL_RenderPresent(r);
    return true;
}

} // namespace

void CreateDisplay(SDL_Window* window, int32_t width, int32_t height, int32_t bitsPerPixel, bool fullScreen,
                   uint32_t options)
{
    ReleaseAll();
    display.options = options;
    if (!window || SDL_WasInit(SDL_INIT_VIDEO) == 0 || width <= 0 || height <= 0)
        Fail("Error creating Directdraw");
    display.window = window;
    const bool wantVSync = (options & doNoVSync) == 0;

    // What is there: a GPU device, and, only where there is one, what the
    // accelerated renderer really runs on.
    TPresentFacts facts;
    if (const char* driver = SDL_GetCurrentVideoDriver())
        facts.videoDriver = driver;
    facts.gpuDevice = HasGpuDevice();
    if (const char* forced = SDL_getenv("RKT2_PRESENT"))
        facts.forced = forced;
    if (WorthProbingRenderer(facts)) {
        display.renderer.reset(MakeRenderer(window, wantVSync, facts.forced != "texture"));
        SDL_RendererInfo info{};
        if (display.renderer && SDL_GetRendererInfo(display.renderer.get(), &info) == 0) {
            facts.renderer = info.name ? info.name : "";
            facts.glRenderer = CurrentGlRenderer();
            display.vsync = wantVSync && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        }
    }
    display.path = ChoosePresentPath(facts);
    if (display.path == TPresentPath::WindowSurface) {
        display.renderer.reset();
        display.vsync = false;
        // The window's framebuffer stays plain shared memory: SDL would
        // otherwise back it with a GL texture (the window layer says the
        // same before the window is made; this covers windows made elsewhere).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    } else if (!display.renderer) {
        Fail("Error setting coop");
    }

    if (fullScreen && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            Fail("Error settings displaymode");
        display.fullScreen = true;
    }

    const int bits = bitsPerPixel == 32 ? 32 : 16;
    const Uint32 format = PixelFormatForBits(bits);
    if (display.path == TPresentPath::Texture) {
        SDL_RenderSetLogicalSize(display.renderer.get(), width, height);
        SDL_RenderSetIntegerScale(display.renderer.get(), (options & doWholeScale) != 0 ? SDL_TRUE : SDL_FALSE);
        SDL_SetRenderDrawColor(display.renderer.get(), 0, 0, 0, 255);
        display.texture.reset(
            SDL_CreateTexture(display.renderer.get(), format, SDL_TEXTUREACCESS_STREAMING, width, height));
        if (!display.texture)
            Fail("Error creating Surface");
    } else if (SDL_GetWindowSurface(window) == nullptr) {
        Fail("Error creating Surface");
    }

    display.backBuffer.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, bits, format));
    if (!display.backBuffer)
        Fail("error creating backbuffer");
    gRegions.SetBounds(width, height);

    display.paced = wantVSync && !display.vsync;
    display.rate = RefreshRate(window);
    display.pacer.SetRate(display.rate);

    BackBuffer = display.backBuffer.get();
    PixelBits = bits;
    if (display.fullScreen)
        SDL_ShowCursor(SDL_DISABLE);
}

void ShutdownDisplay()
{
    const bool wasFullScreen = display.fullScreen;
    ReleaseAll();
    if (wasFullScreen)
        SDL_ShowCursor(SDL_ENABLE);
    // Pictures made afterwards (tests, tools) take the headless default again.
    PixelBits = 32;
}

// SDL fills large areas with stores that bypass the cache. A 16-bit frame
// (600 KB) is read again at once from the cache (the court drawn over it,
// then compared for the present), so it is cleared with ordinary stores; a
// 32-bit one (1.2 MB) would not stay there, and SDL's way is the faster.
bool ClearBackBuffer(uint32_t color)
{
    if (!BackBuffer)
        return false;
    const uint32_t pixel = ColorToPixel(color);
    // The colour is the frame's backdrop: the same one as last frame is
    // cleared again only where something was drawn over it.
    constexpr uint64_t kColourBackdrop = 1ull << 32;
    if (!gRegions.BeginBackdrop(nullptr, kColourBackdrop | color, true, gRestore)) {
        for (const TRegion& r : gRestore) {
            SDL_Rect at{r.x, r.y, r.w, r.h};
            if (SDL_FillRect(BackBuffer, &at, pixel) != 0)
                return false;
        }
        return true;
    }
    if (BackBuffer->format->BytesPerPixel != 2)
        return SDL_FillRect(BackBuffer, nullptr, pixel) == 0;
    auto* rows = static_cast<uint8_t*>(BackBuffer->pixels);
    const size_t rowBytes = size_t(BackBuffer->w) * 2;
    if ((pixel & 0xFF) == (pixel >> 8 & 0xFF)) { // black, white: bytewise
        for (int y = 0; y < BackBuffer->h; ++y)
            std::memset(rows + size_t(y) * size_t(BackBuffer->pitch), int(pixel & 0xFF), rowBytes);
        return true;
    }
    auto* first = reinterpret_cast<uint16_t*>(rows);
    std::fill(first, first + BackBuffer->w, uint16_t(pixel));
    for (int y = 1; y < BackBuffer->h; ++y)
        std::memcpy(rows + size_t(y) * size_t(BackBuffer->pitch), first, rowBytes);
    return true;
}

bool Present()
{
    if (!BackBuffer || !display.window)
        return false;
    if (display.path == TPresentPath::Texture && (!display.renderer || !display.texture))
        return false;
    // Paced: wait for the refresh's time before showing, so frames are shown
    // evenly and the loop, which runs one frame per present, never spins.
    if (display.paced) {
        if (const uint64_t at = display.pacer.Next(gClock->NowNs()); at != 0)
            gClock->SleepUntil(at);
    }
    const bool whole = gRegions.TakeDamage(display.damage);
    const bool ok = display.path == TPresentPath::Texture ? PresentTexture() : PresentWindowSurface(whole);
    if (!ok)
        return false;
    // Presenting by copy without waiting for the refresh would spin the CPU
    // flat out; the copy path has always rested 2 ms per frame when the player
    // turned VerticalSync off. The flip-style path (no doBlit) runs unthrottled.
    if (!display.vsync && !display.paced && (display.options & doBlit) != 0)
        SDL_Delay(2);
    return true;
}

void SetRegionDrawing(bool on)
{
    gRegions.SetEnabled(on);
}

bool RegionDrawing()
{
    return gRegions.Enabled();
}

void InvalidateRegions()
{
    gRegions.Invalidate();
}

bool HoldLastFrame(const void* backdrop, uint64_t lastFrame)
{
    if (!BackBuffer || !gRegions.HoldFrame(backdrop, lastFrame))
        return false;
    CarryKeptTexts();
    return true;
}

TFrameRegions& FrameRegions()
{
    return gRegions;
}

TPresentCounts PresentCounts()
{
    return display.counts;
}

TPresentPath PresentPath()
{
    return display.path;
}

bool PresentIsPaced()
{
    return display.paced;
}

int32_t PacedRate()
{
    return display.rate;
}

void SetPacingClock(TPacingClock* clock)
{
    gClock = clock ? clock : &gMonotonic;
}

} // namespace rkt2
