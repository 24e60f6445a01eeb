/*
 * Runs the timed pieces of a scripted screen. TFrame::Update advances one clock, starts and ends
 * each piece by comparing its times with that clock, and calls the piece's Update. That moves the
 * fade clock, derives Position from the state and then, in the text and picture classes, draws.
 * State changes go through the virtual SetState, which lets a picture load its file just as its
 * fade-in begins.
 */
#include "uScreenPieces.h"

#include <algorithm>
#include <cmath>

#include "app/uConsts.h"
#include "app/utils.h"
#include "gfx/Display.h"

namespace rkt2 {

// -------------------------------------------------------------------- TPiece

TPiece::TPiece(float start, float duration) : StartTime(start), EndTime(start + duration) {}

void TPiece::SetState(TPieceState state)
{
    State = state;
}

void TPiece::SetPosition(float x, float y)
{
    ShownPos = TVector2D{x, y};
    EntryPos = ShownPos;
    ExitPos = ShownPos;
}

float TPiece::FadeFraction() const
{
    const float d = State == psFadingIn ? FadeIn : FadeOut;
    // A fade of length 0 has no progress to measure, and dividing by d would put NaN or infinity
    // in its place.
    if (d == 0)
        return 0;
    return std::clamp(Timer / d, 0.0f, 1.0f);
}

void TPiece::Update(float dt)
{
    if (State == psFadingIn) {
        if (Timer >= FadeIn) {
            // Loads the clock with the full fade-out length, so that FadeFraction later falls from
            // 1 to 0 as the fade-out counts down.
            Timer = FadeOut;
            SetState(psShown);
        } else {
            Timer += dt;
        }
    } else if (State == psFadingOut) {
        if (Timer < 0) {
            Timer = 0;
            SetState(psDone);
        } else {
            Timer -= dt;
        }
    }

    // Entry is a cubic ease-out (87.5 % of the way at half the fade), exit a
    // cubic ease-in: both are ShownPos + (end - ShownPos) x (1 - f)^3.
    auto eased = [this](const TVector2D& end) {
        // With EntryPos.y 600 and ShownPos.y 200, halfway through the fade-in the fraction is 0.5
        // and e is 0.125, so y is 200 + 400 x 0.125 = 250.
        const double e = std::pow(1.0 - double(FadeFraction()), 3);
        TVector2D offset;
        Subtract(end, ShownPos, offset);
        Scale(offset, e);
        TVector2D at;
        Sum(ShownPos, offset, at);
        return at;
    };
    switch (State) {
    case psFadingIn:
        Position = eased(EntryPos);
        break;
    case psShown:
        Position = ShownPos;
        break;
    case psFadingOut:
        Position = eased(ExitPos);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- TTextPiece

TTextPiece::TTextPiece(float start, float duration) : TPiece(start, duration) {}

void TTextPiece::SetText(const std::string& text)
{
    // An empty text gives one empty line, and a text ending in a newline gives an empty last line.
    Lines.clear();
    size_t from = 0;
    for (;;) {
        const size_t nl = text.find('\n', from);
        Lines.push_back(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        if (nl == std::string::npos)
            break;
        from = nl + 1;
    }
}

int32_t TTextPiece::LineY(size_t i) const
{
    // nearbyint rounds halves to even in the default rounding mode.
    const double y = double(Position.y) + 1.5 * std::abs(FontHeightPixels(Font)) * double(i);
    return int32_t(std::nearbyint(y));
}

void TTextPiece::Update(float dt)
{
    TPiece::Update(dt);
    // The shared font follows the last piece drawn, as every user of it sets
    // what it needs before drawing.
    TextFont = Font;
    if (State == psFadingIn || State == psFadingOut)
        Font.Color = BlendColors(TextColor, 0xFFFFFF, FadeFraction());
    const int32_t align = Alignment == -1 ? AlignLeft : Alignment == 0 ? AlignCenter : AlignRight;
    const int32_t x = TruncX(Position);
    for (size_t i = 0; i < Lines.size(); ++i)
        WriteTextFont(BackBuffer, Lines[i], x, LineY(i), Font, align);
}

// ------------------------------------------------------------------ TPicture

TPicture::TPicture(float start, float duration, const std::string& file, bool loadNow) : TPiece(start, duration)
{
    // Without a file name Image is left for MakeSolid to fill.
    if (file.empty())
        return;
    if (loadNow)
        LoadPicture(Image, MenuPath + file);
    else
        PendingFile = file;
}

void TPicture::SetState(TPieceState state)
{
    TPiece::SetState(state);
    // The name is cleared after loading, so entering psFadingIn again would not load the file
    // twice.
    if (state == psFadingIn && !PendingFile.empty()) {
        LoadPicture(Image, MenuPath + PendingFile);
        PendingFile.clear();
    }
}

void TPicture::Update(float dt)
{
    TPiece::Update(dt);
    DrawSurface(Image, TruncX(Position), TruncY(Position));
}

void TPicture::MakeSolid(int32_t width, int32_t height, uint32_t color)
{
    ReleaseSurface(Image);
    if (CreateSurface(Image, width, height))
        FillSurface(Image, color);
}

// -------------------------------------------------------------------- TFrame

void TFrame::Update(float dt)
{
    Elapsed += dt;
    // Walking down keeps the erase below simple: it shifts only pieces already visited in this
    // pass.
    for (size_t i = Pieces.size(); i-- > 0;) {
        TPiece& p = *Pieces[i];
        switch (p.State) {
        case psWaiting:
            // First drawn at the next update.
            if (p.StartTime < Elapsed)
                p.SetState(psFadingIn);
            break;
        case psFadingIn:
        case psShown:
        case psFadingOut:
            // Stays true during the whole fade-out, so SetState(psFadingOut) is repeated at each
            // update and overrides must tolerate that. psDone has its own case, so a finished
            // piece is not revived.
            if (p.EndTime < Elapsed)
                p.SetState(psFadingOut);
            p.Update(dt);
            break;
        case psDone:
            Pieces.erase(Pieces.begin() + std::ptrdiff_t(i));
            break;
        }
    }
}

} // namespace rkt2
