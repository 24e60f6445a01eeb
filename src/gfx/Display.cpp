// The display: one software back buffer that sessions draw into, copied each
// frame into a streaming texture of the same pixel format and shown by an SDL
// renderer on the game window. Full screen uses the desktop's own mode; the
// renderer's logical size scales the 640 x 480 picture keeping 4:3, with bars.

#include "gfx/Display.h"

#include <SDL.h>

#include "gfx/SdlPtrs.h"
#include "gfx/Surfaces.h"

namespace rkt2 {

SDL_Surface* BackBuffer = nullptr;
int32_t PixelBits = 32;

namespace {

struct TDisplayState {
    SDL_Window* window = nullptr;
    RendererPtr renderer;
    TexturePtr texture;
    OwnedSurface backBuffer;
    uint32_t options = 0;
    bool fullScreen = false; // we switched the window to full screen
    bool vsync = false;      // the renderer waits for the refresh when presenting
};

TDisplayState display;

void ReleaseAll()
{
    BackBuffer = nullptr;
    display.backBuffer.reset();
    display.texture.reset();
    display.renderer.reset();
    if (display.fullScreen && display.window)
        SDL_SetWindowFullscreen(display.window, 0);
    display.fullScreen = false;
    display.window = nullptr;
    display.vsync = false;
}

// First choice accelerated, then whatever exists (the dummy and plain X
// drivers have only the software renderer).
SDL_Renderer* MakeRenderer(SDL_Window* window, bool vsync)
{
    const Uint32 v = vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    const Uint32 tries[] = {SDL_RENDERER_ACCELERATED | v, v, SDL_RENDERER_SOFTWARE | v, SDL_RENDERER_SOFTWARE};
    for (Uint32 flags : tries) {
        if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, flags))
            return r;
    }
    return nullptr;
}

[[noreturn]] void Fail(const char* text)
{
    ReleaseAll();
    throw EDDrawError(text);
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
    display.renderer.reset(MakeRenderer(window, wantVSync));
    if (!display.renderer)
        Fail("Error setting coop");
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(display.renderer.get(), &info) == 0)
        display.vsync = wantVSync && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;

    if (fullScreen && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            Fail("Error settings displaymode");
        display.fullScreen = true;
    }
    SDL_RenderSetLogicalSize(display.renderer.get(), width, height);
    SDL_SetRenderDrawColor(display.renderer.get(), 0, 0, 0, 255);

    const int bits = bitsPerPixel == 32 ? 32 : 16;
    const Uint32 format = PixelFormatForBits(bits);
    display.texture.reset(
        SDL_CreateTexture(display.renderer.get(), format, SDL_TEXTUREACCESS_STREAMING, width, height));
    if (!display.texture)
        Fail("Error creating Surface");

    display.backBuffer.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, bits, format));
    if (!display.backBuffer)
        Fail("error creating backbuffer");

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

bool ClearBackBuffer(uint32_t color)
{
    if (!BackBuffer)
        return false;
    return SDL_FillRect(BackBuffer, nullptr, ColorToPixel(color)) == 0;
}

bool Present()
{
    if (!BackBuffer || !display.renderer || !display.texture)
        return false;
    SDL_Renderer* r = display.renderer.get();
    if (SDL_UpdateTexture(display.texture.get(), nullptr, BackBuffer->pixels, BackBuffer->pitch) != 0)
        return false;
    if (SDL_RenderClear(r) != 0 || SDL_RenderCopy(r, display.texture.get(), nullptr, nullptr) != 0)
        return false;
    SDL_RenderPresent(r);
    // Presenting by copy without waiting for the refresh would spin the CPU
    // flat out; the copy path has always rested 2 ms per frame. With vsync
    // the wait for the refresh does that job, and the flip-style path
    // (no doBlit) asked to run unthrottled.
    if (!display.vsync && (display.options & doBlit) != 0)
        SDL_Delay(2);
    return true;
}

} // namespace rkt2
