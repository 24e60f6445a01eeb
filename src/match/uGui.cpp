#include "match/uGui.h"

#include <string>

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
    TextFont.Name = "Arial Black";
    TextFont.Bold = true;
    TextFont.Italic = false;
    TextFont.Size = 8;
    WriteText(Picture, Text, kWidth / 2, 0, Color, AlignCenter);
    TextFont.Size = 14;
    if (ShowValue)
        WriteText(Picture, std::to_string(Value), kWidth / 2, 12, Color, AlignCenter);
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
