#pragma once
// TScore: the board that shows a player's name with the score below it, or,
// without the score, a one-line message (the result of a match). A match has
// three: left player's, right player's and a message board in the middle.
//
// A board is a game object with its own 240 x 40 picture; it takes part in no
// collision. It glides between an off-screen position and its home, easing in
// so that it slows down as it arrives. The picture is rendered again only when
// the text or the value changes, never per frame.
//
// Its letters stand on a halo of black or white (whichever sets the court's
// text colour apart), and a message board's on a plate of that colour, so
// they read on any court and over any line of it.

#include <cstdint>
#include <string>

#include "sim/QRVector2D.h"
#include "sim/uGameObject.h"

namespace rkt2 {

class TScore : public TGameObject {
  public:
    static constexpr int32_t kWidth = 240;           // px
    static constexpr int32_t kHeight = 40;           // px
    static constexpr uint32_t kKeyColor = 0x220022;  // 0x00RRGGBB, transparent in the picture
    static constexpr float kGlideRate = 10.0f;       // 1/s: velocity per pixel of remaining distance
    static constexpr float kStopSpeedSquared = 1000; // (px/s)^2 below which the board stands still
    static constexpr int32_t kHalo = 3;              // px around every letter
    static constexpr int32_t kValueTop = 12;         // px: the number's top below the label's
    static constexpr int32_t kPlateMargin = 4;       // px of plate above the text
    // Rest height of the players' boards: their text clear of the court's top
    // line (rows 10 to 12 on every court) and of the line below it (row 66).
    static constexpr float kHomeTop = 16; // px

    // Drawn at `start` until SlideIn; `home` is its on-screen rest position.
    TScore(const TVector2D& home, const TVector2D& start);

    void Move(float dt) override;

    // Stored in upper case (a..z only); renders the picture.
    void SetText(const std::string& text);
    // Renders the picture.
    void SetValue(int32_t value);
    void SlideIn() { Target = HomePos; }
    void SlideOut() { Target = OutPos; }

    std::string Text;
    int32_t Value = 0;
    TVector2D HomePos;
    TVector2D OutPos;
    TVector2D Target;
    bool ShowValue = true; // takes effect at the next SetText / SetValue
    uint32_t Color = 0;    // 0x00BBGGRR text colour; takes effect at the next SetText / SetValue
    bool Plate = false;    // the text on a solid plate (a message over the court); same timing

  private:
    void Render();
};

// "a".."z" become "A".."Z"; every other byte stays as it is.
std::string UpperAscii(const std::string& s);

} // namespace rkt2
