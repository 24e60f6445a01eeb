#pragma once
// What a match knows of replays: the start it is built from, the end and the
// state hash it reports, and the seam it is recorded and played through.
//
// Design note
// - Recording and playing back live one floor up (replay/); a session only
//   calls the seam. Per frame it tells an IReplayRecorder the buttons of each
//   local bat (in bat order), every message received from the other machine,
//   and the end of the frame; while a replay plays, it takes the buttons and
//   the messages from a TReplayFeed instead of the keyboard and the network.
// - The recorder is an interface so that this floor holds no file format: a
//   concrete recorder here would pack frames, and so pull the format (and
//   every arrow it brings) into match/. The one in replay/uReplayTape packs
//   them and knows the file; a session owns whichever recorder it was
//   handed, at the cost of a virtual call per bat and frame. The feed is a
//   plain holder of one recorded frame, so it needs no interface. This
//   leaves match/ with no arrow up to replay/ and replay/ with arrows down
//   only.
// - The start (TReplayStart) is plain data: every kind of match can be built
//   from it (uMatchFactory), which is how playback rebuilds the recorded one.

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/Random.h"
#include "match/uNetMessages.h"
#include "sim/QRVector2D.h"

namespace rkt2 {

class TGameSession;
class TPlayField;

constexpr uint32_t kMaxReplayMessages = 64; // received messages before one frame

enum class TReplayKind : uint8_t {
    TwoPlayers = 1,
    Computer = 2,
    NetHost = 3,   // this machine's side of a network match it hosted
    NetClient = 4, // ... that it joined
    // A rollback network match, as either machine kept it: every bat's
    // buttons of each confirmed frame (bat order), the same on both.
    NetRollback = 5,
};

// Buttons a recorded frame holds at most: a double rollback match's four bats.
constexpr uint8_t kMaxReplayBats = 4;
using TReplayButtons = std::array<uint8_t, kMaxReplayBats>;

// A local bat's buttons in one frame: the bat requests, and fire (serve).
constexpr uint8_t ibUp = 1;    // = brUp
constexpr uint8_t ibDown = 2;  // = brDown
constexpr uint8_t ibLeft = 4;  // = brLeft
constexpr uint8_t ibRight = 8; // = brRight
constexpr uint8_t ibFire = 16;
constexpr uint8_t ibAll = 31;

struct TReplayStart {
    TReplayKind Kind = TReplayKind::TwoPlayers;
    uint8_t Level = 0;       // 1..5 against the computer, else 0
    std::string GameVersion; // of the recording game
    int64_t Date = 0;        // s since 1970 (UTC) when the match began
    TRandomState Random;     // the generator as the match began
    // Physics setup, the background's court and whether the network match is
    // a double one. Names: two players: Name1 the right player, Name2 the
    // left; computer: Name2 the opponent's name; network: the host's names.
    TMatchSetup Setup;
    std::string SoundCourt; // the recording player's own court: sounds and music
    std::string OwnName1;   // network: this machine's players
    std::string OwnName2;

    // Bats whose buttons a frame holds: two players and a double network
    // match have two, the others one; a rollback match all its bats.
    uint8_t LocalBats() const;
};

// How the match ended (or was left).
struct TReplayEnd {
    std::string LeftName;
    std::string RightName;
    int32_t LeftPoints = 0;
    int32_t RightPoints = 0;
    uint64_t Hash = 0; // MatchStateHash after the last frame
    friend bool operator==(const TReplayEnd&, const TReplayEnd&) = default;
};

// One frame as played back. Messages point into the storage of what reads
// the recording and stay valid until it reads the next frame.
struct TReplayFrame {
    float Dt = 0;
    TReplayButtons Input{};
    std::vector<std::span<const uint8_t>> Messages;
};

// What a recorded match calls, frame by frame.
class IReplayRecorder {
  public:
    virtual ~IReplayRecorder() = default;
    // A local bat's buttons this frame, in the order the bats are read.
    virtual void Buttons(uint8_t buttons) = 0;
    // A message from the other machine, received before the next frame.
    virtual void Received(const uint8_t* data, uint32_t size) = 0;
    // The frame's physics and rules are done.
    virtual void EndFrame(float dt, const TGameSession& match) = 0;
};

// The recorded frame a match is playing now.
class TReplayFeed {
  public:
    void Begin(const TReplayFrame& f)
    {
        frame_ = &f;
        slot_ = 0;
    }
    uint8_t NextButtons() { return frame_ != nullptr && slot_ < frame_->Input.size() ? frame_->Input[slot_++] : 0; }
    const TReplayFrame* Frame() const { return frame_; }

  private:
    const TReplayFrame* frame_ = nullptr;
    size_t slot_ = 0;
};

// FNV-1a, 64 bits, over little-endian words: the state hashes' one spelling.
struct TStateHasher {
    uint64_t h = 0xcbf29ce484222325ull;
    void Byte(uint8_t c)
    {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    void Add(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            Byte(uint8_t(v >> (8 * i)));
    }
    void F(float v) { Add(std::bit_cast<uint32_t>(v)); }
    void V(const TVector2D& v)
    {
        F(v.x);
        F(v.y);
    }
};

// A hash of everything the rules and the physics decide: every bat and ball
// (positions, speeds, spin, requests, who holds the ball), the rally, the
// serve timer, both scores and whether the match is over.
uint64_t MatchStateHash(const TPlayField& field, int32_t leftPoints, int32_t rightPoints, bool over);
inline uint32_t FoldHash(uint64_t h)
{
    return uint32_t(h ^ (h >> 32));
}

} // namespace rkt2
