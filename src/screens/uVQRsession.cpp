/*
 * Holds the champion screen's script as a table and hands it to TScriptedScreen, which plays it
 * for 26 seconds. The constructor does all the work; drawing, timing and keys are left to the base
 * class.
 */
#include "uVQRsession.h"

namespace rkt2 {

namespace {

using R = TScriptRow;

// Three paragraphs of two lines under the portrait, each standing about seven
// seconds. The title and header outlast the screen (56 s against 26).
const TScriptRow kChampion[] = {
    {.start = 0,
     .duration = 56,
     .at = {40, 80},
     .to = TVector2D{700, 50},
     .fadeIn = 1.0f,
     .content = "Virtual Quasar",
     .face = "FixedSys",
     .size = 20,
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
    {.kind = R::Picture,
     .start = 0,
     .duration = 25,
     .at = {220, 135},
     .from = TVector2D{220, 485},
     .to = TVector2D{220, 485},
     .fadeIn = 4.0f,
     .content = "vqr.jpg"},
    {.start = 3,
     .duration = 7,
     .at = {320, 420},
     .fadeIn = 0.3f,
     .content = "Meet Virtual Quasar: a copy of its maker, rebuilt in code.\n"
                "It kept nearly all of his strength, and none of his patience.",
     .size = 8},
    {.start = 10.5f,
     .duration = 7,
     .at = {320, 420},
     .fadeIn = 0.3f,
     .content = "It reads every ball from anywhere on the court, and it loves to gloat:\n"
                "\"Was that your best shot? I have seen slower pixels, but not many.\"",
     .size = 8},
    {.start = 18,
     .duration = 6,
     .at = {320, 420},
     .fadeIn = 0.3f,
     .content = "Think you can beat it? Mind the killer return: once you reach eight\n"
                "points, it may fire a 500-pixel-a-second ball with crazy spin at you.",
     .size = 8},
};

} // namespace

TVQRSession::TVQRSession() : TScriptedScreen(26.0f)
{
    // These pieces start to fade out only when the clock passes 26, the same update in which Frame
    // ends the screen, so the page frame stays in place throughout.
    AppendPageFrame(Script, 26.0f);
    // The captions share one spot, so their times must not overlap: the first ends at 3 + 7 = 10,
    // fades for 0.5 s, and the next starts at 10.5.
    AppendRows(Script, kChampion);
}

} // namespace rkt2
