#pragma once
// TRollbackEngine: the frame-keeping of a rollback match between two
// machines, independent of what is simulated. Each machine runs the whole
// match from both machines' buttons; the engine decides which buttons each
// frame is stepped with, when a guess was wrong, and how far to go back.
//
// Design note
// - Frames are numbered from 0; Frame() is the next one to step. The other
//   machine's buttons of a frame are known once its input message carried
//   them (they are taken only in order, without a gap). Until then they are
//   predicted: the last known buttons held on (nothing pressed before any).
//   The confirmed frames are those below min(Frame(), known remote frames):
//   stepped with real buttons on both sides, the same on both machines.
// - Before stepping frame f the game is told SaveState(f) (it keeps the
//   state as f begins, at least kSnapshots frames back, by f % kSnapshots).
//   When a real remote input differs from what frame f was stepped with, the
//   next Advance loads the state of the earliest such frame and steps again
//   to the present with what is now known, before the new frame: the picture
//   never shows the wrong past. A rollback is never deeper than kWindow.
// - The window: Advance steps only while fewer than kWindow frames are
//   unconfirmed (12 frames, 200 ms); at the edge it answers false and the
//   match waits (with a status line) rather than guessing further.
// - Input delay (0..kMaxInputDelay frames): a local input given at frame f
//   applies to frame f + delay. The other machine then has the delay's time
//   for the input to arrive before it must guess, which saves rollbacks.
// - What comes from the other machine is checked here too: frames already
//   known are ignored, a run that does not continue the known ones is
//   ignored from its gap, frames further than kMaxLead ahead of this machine
//   are ignored, an acknowledgement of frames never sent is ignored. All
//   buffers are fixed rings: a peer can make the engine neither allocate,
//   nor rewind beyond the window, nor step without end. A peer that never
//   acknowledges makes the engine wait once kMaxUnacked inputs are unsent.
// - Single-threaded; no clock: the caller paces Advance (fixed steps) and
//   sends InputMessage() after each.

#include <array>
#include <cstdint>
#include <optional>

#include "net/RollbackWire.h"

namespace rkt2 {

// One machine's buttons of one frame, first bat first.
using TFrameButtons = std::array<uint8_t, kMaxBatsPerMachine>;

// What the engine asks of the simulation.
class IRollbackGame {
  public:
    virtual ~IRollbackGame() = default;
    // Keep the state as it is now, the start of `frame`.
    virtual void SaveState(uint32_t frame) = 0;
    // Go back to the state kept for `frame` (saved at most kWindow frames ago).
    virtual void LoadState(uint32_t frame) = 0;
    // One step of `frame` with both machines' buttons.
    virtual void AdvanceFrame(uint32_t frame, const TFrameButtons& local, const TFrameButtons& remote) = 0;
};

struct TRollbackStats {
    uint32_t Rollbacks = 0;         // times the engine went back
    uint64_t FramesResimulated = 0; // frames stepped again, in all
    uint32_t MaxDepth = 0;          // the deepest rollback, frames
    uint32_t WaitingFrames = 0;     // Advance calls that waited at the window's edge
};

// The input delay for a measured round trip: the frames the other machine's
// input needs to get here (half the round trip), at most kMaxInputDelay.
// Within the delay a remote input arrives before its frame is stepped, so
// nothing is guessed; beyond it the rollbacks take over, which keeps the
// own bat answering within three frames however far the other player is.
uint32_t InputDelayForRoundTrip(uint32_t roundTripMs);

class TRollbackEngine {
  public:
    static constexpr uint32_t kWindow = 12;       // frames at most unconfirmed (200 ms)
    static constexpr uint32_t kSnapshots = 16;    // states the game must keep (> kWindow)
    static constexpr uint32_t kMaxInputDelay = 3; // frames
    static constexpr uint32_t kRing = 64;         // inputs kept per machine
    static constexpr uint32_t kMaxLead = 32;      // the other machine's frames taken beyond ours
    static constexpr uint32_t kMaxUnacked = 48;   // local inputs unacknowledged before waiting
    static_assert(kWindow < kSnapshots && kWindow + kMaxLead <= kRing && kMaxUnacked < kRing);

    // bats: per machine, 1 or 2 (limited to that); inputDelay limited to kMaxInputDelay.
    TRollbackEngine(IRollbackGame& game, uint8_t bats, uint32_t inputDelay);

    // Steps the next frame with this machine's buttons (rolling back first
    // when a guess was wrong). False, and nothing stepped or taken, at the
    // window's edge.
    bool Advance(const TFrameButtons& local);
    // Takes an input message of the other machine (decoded, see RollbackWire.h).
    void Receive(const TInputMsg& m);
    // What to send now: the unacknowledged inputs (or the newest one again,
    // to carry the acknowledgement). Nothing before the first input exists.
    std::optional<TInputMsg> InputMessage() const;

    uint32_t Frame() const { return frame_; }
    // Frames below this are confirmed: stepped with real inputs on both sides
    // (once a pending rollback has been done, see RollbackPending).
    uint32_t ConfirmedFrames() const { return frame_ < remoteKnown_ ? frame_ : remoteKnown_; }
    uint32_t RemoteKnown() const { return remoteKnown_; }
    // The other machine holds this machine's inputs of the frames below this.
    uint32_t Acknowledged() const { return remoteAck_; }
    // The buttons a confirmed frame was stepped with (frames below
    // ConfirmedFrames, at most kRing - kMaxLead back; older ones are gone).
    TFrameButtons LocalInputOf(uint32_t frame) const { return local_[frame % kRing]; }
    TFrameButtons RemoteInputOf(uint32_t frame) const { return remote_[frame % kRing]; }
    // A wrong guess is known; the next Advance goes back to it first.
    bool RollbackPending() const { return firstWrong_.has_value(); }
    // Whether Advance would step now.
    bool CanAdvance() const;
    // This machine's frame minus the other's last reported one, limited to
    // +-kRing (a peer's word cannot make it larger).
    int32_t FramesAhead() const;
    uint32_t InputDelay() const { return delay_; }
    const TRollbackStats& Stats() const { return stats_; }

  private:
    void Step(uint32_t frame);
    TFrameButtons RemoteFor(uint32_t frame) const;

    IRollbackGame& game_;
    uint8_t bats_;
    uint32_t delay_;
    uint32_t frame_ = 0;
    uint32_t localNext_ = 0;   // local inputs exist for frames below this
    uint32_t remoteKnown_ = 0; // remote inputs known for frames below this
    uint32_t remoteAck_ = 0;   // the other machine holds our inputs below this
    uint32_t remoteFrame_ = 0; // the other machine's last reported next frame
    std::optional<uint32_t> firstWrong_;
    std::array<TFrameButtons, kRing> local_{};
    std::array<TFrameButtons, kRing> remote_{};
    std::array<TFrameButtons, kRing> used_{}; // the remote buttons each frame was stepped with
    TRollbackStats stats_;
};

} // namespace rkt2
