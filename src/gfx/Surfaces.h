#pragma once
// Off-screen pictures: created at a size or loaded from ".bmp"/".jpg", filled,
// colour-keyed, drawn onto the back buffer with clipping, and written on with
// text. Surface colours are 0x00RRGGBB; text colours are 0x00BBGGRR.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "Display.h"

struct SDL_Surface;

namespace rkt2 {

struct TRect;

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const;
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A picture held by value in its owner; empty until created or loaded.
struct TSurface {
    SurfacePtr Surface;
    bool ColorKeyed = false;
    SDL_Surface* get() const { return Surface.get(); }
    explicit operator bool() const { return Surface != nullptr; }
};

// A picture file that is missing, truncated or not a picture. LoadPicture
// raises it; callers decide what the player sees.
class EPictureError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Creates a width x height surface in the display's pixel format (replacing
// what s held). False when it cannot be created (s is then empty).
bool CreateSurface(TSurface& s, int32_t width, int32_t height);
void ReleaseSurface(TSurface& s);

// ".bmp" or ".jpg" (extension in any case; the name itself is matched without
// regard to case). An empty s gets a surface of the picture's size and the
// answer of creating it; into an existing surface the picture is stretched and
// the answer is false. Other extensions: false. Unreadable files raise EPictureError.
bool LoadPicture(TSurface& s, const std::string& fileName);

// Raises EDDrawError "Error Clearing Surface".
void FillSurface(TSurface& s, uint32_t color);
void FillSurface(TSurface& s, uint32_t color, const TRect& rect);
// Raises EDDrawError "Cannot set colorkey".
void SetColorKey(TSurface& s, uint32_t color);
void ClearColorKey(TSurface& s);

// Draws the whole of s onto the back buffer at (x, y), stretched to width x height
// (natural size when either is 0), clipped at the screen's edges, skipping the
// colour key when set. Returns 0 on success.
int32_t DrawSurface(const TSurface& s, int32_t x, int32_t y, int32_t width = 0, int32_t height = 0);
// Draws s, the size of the back buffer, as the frame's backdrop at (0, 0):
// where the last frame's backdrop was the same picture, only where something
// was drawn over it since (region drawing, FrameRegions.h); else whole. The
// picture must not be changed behind the drawing calls' back while it is the
// backdrop (FillSurface and the other calls here see to it themselves).
int32_t DrawBackdrop(const TSurface& s);
// Draws the whole of s onto target at (x, y) at its natural size, clipped and
// keyed as DrawSurface draws it on the back buffer: for putting still pictures
// together once instead of every frame. Returns 0 on success.
int32_t DrawSurfaceOnto(const TSurface& target, const TSurface& s, int32_t x, int32_t y);

// The pixel value of 0x00RRGGBB in the display's format (5-6-5 rounded to nearest at 16 bits).
uint32_t ColorToPixel(uint32_t color);
uint32_t ColorToPixel(uint32_t color, int32_t bits);

// A font as the game asks for it: a face name ("Arial", "Arial Black", "Tahoma",
// "FixedSys"), a size in points at 96 dpi, a style and a GDI colour.
struct TTextFont {
    std::string Name = "Arial";
    int32_t Size = 12;
    bool Bold = false;
    bool Italic = false;
    uint32_t Color = 0x00FFFFFF; // 0x00BBGGRR
};

// The one shared font: each user sets what it needs just before drawing.
extern TTextFont TextFont;

constexpr int32_t AlignLeft = -1, AlignCenter = 0, AlignRight = 1;

// Writes text at (x, y) (y is the top) onto target. Alignment: -1 x is the left
// edge, 0 the centre, 1 the right edge. Onto a colour-keyed surface the text is
// drawn without anti-aliasing so no halo of the key colour shows.
void WriteText(SDL_Surface* target, const std::string& text, int32_t x, int32_t y, uint32_t color, int32_t alignment);
void WriteTextFont(SDL_Surface* target, const std::string& text, int32_t x, int32_t y, const TTextFont& font,
                   int32_t alignment);
// Writes text as WriteText does, over a halo: every letter widened by `halo`
// px on each side in `haloColor` (0x00BBGGRR) and drawn first, so the letters,
// in their own colour, stand out from whatever lies under them.
void WriteTextHalo(SDL_Surface* target, const std::string& text, int32_t x, int32_t y, uint32_t color,
                   uint32_t haloColor, int32_t halo, int32_t alignment);
// The halo for letters of `color` (0x00BBGGRR): black or white, whichever
// stands out more from them (at least 4.5 : 1 in WCAG 2 contrast for any colour).
uint32_t HaloColorFor(uint32_t color);
inline void WriteTextHalo(const TSurface& target, const std::string& text, int32_t x, int32_t y, uint32_t color,
                          uint32_t haloColor, int32_t halo, int32_t alignment)
{
    WriteTextHalo(target.get(), text, x, y, color, haloColor, halo, alignment);
}
inline void WriteText(const TSurface& target, const std::string& text, int32_t x, int32_t y, uint32_t color,
                      int32_t alignment)
{
    WriteText(target.get(), text, x, y, color, alignment);
}
inline void WriteTextFont(const TSurface& target, const std::string& text, int32_t x, int32_t y, const TTextFont& font,
                          int32_t alignment)
{
    WriteTextFont(target.get(), text, x, y, font, alignment);
}

// The character height of a font in pixels: its size in points at 96 dpi,
// rounded to the nearest pixel (12 pt -> 16, 10 pt -> 13, 8 pt -> 11). Line
// spacing in the scripted screens follows it.
int32_t FontHeightPixels(const TTextFont& font);

// Pixel width and height of a text in a font (for layouts).
void TextExtent(const TTextFont& font, const std::string& text, int32_t& width, int32_t& height);

// True when the font has a picture of the Latin-1 character `ch`; control
// characters and bytes the face lacks (a box or nothing would show) answer
// false, and so does everything when no face can be opened.
bool FontHasGlyph(const TTextFont& font, uint8_t ch);

// The frame being presented repeats the last one without drawing: the texts
// kept for the last frame count as drawn in this one too.
void CarryKeptTexts();

// Frees the cached font faces (program end).
void ShutdownText();
// Starts reading the font configuration (fontconfig's files and cache) on a
// thread of its own, beside the work before the first text, which waits for
// it. ShutdownText, or FinishPreparingText, waits for the thread: call one
// before the program ends.
void PrepareText();
void FinishPreparingText();

} // namespace rkt2
