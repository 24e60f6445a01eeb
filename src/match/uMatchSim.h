#pragma once
// TMatchSim: the whole simulation of a rollback network match, and its
// snapshots. Both machines run one each, fed the same buttons for every bat
// frame by frame, and so stay in the same state without ever sending one.
//
// Design note
// - What it owns: a playfield with the match's bats (LeftBat1, RightBat1 and,
//   in a double match, RightBat2 and LeftBat2, the bat order of the classic
//   network match) and its ball; the rules (score, serve, winner); and a
//   generator of its own (TPlayField::Generator), seeded from the setup's
//   seed, which nothing but this simulation draws from. The sounds a court
//   plays draw from the process's generator and the two machines play
//   different courts' sounds, so a shared generator would make them differ
//   at the first point.
// - No pictures, boards, sounds or keys: a step reports what happened (a
//   hit, a border, a point, a serve) as events, and the session shows and
//   sounds them once the frame is confirmed (a rollback re-runs frames, and a
//   sound played from a guessed frame may never have happened).
// - Fixed steps: Step always advances kRollbackStep (1/60 s). Both machines
//   must step the same sequence of time steps, so no measured frame time may
//   reach the physics.
// - A snapshot (TMatchSnapshot) is plain data of fixed size holding every
//   field a frame reads and writes: of each bat and the ball every moving
//   part (positions, speeds, forces, spin, who holds the ball, the wiggle and
//   serve-lock timers, the requests, even the ball's colour), the rally, the
//   serve timer, the score, who won, the frame number and the generator.
//   Fields set once from the setup and never written again (sizes, speeds
//   and damping of bats and balls) are left out. Saving is a copy of about
//   half a kilobyte, with no allocation; loading is the same copy back (the
//   ball's picture is filled again only when its colour changed).
// - Single-threaded, like the playfield.
//
// Where rollback lives in the house
// - net/RollbackWire and net/Rollback: the bytes of the input and hash
//   messages and the engine (frames, prediction, confirmation, rollback).
//   They know buttons and frame numbers only, no simulation, so they sit on
//   the transport's floor and are tested without a court.
// - match/uMatchSim (here): the simulation, its snapshots, the engine's view
//   of it (TSimRollbackGame) and the desync check. The rollback session,
//   beside TNetSession, will own a TMatchSim, a TSimRollbackGame, an engine
//   and a TNetPeer; the setup record, discovery and join stay the classic
//   match's (with the protocol and the version in the host's answer).
// - Its frame loop: the measured step goes into an accumulator (capped, so
//   a stall never makes it race); while a whole kRollbackStep is in it, one
//   Advance with this frame's buttons, then the input message goes out
//   (unreliably) and the accumulator loses a step. The picture is the court
//   as it stands after the last Advance; sounds and boards follow the
//   events of frames as they become confirmed (EventsOf).
// - replay/ records what the session tells the recorder seam: every bat's
//   buttons of each confirmed frame, which a TMatchSim plays back alone.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/Random.h"
#include "match/uNetMessages.h"
#include "match/uReplaySeam.h"
#include "net/Rollback.h"
#include "sim/uPlayField.h"

