/*
 * Gives display tests a hidden 640 by 480 window with a display on it, and reads pixels back from
 * surfaces. SetUp builds a TTestDisplay, which opens the window and then creates the display;
 * TearDown deletes it, which undoes both in reverse order. ReadPixel turns the raw value from
 * ReadRawPixel into 0xRRGGBB, so colours compare alike across pixel formats.
 */
#include "support/DisplayFixture.h"

#include <SDL.h>

#include <stdexcept>

namespace rkt2::test {

SDL_Window* OpenHiddenWindow()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    SDL_Window* w = SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                                     SDL_WINDOW_HIDDEN);
    // The caller gets no window to close, so the video start is undone here.
    if (!w)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return w;
}

void CloseHiddenWindow(SDL_Window* window)
{
    if (!window)
        return;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TTestDisplay::TTestDisplay(int32_t bits, uint32_t options)
{
    window_ = OpenHiddenWindow();
    if (!window_)
        throw std::runtime_error(std::string("no test window: ") + SDL_GetError());
    try {
        CreateDisplay(window_, 640, 480, bits, false, options);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the window must be closed here.
        CloseHiddenWindow(window_);
        throw;
    }
}

TTestDisplay::~TTestDisplay()
{
    ShutdownDisplay();
    CloseHiddenWindow(window_);
}

void DisplayTest::SetUp()
{
    display = new TTestDisplay(Bits());
}

void DisplayTest::TearDown()
{
    delete display;
    display = nullptr;
}

uint32_t ReadRawPixel(const SDL_Surface* s, int32_t x, int32_t y)
{
    // Outside the surface the result is 0, which a real pixel can also hold.
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h)
        return 0;
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    switch (s->format->BytesPerPixel) {
    case 1: return row[x];
    case 2: return reinterpret_cast<const uint16_t*>(row)[x];
    case 3: {
        const uint8_t* p = row + x * 3;
        return SDL_BYTEORDER == SDL_LIL_ENDIAN ? uint32_t(p[0] | p[1] << 8 | p[2] << 16)
                                               : uint32_t(p[2] | p[1] << 8 | p[0] << 16);
    }
    default: return reinterpret_cast<const uint32_t*>(row)[x];
    }
}

uint32_t ReadPixel(const SDL_Surface* s, int32_t x, int32_t y)
{
    if (!s)
        return 0;
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(ReadRawPixel(s, x, y), s->format, &r, &g, &b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

bool SaveSurfaceBmp(SDL_Surface* s, const std::string& fileName)
{
    return s && SDL_SaveBMP(s, fileName.c_str()) == 0;
}

} // namespace rkt2::test
