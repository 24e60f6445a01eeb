// Everything a stranger's datagram can reach before ENet: the discovery query
// and answer checks, the frame in front of every ENet packet, and the texts a
// player types (host address, RKT2_NETSIM). The same functions the transport
// runs; ASan and UBSan watch every byte they read.

#include "net/NetSim.h"
#include "net/NetWire.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace rkt2;

namespace {

void Datagram(const uint8_t* data, size_t size);

// A random datagram almost never starts with the 16-byte identifier and is
// 556 bytes long, so a quarter of the inputs build one near the valid ones:
//   0: mode (1 query, 2 answer), 1: size change -8..+7, 2: byte to change
//   (header), 3: its new value, 4..: the answer's record
bool NearlyValid(const uint8_t* data, size_t size)
{
    if (size < 4 || (data[0] & 3) == 0 || (data[0] & 3) == 3)
        return false;
    std::array<uint8_t, kNetAnswerSize> record{};
    std::memcpy(record.data(), data + 4, std::min(size - 4, record.size()));
    const netwire::TDiscoveryDatagram d =
        (data[0] & 3) == 1 ? netwire::MakeQuery() : netwire::MakeAnswer(record.data());
    std::vector<uint8_t> bytes(d.begin(), d.end());
    bytes[data[2] % netwire::kDiscoveryHeaderSize] = data[3];
    bytes.resize(bytes.size() + (data[1] & 15) - 8);
    // Exactly as large as the datagram, so ASan sees every byte read beyond it.
    auto exact = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    Datagram(exact.get(), bytes.size());
    return true;
}

void Datagram(const uint8_t* data, size_t size)
{
    static std::deque<THostNode> hosts;

    // As the receive interceptor sees a datagram.
    if (netwire::IsDiscovery(data, size)) {
        const bool query = netwire::IsQuery(data, size);
        if (const uint8_t* record = netwire::AnswerRecord(data, size)) {
            if (query || record < data || record + kNetAnswerSize > data + size)
                __builtin_trap();
            THostNode node;
            std::memcpy(node.Answer.data(), record, kNetAnswerSize);
            node.Address = record[0] | record[1] << 8;
            node.Port = record[2];
            netwire::AddToHostList(hosts, node);
            if (hosts.size() > netwire::kMaxHosts)
                __builtin_trap();
        } else if (query && size != netwire::kDiscoverySize) {
            __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!NearlyValid(data, size))
        Datagram(data, size);

    // As an ENet packet's body.
    netwire::TFrameView frame;
    if (netwire::ReadFrame(data, size, frame)) {
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < frame.Size; ++i)
            sum = sum + frame.Data[i];
        if (frame.Data + frame.Size != data + size)
            __builtin_trap();
    }

    // As text typed by a player.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string host;
    uint16_t port = 0;
    if (netwire::SplitHostPort(text, 2300, host, port) && (host.empty() || port == 0))
        __builtin_trap();
    if (const auto sim = ParseNetSim(text); sim && !(sim->Loss >= 0 && sim->Loss <= 1 && sim->DelayMs <= 10000))
        __builtin_trap();
    return 0;
}
