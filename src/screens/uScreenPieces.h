#pragma once
// The building blocks of the scripted screens (credits, backstage, champion):
// timed pieces that fade in from an entry position, rest, and fade out to an
// exit position on the frame's clock, and the frame that owns them.
//
// A piece waits until its start time, fades in (a cubic ease-out from
// EntryPos to ShownPos; a text's colour goes from white to its own), rests,
// and after its end time fades out (a cubic ease-in to ExitPos, back to
// white). The frame walks its pieces from the last appended to the first, so
// a piece appended earlier is drawn over the later ones; the page frame is
// appended first for that reason. Pieces draw straight onto the back buffer.
//
// The fade clock counts up during the fade-in and down from FadeOut during
// the fade-out, and is not reset when the fade-in ends early: a piece whose
// end comes while it is still fading in turns back from where it was.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gfx/Surfaces.h"
#include "sim/QRVector2D.h"

namespace rkt2 {

enum TPieceState : uint8_t {
    psWaiting = 0,   // before StartTime; not drawn
    psFadingIn = 1,  // EntryPos -> ShownPos
    psShown = 2,     // at ShownPos
    psFadingOut = 3, // ShownPos -> ExitPos
    psDone = 4,      // drawn in the frame it was reached, removed at the next
};

class TPiece {
  public:
    // Fades of 0.5 s; the three positions at (0, 0).
    TPiece(float start, float duration);
    virtual ~TPiece() = default;
    TPiece(const TPiece&) = delete;
    TPiece& operator=(const TPiece&) = delete;

    virtual void SetState(TPieceState state);
    // Advances the fade clock and the position; descendants draw after it.
    virtual void Update(float dt);

    // Sets ShownPos, EntryPos and ExitPos to (x, y); scripts then overwrite
    // the entry or exit where the piece moves.
    void SetPosition(float x, float y);
    // Progress of the current fade, 0..1 (0 for a fade of length 0). Meant for
    // psFadingIn and psFadingOut.
    float FadeFraction() const;

    TPieceState State = psWaiting;
    float Timer = 0;      // s, the fade clock
    TVector2D Position{}; // where the piece is drawn this frame
    float FadeIn = 0.5f;  // s
    float FadeOut = 0.5f; // s
    float StartTime = 0;  // s on the frame's clock: the fade-in begins after it
    float EndTime = 0;    // s: the fade-out begins after it (start + duration)
    TVector2D ShownPos{};
    TVector2D EntryPos{};
    TVector2D ExitPos{};
};

// Lines of text whose colour fades from white to TextColor and back.
class TTextPiece : public TPiece {
  public:
    // "Tahoma" 12, centred, black.
    TTextPiece(float start, float duration);
    void Update(float dt) override;

    // Fills Lines from a text with '\n' between lines.
    void SetText(const std::string& text);
    // The top of line i (from 0): Position.y + 1.5 x the font's height in
    // pixels x i, rounded to the nearest integer, halves to even.
    int32_t LineY(size_t i) const;

    std::vector<std::string> Lines;
    TTextFont Font{.Name = "Tahoma", .Size = 12, .Bold = false, .Italic = false, .Color = 0};
    int32_t Alignment = 0;  // -1 left, 0 centred, any other value right, of Position.x
    uint32_t TextColor = 0; // 0x00BBGGRR when fully shown
};

// A picture from the menu folder, or a filled rectangle, that moves but does
// not fade its colour.
class TPicture : public TPiece {
  public:
    // With a file name: loads MenuPath + file at once (loadNow; a missing or
    // broken file raises the loader's error here) or keeps it pending until
    // the fade-in begins.
    TPicture(float start, float duration, const std::string& file = {}, bool loadNow = false);
    void SetState(TPieceState state) override;
    void Update(float dt) override;

    // Replaces the picture with a width x height rectangle of colour (0x00RRGGBB).
    void MakeSolid(int32_t width, int32_t height, uint32_t color);

    TSurface Image;
    std::string PendingFile; // loaded when the fade-in begins; empty once loaded
};

// The pieces of one screen and the screen's clock. Owns its pieces.
class TFrame {
  public:
    // Appends a new piece; the frame owns it.
    template <class T, class... Args> T& Append(Args&&... args)
    {
        auto piece = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *piece;
        Pieces.push_back(std::move(piece));
        return ref;
    }

    size_t Count() const { return Pieces.size(); }
    TPiece& operator[](size_t i) const { return *Pieces[i]; }

    // Advances the clock by dt and updates (draws) the pieces from the last
    // to the first; removes the pieces that were done at the previous update.
    void Update(float dt);

    float Elapsed = 0; // s since the frame began

  private:
    std::vector<std::unique_ptr<TPiece>> Pieces;
};

} // namespace rkt2
