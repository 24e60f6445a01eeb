// Discovery against hand-made datagrams on real sockets: what a host answers
// and what a searching client takes.

#include "NetTestKit.h"
#include "net/NetTransport.h"
#include "net/NetWire.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace rkt2 {
namespace {

using namespace netwire;
using nettest::FreePort;
using nettest::ServiceFor;
using nettest::TRecorder;

// A plain UDP socket on 127.0.0.1 standing for a foreign program.
class TRawSocket {
  public:
    // Port 0 leaves the choice to the kernel, so several sockets can live side by side without
    // clashing. The port really bound is read back afterwards, and Port() is what tests hand to a
    // peer.
    explicit TRawSocket(uint16_t port = 0)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Loopback(port);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Without this, Receive would block on an empty queue. The tests rely on it returning at
        // once, both to prove that nothing was sent and to drain queries inside the wait hook.
        fcntl(fd_, F_SETFL, O_NONBLOCK);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~TRawSocket() { close(fd_); }
    uint16_t Port() const { return port_; }
    void SendTo(uint16_t port, const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in a = Loopback(port);
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // One waiting datagram and its sender's port; false when none waits.
    bool Receive(std::vector<uint8_t>& bytes, uint16_t* fromPort = nullptr) const
    {
        // Room for more than the largest datagram sent here (1400 bytes), since recvfrom cuts off
        // whatever does not fit. On a false return the vector keeps this length, so its size means
        // something only after true.
        bytes.resize(2048);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return false;
        // Trimmed to what arrived, because callers compare sizes. An empty datagram gives n == 0
        // and counts as received, with no bytes.
        bytes.resize(size_t(n));
        if (fromPort != nullptr)
            *fromPort = ntohs(from.sin_port);
        return true;
    }

  private:
    static sockaddr_in Loopback(uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A growable copy of the fixed-size datagram, so that a test can cut, lengthen or alter it before
// sending.
std::vector<uint8_t> Bytes(const TDiscoveryDatagram& d)
{
    return {d.begin(), d.end()};
}

class NetDiscovery : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ::unsetenv("RKT2_NETSIM");
        port = FreePort();
    }
    // The hooks capture a test's locals by reference. Those are gone once the test body ends, so
    // the hook must not stay set for the next test's waits.
    void TearDown() override { SetNetWaitHook({}); }
    uint16_t port = 0;
};

TEST_F(NetDiscovery, HostAnswersOnlyAWellFormedQuery)
{
    TNetPeer host;
    TRecorder hr(3);
    ASSERT_TRUE(host.InitNetwork(&hr));
    ASSERT_TRUE(host.HostSession(port));
    TRawSocket probe;

    std::vector<uint8_t> wrongId = Bytes(MakeQuery());
    // One flipped bit in the fourth byte: the length stays right, so only the check of the content
    // can reject this one.
    wrongId[3] ^= 1;
    std::vector<uint8_t> shortQ = Bytes(MakeQuery());
    shortQ.pop_back();
    std::vector<uint8_t> longQ = Bytes(MakeQuery());
    longQ.push_back(0);
    std::vector<uint8_t> huge = Bytes(MakeQuery());
    huge.resize(1400, 0);
    // A well-formed discovery datagram of the wrong kind: a host must not reply to an answer.
    const std::vector<uint8_t> asAnswer = Bytes(MakeAnswer(hr.Answer.data()));
    const std::vector<uint8_t> noise(556, 0x00);
    // The element type is spelled out because the list mixes pointers to const and non-const
    // vectors, from which no common type would be deduced.
    for (const std::vector<uint8_t>* q :
         std::initializer_list<const std::vector<uint8_t>*>{&wrongId, &shortQ, &longQ, &huge, &asAnswer, &noise})
        probe.SendTo(port, *q);
    ServiceFor({&host}, std::chrono::milliseconds(100));
    std::vector<uint8_t> got;
    EXPECT_FALSE(probe.Receive(got)) << "answered a malformed query of " << got.size() << " bytes";
    // The handler was not even asked, so the queries were turned away before reaching it rather
    // than for want of a response.
    EXPECT_EQ(hr.Count(nmEnumHostsQuery), 0u);

    // The real query is answered by unicast from the game's port, exactly
    // as large as the query, carrying the handler's record.
    probe.SendTo(port, Bytes(MakeQuery()));
    ServiceFor({&host}, std::chrono::milliseconds(50));
    uint16_t from = 0;
    ASSERT_TRUE(probe.Receive(got, &from));
    EXPECT_EQ(from, port);
    EXPECT_EQ(got.size(), kDiscoverySize);
    // Fatal on null, because the next line reads through the same pointer.
    ASSERT_NE(AnswerRecord(got.data(), got.size()), nullptr);
    EXPECT_EQ(0, std::memcmp(AnswerRecord(got.data(), got.size()), hr.Answer.data(), kNetAnswerSize));
    EXPECT_EQ(hr.Count(nmEnumHostsQuery), 1u);
    EXPECT_FALSE(probe.Receive(got)) << "one answer per query";

    // A handler that leaves the response empty, or sets any other size,
    // gets nothing sent.
    for (uint32_t size : {0u, kNetAnswerSize - 1, kNetAnswerSize + 1, 4096u}) {
        hr.ResponseSize = size;
        probe.SendTo(port, Bytes(MakeQuery()));
        ServiceFor({&host}, std::chrono::milliseconds(30));
        EXPECT_FALSE(probe.Receive(got)) << size;
    }
    hr.AnswerQueries = false;
    probe.SendTo(port, Bytes(MakeQuery()));
    ServiceFor({&host}, std::chrono::milliseconds(30));
    EXPECT_FALSE(probe.Receive(got));
}

TEST_F(NetDiscovery, ClientTakesOnlyWellFormedAnswers)
{
    // A foreign "host" answers the search with everything but the right thing,
    // and a good answer last.
    TRawSocket fake;
    TNetPeer client;
    TRecorder cr;
    ASSERT_TRUE(client.InitNetwork(&cr));
    std::array<uint8_t, kNetAnswerSize> record{};
    // A nonzero fill, so that the comparison at the end cannot pass on a record that was left
    // blank.
    record.fill(0x77);
    int queries = 0;
    // EnumerateHosts returns only when the search is over, so the foreign host has to do its
    // answering from inside the client's waits.
    SetNetWaitHook([&] {
        std::vector<uint8_t> q;
        uint16_t from = 0;
        while (fake.Receive(q, &from)) {
            // A failed ASSERT leaves only this lambda, not the test; the search then goes on and
            // the checks after it still run.
            ASSERT_TRUE(IsQuery(q.data(), q.size()));
            ++queries;
            std::vector<uint8_t> a = Bytes(MakeAnswer(record.data()));
            std::vector<uint8_t> shortA(a.begin(), a.end() - 1);
            std::vector<uint8_t> longA = a;
            longA.push_back(0);
            std::vector<uint8_t> bare(a.begin() + kDiscoveryHeaderSize, a.end()); // the record alone
            std::vector<uint8_t> asQuery = Bytes(MakeQuery());
            for (const std::vector<uint8_t>* d :
                 std::initializer_list<const std::vector<uint8_t>*>{&shortA, &longA, &bare, &asQuery})
                fake.SendTo(from, *d);
            // The first query gets nothing but bad answers, so the search has to outlast them. The
            // good answer goes out once, which is why exactly one host and one response are
            // expected below.
            if (queries == 2)
                fake.SendTo(from, a);
        }
    });
    client.EnumerateHosts(&cr, fake.Port(), "127.0.0.1");
    // The good answer follows the second query, so a third shows that the client keeps asking
    // after it has been answered.
    EXPECT_GE(queries, 3) << "a few retries in the 1.5 s";
    ASSERT_EQ(client.HostList().size(), 1u);
    EXPECT_EQ(client.HostList()[0].Port, fake.Port());
    EXPECT_EQ(client.HostList()[0].Answer, record);
    EXPECT_EQ(cr.Count(nmEnumHostsResponse), 1u);
}

TEST_F(NetDiscovery, ASearchByAddressIgnoresAnswersFromElsewhere)
{
    TRawSocket asked, stranger;
    TNetPeer client;
    TRecorder cr;
    ASSERT_TRUE(client.InitNetwork(&cr));
    std::array<uint8_t, kNetAnswerSize> record{};
    SetNetWaitHook([&] {
        std::vector<uint8_t> q;
        uint16_t from = 0;
        while (asked.Receive(q, &from))
            stranger.SendTo(from, Bytes(MakeAnswer(record.data()))); // not who was asked
    });
    client.EnumerateHosts(&cr, asked.Port(), "127.0.0.1");
    EXPECT_TRUE(client.HostList().empty());
    EXPECT_EQ(cr.Count(nmEnumHostsResponse), 0u);
}

TEST_F(NetDiscovery, GarbageAtTheGamePortHarmsNoMatch)
{
    TNetPeer host, client;
    TRecorder hr, cr;
    ASSERT_TRUE(host.InitNetwork(&hr));
    ASSERT_TRUE(host.HostSession(port));
    ASSERT_TRUE(client.InitNetwork(&cr));
    // Both peers run on this one thread: while ConnectToHost waits, the host can reply only if the
    // hook services it.
    SetNetWaitHook([&] { host.Service(0); });
    THostNode node;
    node.Address = 0x7F000001;
    node.Port = port;
    ASSERT_TRUE(client.ConnectToHost(&node, nullptr, 0));
    SetNetWaitHook({});

    TRawSocket junk;
    std::vector<uint8_t> d;
    // Eleven sizes with three fills each make 33 datagrams, from an empty one to 1400 bytes. They
    // come from the client's address but from another port.
    for (size_t size : {0, 1, 2, 4, 12, 16, 20, 555, 556, 557, 1400})
        for (uint8_t fill : {0x00, 0xFF, 0x80}) {
            d.assign(size, fill);
            junk.SendTo(port, d);
        }
    const std::vector<uint8_t> msg = {3, 1};
    client.SendToAll(msg.data(), 2, true);
    // Exactly one message: had any junk been passed on as a payload, the count or the comparison
    // below would be off.
    ASSERT_TRUE(nettest::ServiceUntil({&host, &client}, [&] { return hr.Received.size() == 1; }));
    EXPECT_EQ(hr.Received[0], msg);
    EXPECT_EQ(hr.Count(nmDestroyPlayer), 0u);
    EXPECT_EQ(hr.Count(nmIndicateConnect), 1u);
}

} // namespace
} // namespace rkt2
