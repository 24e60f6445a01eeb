#pragma once
// Brings the display up on a hidden 640 x 480 window of the dummy video driver
// for tests that draw, and takes it down again. Also reads pixels back as
// 0x00RRGGBB whatever the surface's format.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gfx/Display.h"

struct SDL_Surface;
struct SDL_Window;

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
    void SetUp() override;
    void TearDown() override;
    TTestDisplay* display = nullptr;
};

// The pixel at (x, y) as 0x00RRGGBB (16-bit channels widened by SDL_GetRGB).
uint32_t ReadPixel(const SDL_Surface* s, int32_t x, int32_t y);
// The raw pixel value at (x, y) in the surface's own format.
uint32_t ReadRawPixel(const SDL_Surface* s, int32_t x, int32_t y);

// Saves a surface as a ".bmp" file (for looking at a frame); true on success.
bool SaveSurfaceBmp(SDL_Surface* s, const std::string& fileName);

} // namespace rkt2::test
