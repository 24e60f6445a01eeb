#pragma once
// Helpers of the replay tests: matches of every kind played by scripted bats
// on the shipped courts and physics setups (data/), recorded through the real
// session code, and the recorded set of tests/replays made from them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/Random.h"
#include "app/VirtualKeys.h"
#include "app/uConsts.h"
#include "app/uSettings.h"
#include "match/MatchTestUtil.h"
#include "match/NetTestUtil.h"
#include "match/uAiSession.h"
#include "match/uMatchFactory.h"
#include "match/uNetSession.h"
#include "match/uTwoPlayer.h"
#include "replay/uReplayTape.h"

namespace rkt2::test {

// The shipped data (the build's Data link to data/) and settings of our own,
// both restored afterwards.
class TShippedData {
  public:
    TShippedData()
    {
        oldProgram_ = ProgramPath;
        oldSettings_ = Settings;
        InitPaths(RKT2_BIN_DIR);
        Settings = TSettings{};
        Settings.SingleName1 = "Righty";
        Settings.SingleName2 = "Lefty";
        Settings.Keys1 = {vk::Up, vk::Down, vk::Left, vk::Right, 'P'};
        Settings.Keys2 = {'W', 'S', 'A', 'D', 'Q'};
        Settings.Pad1 = Settings.Pad2 = -1; // no pad may join a recording
    }
    ~TShippedData()
    {
        Settings = oldSettings_;
        if (oldProgram_.empty())
            ProgramPath = DataPath = CourtsPath = ConfigsPath = MenuPath = "";
        else
            InitPaths(oldProgram_);
    }
    TShippedData(const TShippedData&) = delete;
    TShippedData& operator=(const TShippedData&) = delete;

