#include "menu/uReplayList.h"

#include <ctime>

#include "app/VirtualKeys.h"
#include "match/uReplay.h"
#include "match/uReplayTape.h"
#include "match/uReplayViewer.h"

namespace rkt2 {

namespace {
constexpr float kItemX = 100;   // px, as the menu's items
constexpr float kHidden = -100; // px: a line scrolled out of view is placed above the page
} // namespace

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
    for (const std::string& name : ListReplays(folder)) {
        TEntry e;
        e.File = folder + name;
        TReplay r;
        std::string error;
        e.Playable = ReadReplayFile(e.File, r, error);
        e.Line = e.Playable ? ReplayListLine(r) : name + ": " + error;
        Entries.push_back(std::move(e));
    }
    for (const TEntry& e : Entries) {
        TLabel& l = List.AddLabel(e.Line, kItemX, kHidden);
        l.FontName = "Arial";
        l.FontSize = 10;
        l.Color = e.Playable ? 0 : 0x00808080; // grey: cannot be played
        const std::string file = e.File;
        if (e.Playable)
            l.OnEnter = [this, file](TControl&) {
                if (Watch(file) == result::WindowClosed)
                    Terminate(result::WindowClosed);
            };
    }
    List.AddLabel(Entries.empty() ? "Back  (no replays yet)" : "Back", kItemX, 390).OnEnter =
        [this](TControl&) { Terminate(result::Exit); };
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
    case vk::Escape: Terminate(result::Exit); return;
    case vk::Up: List.FocusPrevious(); break;
    case vk::Down: List.FocusNext(); break;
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
