#pragma once
// The screen: a 640 x 480 back buffer (an SDL software surface in RGB565 or
// XRGB8888) that every session draws into, presented windowed or scaled to the
// desktop in full screen with the 4:3 picture kept: through an accelerated
// SDL renderer's texture where there is a GPU, else through the window's own
// framebuffer (see DisplayPresent.h for why and how the way is chosen).

#include <cstdint>
#include <stdexcept>

#include "gfx/DisplayPresent.h"

struct SDL_Window;
struct SDL_Surface;

namespace rkt2 {

// The display layer's one error: a fixed English message and nothing else.
class EDDrawError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Option bits of CreateDisplay.
constexpr uint32_t doBlit = 1;       // present by copying (the only way here); without vsync, rest 2 ms a frame
constexpr uint32_t doNoVSync = 4;    // present without waiting for the display's refresh
constexpr uint32_t doWholeScale = 8; // on a larger window or desktop, magnify by whole numbers only (sharp pixels)

// The surface every session draws to; nullptr before CreateDisplay.
extern SDL_Surface* BackBuffer;
// 16 or 32 once the display is up.
extern int32_t PixelBits;

// Raises EDDrawError ("Error creating Directdraw", "Error setting coop",
// "Error settings displaymode", "Error creating Surface", "error creating backbuffer").
void CreateDisplay(SDL_Window* window, int32_t width, int32_t height, int32_t bitsPerPixel, bool fullScreen,
                   uint32_t options);
void ShutdownDisplay();
// Clears the back buffer to a colour, as the frame's backdrop: only where
// something was drawn since, when the last backdrop was the same colour.
bool ClearBackBuffer(uint32_t color); // 0x00RRGGBB
bool Present();

// Region drawing (FrameRegions.h): on unless turned off; off, every frame is
// drawn and compared whole (the same picture, slower). Turning it either way
// makes the next frame whole.
void SetRegionDrawing(bool on);
bool RegionDrawing();
// The next frame is drawn and presented whole.
void InvalidateRegions();
// The display's bookkeeping of drawn rectangles, for the drawing calls.
TFrameRegions& FrameRegions();
// A session whose frame would be the last one again, pixel for pixel, asks
// to keep it instead of drawing it (see TFrameRegions::HoldFrame). True: draw
// nothing, the present sends nothing and what the text layer kept for the
// last frame stays kept. False: draw the frame as usual.
bool HoldLastFrame(const void* backdrop, uint64_t lastFrame);
// Presents since the display started, by how the picture was compared.
struct TPresentCounts {
    uint64_t whole = 0;   // the whole picture
    uint64_t regions = 0; // only the rectangles drawn in
};
TPresentCounts PresentCounts();

// The way the started display presents (WindowSurface before a start).
TPresentPath PresentPath();
// True when presents are paced by the display itself: VerticalSync was asked
// for and the way of presenting has no real vertical sync.
bool PresentIsPaced();
// The rate (Hz) paced presents keep.
int32_t PacedRate();

// The clock paced presents read and sleep on; tests give their own so that
// nothing really sleeps. nullptr restores the monotonic clock.
class TPacingClock {
  public:
    virtual ~TPacingClock() = default;
    virtual uint64_t NowNs() = 0;
    virtual void SleepUntil(uint64_t ns) = 0;
};
void SetPacingClock(TPacingClock* clock);

} // namespace rkt2
