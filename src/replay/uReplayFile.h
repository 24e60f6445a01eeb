#pragma once
// The replay file (".rkr"): what a match was made of and everything that
// reached it from outside, so that running the same code on it again ends in
// the same state.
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

#include "match/uReplaySeam.h"

namespace rkt2 {

constexpr uint16_t kReplayVersion = 1;
constexpr uint64_t kMaxReplayBytes = 64ull << 20; // larger files are refused unread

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

class TFrameEncoder {
  public:
    explicit TFrameEncoder(uint8_t localBats) : bats_(localBats) {}
    void Add(float dt, const TReplayButtons& input, const std::vector<std::vector<uint8_t>>& messages);
    // Writes what is pending; the packed frames and their number.
    const std::vector<uint8_t>& Finish();
    uint32_t Count() const { return count_; }

  private:
    void Flush();
    void PutMessage(const std::vector<uint8_t>& m);
    uint8_t bats_;
    std::vector<uint8_t> out_;
    uint32_t count_ = 0;
    bool pending_ = false;
    uint32_t pendingDt_ = 0; // float bits
    TReplayButtons pendingInput_{};
    std::vector<std::vector<uint8_t>> pendingMessages_;
    std::map<size_t, std::vector<uint8_t>> lastMessage_; // by size
    uint32_t repeats_ = 0;
    std::array<uint32_t, 2> dts_{}; // the current and the other recent dt, as float bits
    TReplayButtons input_{};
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
    bool ReadMessage(std::vector<uint8_t>& m); // into the last message of its size, then m
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    uint8_t bats_;
    uint32_t index_ = 0;
    uint32_t repeats_ = 0;
    std::array<uint32_t, 2> dts_{};
    TReplayButtons input_{};
    std::string error_;
    std::map<size_t, std::vector<uint8_t>> lastMessage_; // by size: at most kMatchSetupSize of them
    std::vector<std::vector<uint8_t>> messages_;         // this frame's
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

// "two players", "computer level 3", "network host", "network client".
std::string ReplayKindName(const TReplayStart& s);

} // namespace rkt2