  private:
    std::string oldProgram_;
    TSettings oldSettings_;
};

// One recorded match of the set.
struct TMatchPlan {
    std::string name; // file name without extension
    TReplayKind kind = TReplayKind::TwoPlayers;
    int level = 0;         // computer
    bool isDouble = false; // network
    std::string court;
    std::string config;
    uint64_t seed = 1;
    int maxSeconds = 150; // of play; the match may end sooner
};

inline void PrintTo(const TMatchPlan& p, std::ostream* os)
{
    *os << p.name;
}

// The steps the run loop measures on a 60 Hz display: 16, 17, 17 ms.
inline uint32_t StepMs(int frame)
{
    return frame % 3 == 0 ? 16u : 17u;
}

// The date every recording of the set carries, so that recording again
// changes no byte that play does not change.
constexpr int64_t kSetDate = 1767225600; // 2026-01-01

inline std::unique_ptr<TGameSession> MakeLocalMatch(const TMatchPlan& p)
{
    if (p.kind == TReplayKind::TwoPlayers)
        return MakeMatch(TMatchKind::TwoPlayers);
    return MakeMatch(TMatchKind::Computer, p.level);
}

// Plays a local match through the run loop with scripted bats at the
// keyboard, recorded, until it is decided (and its result has shown for two
// seconds) or maxSeconds have passed; `live` is called with the match before
// it is freed. The recording, or an empty replay when nothing was recorded.
inline TReplay RecordLocalMatch(const TMatchPlan& p, const std::function<void(TGameSession&)>& live = {})
{
    Settings.court = p.court;
    Settings.Userconfig = p.config;
    Settings.AIConfig = {p.config, p.config, p.config, p.config, p.config};
    RandSeed(p.seed);
    TBotHost host;
    std::unique_ptr<TGameSession> match = MakeLocalMatch(p);
    TReplayRecorder& recorder = RecordMatch(*match);
    if (auto* two = dynamic_cast<T2PlayerSession*>(match.get())) {
        host.Bind(*two->Ball, *two->RightBat, Settings.Keys1);
        TScriptedBat left;
        left.reactFrom = 120; // late to react, so the rallies end
        left.deadZone = 14;
        host.Bind(*two->Ball, *two->LeftBat, Settings.Keys2, left);
    } else if (auto* ai = dynamic_cast<TAISession*>(match.get())) {
        host.Bind(*ai->Ball, *ai->HumanBat, Settings.Keys1);
    }
    const int frames = p.maxSeconds * 60;
    uint32_t tick = 1000;
    int overFrames = 0;
    TGameSession* m = match.get();
    for (int i = 0; i < frames; ++i) {
        host.script.push_back(IdleStep(tick));
        tick += StepMs(i);
        host.script.push_back(CallStep([m, &host, &overFrames] {
            if (m->Over && ++overFrames == 120) {
                host.script.clear();
                host.script.push_back(KeyDownStep(vk::Return));
            }
        }));
    }
    host.script.push_back(KeyDownStep(vk::Escape));
    match->Run();
    TReplay r;
    if (!recorder.Finish(*match, r))
        return {};
    r.Start.Date = kSetDate;
    if (live)
        live(*match);
    return r;
}

// Both machines of a network match in this process, over the loopback
// network, each played by scripted bats and each recording its side.
struct TNetRecording {
    TReplay host;
    TReplay client;
};

inline TNetRecording RecordNetMatch(const TMatchPlan& p,
                                    const std::function<void(TNetSession&, TNetSession&)>& live = {})
{
    const int32_t port = FreeUdpPort();
    TSettings hostSettings = Settings;
    hostSettings.court = p.court;
    hostSettings.Userconfig = p.config;
    hostSettings.NetPort = port;
    hostSettings.NetPacketsPerSecond = 20;
    const bool rollback = p.kind == TReplayKind::NetRollback;
    hostSettings.NetRollback = rollback ? 1 : 0;
    hostSettings.DoubleName1 = "Ann";
    hostSettings.DoubleName2 = "Bob";
    hostSettings.Keys1 = {vk::Up, vk::Down, vk::Left, vk::Right, 'P'};
    hostSettings.Keys2 = {'I', 'K', 'J', 'L', 'U'};
    TSettings clientSettings = hostSettings;
    clientSettings.court = "Classic";
    clientSettings.DoubleName1 = "Cleo";
    clientSettings.DoubleName2 = "Dan";
    clientSettings.Keys1 = {'W', 'S', 'A', 'D', 'Q'};
    clientSettings.Keys2 = {'T', 'G', 'F', 'H', 'R'};
    clientSettings.NetHost = "127.0.0.1:" + std::to_string(port);

    RandSeed(p.seed);
    TBotHost keys;
    std::unique_ptr<TNetSession> host, client;
    Settings = hostSettings;
    host = std::make_unique<TNetSession>(true, p.isDouble);
    TReplayRecorder& hostRecorder = RecordMatch(*host);
    Settings = clientSettings;
    SetNetWaitHook([&] {
        if (host)
            host->Peer.Service(0);
    });
    client = std::make_unique<TNetSession>(false, true);
    SetNetWaitHook(nullptr);
    TReplayRecorder& clientRecorder = RecordMatch(*client);
    Settings = hostSettings;
    // A rollback match plays once both machines said hello.
    for (int i = 0; rollback && i < 120 && (host->NetState != nsPlaying || client->NetState != nsPlaying); ++i) {
        host->Frame(1.0f / 60);
        client->Frame(1.0f / 60);
    }
    EXPECT_EQ(host->NetState, nsPlaying);
    EXPECT_EQ(client->NetState, nsPlaying);
    if (host->NetState != nsPlaying || client->NetState != nsPlaying)
        return {};

    TScriptedBat second;
    second.restY = 360;
    second.reactFrom = 200;
    keys.Bind(*host->Ball, *host->RightBat1, hostSettings.Keys1);
    TScriptedBat late;
    late.reactFrom = 140; // so that points are won
    keys.Bind(*client->Ball, *client->LeftBat1, clientSettings.Keys1, late);
    if (p.isDouble) {
        keys.Bind(*host->Ball, *host->RightBat2, hostSettings.Keys2, second);
        keys.Bind(*client->Ball, *client->LeftBat2, clientSettings.Keys2, second);
    }
    // Two machines, one process: each draws from a generator of its own, as
    // it would on its own machine (the client drew nothing since its start;
    // the host drew its first serve).
    TRandomState hostRandom = Rng().GetState();
    TRandomState clientRandom = client->StartRandom;
    const auto frame = [](TNetSession& s, TRandomState& r, float dt) {
        Rng().SetState(r);
        s.Frame(dt);
        r = Rng().GetState();
    };
    const int frames = p.maxSeconds * 60;
    int overFrames = 0;
    for (int i = 0; i < frames && overFrames < 120; ++i) {
        const float dt = static_cast<float>(StepMs(i) / 1000.0);
        frame(*host, hostRandom, dt);
        frame(*client, clientRandom, dt);
        if (host->Over && client->Over)
            ++overFrames;
    }
    TNetRecording out;
    EXPECT_TRUE(hostRecorder.Finish(*host, out.host));
    EXPECT_TRUE(clientRecorder.Finish(*client, out.client));
    out.host.Start.Date = out.client.Start.Date = kSetDate;
    if (live)
        live(*host, *client);
    client.reset();
    host.reset();
    return out;
}

// The recorded set of tests/replays: every kind of match, each computer level
// on a court and physics setup of its own.
inline std::vector<TMatchPlan> RegressionSet()
{
    return {
        {.name = "two-players", .kind = TReplayKind::TwoPlayers, .court = "Classic", .config = "normal", .seed = 11},
        {.name = "computer-1",
         .kind = TReplayKind::Computer,
         .level = 1,
         .court = "Beach",
         .config = "beginner",
         .seed = 21},
        {.name = "computer-2",
         .kind = TReplayKind::Computer,
         .level = 2,
         .court = "Clay",
         .config = "topspin",
         .seed = 22},
        {.name = "computer-3",
         .kind = TReplayKind::Computer,
         .level = 3,
         .court = "Neon",
         .config = "fast",
         .seed = 23},
        {.name = "computer-4",
         .kind = TReplayKind::Computer,
         .level = 4,
         .court = "Arena",
         .config = "crazy",
         .seed = 24},
        {.name = "computer-5",
         .kind = TReplayKind::Computer,
         .level = 5,
         .court = "Classic",
         .config = "marathon",
         .seed = 25},
        {.name = "net-single",
         .kind = TReplayKind::NetHost,
         .court = "Clay",
         .config = "normal",
         .seed = 31,
         .maxSeconds = 90},
        {.name = "net-double",
         .kind = TReplayKind::NetHost,
         .isDouble = true,
         .court = "Arena",
         .config = "fast",
         .seed = 32,
         .maxSeconds = 90},
    };
}

} // namespace rkt2::test