namespace rkt2 {

constexpr float kRollbackStep = 1.0f / 60.0f; // s of one simulated frame
constexpr int32_t kMaxSimBats = 4;

// What a step reports, in the order it happened.
enum class TSimEventKind : uint8_t {
    Hit,    // A: the bat's side (0 left, 1 right); B: the hit kind (hk*)
    Border, // the top or bottom: A the border (bdTop, bdBottom); X the pan, Y the speed
    Point,  // A: psRightWon or psLeftWon; B: the rally's contacts (at most 255)
    Served, // A: the bat's index in the bat order
    Won,    // A: psRightWon or psLeftWon
};

struct TSimEvent {
    TSimEventKind Kind = TSimEventKind::Hit;
    uint8_t A = 0;
    uint8_t B = 0;
    float X = 0;
    float Y = 0;
};

// The events of one step. Fixed room, so a step never allocates; a frame
// holds a handful at most (more is no real rally: the rest are dropped).
struct TSimEvents {
    static constexpr int32_t kCapacity = 16;
    std::array<TSimEvent, kCapacity> Items{};
    int32_t Count = 0;
    void Add(const TSimEvent& e)
    {
        if (Count < kCapacity)
            Items[size_t(Count++)] = e;
    }
};

// Everything of a moving object that changes during play.
struct TObjectSnapshot {
    bool CommitMove = false;
    TVector2D Acceleration;
    TVector2D NextPosition;
    TVector2D Position;
    TVector2D Velocity;
    uint32_t Color = 0;
};

struct TBatSnapshot {
    TObjectSnapshot Object;
    bool HoldsBall = false;
    TVector2D HoldOffset;
    int32_t Wiggles = 0;
    float WiggleTimer = 0;
    float ServeLockTimer = 0;
    uint8_t Input = 0;
};

struct TBallSnapshot {
    TObjectSnapshot Object;
    float IdleTime = 0;
    float Spin = 0;
    bool Curve = false;
    bool Held = false;
};

struct TMatchSnapshot {
    uint32_t Frame = 0; // frames stepped so far
    std::array<TBatSnapshot, kMaxSimBats> Bats{};
    TBallSnapshot Ball;
    int32_t RallyCount = 0;
    float ServeTimer = 0;
    int32_t LeftPoints = 0;
    int32_t RightPoints = 0;
    bool Over = false;
    TRandomState Random;
};

class TMatchSim : public IPlayFieldListener {
  public:
    static constexpr float kServeLock = 0.05f; // s without sideways requests after a serve

    // The match of the setup (its physics, single or double), with the
    // generator seeded from `seed` (both machines are given the same one).
    // The first serve target is drawn at once.
    TMatchSim(const TMatchSetup& setup, uint64_t seed);
    ~TMatchSim() override;
    TMatchSim(const TMatchSim&) = delete;
    TMatchSim& operator=(const TMatchSim&) = delete;

    int32_t BatCount() const { return field_->BatCount(); }
    // One fixed step with each bat's buttons (ib* bits; others are ignored),
    // in the bat order. Nothing moves once the match is over; the frame
    // counts all the same.
    void Step(const std::array<uint8_t, kMaxSimBats>& buttons);

    void Save(TMatchSnapshot& out) const;
    void Load(const TMatchSnapshot& in);

    // The replays' state hash of the match now.
    uint64_t Hash() const;
    // A hash of every field a snapshot holds (the generator too).
    uint64_t FullHash() const;

    // What the last Step reported.
    const TSimEvents& Events() const { return events_; }

    uint32_t Frame() const { return frame_; }
    int32_t LeftPoints() const { return leftPoints_; }
    int32_t RightPoints() const { return rightPoints_; }
    bool Over() const { return over_; }
    bool IsDouble() const { return isDouble_; }
    const TPlayField& Field() const { return *field_; }
    TPlayField& Field() { return *field_; }
    const TBall& Ball() const { return *ball_; }

    // IPlayFieldListener: the rules.
    bool BallAtBorder(TBall& ball, uint8_t border) override;
    void BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind) override;

  private:
    void ServeTo(uint8_t target);
    TBat* ServeTargetBat(uint8_t target) const;

    std::unique_ptr<TPlayField> field_;
    TRandom random_;
    bool isDouble_ = false;
    TBall* ball_ = nullptr;
    uint32_t frame_ = 0;
    int32_t leftPoints_ = 0;
    int32_t rightPoints_ = 0;
    bool over_ = false;
    TSimEvents events_;
};

// Every field of the snapshot into a hash (FNV-1a over the fields' bits).
uint64_t SnapshotHash(const TMatchSnapshot& s);

