#pragma once
// TReplayViewer: watching a replay in the game's window at the speed it was
// played, with the court, sounds and music of the recording. Space pauses,
// Right doubles the speed (up to 16x), Left halves it, Escape ends; at the
// end the last picture stays until Escape or Enter.

#include <cstdint>

#include "app/uSession.h"
#include "gfx/Surfaces.h"
#include "replay/uReplayTape.h"

namespace rkt2 {

class TReplayViewer : public TSession {
  public:
    static constexpr int32_t kMaxSpeed = 16;
    static constexpr int32_t kMaxStepsPerFrame = 256; // a slow machine falls behind instead of stalling

    // The replay must outlive the viewer.
    explicit TReplayViewer(const TReplay& replay);
    ~TReplayViewer() override;

    void Frame(float dt) override;
    void KeyDown(uint16_t key) override;

    TReplayRun& Playback() { return run_; }
    int32_t Speed = 1;
    bool Held = false; // paused with Space

  private:
    void DrawLabel();
    TReplayRun run_;
    double owed_ = 0; // s of recorded play due on screen
    TSurface label_;
    std::string labelText_;
};

} // namespace rkt2
