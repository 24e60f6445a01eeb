#pragma once
// T2PlayerSession: two people at one keyboard. The right bat plays with the
// key set Keys1, the left bat with Keys2; the winner of each point serves the
// next. F6 makes every frame wait 50 ms (F7 switches it off): the run loop
// measures real time, so play keeps its speed and only the frame rate drops.

#include <cstdint>

#include "match/uGameSession.h"

namespace rkt2 {

// How a frame waits out its delay. The game sleeps; tests put a recorder here
// so that they never sleep. nullptr restores the real sleep.
using TFrameSleep = void (*)(int32_t ms);
void SetFrameSleep(TFrameSleep sleep);
void FrameSleep(int32_t ms);

class T2PlayerSession : public TGameSession {
  public:
    static constexpr int32_t kSlowFrameDelay = 50; // ms slept per frame after F6

    // The user's court and physics setup (ConfigsPath + Userconfig + ".ini");
    // a random bat serves first.
    T2PlayerSession();
    // A replay's match: its setup and names; the bat that serves first is
    // drawn from the restored generator.
    explicit T2PlayerSession(const TReplayStart& replay);

    void Frame(float dt) override;
    void KeyDown(uint16_t key) override;
    void PointScored(int32_t side) override;
    TReplayStart ReplayStart() const override;

    TBat* LeftBat = nullptr;  // side 0, owned by the playfield
    TBat* RightBat = nullptr; // side 1, owned by the playfield
    TBall* Ball = nullptr;    // owned by the playfield
    int32_t FrameDelay = 0;   // ms, 0 or kSlowFrameDelay

  private:
    void PlaceBatsAndBall();
};

} // namespace rkt2
