#pragma once
// The fixture of the network match tests: a host and a client in one
// process, talking through the real transport on the loopback network. Both
// are stepped frame by frame with a fixed step; the host is serviced while
// the client's search and connection wait. Keys come from the scripted host
// (each machine has keys of its own), and each machine plays with settings
// of its own. The host plays the classic protocol unless a test sets
// hostSettings.NetRollback.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "match/MatchTestUtil.h"
#include "match/NetTestUtil.h"
#include "net/NetTestKit.h"
#include "support/DisplayFixture.h"

namespace rkt2::test {

using namespace std::chrono_literals;
using nettest::TManualNetClock;
constexpr float kDt = 1.0f / 60;
constexpr auto kFrameTime = 16ms; // the transport's clock moves about a frame per pass

class NetMatchTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        TCourtOptions o;
        o.sounds = false;
        world.WriteCourt("Test", o);
        world.WriteConfig("match", "[GameConfig]\nPointsToWin=99\n");
        port = FreeUdpPort();
        Settings.NetPort = port;
        hostSettings = Settings;
        hostSettings.DoubleName1 = "Ann";
        hostSettings.DoubleName2 = "Bob";
        hostSettings.Keys1 = {vk::Up, vk::Down, vk::Left, vk::Right, 'P'};
        hostSettings.Keys2 = {'I', 'K', 'J', 'L', 'U'};
        clientSettings = Settings;
        clientSettings.DoubleName1 = "Cleo";
        clientSettings.DoubleName2 = "Dan";
        clientSettings.Keys1 = {'W', 'S', 'A', 'D', 'Q'};
        clientSettings.Keys2 = {'T', 'G', 'F', 'H', 'R'};
        clientSettings.NetHost = "127.0.0.1:" + std::to_string(port);
        // The classic protocol unless a test asks for the rollback one.
        hostSettings.NetRollback = 0;
    }
    void TearDown() override
    {
        SetNetWaitHook(nullptr);
        client.reset();
        host.reset();
    }
    // From here on the transport's clock stands still but for what the test
    // and the waits of searches and connections move it.
    void UseManualClock() { clock = std::make_unique<TManualNetClock>(); }

    std::unique_ptr<TNetSession> Host(bool isDouble)
    {
        Settings = hostSettings;
        return std::make_unique<TNetSession>(true, isDouble);
    }
    // A client whose search and connection wait while the host (and a client
    // already playing, which must keep answering the host) is serviced.
    std::unique_ptr<TNetSession> Client()
    {
        Settings = clientSettings;
        SetNetWaitHook([this] {
            if (host)
                host->Peer.Service(0);
            if (client)
                client->Peer.Service(0);
            if (clock)
                clock->Advance(5ms);
        });
        auto s = std::make_unique<TNetSession>(false, true);
        SetNetWaitHook(nullptr);
        return s;
    }
    void Start(bool isDouble)
    {
        host = Host(isDouble);
        client = Client();
        ASSERT_EQ(host->NetState, nsPlaying);
        ASSERT_EQ(client->NetState, nsPlaying);
    }

    // One pass of the run loop for a machine: a frame when running, the
    // paused idle pass when paused, nothing once ended.
    static void Pass(TNetSession* s)
    {
        if (s == nullptr)
            return;
        if (s->RunState == TRunState::Running)
            s->Frame(kDt);
        else if (s->RunState == TRunState::Paused)
            s->PausedIdle();
    }
    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            Pass(host.get());
            Pass(client.get());
            if (clock)
                clock->Advance(kFrameTime);
        }
    }
    // Frames of kDt until the session ends, at most `limit` of them; how many ran.
    static int FramesUntilEnd(TNetSession& s, int limit)
    {
        int n = 0;
        while (s.RunState != TRunState::Terminated && n < limit) {
            s.Frame(kDt);
            ++n;
        }
        return n;
    }
    // Steps both machines until done() (true) or `frames` passed (false).
    bool StepUntil(const std::function<bool()>& done, int frames = 600)
    {
        for (int i = 0; i < frames; ++i) {
            if (done())
                return true;
            Step();
        }
        return done();
    }

    TTestDisplay display{32};
    TMatchWorld world;
    TFakeHost keys;
    int32_t port = 0;
    TSettings hostSettings, clientSettings;
    std::unique_ptr<TManualNetClock> clock; // made before the sessions, gone after them
    std::unique_ptr<TNetSession> host, client;
};

} // namespace rkt2::test
