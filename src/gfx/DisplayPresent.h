#pragma once
// The pieces of presenting a frame that do not need a window: which way the
// picture reaches the screen, the layout of the 640 x 480 picture on a larger
// window, the tight pixel copy that converts and scales it, and the pacing of
// presents when the display gives no vertical sync of its own.
//
// Why two ways: on a real GPU a streaming texture drawn by SDL's accelerated
// renderer costs next to nothing and waits for the refresh. Without one (a
// software OpenGL such as llvmpipe, or no GL at all) the same renderer costs a
// JIT, worker threads, ~90 MiB and a generic pixel conversion per frame; there
// the window's own framebuffer (X shared memory) with our own copy into it is
// many times cheaper.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/FrameRegions.h"

namespace rkt2 {

enum class TPresentPath {
    Texture,       // SDL renderer, streaming texture (accelerated renderer)
    WindowSurface, // the window's framebuffer, filled by our own copy
};

// What is really there, gathered by the display at start-up.
struct TPresentFacts {
    std::string videoDriver; // SDL's video driver: "x11", "wayland", "dummy" ...
    bool gpuDevice = false;  // a GPU device node exists (/dev/dri/renderD*, /dev/dri/card*, /dev/nvidia*)
    std::string renderer;    // the accelerated SDL renderer made for a look, "" when none was made
    std::string glRenderer;  // GL_RENDERER of that renderer's context, "" when it is not GL
    std::string forced;      // RKT2_PRESENT: "texture" or "surface" overrides the choice, else ""
};

// True for the GL renderer strings of Mesa's software rasterisers (llvmpipe,
// softpipe, swrast) and of other software GL implementations.
bool IsSoftwareGl(std::string_view glRenderer);

// Whether an accelerated renderer is worth making to look at what it runs on
// (renderer and glRenderer are not looked at). Without a GPU device node or on
// a headless driver it is not: making one would load the GL driver for nothing.
bool WorthProbingRenderer(const TPresentFacts& facts);

// The way to present, from the facts (renderer and glRenderer filled when
// WorthProbingRenderer said so).
TPresentPath ChoosePresentPath(const TPresentFacts& facts);

// Where the 640 x 480 picture goes on a window surface of another size,
// centred with black bars around it and its shape kept: the largest size that
// fits, or with wholeOnly the largest whole multiple that fits (sharp pixels).
// A window smaller than the picture gets it shrunk to fit either way.
struct TPictureLayout {
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t scale = 1; // whole-number magnification, 0 when not a whole multiple
};
TPictureLayout FitPicture(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, bool wholeOnly = true);

// One RGB565 pixel as XRGB8888, each channel widened as SDL reads it (so what
// the window shows is what every surface read says): v * 255 / max rounded
// down (31 -> 255, 63 -> 255, 0 -> 0). Written with 16-bit multiplies that
// vector units have: 5 bits v * 2106 >> 8, 6 bits 4v + (v * 3121 >> 16).
constexpr uint32_t Expand565(uint32_t p)
{
    const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return (r * 2106 >> 8) << 16 | ((g << 2) + (g * 3121 >> 16)) << 8 | (b * 2106 >> 8);
}

// Copies a w x h picture (RGB565 when srcBytesPerPixel is 2, XRGB8888 when 4)
// into XRGB8888 memory, each pixel made `scale` x `scale` (scale >= 1).
void CopyPictureToXrgb(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel, int32_t w, int32_t h, void* dst,
                       int32_t dstPitch, int32_t scale);

// Copies source rows [y0, y0 + n) of a w x h picture (RGB565 or XRGB8888)
// into an XRGB8888 area of dstW x dstH at dst that shows the whole picture at
// any size, each pixel the nearest source pixel: for sizes that are not a
// whole multiple (a window of any size, a desktop of another shape).
void CopyPictureRowsFitted(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel, int32_t w, int32_t h,
                           int32_t y0, int32_t n, void* dst, int32_t dstPitch, int32_t dstW, int32_t dstH);
// The rows [first, first + count) of a dstH high area that source rows
// [y0, y0 + n) of an h high picture fill.
struct TRowSpan {
    int32_t first = 0, count = 0;
};
TRowSpan FittedRows(int32_t y0, int32_t n, int32_t h, int32_t dstH);

// Copies a picture into the framebuffer as CopyPictureToXrgb does, but only
// the rows that changed since the last copy: it keeps the picture it last
// copied. A match changes a few bands of rows a frame (ball, bats, scores)
// and a menu page often none, so most of the widening, and most of what the X
// server has to read, is saved. Bands answers the source rows copied, near
// bands merged, in order.
class TChangedRowCopier {
  public:
    struct TBand {
        int32_t y = 0, h = 0;
    };
    // The next copy takes every row (new framebuffer, new layout).
    void Invalidate() { valid_ = false; }
    const std::vector<TBand>& Copy(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel, int32_t w, int32_t h,
                                   void* dst, int32_t dstPitch, int32_t scale);
    // The same into a dstW x dstH area of any size (CopyPictureRowsFitted);
    // the bands are still source rows (FittedRows gives the area's rows).
    const std::vector<TBand>& CopyFitted(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel, int32_t w,
                                         int32_t h, void* dst, int32_t dstPitch, int32_t dstW, int32_t dstH);
    const std::vector<TBand>& Bands() const { return bands_; }

