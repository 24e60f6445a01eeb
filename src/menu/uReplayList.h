#pragma once
// TReplayListSession: the recorded matches of the replays folder on the
// menu's own page, newest first by the date each holds, each line its date,
// kind of match, names and final score. Up and Down choose, Enter watches the
// chosen one (nested, then back to the list), Escape or "Back" returns to the
// menu. Files that cannot be played come last, each with a short reason that
// fits the page, and Enter on them does nothing.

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
// An unplayable file's line: "name: reason", the reason cut to its first
// words and a long name shortened in the middle so the line fits the page.
std::string UnplayableListLine(const std::string& name, const std::string& error);

} // namespace rkt2
