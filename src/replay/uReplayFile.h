#pragma once
// A replay file: what a match was made of and everything that reached it from
// outside, so that running the same code on it again ends in the same state.
//
// Design note
// - A match is its start (kind, computer level, the generator's seed and
//   state, the physics setup record as the network sends it, courts, names)
//   plus, frame by frame, the step dt and the buttons held for each local bat;
//   a network match adds every message received, stored with the frame before
//   which it arrived. The computer opponents draw from the generator, so their
//   moves need no recording.
// - Frames are packed (TFrameEncoder / TFrameCursor): a lead byte per frame
//   says whether dt is the last one, the one before, a whole number of
//   milliseconds or a raw float, whether the buttons changed, whether messages
//   follow, and how many identical frames repeat it. A minute of play is a few
//   kilobytes. A received message is stored as its difference (XOR) from the
//   last message of the same size: a mask of the bytes that changed, then
//   those bytes, since most of a state message repeats the one before.
// - Every simulated second the recording keeps a hash of the state, and at the
//   end the boards and a hash of the final bat and ball state, so a run that
//   goes astray is caught at the second where it first differs.
// - The file is untrusted: its size is checked before it is read (64 MB at
//   most), then magic, version, stated length and checksum, then every field;
//   nothing is allocated by a count from the file before the count has been
//   checked against the bytes left. The physics setup passes the network's
//   own checks. One layout (ReplayLayout in the .cpp) is walked by both the
//   writer and the reader.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "app/Random.h"
#include "match/uNetMessages.h"

namespace rkt2 {

class TPlayField;

constexpr uint16_t kReplayVersion = 1;
constexpr uint64_t kMaxReplayBytes = 64ull << 20; // larger files are refused unread
constexpr uint32_t kMaxReplayMessages = 64;       // received messages before one frame
constexpr size_t kReplaysKept = 20;               // the game's own recordings kept, the newest by date
constexpr uint32_t kMaxRecordedFrames = 1000000;  // about 4.6 hours at 60 frames a second; later frames are not recorded
inline constexpr const char* kReplayExtension = ".rkr";

enum class TReplayKind : uint8_t {
    TwoPlayers = 1,
    Computer = 2,
    NetHost = 3,   // this machine's side of a network match it hosted
    NetClient = 4, // ... that it joined
};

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

    // Bats played at this machine's keyboard: two players and a double
    // network match have two, the others one.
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

// The state hash (folded to 32 bits) after frame Frame (0-based): one for
// every whole simulated second.
struct TReplayCheckpoint {
    uint32_t Frame = 0;
    uint32_t Hash = 0;
    friend bool operator==(const TReplayCheckpoint&, const TReplayCheckpoint&) = default;
};

struct TReplay {
    TReplayStart Start;
    uint32_t FrameCount = 0;
    std::vector<uint8_t> Frames; // packed (TFrameEncoder)
    std::vector<TReplayCheckpoint> Checkpoints;
    TReplayEnd End;
};

// One frame as played back. Messages point into the cursor's storage and
// stay valid until its next frame.
struct TReplayFrame {
    float Dt = 0;
    std::array<uint8_t, 2> Input{};
    std::vector<std::span<const uint8_t>> Messages;
};

class TFrameEncoder {
public:
    explicit TFrameEncoder(uint8_t localBats) : bats_(localBats) {}
    void Add(float dt, const std::array<uint8_t, 2>& input, const std::vector<std::vector<uint8_t>>& messages);
    // Writes what is pending; the packed frames and their number.
    const std::vector<uint8_t>& Finish();
    uint32_t Count() const { return count_; }

private:
    void Flush();
    uint8_t bats_;
    std::vector<uint8_t> out_;
    uint32_t count_ = 0;
    bool pending_ = false;
    uint32_t pendingDt_ = 0; // float bits
    std::array<uint8_t, 2> pendingInput_{};
    std::vector<std::vector<uint8_t>> pendingMessages_;
    std::map<size_t, std::vector<uint8_t>> lastMessage_; // by size
    uint32_t repeats_ = 0;
    std::array<uint32_t, 2> dts_{}; // the current and the other recent dt, as float bits
    std::array<uint8_t, 2> input_{};
};

class TFrameCursor {
public:
    TFrameCursor(std::span<const uint8_t> frames, uint8_t localBats) : data_(frames), bats_(localBats) {}
    // The next frame; false at the end of the data or when it is malformed
    // (then Error() says what).
    bool Next(TReplayFrame& f);
    const std::string& Error() const { return error_; }
    uint32_t Index() const { return index_; } // frames delivered so far

private:
    bool Fail(const std::string& what);
    bool ReadVarint(uint32_t& v);
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    uint8_t bats_;
    uint32_t index_ = 0;
    uint32_t repeats_ = 0;
    std::array<uint32_t, 2> dts_{};
    std::array<uint8_t, 2> input_{};
    std::string error_;
    std::map<size_t, std::vector<uint8_t>> lastMessage_; // by size: at most kMatchSetupSize of them
    std::vector<std::vector<uint8_t>> messages_;          // this frame's
};

// The whole file.
std::vector<uint8_t> EncodeReplay(const TReplay& r);
// Parses and checks every field and walks every frame. False with a one-line
// reason in `error` when the bytes are not a replay this game can play.
bool DecodeReplay(std::span<const uint8_t> bytes, TReplay& r, std::string& error);
// Reads the file (refusing anything but a regular file of at most
// kMaxReplayBytes before reading it) and decodes it.
bool ReadReplayFile(const std::string& fileName, TReplay& r, std::string& error);
// Sets the stated length and the checksum of encoded bytes (the writer does;
// tests and the fuzzer use it to reach the fields behind the checksum).
void SealReplay(std::vector<uint8_t>& bytes);
uint32_t Crc32(std::span<const uint8_t> bytes);

// A hash of everything the rules and the physics decide: every bat and ball
// (positions, speeds, spin, requests, who holds the ball), the rally, the
// serve timer, both scores and whether the match is over.
uint64_t MatchStateHash(const TPlayField& field, int32_t leftPoints, int32_t rightPoints, bool over);
inline uint32_t FoldHash(uint64_t h)
{
    return uint32_t(h ^ (h >> 32));
}

// "two players", "computer level 3", "network host", "network client".
std::string ReplayKindName(const TReplayStart& s);

} // namespace rkt2