    // Region drawing: the picture changed only inside `regions` (source
    // rectangles) since the last copy, so only there is it compared and, where
    // it differs, copied. Answers the source rectangles copied (none: nothing
    // changed). Needs a kept picture of the same size (Valid); the caller
    // copies whole otherwise.
    bool Valid(int32_t w, int32_t h, int32_t srcBytesPerPixel) const
    {
        return valid_ && rowBytes_ == w * srcBytesPerPixel && rows_ == h;
    }
    const std::vector<TRegion>& CopyRegions(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel, int32_t w,
                                            int32_t h, const std::vector<TRegion>& regions, void* dst, int32_t dstPitch,
                                            int32_t scale);
    // The same into an area of any size: the rows that hold a change are
    // copied whole (answered as full-width rectangles, source rows).
    const std::vector<TRegion>& CopyRegionsFitted(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel,
                                                  int32_t w, int32_t h, const std::vector<TRegion>& regions, void* dst,
                                                  int32_t dstPitch, int32_t dstW, int32_t dstH);

  private:
    // Finds the rows that changed since the last call and keeps them.
    void FindBands(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel, int32_t w, int32_t h);
    // Compares the regions with the kept picture and keeps what changed:
    // changed_ gets one rectangle per run of changed rows of a region.
    void FindChanged(const void* src, int32_t srcPitch, int32_t srcBytesPerPixel, int32_t w, int32_t h,
                     const std::vector<TRegion>& regions);
    std::vector<TRegion> changed_;

    std::vector<uint8_t> last_;
    int32_t rowBytes_ = 0, rows_ = 0;
    bool valid_ = false;
    std::vector<TBand> bands_;
};

// Presents paced to a refresh rate when the display gives no vertical sync:
// Next takes the monotonic time in ns before a present and answers the time to
// sleep until (0: present now). Presents fall on an even grid of the period;
// one that comes more than a whole period late starts a new grid instead of
// hurrying to catch up.
class TPresentPacer {
  public:
    static constexpr int32_t kDefaultRate = 60; // Hz, when the display does not say

    // Hz; 0 or less (unknown) gives kDefaultRate. Starts a new grid.
    void SetRate(int32_t hz);
    uint64_t Period() const { return period_; }
    uint64_t Next(uint64_t nowNs);

  private:
    uint64_t period_ = 1'000'000'000ull / kDefaultRate;
    uint64_t next_ = 0; // the next present's time, 0 before the first
};

} // namespace rkt2
