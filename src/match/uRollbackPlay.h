#pragma once
// TRollbackPlay: the play of a rollback network match on one machine, as a
// network match (TNetSession) runs it once both machines have said hello.
// It turns the measured frame time into fixed steps, feeds them to the
// engine with this machine's buttons, sends and takes the input and hash
// messages, keeps the two machines in time, and hands every frame once it
// is confirmed to the match, which sounds, scores and records it.
//
// Design note
// - Two simulations. The live one (TMatchSim behind the engine) runs ahead
//   with guessed buttons and is rolled back when a guess was wrong: it is
//   the picture. The confirmed one is stepped only with both machines' real
//   buttons, one frame as each is confirmed: its events are the sounds and
//   the points (never one from a guess, never one twice), its state the
//   replay's and the desync check's. A step costs a few microseconds, so the
//   second simulation is cheaper than sorting the live one's events into
//   guessed and final ones, and it cannot be wrong about which is which.
// - Fixed steps: the frame time goes into a backlog (at most kMaxBacklog, so
//   a slow frame never makes the game race to catch up, and none of the time
//   spent waiting at the window's edge); while a whole
//   kRollbackStep is in it, one step. After the steps of a frame one input
//   message goes out, also when no step was due or the engine waits: it
//   carries the acknowledgements the other machine's window needs.
// - Time sync: the machine ahead of the other (its frame minus the other's
//   last reported one, less the frames the report was under way, averaged)
//   holds back one step now and then, so neither reaches the window's edge.
//   The round trip is measured here from the acknowledgements, in the frame
//   time the match is given (the transport's own figure is of little use
//   before many packets went both ways).
// - Playback of a replay: no engine and no network; each recorded frame
//   holds every bat's buttons and steps the confirmed simulation, which is
//   then also the picture.
// - Single-threaded; sends through the function it is given, so it knows no
//   transport.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "match/uMatchSim.h"
#include "net/Rollback.h"
#include "net/RollbackWire.h"

namespace rkt2 {

using TBatButtons = std::array<uint8_t, kMaxSimBats>;

// What the match does with a confirmed frame.
class IConfirmedFrames {
  public:
    virtual ~IConfirmedFrames() = default;
    // Frame `sim.Frame() - 1` was stepped with `buttons` (bat order); its
    // events are sim.Events().
    virtual void ConfirmedFrame(const TBatButtons& buttons, const TMatchSim& sim) = 0;
};

class TRollbackPlay {
  public:
    static constexpr float kMaxBacklog = 0.25f;   // s of frame time waiting to be stepped, at most
    static constexpr uint32_t kWaitNotice = 15;   // frames waited in a row before the status line shows
    static constexpr uint32_t kSyncEvery = 20;    // steps at least between two steps held back
    static constexpr float kSyncThreshold = 1.0f; // frames ahead (averaged) that hold a step back
    static constexpr float kFarAhead = 4.0f;      // frames ahead from which steps are held back sooner

    using TSend = std::function<void(const uint8_t* data, uint32_t size, bool reliable)>;

    // A match between two machines; `send` carries messages to the other.
    TRollbackPlay(const TMatchSetup& setup, uint64_t seed, bool isHost, uint32_t inputDelay, TSend send,
                  IConfirmedFrames& confirmed);
    // The playback of a recorded match.
    TRollbackPlay(const TMatchSetup& setup, uint64_t seed, IConfirmedFrames& confirmed);
    ~TRollbackPlay();
    TRollbackPlay(const TRollbackPlay&) = delete;
    TRollbackPlay& operator=(const TRollbackPlay&) = delete;

    // One frame of the match: `dt` of real time passed and this machine's
    // players hold `held` (first bat first). Paused, nothing is stepped and
    // the message tells the other machine so.
    void Frame(float dt, const TFrameButtons& held, bool paused);
    // A message from the other machine (input or hash; others are ignored).
    void Receive(const uint8_t* data, uint32_t size);
    // Playback: one recorded frame, every bat's buttons in bat order.
    void StepRecorded(const TBatButtons& buttons);

    // The simulation the picture shows.
    const TMatchSim& Shown() const { return live_ ? *live_ : confirmed_; }
    const TMatchSim& Confirmed() const { return confirmed_; }
    // The engine waited at the window's edge for kWaitNotice frames in a row.
    bool Waiting() const { return waitFrames_ >= kWaitNotice; }
    bool RemotePaused() const { return remotePaused_; }
    std::optional<uint32_t> DesyncFrame() const { return desync_.DesyncFrame(); }
    uint32_t HashesCompared() const { return desync_.Compared(); }
    uint32_t InputDelay() const { return engine_ ? engine_->InputDelay() : 0; }
    const TRollbackEngine* Engine() const { return engine_.get(); }

  private:
    void Confirm();
    void SendInput(bool paused);

    TMatchSim confirmed_;
    std::unique_ptr<TMatchSim> live_;
    std::unique_ptr<TSimRollbackGame> game_;
    std::unique_ptr<TRollbackEngine> engine_;
    TDesyncCheck desync_;
    TSend send_;
    IConfirmedFrames& listener_;
    uint8_t bats_ = 1; // per machine
    float backlog_ = 0;
    double clock_ = 0; // s of frame time given so far
    uint32_t waitFrames_ = 0;
    bool remotePaused_ = false;
    // Round trip: when each local input was first sent (by frame % kRing).
    std::array<double, TRollbackEngine::kRing> sentAt_{};
    uint32_t lastAck_ = 0;
    float roundTrip_ = 0;
    float ahead_ = 0; // frames this machine is ahead, averaged
    uint32_t sinceHeldBack_ = 0;
};

} // namespace rkt2
