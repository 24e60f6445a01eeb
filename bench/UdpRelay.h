#pragma once
// A counting UDP relay on loopback, shared by the network benchmarks: it
// stands between a client (which sends to its front port) and a host, and
// counts every datagram both ways, so a bench's byte figures are what really
// went over the wire (ENet's headers, acknowledgements and pings included).
// Single-threaded: the bench calls Pump between the machines' passes.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace rkt2::bench {

inline int BoundUdp(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
}

inline uint16_t PortOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A UDP port free right now (the kernel's choice).
inline uint16_t FreeUdpPort()
{
    const int probe = BoundUdp(0);
    const uint16_t port = PortOf(probe);
    close(probe);
    return port;
}

// Stands between the client (front) and the host (back), counting both ways.
struct TRelay {
    // IPv4 and UDP headers of one datagram, for the "+ip" figures.
    static constexpr uint64_t kIpUdpHeader = 28;

    int front = BoundUdp(0);
    int back = BoundUdp(0);
    sockaddr_in client{};
    bool haveClient = false;
    sockaddr_in hostAddr{};
    uint64_t toHostBytes = 0, toHostDatagrams = 0, toClientBytes = 0, toClientDatagrams = 0;

    explicit TRelay(uint16_t hostPort)
    {
        hostAddr.sin_family = AF_INET;
        hostAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        hostAddr.sin_port = htons(hostPort);
    }
    ~TRelay()
    {
        close(front);
        close(back);
    }
    TRelay(const TRelay&) = delete;
    TRelay& operator=(const TRelay&) = delete;

    uint16_t Port() const { return PortOf(front); }
    void Pump()
    {
        uint8_t buf[65536];
        for (;;) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(front, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                break;
            client = from;
            haveClient = true;
            sendto(back, buf, size_t(n), 0, reinterpret_cast<sockaddr*>(&hostAddr), sizeof hostAddr);
            toHostBytes += uint64_t(n);
            ++toHostDatagrams;
        }
        for (;;) {
            const ssize_t n = recv(back, buf, sizeof buf, 0);
            if (n < 0)
                break;
            if (!haveClient)
                continue;
            sendto(front, buf, size_t(n), 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
            toClientBytes += uint64_t(n);
            ++toClientDatagrams;
        }
    }
    void ResetCounts() { toHostBytes = toHostDatagrams = toClientBytes = toClientDatagrams = 0; }
};

} // namespace rkt2::bench
