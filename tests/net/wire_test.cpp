// The transport's wire, byte by byte: discovery datagrams, frames, host
// addresses, the host list, and the RKT2_NETSIM words. The fuzzer runs the
// same functions.

#include "net/NetSim.h"
#include "net/NetWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace rkt2 {
namespace {

using namespace netwire;

// One query and one answer are built once. Copies with one defect each then go to both IsQuery and
// AnswerRecord, since a damaged query must not pass as an answer either.
TEST(NetWire, QueryAndAnswerAreTellApartAndExactlySized)
{
    const TDiscoveryDatagram q = MakeQuery();
    std::array<uint8_t, kNetAnswerSize> record{};
    // A non-zero pattern makes the memcmp below notice a record that was left zeroed or copied
    // only in part.
    record.fill(0x5A);
    const TDiscoveryDatagram a = MakeAnswer(record.data());

    EXPECT_EQ(kDiscoverySize, 556u);
    EXPECT_GE(q.size(), a.size()) << "the host never sends more than it was sent";
    EXPECT_TRUE(IsQuery(q.data(), q.size()));
    EXPECT_EQ(AnswerRecord(q.data(), q.size()), nullptr);
    EXPECT_FALSE(IsQuery(a.data(), a.size()));
    // ASSERT rather than EXPECT: the next line hands this pointer to memcmp, so a null must end
    // the test here.
    ASSERT_NE(AnswerRecord(a.data(), a.size()), nullptr);
    EXPECT_EQ(0, std::memcmp(AnswerRecord(a.data(), a.size()), record.data(), kNetAnswerSize));

    struct TCase {
        const char* name;
        size_t size;
        // SIZE_MAX stands for none because 0 is a real position, the identifier's first byte.
        size_t flipAt; // byte changed; SIZE_MAX for none
    };
    const TCase cases[] = {
        {.name = "short", .size = kDiscoverySize - 1, .flipAt = SIZE_MAX},
        {.name = "long", .size = kDiscoverySize + 1, .flipAt = SIZE_MAX},
        {.name = "empty", .size = 0, .flipAt = SIZE_MAX},
        {.name = "identifier only", .size = 16, .flipAt = SIZE_MAX},
        {.name = "wrong identifier first byte", .size = kDiscoverySize, .flipAt = 0},
        {.name = "wrong identifier last byte", .size = kDiscoverySize, .flipAt = 15},
        {.name = "unknown kind", .size = kDiscoverySize, .flipAt = 16},
        {.name = "reserved byte set", .size = kDiscoverySize, .flipAt = 19},
    };
    for (const TCase& c : cases) {
        for (const TDiscoveryDatagram* d : {&q, &a}) {
            std::vector<uint8_t> bytes(d->begin(), d->end());
            // Cuts the copy or extends it with zeros: 555 bytes for "short", 557 for "long". Cases
            // that flip a byte keep the full size, so the index below stays in range.
            bytes.resize(c.size, 0);
            if (c.flipAt != SIZE_MAX)
                bytes[c.flipAt] ^= 0x40;
            EXPECT_FALSE(IsQuery(bytes.data(), bytes.size())) << c.name;
            EXPECT_EQ(AnswerRecord(bytes.data(), bytes.size()), nullptr) << c.name;
        }
    }
    // Whatever starts with the identifier is discovery's, and never ENet's.
    EXPECT_TRUE(IsDiscovery(q.data(), 16));
    // The identifier takes bytes 0 to 15, so 15 bytes are one too few to recognise it.
    EXPECT_FALSE(IsDiscovery(q.data(), 15));
    EXPECT_FALSE(IsDiscovery(nullptr, 0));
    // The padding of a query is not read.
    TDiscoveryDatagram padded = q;
    // The last byte, 555, lies far behind the reserved bytes 17 to 19, which must be zero.
    padded[kDiscoverySize - 1] = 0xFF;
    EXPECT_TRUE(IsQuery(padded.data(), padded.size()));
}

// Bytes 17 to 19 are reserved: a datagram with any one of them set is some
// other version's or garbage, and is refused whether it asks or answers.
TEST(NetWire, EveryReservedByteOfADiscoveryDatagramIsChecked)
{
    std::array<uint8_t, kNetAnswerSize> record{};
    const TDiscoveryDatagram kinds[] = {MakeQuery(), MakeAnswer(record.data())};
    for (const size_t at : {size_t(17), size_t(18), size_t(19)}) {
        // Lowest bit, highest bit and all bits: a check that masks out part of the byte would let
        // one of these through.
        for (const uint8_t value : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            for (const TDiscoveryDatagram& d : kinds) {
                // A fresh copy each round keeps a single byte changed. With bytes left set from
                // earlier rounds, a missing check of byte 18 would hide behind the one of byte 17.
                TDiscoveryDatagram bytes = d;
                // Exactly as built, the datagram is accepted by one of the two readers, so the
                // refusals below can come only from the changed byte.
                ASSERT_TRUE(IsQuery(bytes.data(), bytes.size()) || AnswerRecord(bytes.data(), bytes.size()));
                bytes[at] = value;
                EXPECT_FALSE(IsQuery(bytes.data(), bytes.size())) << "byte " << at << " = " << int(value);
                EXPECT_EQ(AnswerRecord(bytes.data(), bytes.size()), nullptr) << "byte " << at << " = " << int(value);
                EXPECT_TRUE(IsDiscovery(bytes.data(), bytes.size())) << "still discovery's, never ENet's";
            }
        }
    }
}

// A frame is one letter for its kind followed by its data, and the limit on the data's length
// depends on the kind.
TEST(NetWire, FramesAreCheckedBeforeTheyAreRead)
{
    const uint8_t payload[] = {'P', 3, 1};
    TFrameView f;
    ASSERT_TRUE(ReadFrame(payload, sizeof payload, f));
    EXPECT_EQ(f.Kind, TFrame::Payload);
    EXPECT_EQ(f.Size, 2u);
    // The view points into the caller's buffer instead of holding a copy, so it is good only as
    // long as that buffer is. Size leaves out the kind byte: 3 bytes in, 2 of data.
    EXPECT_EQ(f.Data, payload + 1);
    const uint8_t empty[] = {'P'};
    ASSERT_TRUE(ReadFrame(empty, 1, f));
    EXPECT_EQ(f.Size, 0u);

    const uint8_t welcome[] = {'W', 0};
    EXPECT_TRUE(ReadFrame(welcome, 1, f));
    EXPECT_FALSE(ReadFrame(welcome, 2, f)) << "a welcome carries nothing";
    // One kind byte plus the most data a hello may carry. The push_back below goes one byte over
    // that limit.
    std::vector<uint8_t> hello(1 + kMaxHelloData, 0);
    hello[0] = 'H';
    EXPECT_TRUE(ReadFrame(hello.data(), hello.size(), f));
    hello.push_back(0);
    EXPECT_FALSE(ReadFrame(hello.data(), hello.size(), f));
    const uint8_t unknown[] = {'X', 1};
    EXPECT_FALSE(ReadFrame(unknown, 2, f));
    EXPECT_FALSE(ReadFrame(nullptr, 0, f));
    // The pointer is valid but the length is 0, so even the kind byte must not be read.
    EXPECT_FALSE(ReadFrame(payload, 0, f));
}

TEST(NetWire, HostAddressesAsThePlayerTypesThem)
{
    struct TCase {
        const char* text;
        bool ok;
        const char* host = "";
        uint16_t port = 0;
    };
    // Port 65535 is the last one accepted. 123456 would become 57920 if cut to 16 bits, and the
    // signs in "-1" and "+80" are ones that common number parsers accept.
    const TCase cases[] = {
        {.text = "192.168.1.20", .ok = true, .host = "192.168.1.20", .port = 2300},
        {.text = "192.168.1.20:6112", .ok = true, .host = "192.168.1.20", .port = 6112},
        {.text = " game.example.org:1 ", .ok = true, .host = "game.example.org", .port = 1},
        {.text = "my_box:65535", .ok = true, .host = "my_box", .port = 65535},
        {.text = "host:0", .ok = false},
        {.text = "host:65536", .ok = false},
        {.text = "host:123456", .ok = false},
        {.text = "host:", .ok = false},
        {.text = ":2300", .ok = false},
        {.text = "host:-1", .ok = false},
        {.text = "host:+80", .ok = false},
        {.text = "", .ok = false},
        {.text = "   ", .ok = false},
        {.text = "a b", .ok = false},
        {.text = "../etc", .ok = false},
        {.text = "host;rm", .ok = false},
        {.text = "[::1]:80", .ok = false},
    };
    for (const TCase& c : cases) {
        // Start values that no case expects: port 7 differs from the default 2300, so a refusal
        // that had already stored the default would show.
        std::string host = "unchanged";
        uint16_t port = 7;
        EXPECT_EQ(SplitHostPort(c.text, 2300, host, port), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            EXPECT_EQ(host, "unchanged") << c.text;
            EXPECT_EQ(port, 7) << c.text;
        }
    }
}

// 0 is the answer for a number that is no usable port. The parameter has to be wider than 16 bits
// for the last cases to arrive whole: 65536 + 2300 is 67836, whose low 16 bits are 2300.
TEST(NetWire, PortsFromTheSettings)
{
    EXPECT_EQ(ValidPort(1), 1);
    EXPECT_EQ(ValidPort(2300), 2300);
    EXPECT_EQ(ValidPort(65535), 65535);
    EXPECT_EQ(ValidPort(0), 0);
    EXPECT_EQ(ValidPort(-2300), 0);
    EXPECT_EQ(ValidPort(65536), 0);
    EXPECT_EQ(ValidPort(65536 + 2300), 0) << "no wrapping into a valid port";
}

TEST(NetWire, HostListIsNewestFirstWithEachHostOnce)
{
    // The fill byte marks which call a record came from, so reading Answer[0] is enough to follow
    // the order.
    auto node = [](uint32_t address, uint16_t port, uint8_t fill) {
        THostNode n;
        n.Address = address;
        n.Port = port;
        n.Answer.fill(fill);
        return n;
    };
    std::deque<THostNode> list;
    AddToHostList(list, node(1, 10, 0xA1));
    AddToHostList(list, node(2, 10, 0xB1));
    AddToHostList(list, node(1, 11, 0xC1)); // same machine, other port: another host
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Answer[0], 0xC1);
    EXPECT_EQ(list[2].Answer[0], 0xA1);
    AddToHostList(list, node(1, 10, 0xA2)); // answers again, with a new record
    // The order went from C1, B1, A1 to A2, C1, B1: the old entry for address 1, port 10 is taken
    // out and the new one put in front, so the size stays 3.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Address, 1u);
    EXPECT_EQ(list[0].Port, 10);
    EXPECT_EQ(list[0].Answer[0], 0xA2);
    EXPECT_EQ(list[1].Answer[0], 0xC1);
    EXPECT_EQ(list[2].Answer[0], 0xB1);
    // A flood of answers keeps only the newest.
    for (uint32_t i = 0; i < 100; ++i)
        AddToHostList(list, node(100 + i, 1, 0));
    // The flood uses addresses 100 to 199, all different, so it is the limit and not the merging
    // of repeated hosts that holds the size down.
    EXPECT_EQ(list.size(), kMaxHosts);
    EXPECT_EQ(list.front().Address, 199u);
}

