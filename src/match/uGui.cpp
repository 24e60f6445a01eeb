#include "match/uGui.h"

#include <algorithm>
#include <string>

#include "app/utils.h"

#include "gfx/Surfaces.h"

namespace rkt2 {

std::string UpperAscii(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

TScore::TScore(const TVector2D& home, const TVector2D& start) : TGameObject(kWidth, kHeight)
{
    ShowValue = true;
    if (Picture)
        FillSurface(Picture, 0);
    SetText("Player");
    SetValue(0);
    Position = start;
    NextPosition = start;
    OutPos = start;
    Target = start;
    HomePos = home;
}

void TScore::SetText(const std::string& text)
{
    Text = UpperAscii(text);
    Render();
}

void TScore::SetValue(int32_t value)
{
    Value = value;
    Render();
}

void TScore::Render()
{
    if (!Picture)
        return;
    FillSurface(Picture, kKeyColor);
    rkt2::SetColorKey(Picture, kKeyColor);
    // Black and white are the same in both colour orders.
    const uint32_t halo = HaloColorFor(Color);
    TextFont.Name = "Arial Black";
    TextFont.Bold = true;
    TextFont.Italic = false;
    TextFont.Size = 8;
    // On a plate the text moves down a little, so the plate has a margin above it too.
    const int32_t top = Plate ? kPlateMargin : 0;
    if (Plate) {
        int32_t w = 0, h = 0;
        TextExtent(TextFont, Text, w, h);
        int32_t bottom = top + h;
        if (ShowValue) {
            TTextFont big = TextFont;
            big.Size = 14;
            int32_t vw = 0, vh = 0;
            TextExtent(big, std::to_string(Value), vw, vh);
            w = std::max(w, vw);
            bottom = top + kValueTop + vh;
        }
        const int32_t half = std::min(kWidth / 2, w / 2 + kHalo + 2 * kPlateMargin);
        FillSurface(Picture, halo, TRect{kWidth / 2 - half, 0, kWidth / 2 + half, std::min(kHeight, bottom + kHalo)});
    }
    WriteTextHalo(Picture, Text, kWidth / 2, top, Color, halo, kHalo, AlignCenter);
    TextFont.Size = 14;
    if (ShowValue)
        WriteTextHalo(Picture, std::to_string(Value), kWidth / 2, top + kValueTop, Color, halo, kHalo, AlignCenter);
}

void TScore::Move(float dt)
{
    TVector2D v;
    Subtract(Target, Position, v);
    Scale(v, kGlideRate);
    // Deliberate: a board close to its target stops where it is (within about
    // 3.16 px) instead of snapping onto it.
    if (LengthSquared(v) < kStopSpeedSquared)
        v = TVector2D{};
    Velocity = v;
    TGameObject::Move(dt);
}

} // namespace rkt2
