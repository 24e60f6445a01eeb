#include "menu/uReplayList.h"

#include <ctime>

#include "app/VirtualKeys.h"
#include "gfx/Surfaces.h"
#include "replay/uReplayFile.h"
#include "replay/uReplayFolder.h"
#include "replay/uReplayViewer.h"

namespace rkt2 {

namespace {
constexpr float kItemX = 100;   // px, as the menu's items
constexpr float kHidden = -100; // px: a line scrolled out of view is placed above the page
// px: an unplayable file's line ends before the menu's picture of the bats
// (x 455), where grey letters could not be read.
constexpr int32_t kLineRight = 450;

// The lines' font: the labels draw in it, and lines are measured in it.
TTextFont LineFont()
{
    TTextFont f;
    f.Name = "Arial";
    f.Size = 10;
    f.Bold = TFontStyle{}.Bold;
    f.Italic = TFontStyle{}.Italic;
    return f;
}

int32_t LineWidth(const std::string& text)
{
    int32_t w = 0, h = 0;
    TextExtent(LineFont(), text, w, h);
    return w;
}

// The reader's reason up to its first detail: "corrupt: the checksum does not
// match" says "corrupt", "truncated (12 bytes)" says "truncated".
std::string ShortReason(const std::string& error)
{
    std::string r = error.substr(0, error.find_first_of(":;("));
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    return r.empty() ? "cannot be played" : r;
}
} // namespace

std::string UnplayableListLine(const std::string& name, const std::string& error)
{
    const std::string reason = ": " + ShortReason(error);
    if (LineWidth(name + reason) <= kLineRight - int32_t(kItemX))
        return name + reason;
    // A long name loses its middle; its start and its end tell files apart.
    std::string head = name.substr(0, name.size() / 2), tail = name.substr(name.size() / 2);
    while (!head.empty() || !tail.empty()) {
        if (head.size() >= tail.size())
            head.pop_back();
        else
            tail.erase(0, 1);
        const std::string line = head + "..." + tail + reason;
        if (LineWidth(line) <= kLineRight - int32_t(kItemX))
            return line;
    }
    return "..." + reason;
}

std::string ReplayListLine(const TReplay& r)
{
    const auto when = std::time_t(r.Start.Date);
    std::tm tm{};
    localtime_r(&when, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%d %b %H:%M", &tm);
    return std::string(date) + "  " + ReplayKindName(r.Start) + "  " + r.End.LeftName + " " +
           std::to_string(r.End.LeftPoints) + " : " + std::to_string(r.End.RightPoints) + " " + r.End.RightName;
}

TReplayListSession::TReplayListSession(const std::string& folder, std::function<void()> drawPage)
    : drawPage_(std::move(drawPage)), title_("Replays", kMenuGreen, kMenuGreen)
{
    title_.Position = TVector2D{kItemX, 110};
    for (const TReplayListing& l : ReadReplayFolder(folder)) {
        TEntry e;
        e.File = folder + l.Name;
        e.Playable = l.Playable;
        e.Line = l.Playable ? ReplayListLine(l.Replay) : UnplayableListLine(l.Name, l.Error);
        Entries.push_back(std::move(e));
    }
    for (const TEntry& e : Entries) {
        TLabel& l = List.AddLabel(e.Line, kItemX, kHidden);
        l.FontName = LineFont().Name;
        l.FontSize = LineFont().Size;
        l.Color = e.Playable ? 0 : 0x00808080; // grey: cannot be played
        const std::string file = e.File;
        if (e.Playable)
            l.OnEnter = [this, file](TControl&) {
                if (Watch(file) == result::WindowClosed)
                    Terminate(result::WindowClosed);
            };
    }
    List.AddLabel(Entries.empty() ? "Back  (no replays yet)" : "Back", kItemX, 390).OnEnter = [this](TControl&) {
        Terminate(result::Exit);
    };
    List.FocusIndex = 0;
    List[0].SetFocused(true);
    Place();
}

void TReplayListSession::Place()
{
    const auto n = int32_t(Entries.size());
    const int32_t focus = List.FocusIndex;
    // The focused line stays in view.
    if (focus < n && focus < FirstShown)
        FirstShown = focus;
    else if (focus < n && focus >= FirstShown + kVisibleLines)
        FirstShown = focus - kVisibleLines + 1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t row = i - FirstShown;
        List[size_t(i)].Position.y = row >= 0 && row < kVisibleLines ? kFirstLineY + kLineStep * float(row) : kHidden;
    }
}

void TReplayListSession::Frame(float dt)
{
    if (drawPage_)
        drawPage_();
    title_.Draw();
    List.Draw(dt);
}

void TReplayListSession::KeyDown(uint16_t key)
{
    switch (key) {
    case vk::Escape:
        Terminate(result::Exit);
        return;
    case vk::Up:
        List.FocusPrevious();
        break;
    case vk::Down:
        List.FocusNext();
        break;
    default:
        if (TControl* c = List.Focused())
            c->KeyDown(key);
        break;
    }
    Place();
}

int32_t TReplayListSession::Watch(const std::string& file)
{
    TReplay r;
    std::string error;
    if (!ReadReplayFile(file, r, error))
        return result::Exit;
    TReplayViewer viewer(r);
    return viewer.Run();
}

} // namespace rkt2
