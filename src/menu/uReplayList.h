#pragma once
// TReplayListSession: the recorded matches of the replays folder on the
// menu's own page, newest first, each line its date, kind of match, names and
// final score. Up and Down choose, Enter watches the chosen one (nested, then
// back to the list), Escape or "Back" returns to the menu. A file that cannot
// be played shows why instead of its score, and Enter on it does nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/uSession.h"
#include "menu/uMenuControls.h"

namespace rkt2 {

class TReplayListSession : public TSession {
public:
    static constexpr int32_t kVisibleLines = 9; // lines shown at once; the list scrolls
    static constexpr float kFirstLineY = 150;   // px
    static constexpr float kLineStep = 24;      // px

    // `drawPage` draws the menu's page (background and frame) each frame.
    TReplayListSession(const std::string& folder, std::function<void()> drawPage);

    void Frame(float dt) override;
    void KeyDown(uint16_t key) override;

    struct TEntry {
        std::string File; // full path
        std::string Line; // as shown
        bool Playable = false;
    };
    std::vector<TEntry> Entries;
    TControlManager List; // a label per entry, then "Back"
    int32_t FirstShown = 0;

protected:
    // Watches the replay in the file; answers the viewer's result code.
    // Tests override it.
    virtual int32_t Watch(const std::string& file);

private:
    void Place();
    std::function<void()> drawPage_;
    TLabel title_;
};

// A replay's line in the list: "01 Jan 12:00  computer level 2  HECTOR 3 : 5 YOU".
std::string ReplayListLine(const struct TReplay& r);

} // namespace rkt2
