#pragma once
// How readable a text is on a drawn frame, as a player would judge it: the
// WCAG 2 contrast between the colour of its letters and each pixel directly
// around them (a ring 1 to 2 px outside the glyphs).
//
// Where the glyphs are comes from a coverage map (0 none .. 255 full) in the
// frame's coordinates; pixels of full coverage are the letters, pixels of none
// within 2 px (as the crow flies) of any covered pixel are the ring. The
// formulas are written out here, apart from the game's own, so that the
// measure does not lean on what it measures.

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "gfx/Surfaces.h"
#include "support/DisplayFixture.h"

namespace rkt2::test {

// WCAG 2 relative luminance of 0x00RRGGBB.
inline double RelLuminance(uint32_t rgb)
{
    auto lin = [](uint32_t v) {
        const double c = double(v & 0xFF) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(rgb >> 16) + 0.7152 * lin(rgb >> 8) + 0.0722 * lin(rgb);
}

inline double ContrastRatio(uint32_t a, uint32_t b)
{
    const double la = RelLuminance(a), lb = RelLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The WCAG 2 AA figure for normal text.
constexpr double kReadableContrast = 4.5;

// Where a text's glyphs are: 0 .. 255 per pixel of a box of the frame
// (frame coordinates; outside the box nothing is covered).
struct TCoverage {
    int32_t x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<uint8_t> v;
    TCoverage(int32_t left, int32_t top, int32_t width, int32_t height)
        : x0(left), y0(top), w(std::max(0, width)), h(std::max(0, height)), v(size_t(w) * size_t(h), 0)
    {
    }
    uint8_t at(int32_t x, int32_t y) const
    {
        x -= x0;
        y -= y0;
        return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : v[size_t(y) * size_t(w) + size_t(x)];
    }
    void set(int32_t x, int32_t y, uint8_t c)
    {
        x -= x0;
        y -= y0;
        if (x >= 0 && y >= 0 && x < w && y < h)
            v[size_t(y) * size_t(w) + size_t(x)] = c;
    }
};

// Where `text` in `font` lands when written left-aligned at (x, y): written
// in white on black, alone, the brightness of a pixel is its coverage.
inline TCoverage TextCoverage(const std::string& text, TTextFont font, int32_t x, int32_t y)
{
    int32_t tw = 0, th = 0;
    TextExtent(font, text, tw, th);
    TCoverage cov(x - 4, y - 4, tw + 8, th + 8);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, cov.w, cov.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s)
        return cov;
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 255));
    font.Color = 0x00FFFFFF;
    WriteTextFont(s, text, 4, 4, font, -1);
    for (int32_t yy = 0; yy < cov.h; ++yy)
        for (int32_t xx = 0; xx < cov.w; ++xx)
            cov.set(cov.x0 + xx, cov.y0 + yy, uint8_t((ReadPixel(s, xx, yy) >> 16) & 0xFF));
    SDL_FreeSurface(s);
    return cov;
}

struct TReadability {
    int32_t letters = 0;      // pixels of full coverage
    uint32_t letterColor = 0; // their most common colour, 0x00RRGGBB
    int32_t ring = 0;         // pixels around them
    int32_t dim = 0;          // ring pixels below kReadableContrast against letterColor
    double worst = 0;         // the lowest contrast in the ring
    double Share() const { return ring > 0 ? 1.0 - double(dim) / double(ring) : 0.0; }
    friend std::ostream& operator<<(std::ostream& os, const TReadability& r)
    {
        return os << r.letters << " letter px of 0x" << std::hex << r.letterColor << std::dec << ", ring " << r.ring
                  << " px, " << r.dim << " below 4.5:1, worst " << r.worst << ":1";
    }
};

inline TReadability MeasureReadability(const SDL_Surface* frame, const TCoverage& cov)
{
    TReadability r;
    std::map<uint32_t, int32_t> colors;
    for (int32_t y = cov.y0; y < cov.y0 + cov.h; ++y)
        for (int32_t x = cov.x0; x < cov.x0 + cov.w; ++x)
            if (cov.at(x, y) == 255 && x >= 0 && y >= 0 && x < frame->w && y < frame->h) {
                ++r.letters;
                ++colors[ReadPixel(frame, x, y)];
            }
    int32_t most = 0;
    for (const auto& [c, n] : colors)
        if (n > most) {
            most = n;
            r.letterColor = c;
        }
    r.worst = 21;
    for (int32_t y = cov.y0 - 2; y < cov.y0 + cov.h + 2; ++y)
        for (int32_t x = cov.x0 - 2; x < cov.x0 + cov.w + 2; ++x) {
            if (x < 0 || y < 0 || x >= frame->w || y >= frame->h || cov.at(x, y) != 0)
                continue;
            bool near = false;
            for (int32_t dy = -2; dy <= 2 && !near; ++dy)
                for (int32_t dx = -2; dx <= 2 && !near; ++dx)
                    near = dx * dx + dy * dy <= 4 && cov.at(x + dx, y + dy) != 0;
            if (!near)
                continue;
            ++r.ring;
            const double c = ContrastRatio(r.letterColor, ReadPixel(frame, x, y));
            r.worst = std::min(r.worst, c);
            r.dim += c < kReadableContrast;
        }
    return r;
}

} // namespace rkt2::test
