#pragma once
// TDemoSession: the attract mode the menu shows when it is left alone. Two
// bats play each other by one simple rule of the demo's own (not the computer
// opponents' levels) for 40 seconds, keeping score without a winner, until a
// key is pressed. No sounds or music of its own: the menu's music plays on.
//
// The rally is drawn over the Classic court's background, so the attract mode
// looks like the game; the demo's physics are the normal setup made livelier
// (faster bats, stronger spin).

#include <cstdint>
#include <memory>

#include "app/uSession.h"
#include "gfx/Surfaces.h"
#include "match/uGui.h"
#include "sim/uPlayField.h"

namespace rkt2 {

class TDemoSession : public TSession, public IPlayFieldListener {
  public:
    static constexpr float kDemoLength = 40.0f;     // s until the demo ends by itself
    static constexpr float kLaterServeDelay = 0.3f; // s before every serve after the first

    TDemoSession();
    ~TDemoSession() override;

    void Frame(float dt) override;
    void KeyDown(uint16_t key) override;

    // A point: the ball goes to the point's winner, whose board counts it.
    bool BallAtBorder(TBall& ball, uint8_t border) override;
    void BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind) override;

    // The demo's rule for one bat; adds requests (or serves) for this frame.
    void PlayBat(TBat& bat);

    std::unique_ptr<TPlayField> PlayField;
    std::unique_ptr<TScore> MessageBoard; // "DEMO MODE", no number
    std::unique_ptr<TScore> LeftScore;    // "DEMO" and the left bat's points
    std::unique_ptr<TScore> RightScore;   // "MODE" and the right bat's points
    TBat* LeftBat = nullptr;              // side 0, owned by the playfield
    TBat* RightBat = nullptr;             // side 1, owned by the playfield
    TBall* Ball = nullptr;                // owned by the playfield
    float DemoTime = kDemoLength;         // s left
    TSurface Background;                  // the Classic court; black when it cannot be read
};

} // namespace rkt2
