#include "uCredits.h"

#include "app/Version.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace rkt2 {

namespace {

using R = TScriptRow;

// Role titles stand at y = 230 while the credited names below them stay
// longer, so one name stands under several titles in turn. No person is
// named: the playtester rows thank everyone who played, and the free software
// the game is built on is thanked under "RKT2 is Powered by:" only.
// The version row's text is the program's version, filled in at construction.
constexpr size_t kVersionRow = 3;
const TScriptRow kCredits[] = {
    {.start = 0,
     .duration = 56,
     .at = {40, 50},
     .to = TVector2D{700, 50},
     .fadeIn = 1.0f,
     .content = "Credits",
     .face = "FixedSys",
     .size = 40,
     .bold = true,
     .alignment = AlignLeft},
    {.kind = R::Rule,
     .start = 0,
     .duration = 56,
     .at = {40, 120},
     .from = TVector2D{-500, 120},
     .to = TVector2D{-500, 120},
     .fadeIn = 0.4f},
    {.kind = R::Picture, .start = 0, .duration = 56, .at = {0, 18}, .fadeIn = 1.0f, .content = "Menu_hdr.jpg"},
    {.start = 0,
     .duration = 15,
     .at = {570, 440},
     .from = TVector2D{800, 440},
     .to = TVector2D{800, 440},
     .content = "Version: ",
     .size = 8,
     .alignment = AlignRight},
    {.start = 0.5f, .duration = 3.5f, .at = {320, 230}, .fadeIn = 0.5f, .content = "RKT2", .size = 14, .bold = true},
    // The trailing spaces keep room right of the centred words for the logo.
    {.start = 1.5f, .duration = 2.5f, .at = {320, 253}, .fadeIn = 1.0f, .content = "- A Game By          "},
    {.kind = R::Picture,
     .start = 2,
     .duration = 2,
     .at = {345, 253},
     .from = TVector2D{650, 253},
     .to = TVector2D{650, 253},
     .fadeIn = 0.2f,
     .fadeOut = 0.2f,
     .content = "mallet4.jpg"},
    {.start = 5, .duration = 3, .at = {320, 230}, .content = "Lead Design:", .bold = true},
    {.start = 6.5f, .duration = 6.5f, .at = {320, 250}, .fadeIn = 1.0f, .content = "the RKT2 contributors"},
    {.start = 8.5f, .duration = 2, .at = {320, 230}, .content = "Programming:", .bold = true},
    {.start = 11, .duration = 2, .at = {320, 230}, .content = "Project leader:", .bold = true},
    {.start = 14, .duration = 3, .at = {320, 230}, .content = "Music & Soundeffects:", .bold = true},
    {.start = 15, .duration = 7, .at = {320, 250}, .fadeIn = 1.0f, .content = "the RKT2 contributors"},
    {.start = 17.5f, .duration = 2, .at = {320, 230}, .content = "2D Art:", .bold = true},
    {.start = 20, .duration = 2, .at = {320, 230}, .content = "CoDesign:", .bold = true},
    {.start = 23, .duration = 10.5f, .at = {320, 230}, .content = "Playtesters:", .bold = true},
    {.start = 24, .duration = 9, .at = {320, 410}, .content = "(with bleeding fingers...)", .size = 8},
    {.start = 26,
     .duration = 2,
     .at = {320, 250},
     .content = "Everyone who played\nthe early builds\nand said what broke"},
    {.start = 28.5f,
     .duration = 2,
     .at = {320, 250},
     .content = "Everyone who found\na network game\nthat would not start"},
    {.start = 31.5f, .duration = 2, .at = {320, 250}, .content = "And you,\nplaying it\nright now"},
    {.start = 34.5f, .duration = 7, .at = {320, 230}, .content = "Special Thanks to:", .bold = true},
    {.start = 36, .duration = 5, .at = {320, 250}, .content = "All bat-and-ball games before us, and their players"},
    {.start = 38, .duration = 3, .at = {320, 300}, .content = "..For spawning the concept of RKT"},
    {.start = 42, .duration = 7, .at = {320, 230}, .content = "RKT2 is Powered by:", .bold = true},
    {.start = 43,
     .duration = 3,
     .at = {320, 250},
     .content =
         "SDL2, SDL2_ttf, libxmp and libsndfile\nENet, libjpeg-turbo and fontconfig\nwxWidgets and GoogleTest\nthe "
         "Liberation and DejaVu fonts"},
    {.start = 47, .duration = 2, .at = {320, 250}, .content = "GCC, CMake and Python"},
    // Rises from below the page for six seconds; still there when the credits end.
    {.start = 49,
     .duration = 8,
     .at = {320, 200},
     .from = TVector2D{320, 600},
     .fadeIn = 6.0f,
     .content = "Touch nothing in the menu,\nand you will eventually enter our\nbackstage scene"},
};

} // namespace

TCreditSession::TCreditSession() : TScriptedScreen(56.0f)
{
    // The page frame outlasts the screen, so it never fades while the credits run.
    AppendPageFrame(Script, 80.0f);
    TScriptRow rows[std::size(kCredits)];
    std::copy(std::begin(kCredits), std::end(kCredits), rows);
    const std::string version = std::string(kCredits[kVersionRow].content) + kGameVersion;
    rows[kVersionRow].content = version.c_str();
    AppendRows(Script, rows);
}

} // namespace rkt2