// A match simulation as the rollback engine drives it: the snapshots of the
// last kSnapshots frames, the two machines' buttons put on the bats of each
// side, and the events of each frame as last stepped (a session sounds those
// of a frame once it is confirmed, so a rollback neither repeats nor takes
// back anything heard).
class TSimRollbackGame : public IRollbackGame {
  public:
    static constexpr uint32_t kEventFrames = TRollbackEngine::kRing;

    // The host plays the right side, the joining machine the left.
    TSimRollbackGame(TMatchSim& sim, bool isHost) : sim_(sim), isHost_(isHost) {}

    void SaveState(uint32_t frame) override;
    void LoadState(uint32_t frame) override;
    void AdvanceFrame(uint32_t frame, const TFrameButtons& local, const TFrameButtons& remote) override;

    // The state kept for the start of `frame` (one of the last kSnapshots):
    // once the frames before it are confirmed, the confirmed state, the one
    // both machines hash to find out whether they still agree.
    const TMatchSnapshot& SnapshotOf(uint32_t frame) const { return snapshots_[frame % snapshots_.size()]; }
    // The full hash of the state at the start of `frame` as last saved, for
    // the frames that are multiples of TDesyncCheck::kInterval among the
    // last few seconds; nothing for others.
    std::optional<uint64_t> HashOf(uint32_t frame) const;
    // The events of the frame as it was last stepped (kept kEventFrames frames).
    const TSimEvents& EventsOf(uint32_t frame) const { return events_[frame % kEventFrames]; }
    // Each bat's buttons in the bat order, from the two machines' buttons.
    std::array<uint8_t, kMaxSimBats> BatButtons(const TFrameButtons& local, const TFrameButtons& remote) const;

  private:
    TMatchSim& sim_;
    bool isHost_;
    std::array<TMatchSnapshot, TRollbackEngine::kSnapshots> snapshots_{};
    std::array<TSimEvents, kEventFrames> events_{};
    struct THashSlot {
        uint32_t Frame = UINT32_MAX;
        uint64_t Hash = 0;
    };
    std::array<THashSlot, 4> hashes_{};
};

// Desync detection. Every kInterval frames (a simulated second) each machine
// sends the full hash of its state at the start of that frame, once every
// frame before it is confirmed (then no rollback can change it any more:
// a hash taken earlier may be of a guess, and would cry desync for nothing).
// The other machine's hash of the same frame must be the same. A few
// seconds of hashes are kept on each side; a message for a frame that is no
// multiple of kInterval, or long gone, is ignored. Fixed rings: a peer can
// make it allocate nothing (it can claim a desync, which only ends a match
// it could leave anyway).
class TDesyncCheck {
  public:
    static constexpr uint32_t kInterval = 60; // frames

    // After each Advance: the own hash to send, when one more frame of the
    // interval has become final.
    std::optional<THashMsg> Poll(const TSimRollbackGame& game, uint32_t confirmedFrames);
    // The same from a simulation stepped with confirmed inputs only: its full
    // hash once it has stepped `frame` frames. Nothing to send unless the
    // frame is a multiple of kInterval (frame 0 is the setup's).
    std::optional<THashMsg> OwnHash(uint32_t frame, uint64_t hash);
    void Receive(const THashMsg& m);
    // The first frame whose hashes differed.
    std::optional<uint32_t> DesyncFrame() const { return desync_; }
    uint32_t Compared() const { return compared_; }

  private:
    struct TSlot {
        uint32_t Frame = UINT32_MAX;
        uint64_t Hash = 0;
    };
    static size_t SlotOf(uint32_t frame) { return (frame / kInterval) % 8; }
    void Compare(uint32_t frame);

    uint32_t next_ = kInterval; // the next own frame to send (frame 0 is the setup's)
    std::array<TSlot, 8> own_{};
    std::array<TSlot, 8> remote_{};
    std::optional<uint32_t> desync_;
    uint32_t compared_ = 0;
};

} // namespace rkt2
