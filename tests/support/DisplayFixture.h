#pragma once
// Brings the display up on a hidden 640 x 480 window of the dummy video driver
// for tests that draw, and takes it down again. Also reads pixels back as
// 0x00RRGGBB whatever the surface's format. Header-only, so that a test
// program links it only where it includes it: on the display's floor and above.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "gfx/Display.h"

namespace rkt2::test {

// Owns SDL video, a hidden window and a started display for its lifetime.
// Options default to doNoVSync so presenting never waits for a refresh.
class TTestDisplay {
  public:
    explicit TTestDisplay(int32_t bits = 32, uint32_t options = doNoVSync);
    ~TTestDisplay();
    TTestDisplay(const TTestDisplay&) = delete;
    TTestDisplay& operator=(const TTestDisplay&) = delete;

    SDL_Window* Window() const { return window_; }

  private:
    SDL_Window* window_ = nullptr;
};

// Starts SDL video and opens a hidden window without starting the display
// (for tests of CreateDisplay itself). Nullptr when the window cannot be made.
SDL_Window* OpenHiddenWindow();
void CloseHiddenWindow(SDL_Window* window);

// A gtest fixture with the display up at `Bits()` (32 unless overridden).
class DisplayTest : public ::testing::Test {
  protected:
    virtual int32_t Bits() const { return 32; }
    void SetUp() override { display = new TTestDisplay(Bits()); }
    void TearDown() override
    {
        delete display;
        display = nullptr;
    }
    TTestDisplay* display = nullptr;
};

// The pixel at (x, y) as 0x00RRGGBB (16-bit channels widened by SDL_GetRGB).
uint32_t ReadPixel(const SDL_Surface* s, int32_t x, int32_t y);
// The raw pixel value at (x, y) in the surface's own format.
uint32_t ReadRawPixel(const SDL_Surface* s, int32_t x, int32_t y);

// Saves a surface as a ".bmp" file (for looking at a frame); true on success.
bool SaveSurfaceBmp(SDL_Surface* s, const std::string& fileName);

inline SDL_Window* OpenHiddenWindow()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    SDL_Window* w =
        SDL_CreateWindow("test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480, SDL_WINDOW_HIDDEN);
    if (!w)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return w;
}

inline void CloseHiddenWindow(SDL_Window* window)
{
    if (!window)
        return;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

inline TTestDisplay::TTestDisplay(int32_t bits, uint32_t options)
{
    window_ = OpenHiddenWindow();
    if (!window_)
        throw std::runtime_error(std::string("no test window: ") + SDL_GetError());
    try {
        CreateDisplay(window_, 640, 480, bits, false, options);
    } catch (...) {
        CloseHiddenWindow(window_);
        throw;
    }
}

inline TTestDisplay::~TTestDisplay()
{
    ShutdownDisplay();
    CloseHiddenWindow(window_);
}

// A keyed picture is kept run-length encoded once drawn: its pixels are there
// only while it is locked.
class TPixelsOpen {
  public:
    explicit TPixelsOpen(const SDL_Surface* s) : s_(const_cast<SDL_Surface*>(s))
    {
        locked_ = s_ && SDL_MUSTLOCK(s_) && SDL_LockSurface(s_) == 0;
    }
    ~TPixelsOpen()
    {
        if (locked_)
            SDL_UnlockSurface(s_);
    }
    TPixelsOpen(const TPixelsOpen&) = delete;
    TPixelsOpen& operator=(const TPixelsOpen&) = delete;

  private:
    SDL_Surface* s_;
    bool locked_ = false;
};

inline uint32_t ReadRawPixel(const SDL_Surface* s, int32_t x, int32_t y)
{
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h)
        return 0;
    const TPixelsOpen open(s);
    if (!s->pixels)
        return 0;
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    switch (s->format->BytesPerPixel) {
    case 1:
        return row[x];
    case 2:
        return reinterpret_cast<const uint16_t*>(row)[x];
    case 3: {
        const uint8_t* p = row + x * 3;
        return SDL_BYTEORDER == SDL_LIL_ENDIAN ? uint32_t(p[0] | p[1] << 8 | p[2] << 16)
                                               : uint32_t(p[2] | p[1] << 8 | p[0] << 16);
    }
    default:
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
}

inline uint32_t ReadPixel(const SDL_Surface* s, int32_t x, int32_t y)
{
    if (!s)
        return 0;
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(ReadRawPixel(s, x, y), s->format, &r, &g, &b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

inline bool SaveSurfaceBmp(SDL_Surface* s, const std::string& fileName)
{
    return s && SDL_SaveBMP(s, fileName.c_str()) == 0;
}

} // namespace rkt2::test
