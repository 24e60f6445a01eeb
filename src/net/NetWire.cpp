/*
 * Builds and checks the bytes of discovery datagrams and packet frames, parses a typed host
 * address, and keeps the host list in order. The functions hold no state between calls. Both
 * datagram makers start from one shared header builder, and both well-formedness tests go through
 * one strict check, so the two sides agree on the layout. Parsers report bad input by their return
 * value and fill their outputs only on success.
 */
#include "net/NetWire.h"

#include <algorithm>
#include <cstring>

namespace rkt2::netwire {

namespace {

TDiscoveryDatagram Header(uint8_t kind)
{
    // Zeroing the whole array sets the reserved bytes, which IsKind insists on, and a query's
    // padding.
    TDiscoveryDatagram d{};
    std::copy(kAppId.begin(), kAppId.end(), d.begin());
    d[16] = kind;
    return d;
}

bool IsKind(const uint8_t* data, size_t size, uint8_t kind)
{
    // The exact size is tested first, so reading bytes 16 to 19 stays in bounds.
    return size == kDiscoverySize && IsDiscovery(data, size) && data[16] == kind && data[17] == 0 && data[18] == 0 &&
           data[19] == 0;
}

} // namespace

TDiscoveryDatagram MakeQuery()
{
    return Header(kKindQuery);
}

TDiscoveryDatagram MakeAnswer(const uint8_t* record)
{
    TDiscoveryDatagram d = Header(kKindAnswer);
    std::memcpy(d.data() + kDiscoveryHeaderSize, record, kNetAnswerSize);
    return d;
}

bool IsDiscovery(const uint8_t* data, size_t size)
{
    return data != nullptr && size >= kAppId.size() && std::memcmp(data, kAppId.data(), kAppId.size()) == 0;
}

bool IsQuery(const uint8_t* data, size_t size)
{
    return IsKind(data, size, kKindQuery);
}

const uint8_t* AnswerRecord(const uint8_t* data, size_t size)
{
    // The result points into the caller's buffer and lasts only as long as it does.
    return IsKind(data, size, kKindAnswer) ? data + kDiscoveryHeaderSize : nullptr;
}

bool ReadFrame(const uint8_t* data, size_t size, TFrameView& out)
{
    if (data == nullptr || size == 0)
        return false;
    const auto body = static_cast<uint32_t>(std::min<size_t>(size - 1, UINT32_MAX));
    switch (static_cast<TFrame>(data[0])) {
    case TFrame::Payload:
        break;
    case TFrame::Hello:
        if (size - 1 > kMaxHelloData)
            return false;
        break;
    case TFrame::Welcome:
        if (size != 1)
            return false;
        break;
    default:
        return false;
    }
    out.Kind = static_cast<TFrame>(data[0]);
    // A view into the packet, not a copy; for a one-byte frame Size is 0 and Data must not be
    // read.
    out.Data = data + 1;
    out.Size = body;
    return true;
}

uint16_t ValidPort(int32_t port)
{
    return port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

bool SplitHostPort(std::string_view text, uint16_t defaultPort, std::string& host, uint16_t& port)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    std::string_view name = text;
    uint16_t p = defaultPort;
    if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        name = text.substr(0, colon);
        const std::string_view digits = text.substr(colon + 1);
        // Five digits give at most 99999, so value cannot overflow; 70000 gets this far, then
        // ValidPort turns it into 0 and it is refused below.
        if (digits.empty() || digits.size() > 5)
            return false;
        int32_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        p = ValidPort(value);
    }
    // A defaultPort of 0 fails here unless the text names its own port.
    if (name.empty() || name.size() > 253 || p == 0)
        return false;
    // Host names and dotted addresses only: letters, digits, '-', '.', '_'.
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
        if (!ok)
            return false;
    }
    host.assign(name);
    port = p;
    return true;
}

void AddToHostList(std::deque<THostNode>& list, const THostNode& node)
{
    // Erasing before the push means the list grows by one at most, so a single pop_back restores
    // the limit: a new 33rd host drops the oldest.
    std::erase_if(list, [&](const THostNode& n) { return n.Address == node.Address && n.Port == node.Port; });
    list.push_front(node);
    if (list.size() > kMaxHosts)
        list.pop_back();
}

} // namespace rkt2::netwire
