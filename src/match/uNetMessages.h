#pragma once
// The four messages of a network match, as the bytes that go over the wire and
// as the records the match works with.
//
// Design note
// - Every message is one payload whose first byte is its type. Multi-byte
//   values are little-endian, floats IEEE singles, no padding but the bytes
//   marked unused. The layout of each record is written down once (LayoutOf in
//   the .cpp) and walked by both the writer and the reader, so the two can
//   never disagree.
// - Reading is for bytes from another machine: MessageType checks the type and
//   the exact size before anything else is read (the one size check), and each
//   Decode then checks the numbers, so nothing non-finite, out of the court or
//   out of range reaches the physics or the drawing. Names and the court name
//   are read only up to their terminator inside their 129-byte field.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/QRVector2D.h"
#include "sim/uConfig.h"

namespace rkt2 {

// Message types (the first byte).
constexpr uint8_t mtSetup = 0;
constexpr uint8_t mtState = 1;
constexpr uint8_t mtScore = 2;
constexpr uint8_t mtServed = 3;

// Sizes on the wire, in bytes.
constexpr uint32_t kMatchSetupSize = 536;
constexpr uint32_t kStateMsgSize = 52;
constexpr uint32_t kScoreMsgSize = 16;
constexpr uint32_t kServedMsgSize = 2;
constexpr uint32_t kConfigBlockSize = 144; // the physics configuration inside the setup
constexpr uint32_t kNameFieldSize = 129;   // court and player names, zero-terminated
constexpr uint32_t kNameMaxLength = 128;   // characters that fit a name field

// The court used when the host's court name is not a plain folder name.
inline constexpr const char* kFallbackCourt = "Classic";

// Serve targets of the score message: 1 LeftBat1, 2 LeftBat2, 3 RightBat1,
// 4 RightBat2 (in a single match 2 counts as 1 and 4 as 3).
constexpr uint8_t stLeftBat1 = 1;
constexpr uint8_t stLeftBat2 = 2;
constexpr uint8_t stRightBat1 = 3;
constexpr uint8_t stRightBat2 = 4;

// How far outside the 640 x 480 court a received position may lie (px), the
// largest received speed (px/s), and the largest magnitude of a received
// physics number: far beyond any real setup, small enough that the physics
// stays finite with them.
constexpr float kMaxPositionOutside = 1000.0f;
constexpr float kMaxReceivedSpeed = 100000.0f;
constexpr float kMaxConfigMagnitude = 1.0e6f;

// The setup record: the host's answer to a search, the client's connect data,
// and the client's setup message with its own names.
struct TMatchSetup {
    bool IsDouble = false;
    // What the host plays (kProtocolClassic, kProtocolRollback of
    // net/RollbackWire.h) and a tag of its version; told in the discovery
    // answer, 0 in everything else.
    uint8_t Protocol = 0;
    uint8_t VersionTag = 0;
    TGameConfig Config;
    std::string Court; // folder name under the courts folder
    std::string Name1;
    std::string Name2;
};

struct TBatState {
    TVector2D Position;
    TVector2D Velocity;
    uint8_t Input = 0; // brUp | brDown | brLeft | brRight
};

// Sent by both machines about their own bats: A is the sender's first bat, B
// its second (double match); the ball is the host's.
struct TStateMsg {
    TBatState A;
    TBatState B;
    TVector2D BallPosition;
    TVector2D BallVelocity;
};

// Host to client after every point and at the start.
struct TScoreMsg {
    int32_t LeftPoints = 0;
    int32_t RightPoints = 0;
    uint8_t ServeTarget = stLeftBat1;
};

using TSetupBytes = std::array<uint8_t, kMatchSetupSize>;
using TStateBytes = std::array<uint8_t, kStateMsgSize>;
using TScoreBytes = std::array<uint8_t, kScoreMsgSize>;
using TServedBytes = std::array<uint8_t, kServedMsgSize>;

TSetupBytes EncodeSetup(const TMatchSetup& m);
TStateBytes EncodeState(const TStateMsg& m);
TScoreBytes EncodeScore(const TScoreMsg& m);
TServedBytes EncodeServed();

// The type of a received payload when its size is exactly that type's size;
// nothing for an empty, unknown, short or long payload.
std::optional<uint8_t> MessageType(const uint8_t* data, uint32_t size);

// Readers of received payloads: nothing unless the type and size are right and
// the content is usable (see each). Names are cut at kNameMaxLength; a court
// name that is not a plain folder name becomes kFallbackCourt.
// Setup: a usable physics configuration (ValidConfig).
std::optional<TMatchSetup> DecodeSetup(const uint8_t* data, uint32_t size);
// State: bat A always; bat B in a double match; the ball when withBall. The
// request bits are kept to the four that exist. Fields not asked for are 0.
std::optional<TStateMsg> DecodeState(const uint8_t* data, uint32_t size, bool isDouble, bool withBall);
// Score: points not negative, serve target 1..4.
std::optional<TScoreMsg> DecodeScore(const uint8_t* data, uint32_t size);

// Finite numbers of a sane magnitude, bat and ball sizes and the three areas
// inside the 640 x 480 court, PointsToWin at least 1.
bool ValidConfig(const TGameConfig& c);
// A court name from another machine is a folder name, never a path: empty, or
// free of "/", "\\", ".." and control characters.
bool IsPlainFolderName(const std::string& name);

} // namespace rkt2
