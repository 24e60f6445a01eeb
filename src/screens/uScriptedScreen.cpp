/*
 * Turns tables of rows into timed pieces and runs them as a screen. A derived constructor fills
 * Script through AppendPageFrame and AppendRows; after that each Frame draws the page, lets Script
 * advance and draw, and checks the clock against Length. The page frame has to be appended before
 * the rows to lie over them.
 */
#include "uScriptedScreen.h"

namespace rkt2 {

void AppendPageFrame(TFrame& frame, float duration)
{
    struct TPart {
        const char* file;
        float x, y;
    };
    // Corners overlap the straight pieces a little; being appended first they
    // are drawn over them.
    static constexpr TPart corners[] = {{"frame_upperleft.bmp", 0, 0},
                                        {"frame_upperright.bmp", 575, 0},
                                        {"frame_lowerright.bmp", 568, 401},
                                        {"frame_lowerleft.bmp", 0, 406}};
    static constexpr TPart edges[] = {{"frame_top.jpg", 64, 0},
                                      {"frame_right.jpg", 627, 65},
                                      {"frame_bottom.jpg", 62, 456},
                                      {"frame_left.jpg", 0, 63}};
    for (const TPart& c : corners) {
        TPicture& p = frame.Append<TPicture>(0.0f, duration, c.file, true);
        // The colour key is set on an image that is already there, which is why the corners cannot
        // be pending like the edges.
        SetColorKey(p.Image, 0xFFFFFF);
        p.SetPosition(c.x, c.y);
    }
    for (const TPart& e : edges)
        frame.Append<TPicture>(0.0f, duration, e.file, false).SetPosition(e.x, e.y);
}

void AppendRows(TFrame& frame, std::span<const TScriptRow> rows)
{
    for (const TScriptRow& row : rows) {
        // Each kind must set this pointer, as the lines after the switch use it; a new TKind needs
        // its own case.
        TPiece* piece = nullptr;
        switch (row.kind) {
        case TScriptRow::Text: {
            TTextPiece& t = frame.Append<TTextPiece>(row.start, row.duration);
            // The lines are copied out of row.content, so a text built at run time, like the
            // credits' version string, need only outlive this call.
            t.SetText(row.content);
            t.Font.Name = row.face;
            t.Font.Size = row.size;
            t.Font.Bold = row.bold;
            t.Alignment = row.alignment;
            piece = &t;
            break;
        }
        case TScriptRow::Picture:
            piece = &frame.Append<TPicture>(row.start, row.duration, row.content, false);
            break;
        case TScriptRow::Rule: {
            TPicture& r = frame.Append<TPicture>(row.start, row.duration);
            r.MakeSolid(560, 4, 0x000000);
            piece = &r;
            break;
        }
        }
        // Must come before the entry and exit are set, because it overwrites all three positions.
        // A row without from or to then fades in place at that end.
        piece->SetPosition(row.at.x, row.at.y);
        if (row.from)
            piece->EntryPos = *row.from;
        if (row.to)
            piece->ExitPos = *row.to;
        piece->FadeIn = row.fadeIn;
        piece->FadeOut = row.fadeOut;
    }
}

TScriptedScreen::TScriptedScreen(float length) : Length(length)
{
    if (CreateSurface(Background, 640, 480))
        FillSurface(Background, 0xFFFFFF);
    // The page covers the frame and is its backdrop: no clear before it.
    NoClear = static_cast<bool>(Background);
}

void TScriptedScreen::Frame(float dt)
{
    // The page goes first, since Script.Update draws the pieces straight over it.
    DrawBackdrop(Background);
    Script.Update(dt);
    if (Script.Elapsed > Length)
        Terminate(result::Exit);
}

void TScriptedScreen::KeyDown(uint16_t key)
{
    (void)key;
    Terminate(result::Exit);
}

} // namespace rkt2
