/*
 * Holds the making-of show as data: a timed table of pictures, texts and a rule, with the longer
 * texts kept as separate strings above it. The constructor is the only code; it copies the table
 * into the script of the base class, behind the rows of the common page frame. From then on the
 * base class runs the show, so changing what appears, where and when means editing rows. Times are
 * in seconds and positions are pixels of a 640 by 480 picture, so a start point such as x = 640 or
 * y = 480 lies just outside it.
 */
#include "uBackstage.h"

namespace rkt2 {

namespace {

using R = TScriptRow;

// The making-of pages alternate: a portrait rises on the left while a page of
// text stands right of it (from x = 260), then a portrait slides in from the
// right while the text stands on the left (x = 50, up to the portrait at 350).
const char kPhysicsPage[] = "Bats and ball are moving rectangles. Each frame,\n"
                            "forces are gathered, speeds integrated and the\n"
                            "next positions planned before anything moves,\n"
                            "so a collision sees the ball's whole path.\n"
                            "A bat moving up or down as it hits gives the\n"
                            "ball spin, and spin bends its flight. Drive the\n"
                            "bat forward into the ball and you smash it;\n"
                            "where the ball meets the bat aims it.\n"
                            "Every number is a single-precision float,\n"
                            "rounded where it is stored, so a rally plays\n"
                            "out the same on every build of the game.";

// This page stands left of its portrait, from x = 50 to the portrait at x = 350, which leaves 300
// pixels against the 380 right of x = 260. Its lines are therefore broken shorter, at under 40
// characters where the physics page goes up to 48. A longer line could run into the portrait.
const char kOpponentsPage[] = "The five computer opponents press\n"
                              "the same up, down, left and right\n"
                              "as you do, every frame. Each one\n"
                              "predicts where the ball will cross\n"
                              "a line before its bat, and steers.\n"
                              "Granny Bot reacts late and backs off,\n"
                              "Hector Volley's returns lose speed,\n"
                              "Greta Topspin moves with the ball,\n"
                              "Axel Android turns aggressive at times,\n"
                              "and Virtual Quasar reads the whole\n"
                              "court and picks its stroke in advance.";

// A page for the right-hand side again, so its lines may be as wide as those of the physics page.
// The breaks are part of the string: after rewording, set them again by hand.
const char kCourtsPage[] = "The five courts - Classic, Clay, Beach, Arena\n"
                           "and Neon - are made by one Python script:\n"
                           "pictures drawn with Pillow and NumPy, or plain\n"
                           "coloured rectangles; nothing is downloaded.\n"
                           "Each is seen from above, the net down the\n"
                           "middle, its top kept calm for the scores.\n"
                           "The same script writes the physics setups,\n"
                           "the menu pictures and these portraits, seeded\n"
                           "by name, so every run writes the same files.";

// Narrow like the opponents page, as it also stands left of its portrait. With 13 lines it is the
// tallest of the four pages, and it starts at y = 150 like the others, so added lines push it
// further towards the bottom of the picture. Its last sentence closes the making-of part; the
// thanks follow.
const char kSoundsPage[] = "Every sound is made from code too.\n"
                           "Hits, spins, smashes and bounces\n"
                           "are built from sines, filtered noise\n"
                           "and envelopes, and each court has\n"
                           "its own timbre: wood, soft clay,\n"
                           "synthetic, an indoor arena.\n"
                           "The music comes from a small seeded\n"
                           "composer - chords, bass, drums and a\n"
                           "melody - written as tracker modules\n"
                           "or rendered and encoded as MP3.\n"
                           "libxmp and libsndfile play it all.\n"
                           "That's all from backstage. Thanks for\n"
                           "playing, and see you on the court!";

// Rows are not sorted by start, so look for overlaps by time and not by place. A portrait leads
// its text by 0.4 or 0.5 s, and the first three pairs end together: 7 + 15 and 7.4 + 14.6 both
// give 22, and the next portrait starts at 22.5. Move both rows of a pair when retiming. The
// "Thanks to:" heading runs from 75 to 97.5, exactly until the last of its four lists ends (92.5 +
// 5); the lists follow each other with gaps of half a second. Designated initializers must keep
// the order in which TScriptRow declares its fields.
const TScriptRow kBackstage[] = {
    {.kind = R::Picture,
     .start = 0,
     .duration = 6,
     .at = {50, 168},
     .from = TVector2D{-250, 168},
     .to = TVector2D{-250, 168},
     .fadeIn = 2.0f,
     .content = "spy1.jpg"},
    {.kind = R::Picture,
     .start = 0,
     .duration = 6,
     .at = {310, 160},
     .from = TVector2D{640, 160},
     .to = TVector2D{640, 160},
     .fadeIn = 2.0f,
     .content = "spy2.jpg"},
    {.start = 2.8f,
     .duration = 107,
     .at = {40, 50},
     .to = TVector2D{700, 50},
     .fadeIn = 1.0f,
     .content = "Backstage",
     .face = "FixedSys",
     .size = 40,
     .bold = true,
     .alignment = AlignLeft},
    {.kind = R::Rule,
     .start = 2.4f,
     .duration = 107,
     .at = {40, 120},
     .from = TVector2D{650, 120},
     .to = TVector2D{-500, 120},
     .fadeIn = 0.4f},
    {.kind = R::Picture,
     .start = 2,
     .duration = 107,
     .at = {0, 18},
     .from = TVector2D{-640, 18},
     .fadeIn = 0.4f,
     .content = "Menu_hdr.jpg"},
    {.start = 4, .duration = 2, .at = {320, 135}, .content = "(Don't touch ANYthing! Coolness coming up!)", .size = 8},
    {.kind = R::Picture,
     .start = 7,
     .duration = 15,
     .at = {40, 150},
     .from = TVector2D{40, 480},
     .fadeIn = 0.4f,
     .fadeOut = 0,
     .content = "qr2.jpg"},
    {.start = 7.4f,
     .duration = 14.6f,
     .at = {260, 150},
     .fadeIn = 0.2f,
     .fadeOut = 0,
     .content = kPhysicsPage,
     .size = 10,
     .alignment = AlignLeft},
    {.kind = R::Picture,
     .start = 22.5f,
     .duration = 15.5f,
     .at = {350, 150},
     .from = TVector2D{640, 150},
     .fadeIn = 0.4f,
     .content = "rook4.jpg"},
    {.start = 23,
     .duration = 15,
     .at = {50, 150},
     .fadeIn = 0.2f,
     .content = kOpponentsPage,
     .size = 10,
     .alignment = AlignLeft},
    {.kind = R::Picture,
     .start = 39,
     .duration = 14,
     .at = {40, 150},
     .from = TVector2D{40, 480},
     .fadeIn = 0.4f,
     .fadeOut = 0,
     .content = "qr3.jpg"},
    {.start = 39.4f,
     .duration = 13.6f,
     .at = {260, 150},
     .fadeIn = 0.2f,
     .fadeOut = 0,
     .content = kCourtsPage,
     .size = 10,
     .alignment = AlignLeft},
    {.kind = R::Picture,
     .start = 53.5f,
     .duration = 14,
     .at = {350, 150},
     .from = TVector2D{640, 150},
     .fadeIn = 0.4f,
     .content = "rook5.jpg"},
    {.start = 54,
     .duration = 14,
     .at = {50, 150},
     .fadeIn = 0.2f,
     .content = kSoundsPage,
     .size = 10,
     .alignment = AlignLeft},
    {.start = 70,
     .duration = 4,
     .at = {320, 200},
     .fadeIn = 0.5f,
     .content = "We would like to thank all the people contributing\nin some way to RKT2:",
     .bold = true},
    {.start = 75, .duration = 22.5f, .at = {320, 200}, .fadeIn = 0.5f, .content = "Thanks to:", .bold = true},
    // The free software the game and its content are made with, about five names at a time.
    {.start = 76,
     .duration = 5,
     .at = {320, 220},
     .fadeIn = 0.5f,
     .content = "SDL2 and SDL2_ttf\nlibxmp\nlibsndfile\nENet\nlibjpeg-turbo"},
    {.start = 81.5f,
     .duration = 5,
     .at = {320, 220},
     .fadeIn = 0.5f,
     .content = "fontconfig\nFreeType\nwxWidgets\nGTK\nGoogleTest"},
    {.kind = R::Picture,
     .start = 75,
     .duration = 10,
     .at = {60, 290},
     .from = TVector2D{-100, 290},
     .to = TVector2D{60, 480},
     .fadeIn = 5.0f,
     .content = "lille-rook.jpg"},
    {.start = 87,
     .duration = 5,
     .at = {320, 220},
     .fadeIn = 0.5f,
     .content = "Google Benchmark\nCMake\nNinja\nGCC\nPython"},
    {.start = 92.5f,
     .duration = 5,
     .at = {320, 220},
     .fadeIn = 0.5f,
     .content = "NumPy\nPillow\nLAME\nthe Liberation and DejaVu fonts"},
    {.kind = R::Picture,
     .start = 86,
     .duration = 10,
     .at = {500, 270},
     .from = TVector2D{640, 270},
     .to = TVector2D{500, 480},
     .fadeIn = 5.0f,
     .content = "lille-qr.jpg"},
    {.start = 99, .duration = 7, .at = {320, 250}, .fadeIn = 1.0f, .content = "Dedicated to:", .bold = true},
    {.start = 101, .duration = 5, .at = {320, 270}, .fadeIn = 1.0f, .content = "everyone who shares free software"},
};

} // namespace

// The 107 given to the base class is the same number the page frame gets below, and the two should
// change together. The last rows of the table end at 106 (99 + 7 and 101 + 5), so a later or
// longer dedication needs a larger value here. The title, rule and header picture also last 107
// but start after 2 s, so their time reaches past it.
TBackStageSession::TBackStageSession() : TScriptedScreen(107.0f)
{
    // The frame's rows enter Script first and the show's own rows come after them, so any index
    // into Script counts the frame's rows too.
    AppendPageFrame(Script, 107.0f);
    AppendRows(Script, kBackstage);
}

} // namespace rkt2
