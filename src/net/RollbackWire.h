#pragma once
// The messages of a rollback match, as bytes on the wire: the input message
// (each frame's buttons of the sender's bats) and the state hash message.
//
// Design note
// - The input message goes unreliably, many times a second. Every message
//   repeats all the sender's inputs that the other machine has not yet
//   acknowledged (from its acknowledged count on, at most kMaxInputFrames),
//   so a lost datagram costs nothing: the next one carries the same frames.
//   It also acknowledges the other machine's inputs (how many frames of them,
//   from frame 0, the sender holds without a gap) and tells the frame the
//   sender simulates next, for the two machines to keep in time.
// - Layout, little-endian, no padding:
//     0  type = mtRollbackInput
//     1  bats per frame, 1 or 2 (the match's; anything else is refused)
//     2  n, frames carried, 1..kMaxInputFrames
//     3  flags: bit 0, the sender is paused (other bits unused, 0)
//     4  first frame carried (32-bit)
//     8  acknowledged: frames of the receiver's inputs the sender holds
//    12  the sender's next frame
//    16  n x bats bytes: frame by frame, each bat's buttons
//   The size must be exactly 16 + n x bats.
// - The state hash message: 0 type = mtRollbackHash, 1..3 unused, 4 frame
//   (32-bit), 8 the state hash after that frame was stepped (64-bit); 16 bytes.
// - The hello message, sent once each way, reliably, when the match starts:
//     0  type = mtRollbackHello
//     1  the rollback protocol's version (kRollbackProtocol)
//     2  bats per machine, 1 or 2
//     3  unused (0)
//     4  the seed of the match's generator (64-bit; the host's counts)
//    12  the game's version, kHelloVersionField bytes, zero-terminated
//   48 bytes. Two machines play a rollback match only when both the protocol
//   and the game's version are the same: a rollback match runs the same
//   simulation on both, and another version may step it differently.
// - The host's discovery answer (the classic setup record) tells the
//   protocol in its byte 2 (kProtocolClassic, kProtocolRollback) and a tag of
//   its version in byte 3 (VersionTag), bytes the classic match leaves
//   unused, so a joining machine can refuse before it connects.
// - Decoding reads bytes from another machine: the type, the bat count, the
//   frame count and the exact size are checked before anything else is read;
//   a first frame whose run would pass 2^32 is refused; buttons are masked to
//   the five that exist. The records are of fixed size: decoding allocates
//   nothing. Whether the frames are inside the window is the engine's
//   question (Rollback.h), which ignores those that are not.
// - The types are apart from the classic network match's (0..3), so neither
//   protocol can read the other's messages as its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rkt2 {

constexpr uint8_t mtRollbackInput = 16;
constexpr uint8_t mtRollbackHash = 17;
constexpr uint8_t mtRollbackHello = 18;

// What the discovery answer's byte 2 says the host plays.
constexpr uint8_t kProtocolClassic = 0;
constexpr uint8_t kProtocolRollback = 1;
// The version of the rollback messages themselves.
constexpr uint8_t kRollbackProtocol = 1;

constexpr uint32_t kInputHeaderSize = 16;
constexpr uint32_t kMaxInputFrames = 32; // frames one input message may carry
constexpr uint32_t kMaxBatsPerMachine = 2;
constexpr uint32_t kMaxInputMsgSize = kInputHeaderSize + kMaxInputFrames * kMaxBatsPerMachine;
constexpr uint32_t kHashMsgSize = 16;
constexpr uint32_t kHelloVersionField = 36;
constexpr uint32_t kHelloMsgSize = 12 + kHelloVersionField;
// The buttons that exist: up 1, down 2, left 4, right 8, fire 16.
constexpr uint8_t kButtonMask = 31;

struct TInputMsg {
    uint8_t Bats = 1;        // per frame, 1 or 2
    uint8_t Count = 0;       // frames carried
    uint32_t FirstFrame = 0; // of the first frame carried
    uint32_t Ack = 0;        // the receiver's frames the sender holds
    uint32_t SenderFrame = 0;
    bool Paused = false; // the sender's match stands still (its player paused it)
    // Buttons[frame - FirstFrame][bat]; only the first Count rows count.
    std::array<std::array<uint8_t, kMaxBatsPerMachine>, kMaxInputFrames> Buttons{};
};

struct THashMsg {
    uint32_t Frame = 0;
    uint64_t Hash = 0;
};

struct THelloMsg {
    uint8_t Protocol = kRollbackProtocol;
    uint8_t Bats = 1;
    uint64_t Seed = 0;
    std::string GameVersion; // printable, at most kHelloVersionField - 1 characters
};

struct TInputBytes {
    std::array<uint8_t, kMaxInputMsgSize> Bytes{};
    uint32_t Size = 0;
};

// The bytes of a message; Count is limited to 1..kMaxInputFrames and Bats to
// 1..2, and buttons are masked, so what is written always decodes.
TInputBytes EncodeInput(const TInputMsg& m);
std::array<uint8_t, kHashMsgSize> EncodeHash(const THashMsg& m);

// Nothing unless the payload is a well-formed input message for a match of
// `bats` bats per machine (see the design note).
std::optional<TInputMsg> DecodeInput(const uint8_t* data, uint32_t size, uint8_t bats);
std::optional<THashMsg> DecodeHash(const uint8_t* data, uint32_t size);

// A version longer than the field is cut; characters outside printable
// ASCII are written as '?'.
std::array<uint8_t, kHelloMsgSize> EncodeHello(const THelloMsg& m);
// Nothing unless the size and type are right, the bats 1 or 2, and the
// version a terminated run of printable characters.
std::optional<THelloMsg> DecodeHello(const uint8_t* data, uint32_t size);
// One byte that differs between most pairs of versions (FNV-1a, folded).
uint8_t VersionTag(std::string_view gameVersion);

} // namespace rkt2
