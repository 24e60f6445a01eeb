/*
 * Shows a page of pictures with a list of matches and a court line, and ends with the result code
 * of the row chosen. The constructor loads the pictures, lists the court folders and picks the
 * starting row and court from Settings. After that KeyDown changes only selected_ and court_, and
 * Frame redraws the whole page from them. The choice leaves through two ways: the code given to
 * Terminate, and the court and opponent stored in Settings.
 */
#include "uLauncher.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include "app/VirtualKeys.h"
#include "app/uConsts.h"
#include "app/uSettings.h"
#include "app/utils.h"
#include "gfx/Display.h"

namespace rkt2 {

namespace {
constexpr uint32_t kTextColor = 0x00006600;     // dark green, GDI order
constexpr uint32_t kSelectedColor = 0x000000CC; // red, GDI order
constexpr uint32_t kHintColor = 0x00404040;
} // namespace

const std::vector<TLauncherSession::TEntry>& TLauncherSession::Entries()
{
    static const std::vector<TEntry> entries = {
        {"Two Players", result::TwoPlayers},       {"Granny Bot", result::Opponent1},
        {"Hector Volley", result::Opponent1 + 1},  {"Greta Topspin", result::Opponent1 + 2},
        {"Axel Android", result::Opponent1 + 3},   {"Virtual Quasar", result::Opponent1 + 4},
        {"Exit", result::Exit},
    };
    return entries;
}

TLauncherSession::TLauncherSession()
{
    // Pieces are drawn in this order, so a later one covers an earlier one where they overlap. A
    // key of -1 means the picture has no transparent colour.
    struct {
        const char* name;
        int32_t x, y, key;
    } const layout[] = {
        {"menu_hdr2.jpg", 25, 15, -1},          {"menu_bats.jpg", 455, 140, -1},
        {"frame_UpperLeft.bmp", 0, 0, 0xFFFFFF}, {"frame_Top.jpg", 64, 0, -1},
        {"frame_UpperRight.bmp", 575, 0, 0xFFFFFF}, {"frame_Right.jpg", 627, 65, -1},
        {"frame_LowerRight.bmp", 568, 401, 0xFFFFFF}, {"frame_Bottom.jpg", 62, 456, -1},
        {"frame_LowerLeft.bmp", 0, 406, -1},    {"frame_Left.jpg", 0, 63, -1},
        {"menu_Court.jpg", 38, 109, -1},
    };
    pieces_.reserve(std::size(layout));
    for (const auto& p : layout) {
        TPiece piece{{}, p.x, p.y};
        Load(piece.surface, p.name, p.key);
        pieces_.push_back(std::move(piece));
    }
    ListFolders(CourtsPath, courts_);
    std::sort(courts_.begin(), courts_.end());
    // Start on the player's court, else the classic one, else the first.
    auto find = [&](const std::string& name) {
        for (size_t i = 0; i < courts_.size(); ++i)
            if (SameText(courts_[i], name))
                return std::optional<size_t>(i);
        return std::optional<size_t>();
    };
    if (auto i = find(Settings.court))
        court_ = *i;
    else if (auto c = find("Classic"))
        court_ = *c;
    // The name found is written back, so Enter without a Left or Right still plays the court on
    // show. With no courts the setting keeps its old value.
    if (!courts_.empty())
        Settings.court = courts_[court_];
    // Row 0 is the two-player match, so opponent AI stands in row AI + 1: 0 gives row 1, Granny
    // Bot, and 4 gives row 5, Virtual Quasar. The clamp keeps any other stored number inside the
    // list.
    selected_ = std::clamp(Settings.AI + 1, 0, int(Entries().size()) - 1);
    // Frame paints the page white itself; a black clear first would be wasted.
    NoClear = true;
}

void TLauncherSession::Load(TSurface& s, const char* name, int32_t keyColor)
{
    try {
        LoadPicture(s, MenuPath + name);
        if (s && keyColor >= 0)
            SetColorKey(s, uint32_t(keyColor));
    } catch (const std::exception& e) {
        // The page is still usable without one of its pictures.
        std::fprintf(stderr, "RKT2: %s\n", e.what());
    }
}

const std::string& TLauncherSession::Court() const
{
    // A reference is returned, so the empty name must outlive the call.
    static const std::string none;
    return courts_.empty() ? none : courts_[court_];
}

void TLauncherSession::StepCourt(int delta)
{
    if (courts_.empty())
        return;
    const auto n = int(courts_.size());
    // Adding n before the second remainder keeps the index from going negative: with 3 courts, a
    // step of -1 from court 0 gives (-1 + 3) % 3 = 2.
    court_ = size_t(((int(court_) + delta) % n + n) % n);
    Settings.court = courts_[court_];
}

void TLauncherSession::Frame(float)
{
    // The page is white under its pictures.
    ClearBackBuffer(0xFFFFFF);
    for (const TPiece& p : pieces_)
        DrawSurface(p.surface, p.x, p.y);

    TextFont.Name = "Arial";
    TextFont.Size = 14;
    TextFont.Bold = true;
    const auto& entries = Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool sel = int(i) == selected_;
        const std::string text = sel ? std::string("> ") + entries[i].caption + " <" : entries[i].caption;
        WriteText(BackBuffer, text, 240, 130 + int32_t(i) * 34, sel ? kSelectedColor : kTextColor, AlignCenter);
    }
    TextFont.Size = 10;
    WriteText(BackBuffer, "Court:  < " + (Court().empty() ? std::string("none") : Court()) + " >", 240, 375,
              kTextColor, AlignCenter);
    TextFont.Bold = false;
    TextFont.Size = 9;
    WriteText(BackBuffer, "Up/Down choose  -  Left/Right court  -  Enter play  -  Esc quit", 240, 405, kHintColor,
              AlignCenter);
}

void TLauncherSession::KeyDown(uint16_t key)
{
    const int n = int(Entries().size());
    switch (key) {
    // Adding n first keeps the left side of % from being negative: with 7 rows, Up from row 0
    // gives 6 % 7 = 6.
    case vk::Up: selected_ = (selected_ + n - 1) % n; break;
    case vk::Down: selected_ = (selected_ + 1) % n; break;
    case vk::Left: StepCourt(-1); break;
    case vk::Right: StepCourt(1); break;
    case vk::Return: {
        const int32_t code = Entries()[size_t(selected_)].code;
        // The opponent is stored as an offset from Opponent1, which the constructor turns back
        // into a row the next time. It has to be set before Terminate ends the page.
        if (code >= result::Opponent1)
            Settings.AI = code - result::Opponent1;
        Terminate(code);
        break;
    }
    case vk::Escape: Terminate(result::Exit); break;
    default: break;
    }
}

} // namespace rkt2