TEST(NetSim, ParsesTheConditions)
{
    struct TCase {
        const char* text;
        bool ok;
        // Fields a case does not name keep the defaults of TNetSimConfig, so the comparison also
        // catches a word that sets a field it should not.
        TNetSimConfig want{};
    };
    // Loss is given in percent with or without the sign and kept as a fraction: "2.5" becomes
    // 0.025. Times are milliseconds unless marked s: "0.25s" becomes 250. The longest delay tried
    // that passes is 10 s; 11 s is refused. An empty text is valid and gives the defaults, but a
    // repeated word is an error.
    const TCase cases[] = {
        {.text = "delay=80ms jitter=20ms loss=5%", .ok = true, .want = {.DelayMs = 80, .JitterMs = 20, .Loss = 0.05}},
        {.text = "loss=100%", .ok = true, .want = {.Loss = 1.0}},
        {.text = "loss=0", .ok = true, .want = {}},
        {.text = "loss=2.5", .ok = true, .want = {.Loss = 0.025}},
        {.text = "delay=0.25s", .ok = true, .want = {.DelayMs = 250}},
        {.text = "delay=50", .ok = true, .want = {.DelayMs = 50}},
        {.text = "  jitter=5ms,delay=10ms  ", .ok = true, .want = {.DelayMs = 10, .JitterMs = 5}},
        {.text = "delay=10s", .ok = true, .want = {.DelayMs = 10000}},
        {.text = "", .ok = true, .want = {}},
        {.text = "delay=11s", .ok = false},
        {.text = "loss=101%", .ok = false},
        {.text = "loss=-1%", .ok = false},
        {.text = "loss=nan", .ok = false},
        {.text = "delay=inf", .ok = false},
        {.text = "delay=1e3", .ok = true, .want = {.DelayMs = 1000}},
        {.text = "delay=80ms delay=90ms", .ok = false},
        {.text = "delay", .ok = false},
        {.text = "delay=", .ok = false},
        {.text = "delay=80 ms", .ok = false},
        {.text = "latency=80ms", .ok = false},
        {.text = "delay=80mss", .ok = false},
        {.text = "Delay=80ms", .ok = false},
    };
    for (const TCase& c : cases) {
        const auto got = ParseNetSim(c.text);
        EXPECT_EQ(got.has_value(), c.ok) << '"' << c.text << '"';
        // The EXPECT above does not stop the test, so an empty result can get this far and must
        // not be dereferenced.
        if (got && c.ok) {
            EXPECT_EQ(got->DelayMs, c.want.DelayMs) << c.text;
            EXPECT_EQ(got->JitterMs, c.want.JitterMs) << c.text;
            // Compares with a tolerance of a few units in the last place, because a percentage
            // turned into a fraction may round differently from the literal.
            EXPECT_DOUBLE_EQ(got->Loss, c.want.Loss) << c.text;
        }
    }
}

} // namespace
} // namespace rkt2
