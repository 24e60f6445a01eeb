#pragma once
// What the transport puts on the wire besides ENet's own packets, as pure
// functions over bytes: the discovery query and answer, the one-byte frame in
// front of every ENet packet, a host address typed by the player, and the host
// list's order. The transport, its tests and the fuzzer all run this code, so
// what a hostile datagram can reach is exactly what is fuzzed.
//
// Discovery datagrams (query and answer alike, so the host never sends more
// than it was sent):
//   0   16  the game's application identifier
//   16   1  kind: 1 query, 2 answer
//   17   3  reserved, 0
//   20 536  query: padding (not read); answer: the host's setup record
// Anything that starts with the identifier belongs to discovery and never
// reaches ENet; only the exact size with a known kind is taken.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace rkt2 {

// The host's answer to a discovery query: its match setup record.
constexpr uint32_t kNetAnswerSize = 536;

struct THostNode {
    uint32_t Address = 0; // IPv4, host byte order, where the answer came from
    uint16_t Port = 0;    // the host's match port
    std::array<uint8_t, kNetAnswerSize> Answer{};
};

} // namespace rkt2

namespace rkt2::netwire {

// Fixed for every copy of the game; its first byte can never start an ENet
// header that matters, and it is no prefix of anything else we send.
inline constexpr std::array<uint8_t, 16> kAppId = {0xB7, 0x2E, 0x91, 0x4C, 0x5A, 0xD3, 0x46, 0x0F,
                                                   0x8E, 0x63, 0x1D, 0xA9, 0x72, 0xC4, 0x3B, 0xE5};
inline constexpr size_t kDiscoveryHeaderSize = 20;
inline constexpr size_t kDiscoverySize = kDiscoveryHeaderSize + kNetAnswerSize; // 556
inline constexpr uint8_t kKindQuery = 1;
inline constexpr uint8_t kKindAnswer = 2;

using TDiscoveryDatagram = std::array<uint8_t, kDiscoverySize>;

TDiscoveryDatagram MakeQuery();
TDiscoveryDatagram MakeAnswer(const uint8_t* record); // record: kNetAnswerSize bytes

// Starts with the identifier: discovery's, whether well-formed or not.
bool IsDiscovery(const uint8_t* data, size_t size);
bool IsQuery(const uint8_t* data, size_t size);
// The setup record inside a well-formed answer, or nullptr.
const uint8_t* AnswerRecord(const uint8_t* data, size_t size);

// Frames: the first byte of every ENet packet between two copies of the game.
enum class TFrame : uint8_t {
    Payload = 'P', // the match's message follows
    Hello = 'H',   // client -> host after connecting: the connect data follows
    Welcome = 'W', // host -> client: accepted, nothing follows
};
inline constexpr uint32_t kMaxHelloData = 4096;
// ENet's connect data: a connect without it is another program's, refused.
inline constexpr uint32_t kConnectMagic = 0x524B5432; // "RKT2"
// ENet's disconnect data when a host turns a machine away.
inline constexpr uint32_t kRefused = 0x52454655;
// No message of a match comes near this; ENet drops larger packets (its own
// limit would let a peer make us hold 32 MB).
inline constexpr size_t kMaxPacket = 256 * 1024;
struct TFrameView {
    TFrame Kind = TFrame::Payload;
    const uint8_t* Data = nullptr;
    uint32_t Size = 0;
};
// False for an empty packet, an unknown kind, a Welcome with a body or a
// Hello with more than kMaxHelloData bytes.
bool ReadFrame(const uint8_t* data, size_t size, TFrameView& out);

// "name", "a.b.c.d", "name:port": the host part and the port (defaultPort
// without one). Spaces around are ignored. False for an empty host, a port
// that is not 1..65535, or characters no host name has.
bool SplitHostPort(std::string_view text, uint16_t defaultPort, std::string& host, uint16_t& port);

// A port from the settings: 1..65535, else 0.
uint16_t ValidPort(int32_t port);

// Newest first; a host that answers again moves to the head with its new
// answer instead of being listed twice. At most kMaxHosts entries.
inline constexpr size_t kMaxHosts = 32;
void AddToHostList(std::deque<THostNode>& list, const THostNode& node);

} // namespace rkt2::netwire
