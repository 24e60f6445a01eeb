#pragma once
// What the credits, backstage and champion screens share: a white 640 x 480
// page, a frame of timed pieces drawn over it, a length after which the
// screen ends, and any key ending it early. The three differ only in their
// scripts, which they write as tables of rows (TScriptRow) in the order the
// pieces are appended: a row appended earlier is drawn over later ones.

#include <cstdint>
#include <optional>
#include <span>

#include "app/uSession.h"
#include "gfx/Surfaces.h"
#include "uScreenPieces.h"

namespace rkt2 {

// One piece of a script: a text, a picture from the menu folder (pending until
// its fade-in) or the black rule under a screen's title.
struct TScriptRow {
    enum TKind : uint8_t { Text, Picture, Rule } kind = Text;
    float start = 0;                              // s: the fade-in begins after it
    float duration = 0;                           // s: the fade-out begins after start + duration
    TVector2D at{};                               // resting position (top-left; a text's x per its alignment)
    std::optional<TVector2D> from = std::nullopt; // entry position, when it differs
    std::optional<TVector2D> to = std::nullopt;   // exit position, when it differs
    float fadeIn = 0.5f;                          // s
    float fadeOut = 0.5f;                         // s
    const char* content = "";                     // the text, lines separated by '\n'; or the picture file
    const char* face = "Tahoma";
    int32_t size = 12; // points
    bool bold = false;
    int32_t alignment = AlignCenter;
};

// The eight pieces of the page frame, from the menu folder, each lasting
// `duration` from 0: the corners loaded at once with white as their
// transparent colour, the straight pieces pending.
void AppendPageFrame(TFrame& frame, float duration);
// Appends the rows in order.
void AppendRows(TFrame& frame, std::span<const TScriptRow> rows);

class TScriptedScreen : public TSession {
  public:
    // The length in seconds after which the screen ends with 0.
    explicit TScriptedScreen(float length);

    // The page, then the pieces; ends once the script's clock passes the length.
    void Frame(float dt) override;
    // Any key ends the screen with 0; typed characters are ignored.
    void KeyDown(uint16_t key) override;

    const float Length; // s
    TFrame Script;
    TSurface Background; // 640 x 480 white
};

} // namespace rkt2
