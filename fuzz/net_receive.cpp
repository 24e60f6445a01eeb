// Fuzz target: what the other machine of a network match may send. The first
// byte chooses the receiver — the host or the client of a built double match,
// or the search answer reader — and the rest is the payload. After each
// message the receiving match plays one frame; every bat and the ball must
// still be finite and near the court, and a search answer that is taken must
// be a usable setup with a plain court name.

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/QuietHost.h"
#include "app/uConsts.h"
#include "app/uSession.h"
#include "app/uSettings.h"
#include "gfx/Display.h"
#include "match/uNetSession.h"

namespace {

using namespace rkt2;

int32_t FreePort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

void Tell(TNetSession& s, uint32_t type, uint32_t id, const uint8_t* data = nullptr, uint32_t size = 0)
{
    TNetMessage msg;
    msg.PlayerId = id;
    msg.Data = data;
    msg.Size = size;
    int32_t answer = 0;
    s.OnNetMessage(type, &msg, answer);
}

struct TWorld {
    SDL_Window* window = nullptr;
    TQuietHost quiet;
    std::unique_ptr<TNetSession> host;
    std::unique_ptr<TNetSession> client;

    TWorld()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("fuzz", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        CreateDisplay(window, 640, 480, 32, false, doNoVSync);
        InitPaths("/nonexistent/"); // no data: a black court without sounds
        SetSessionHost(&quiet);
        Settings.NetPort = FreePort();
        Settings.NetPacketsPerSecond = 0;
        Settings.NetRollback = 0;                                     // the classic match's messages
        Settings.NetHost = "127.0.0.1:" + std::to_string(FreePort()); // nobody there
        host = std::make_unique<TNetSession>(true, true);
        Tell(*host, nmCreatePlayer, 1);
        Tell(*host, nmCreatePlayer, 2);
        client = std::make_unique<TNetSession>(false, true);
        TMatchSetup setup;
        setup.IsDouble = true;
        const TSetupBytes answer = EncodeSetup(setup);
        Tell(*client, nmEnumHostsResponse, 0, answer.data(), kMatchSetupSize);
        Tell(*client, nmCreatePlayer, 2);
        Tell(*client, nmCreatePlayer, 1);
        if (host->NetState != nsPlaying || client->NetState != nsPlaying)
            std::abort();
    }
};

bool Sane(const TVector2D& v, float limit)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) < limit && std::fabs(v.y) < limit;
}

void CheckMatch(const TNetSession& s)
{
    for (int32_t i = 0; i < s.PlayField->BatCount(); ++i) {
        const TBat& b = s.PlayField->Bat(i);
        if (!Sane(b.Position, 1e6f) || !Sane(b.Velocity, 1e7f))
            std::abort();
    }
    if (!Sane(s.Ball->Position, 1e7f) || !Sane(s.Ball->Velocity, 1e7f))
        std::abort();
    if (s.LeftScore->Value < 0 || s.RightScore->Value < 0)
        std::abort();
}

} // namespace

// The two machines are connected once, before the per-input time limit runs
// (the search alone waits about 1.5 s).
TWorld& World()
{
    static TWorld world;
    return world;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    World();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWorld& world = World();
    if (size == 0)
        return 0;
    const uint8_t* payload = data + 1;
    const uint32_t n = uint32_t(size - 1);
    switch (data[0] % 3) {
    case 0:
    case 1: {
        TNetSession& s = data[0] % 3 == 0 ? *world.host : *world.client;
        Tell(s, nmReceive, s.RemotePlayerId, payload, n);
        int32_t answer = 0;
        s.OnNetReceive(n > 0 ? payload : nullptr, n, answer);
        if (s.RunState == TRunState::Running)
            s.Frame(1.0f / 60);
        CheckMatch(s);
        break;
    }
    default: {
        const auto setup = DecodeSetup(payload, n);
        if (setup && (!ValidConfig(setup->Config) || !IsPlainFolderName(setup->Court) ||
                      setup->Name1.size() > kNameMaxLength || setup->Name2.size() > kNameMaxLength))
            std::abort();
        break;
    }
    }
    return 0;
}
