#pragma once
// The court theme: the "Court.ini" of a court folder (background, bat and ball
// colours, scoreboard text colour, music and its volume, suggested physics
// setup) and the 640 x 480 background picture it names, which may be a ".bmp",
// a ".jpg" or a ".rct" text file of filled rectangles.
//
// Two colour orders live in one theme: bat and ball colours are filled into
// surfaces and read 0x00RRGGBB; GUIFontColor goes to text drawing and reads
// 0x00BBGGRR, so "$0000FF" means blue bats but red scoreboard text.

#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/Surfaces.h"

namespace rkt2 {

struct TGraphicDef {
    std::string Background;              // file name relative to the court folder; empty = black court
    uint32_t BatColor = 0xFFFFFF;        // 0x00RRGGBB, first bat of each side
    uint32_t BatAltColor = 0xEEEEEE;     // 0x00RRGGBB, second bat of each side
    uint32_t BatEdgeColor = 0xFFFFFF;    // 0x00RRGGBB, outline of the first bats
    uint32_t BatAltEdgeColor = 0xFFFFFF; // 0x00RRGGBB, outline of the second bats
    uint32_t BallColor = 0xFFFFFF;       // 0x00RRGGBB, ball without spin
    uint32_t BallSpincolor = 0x00FF00;   // 0x00RRGGBB, ball at full spin
    bool BatTransparent = false;         // bat body left out, outline only
    std::string GameMusic;               // file name relative to the court folder; empty = none
    int32_t MusicVolume = 40;            // 0..100
    uint32_t GUIFontColor = 0xFFFFFF;    // 0x00BBGGRR (text colour order)
    std::string DefaultConfig;           // physics setup name without ".ini"; empty = none
    friend bool operator==(const TGraphicDef&, const TGraphicDef&) = default;
};

// Reads a theme file into def; every key missing, or not a number where one is
// expected, takes its default (a missing file gives all defaults). The name
// is matched without regard to case.
void LoadCourtDef(const std::string& fileName, TGraphicDef& def);

// Fills s (already created, normally 640 x 480) with the background named by
// fileName: black first; then a ".bmp"/".jpg" picture stretched to it, or the
// rectangles of a ".rct" file. An empty name (a path ending in '/') leaves it
// black and is no failure (a theme without a picture). A file that is missing,
// unreadable, not a picture, without an extension or of another type leaves the surface black,
// writes one line naming the file to stderr and answers false, so a match
// still starts on a black court.
bool LoadBackground(const std::string& fileName, TSurface& s);

// Paints the rectangles of a ".rct" text onto s: each non-empty line is
// "left top right bottom [colour]", the colour 0x00RRGGBB. Left/top are
// inclusive, right/bottom exclusive; later lines paint over earlier ones.
// Deliberate: a line without a colour keeps the previous line's colour (black
// on the first line). Empty or inverted rectangles paint nothing, and every
// rectangle is clipped to the surface, whatever its numbers.
void PaintRectangles(std::string_view text, TSurface& s);

} // namespace rkt2
