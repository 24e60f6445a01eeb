#include "match/uNetSession.h"

#include "app/AppWindow.h"
#include "app/DirTravel.h"
#include "app/Random.h"
#include "app/Version.h"
#include "app/VirtualKeys.h"
#include "app/uConsts.h"
#include "app/utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace rkt2 {

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
// A notice counts at most this much of one frame's step: the first frame after
// a long search may report most of the search as its step.
constexpr float kMaxNoticeStep = 0.1f; // s
constexpr size_t kMaxNameLength = 128; // a name field of the setup record

void SendBytes(TNetPeer& peer, const auto& bytes, bool guaranteed)
{
    peer.SendToAll(bytes.data(), uint32_t(bytes.size()), guaranteed);
}

void ApplyBat(TBat& bat, const TBatState& s)
{
    bat.Position = s.Position;
    bat.Velocity = s.Velocity;
    bat.Input = s.Input;
}

TBatState StateOf(const TBat& bat)
{
    return {bat.Position, bat.Velocity, bat.Input};
}

std::string UpperText(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

// The lines of a status text that fit the status picture, broken between words.
std::vector<std::string> StatusLines(const std::string& text, int32_t width)
{
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        const size_t space = text.find(' ', i);
        const std::string word = text.substr(i, space == std::string::npos ? std::string::npos : space - i);
        i = space == std::string::npos ? text.size() : space + 1;
        const std::string longer = line.empty() ? word : line + " " + word;
        int32_t w = 0, h = 0;
        TextExtent(TextFont, longer, w, h);
        if (w > width && !line.empty()) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    lines.push_back(line);
    return lines;
}

} // namespace

TNamePair JoinerNames(const TNamePair& host, const TNamePair& own, bool isDouble)
{
    const TSettings defaults;
    auto isDefault = [&](const std::string& n) {
        return UpperText(n) == UpperText(defaults.DoubleName1) || UpperText(n) == UpperText(defaults.DoubleName2);
    };
    std::vector<std::string> hostShown = {UpperText(host.Name1)};
    if (isDouble)
        hostShown.push_back(UpperText(host.Name2));
    auto shownByHost = [&](const std::string& n) {
        return std::find(hostShown.begin(), hostShown.end(), UpperText(n)) != hostShown.end();
    };

    TNamePair out = own;
    std::string* mine[2] = {&out.Name1, &out.Name2};
    const int count = isDouble ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        std::string& name = *mine[i];
        if (!shownByHost(name))
            continue;
        const std::string& other = *mine[1 - i];
        auto taken = [&](const std::string& n) {
            return shownByHost(n) || (isDouble && UpperText(n) == UpperText(other));
        };
        // "Player" and the number of a default name; the player's own letters otherwise.
        const bool byDefault = isDefault(name);
        std::string base = byDefault ? std::string("Player") : name.substr(0, kMaxNameLength - 4);
        for (int k = byDefault ? 1 : 2; k < 10000; ++k) {
            const std::string candidate = base + std::to_string(k);
            if (!taken(candidate)) {
                name = candidate;
                break;
            }
        }
    }
    return out;
}

TNetSession::TNetSession(bool isHost, bool isDouble) : TGameSession(TNoLoad{}), IsHost(isHost), Own(Settings)
{
    Setup.IsDouble = isDouble;

    // Start-up: the status picture, its font, the first line, the network.
    if (CreateSurface(StatusImage, kStatusWidth, kStatusHeight)) {
        ClearColorKey(StatusImage);
        FillSurface(StatusImage, kBlack);
    }
    listening_ = true;
    ShowStatus("Starting Network");
    StartNetwork();
}

TNetSession::TNetSession(const TReplayStart& replay)
    : TGameSession(TNoLoad{}), IsHost(replay.Kind == TReplayKind::NetHost), Own(Settings)
{
    Setup = replay.Setup;
    Own.DoubleName1 = replay.OwnName1;
    Own.DoubleName2 = replay.OwnName2;
    SoundCourt = ReplayCourt(replay.SoundCourt);
    if (CreateSurface(StatusImage, kStatusWidth, kStatusHeight)) {
        ClearColorKey(StatusImage);
        FillSurface(StatusImage, kBlack);
    }
    listening_ = true;
    if (replay.Kind == TReplayKind::NetRollback) {
        // Both sides' buttons are in the replay: the confirmed match alone plays it.
        Rollback = true;
        matchBuilt_ = true;
        startSetup_ = Setup;
        seed_ = replay.Random.Seed;
        joinerNames_ = {replay.OwnName1, replay.OwnName2};
        BuildMatch(Setup.Config, Setup.Court);
        LeftScore->SetText(PlayerNames(replay.OwnName1, replay.OwnName2));
        RightScore->SetText(PlayerNames(Setup.Name1, Setup.Name2));
        RollbackPlay = std::make_unique<TRollbackPlay>(Setup, seed_, *this);
        NetState = nsPlaying;
    } else {
        StartMatch(0);
    }
    // The recorded court was this machine's own; here it may be missing.
    if (BackgroundCourt != replay.Setup.Court && !replay.Setup.Court.empty())
        std::fprintf(stderr, "RKT2: the replay's court \"%s\" is not here; it plays on \"%s\"\n",
                     replay.Setup.Court.c_str(), BackgroundCourt.c_str());
}

TReplayStart TNetSession::ReplayStart() const
{
    TReplayStart s = TGameSession::ReplayStart();
    if (Rollback) {
        // The same start on both machines: the host's names, the joining
        // machine's as the own ones, and the seed as the generator.
        s.Kind = TReplayKind::NetRollback;
        s.Random = TRandom(seed_).GetState();
        s.Setup = startSetup_;
        s.OwnName1 = joinerNames_.Name1;
        s.OwnName2 = joinerNames_.Name2;
        return s;
    }
    s.Kind = IsHost ? TReplayKind::NetHost : TReplayKind::NetClient;
    // The setup the match was built from (its physics as received, before
    // this machine's serve lock; the lock is set again when it is rebuilt).
    s.Setup = startSetup_;
    s.OwnName1 = Own.DoubleName1;
    s.OwnName2 = Own.DoubleName2;
    return s;
}

void TNetSession::StartRecording(std::unique_ptr<IReplayRecorder> recorder)
{
    // A rollback match's replay needs every confirmed frame from the first.
    if (RollbackPlay && RollbackPlay->Confirmed().Frame() > 0)
        recordingOver_ = true;
    TGameSession::StartRecording(std::move(recorder));
    for (const auto& m : early_)
        Recorder->Received(m.data(), uint32_t(m.size()));
    early_.clear();
}

void TNetSession::DeliverRecorded()
{
    const TReplayFrame* f = Feed->Frame();
    if (f == nullptr)
        return;
    for (const auto& m : f->Messages) {
        int32_t answer = 0;
        OnNetReceive(m.data(), uint32_t(m.size()), answer);
    }
}

TNetSession::~TNetSession()
{
    // From here on the transport's last events change nothing.
    listening_ = false;
    ReleaseSurface(StatusImage);
    Peer.ShutdownNetwork();
}

void TNetSession::ShowStatus(const std::string& text)
{
    WriteStatus(text);
    ISessionHost& host = SessionHost();
    host.ClearBackBuffer(kBlack);
    DrawSurface(StatusImage, kStatusX, kStatusY);
    host.Present();
}

void TNetSession::WriteStatus(const std::string& text)
{
    StatusLog.push_back(text);
    // The shared font, set each time: the scoreboards change it in between.
    TextFont.Color = kWhite;
    TextFont.Name = "Arial Black";
    TextFont.Size = 18;
    TextFont.Bold = false;
    TextFont.Italic = false;
    if (StatusImage) {
        FillSurface(StatusImage, kBlack);
        // A reason with an address may be wider than the picture: it goes on
        // as many lines as it needs (three fit).
        const int32_t lineHeight = FontHeightPixels(TextFont) + 4;
        int32_t y = 0;
        for (const std::string& line : StatusLines(text, kStatusWidth - 8)) {
            WriteText(StatusImage, line, kStatusWidth / 2, y, kWhite, AlignCenter);
            y += lineHeight;
        }
    }
}

void TNetSession::StartNetwork()
{
    LocalPlayerId = 0;
    RemotePlayerId = 0;
    NetState = nsConnecting;

    if (IsHost) {
        LoadGameConfig(ConfigFile(Own.Userconfig), Setup.Config);
        Setup.Court = Own.court;
        Setup.Name1 = Own.DoubleName1;
        Setup.Name2 = Own.DoubleName2;
        Rollback = Own.NetRollback != 0;
        Setup.Protocol = Rollback ? kProtocolRollback : kProtocolClassic;
        Setup.VersionTag = Rollback ? VersionTag(kGameVersion) : 0;
    }

    // There is no IPX here: old settings files that ask for it play over IP.
    TNetProtocol protocol = TNetProtocol::TcpIp;
    if (UpperText(Own.NetProtocol) == "IPX") {
        protocol = TNetProtocol::Ipx;
        ShowStatus("IPX is not available, using TCP/IP");
    }
    Peer.InitNetwork(this, protocol);

    if (IsHost) {
        Peer.SetHostingFailureHandler([](const std::string& text) { ShowMessageBox("", text.c_str()); });
        Peer.HostSession(Own.NetPort);
        ShowStatus("Waiting for client..");
        return;
    }
    ShowStatus("Looking for Host..");
    Peer.EnumerateHosts(this, Own.NetPort, Own.NetHost);
    if (!Peer.HostList().empty() && !lastAnswerUsable_) {
        // The host that answered last (the one we would join) sent a setup
        // this machine cannot play with.
        EndAfterNotice("The host's match setup is not usable", nsFailed, result::JoinFailed);
        return;
    }
    if (!Peer.HostList().empty() && Setup.Protocol != kProtocolClassic) {
        // A rollback match needs the same simulation on both machines.
        if (Setup.Protocol != kProtocolRollback || Setup.VersionTag != VersionTag(kGameVersion)) {
            EndAfterNotice(kOtherVersionJoining, nsFailed, result::JoinFailed);
            return;
        }
        Rollback = true;
    }
    const TSetupBytes connectData = EncodeSetup(Setup);
    const THostNode* head = Peer.HostList().empty() ? nullptr : &Peer.HostList().front();
    if (!Peer.ConnectToHost(head, connectData.data(), kMatchSetupSize) && !matchBuilt_) {
        const std::string& why = Peer.FailureReason();
        EndAfterNotice(why.empty() ? "Cannot join the game" : why, nsFailed, result::JoinFailed);
    }
}

void TNetSession::EndAfterNotice(const std::string& line, uint8_t netState, int32_t result)
{
    NetState = netState;
    noticeLeft_ = kNoticeTime;
    noticeResult_ = result;
    // A paused machine would never count the notice down.
    if (IsPaused())
        SetPaused(false);
    ShowStatus(line);
}

void TNetSession::OnNetMessage(uint32_t type, TNetMessage* msg, int32_t& answer)
{
    (void)answer; // left at 0: every query is answered, every connection accepted
    if (!listening_)
        return;
    switch (type) {
    case nmEnumHostsQuery:
        if (!IsHost || msg == nullptr)
            return;
        answer_ = EncodeSetup(Setup);
        msg->ResponseData = answer_.data();
        msg->ResponseSize = kMatchSetupSize;
        // During a match a search from a third machine must not flash a status
        // line over the court; it is answered and then refused at connect.
        if (!matchBuilt_)
            ShowStatus("Client Found..");
        return;
    case nmEnumHostsResponse: {
        if (IsHost || msg == nullptr)
            return;
        const auto setup = DecodeSetup(msg->Data, msg->Size);
        lastAnswerUsable_ = setup.has_value();
        if (!setup)
            return;
        Setup = *setup;
        ShowStatus(Setup.IsDouble ? "Joining Double Match.." : "Joining Single Match..");
        return;
    }
    case nmIndicateConnect:
        if (IsHost && !matchBuilt_)
            ShowStatus("Client Accepted..");
        return;
    case nmCreatePlayer: {
        const uint32_t id = msg != nullptr ? msg->PlayerId : 0;
        if (!haveLocalPlayer_) {
            haveLocalPlayer_ = true;
            LocalPlayerId = id;
        } else if (!matchBuilt_) {
            StartMatch(id); // once: a match is never started again
        }
        return;
    }
    case nmDestroyPlayer:
        if (matchBuilt_ && msg != nullptr && msg->PlayerId != RemotePlayerId)
            return; // not the other machine of this match
        EndAfterNotice("The other player left the match", nsConnecting, result::Exit);
        return;
    default:
        return;
    }
}

void TNetSession::StartMatch(uint32_t remoteId)
{
    matchBuilt_ = true;
    // A match that starts after all outranks the notice of a failed join.
    noticeLeft_ = -1;
    // A replay of this side starts here: the generator as the match begins.
    StartRandom = Rng().GetState();
    ShowStatus("Starting..");
    RemotePlayerId = remoteId;
    startSetup_ = Setup;
    OwnNames = {Own.DoubleName1, Own.DoubleName2};
    BuildMatch(Setup.Config, Setup.Court);
    if (Rollback) {
        // Both simulations are built from the setup as it goes over the
        // wire, so the host's holds nothing its bytes do not carry.
        if (const auto sent = DecodeSetup(EncodeSetup(Setup).data(), kMatchSetupSize))
            startSetup_ = *sent;
        if (IsHost) {
            RightScore->SetText(PlayerNames(Own.DoubleName1, Own.DoubleName2));
            std::random_device device;
            seed_ = (uint64_t(device()) << 32) ^ device();
            SendHello();
        } else {
            OwnNames = JoinerNames({Setup.Name1, Setup.Name2}, OwnNames, IsDouble());
            joinerNames_ = OwnNames;
            LeftScore->SetText(PlayerNames(OwnNames.Name1, OwnNames.Name2));
            RightScore->SetText(PlayerNames(Setup.Name1, Setup.Name2));
        }
        return; // the match starts with the other machine's hello
    }
    if (IsHost) {
        RightScore->SetText(PlayerNames(Own.DoubleName1, Own.DoubleName2));
        const uint8_t t = uint8_t(1 + Random(4));
        ServeTo(t);
        SendScore(t);
    } else {
        OwnNames = JoinerNames({Setup.Name1, Setup.Name2}, OwnNames, IsDouble());
        LeftScore->SetText(PlayerNames(OwnNames.Name1, OwnNames.Name2));
        RightScore->SetText(PlayerNames(Setup.Name1, Setup.Name2));
        SendSetup();
    }
    NetState = nsPlaying;
}

std::string TNetSession::PlayerNames(const std::string& name1, const std::string& name2) const
{
    return IsDouble() ? name1 + "&" + name2 : name1;
}

void TNetSession::BuildMatch(const TGameConfig& config, const std::string& court)
{
    // The host's court may not exist here: its background is then Classic's
    // (sounds and music always come from this machine's own court).
    std::string name = court;
    if (!PathExists(CourtFolder(name)))
        name = kFallbackCourt;
    LoadCourtDef(CourtFolder(name) + "Court.ini", Theme);
    LoadMatch(Theme, &config, name);
    PlayField->Config.ServeLock = kServeLock;

    LeftBat1 = &NewThemedBat(0);
    RightBat1 = &NewThemedBat(1);
    Ball = &NewThemedBall();

    if (!IsDouble())
        return;
    // Bat list: LeftBat1, RightBat1, RightBat2, LeftBat2. The first bats start
    // at the top of their areas, the second ones at the bottom.
    const TGameConfig& c = PlayField->Config;
    RightBat2 = &NewThemedBat(1, true);
    RightBat2->Position.y = float(c.RightArea.Bottom - RightBat2->Height);
    LeftBat2 = &NewThemedBat(0, true);
    LeftBat2->Position.y = float(c.LeftArea.Bottom - LeftBat2->Height);
    LeftBat1->Position.y = float(c.LeftArea.Top);
    RightBat1->Position.y = float(c.RightArea.Top);
}

void TNetSession::Frame(float dt)
{
    // The transport's events of this frame, here on the game's thread (or,
    // in a replay, the messages that arrived before this frame).
    if (Feed != nullptr)
        DeliverRecorded();
    else
        Peer.Service(0);

    if (noticeLeft_ >= 0) {
        DrawSurface(StatusImage, kStatusX, kStatusY);
        noticeLeft_ -= std::min(dt, kMaxNoticeStep);
        if (noticeLeft_ <= 0)
            Terminate(noticeResult_);
        return;
    }
    if (NetState == nsFailed) {
        Terminate(result::JoinFailed);
        return;
    }
    if (NetState == nsConnecting) {
        DrawSurface(StatusImage, kStatusX, kStatusY);
        return;
    }

    framed_ = true;
    early_.clear();
    if (Rollback) {
        RollbackFrame(dt);
        return;
    }
    if (!Over) {
        PlayField->BeginFrame();
        TBat* own1 = IsHost ? RightBat1 : LeftBat1;
        TBat* own2 = IsHost ? RightBat2 : LeftBat2;
        TBat* remote1 = IsHost ? LeftBat1 : RightBat1;
        TBat* remote2 = IsHost ? LeftBat2 : RightBat2;
        // In a double match the two players here are this machine's two pads.
        ReadKeys(*own1, Own.Keys1, Own.Pad1);
        if (own2 != nullptr)
            ReadKeys(*own2, Own.Keys2, Own.Pad2);
        // The other machine's bats move on its last requests between messages.
        remote1->Input = remoteInputA_;
        if (remote2 != nullptr)
            remote2->Input = remoteInputB_;
        PlayField->Move(dt);
        PlayField->Collide(dt);
        PlayField->EndFrame();

        if (PacketTimer > 0) {
            PacketTimer -= dt;
        } else {
            SendState();
            // Set, not advanced, when a message goes out: the real rate lies a
            // little below the setting. 0 sends every frame.
            PacketTimer = Own.NetPacketsPerSecond > 0 ? 1.0f / float(Own.NetPacketsPerSecond) : 0.0f;
        }
    }
    // Boards glide, then the scene (and the result when Over) is drawn.
    TGameSession::Frame(dt);
}

void TNetSession::PausedIdle()
{
    // Paused, this machine neither simulates nor sends, but keeps answering
    // the other one so the connection is not lost.
    Peer.Service(0);
    // A rollback match tells the other machine, which waits meanwhile.
    if (RollbackPlay && Feed == nullptr)
        RollbackPlay->Frame(0, {}, true);
    TGameSession::PausedIdle();
}

void TNetSession::OnNetReceive(const uint8_t* data, uint32_t size, int32_t& answer)
{
    (void)answer;
    // Nothing is applied before this machine's match exists.
    if (!listening_ || !matchBuilt_)
        return;
    if (Rollback) {
        ReceiveRollback(data, size);
        return;
    }
    const auto type = MessageType(data, size);
    if (!type)
        return; // empty, unknown, short or long: dropped unread
    if (Recorder)
        Recorder->Received(data, size);
    else if (!framed_ && early_.size() < kMaxReplayMessages)
        early_.emplace_back(data, data + size);
    switch (*type) {
    case mtSetup:
        ReceiveSetup(data, size);
        break;
    case mtState:
        ReceiveState(data, size);
        break;
    case mtScore:
        ReceiveScore(data, size);
        break;
    case mtServed:
        ReceiveServed();
        break;
    default:
        break;
    }
}

void TNetSession::ReceiveSetup(const uint8_t* data, uint32_t size)
{
    if (!IsHost)
        return;
    // Only the names are used, but an unusable record is ignored whole.
    const auto setup = DecodeSetup(data, size);
    if (setup) {
        LeftScore->SetText(PlayerNames(setup->Name1, setup->Name2));
        joinerNames_ = {setup->Name1, setup->Name2};
    }
}

void TNetSession::ReceiveState(const uint8_t* data, uint32_t size)
{
    const auto m = DecodeState(data, size, IsDouble(), !IsHost);
    if (!m)
        return;
    remoteInputA_ = m->A.Input;
    remoteInputB_ = m->B.Input;
    if (IsHost) {
        ApplyBat(*LeftBat1, m->A);
        if (LeftBat2 != nullptr)
            ApplyBat(*LeftBat2, m->B);
        return; // the host's own ball is the ball
    }
    ApplyBat(*RightBat1, m->A);
    Ball->Position = m->BallPosition;
    Ball->Velocity = m->BallVelocity;
    if (RightBat2 != nullptr)
        ApplyBat(*RightBat2, m->B);
}

void TNetSession::ReceiveScore(const uint8_t* data, uint32_t size)
{
    if (IsHost)
        return;
    const auto m = DecodeScore(data, size);
    if (!m)
        return;
    LeftScore->SetValue(m->LeftPoints);
    RightScore->SetValue(m->RightPoints);
    ServeTo(m->ServeTarget);
    // The host's win test, on the host's numbers.
    TestForWinner();
}

void TNetSession::ReceiveServed()
{
    // Whichever bat holds the ball releases it, at once.
    for (TBat* bat : {LeftBat1, RightBat1, LeftBat2, RightBat2})
        if (bat != nullptr)
            Serve(*bat, true);
    LeftScore->SlideOut();
    RightScore->SlideOut();
}

void TNetSession::PointScored(int32_t side)
{
    // Only the host counts points; the client learns them from its message.
    if (!IsHost)
        return;
    TGameSession::PointScored(side);
    uint8_t t = side == psRightWon ? stRightBat1 : stLeftBat1; // the winner's first bat
    if (IsDouble())
        t = uint8_t(t + Random(2));
    SendScore(t);
    ServeTo(t);
}

TBat* TNetSession::ServeTargetBat(uint8_t t) const
{
    if (!IsDouble()) {
        if (t == stLeftBat2)
            t = stLeftBat1;
        else if (t == stRightBat2)
            t = stRightBat1;
    }
    switch (t) {
    case stLeftBat1:
        return LeftBat1;
    case stLeftBat2:
        return LeftBat2;
    case stRightBat1:
        return RightBat1;
    case stRightBat2:
        return RightBat2;
    default:
        return nullptr;
    }
}

void TNetSession::ServeTo(uint8_t t)
{
    LeftScore->SlideIn();
    RightScore->SlideIn();
    TBat* bat = ServeTargetBat(t);
    if (bat == nullptr)
        return;
    // One holder only, even when a score comes while a bat still holds the ball.
    for (TBat* b : {LeftBat1, RightBat1, LeftBat2, RightBat2})
        if (b != nullptr && b != bat && b->HeldBall == Ball)
            b->HeldBall = nullptr;
    GiveBall(*bat, *Ball);
}

void TNetSession::Served(TBat& bat)
{
    TGameSession::Served(bat);
    SendBytes(Peer, EncodeServed(), true);
}

void TNetSession::KeyDown(uint16_t key)
{
    if (noticeLeft_ >= 0) {
        // The player has read it.
        if (key == vk::Escape || key == vk::Return)
            Terminate(noticeResult_);
        return;
    }
    TGameSession::KeyDown(key);
    if (key == vk::Escape)
        Terminate(result::Exit);
}

void TNetSession::SendState()
{
    TStateMsg m;
    m.A = StateOf(IsHost ? *RightBat1 : *LeftBat1);
    if (TBat* second = IsHost ? RightBat2 : LeftBat2)
        m.B = StateOf(*second);
    if (IsHost) {
        m.BallPosition = Ball->Position;
        m.BallVelocity = Ball->Velocity;
    }
    SendBytes(Peer, EncodeState(m), false);
    ++StateMessagesSent;
}

void TNetSession::SendScore(uint8_t t)
{
    SendBytes(Peer, EncodeScore({LeftScore->Value, RightScore->Value, t}), true);
}

void TNetSession::SendSetup()
{
    Setup.Name1 = OwnNames.Name1;
    Setup.Name2 = OwnNames.Name2;
    SendBytes(Peer, EncodeSetup(Setup), true);
}

// ---------------------------------------------------------------------------
// The rollback protocol

void TNetSession::SendHello()
{
    THelloMsg m;
    m.Protocol = kRollbackProtocol;
    m.Bats = IsDouble() ? 2 : 1;
    m.Seed = seed_;
    m.GameVersion = kGameVersion;
    SendBytes(Peer, EncodeHello(m), true);
}

void TNetSession::ReceiveRollback(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size == 0 || noticeLeft_ >= 0)
        return;
    if (data[0] == mtRollbackHello) {
        const auto hello = DecodeHello(data, size);
        if (RollbackPlay || !hello)
            return; // said once; a hello that does not decode is no hello
        if (hello->Protocol != kRollbackProtocol || hello->GameVersion != kGameVersion ||
            hello->Bats != (IsDouble() ? 2 : 1)) {
            std::fprintf(stderr, "RKT2: the other machine plays version \"%s\" (rollback protocol %d); this is %s\n",
                         hello->GameVersion.c_str(), int(hello->Protocol), kGameVersion);
            EndAfterNotice(IsHost ? kOtherVersionHosting : kOtherVersionJoining, nsFailed,
                           IsHost ? result::Exit : result::JoinFailed);
            return;
        }
        if (!IsHost) {
            seed_ = hello->Seed;
            SendHello();
            SendSetup(); // the names this machine plays under
        }
        BeginRollback();
        return;
    }
    if (data[0] == mtSetup) {
        // A joining machine of this version says hello first: a setup before
        // it comes from one that plays the classic match only.
        if (!IsHost)
            return;
        if (!RollbackPlay) {
            std::fprintf(stderr, "RKT2: the other machine does not play the rollback protocol\n");
            EndAfterNotice(kOtherVersionHosting, nsFailed, result::Exit);
            return;
        }
        ReceiveSetup(data, size);
        return;
    }
    if (RollbackPlay)
        RollbackPlay->Receive(data, size);
}

void TNetSession::BeginRollback()
{
    static_assert(kInputDelayMax == int32_t(TRollbackEngine::kMaxInputDelay), "the setting's range is the engine's");
    const uint32_t delay = Own.NetInputDelay != kInputDelayAuto
                               ? uint32_t(std::clamp<int32_t>(Own.NetInputDelay, 0, kInputDelayMax))
                               : InputDelayForRoundTrip(Peer.RoundTripMs());
    RollbackPlay = std::make_unique<TRollbackPlay>(
        startSetup_, seed_, IsHost, delay,
        [this](const uint8_t* data, uint32_t size, bool reliable) {
            if (reliable)
                Peer.SendToAll(data, size, true);
            else
                Peer.SendToAllUnordered(data, size); // never held up behind a reliable hash
        },
        *this);
    NetState = nsPlaying;
}

void TNetSession::RollbackFrame(float dt)
{
    if (Feed != nullptr) {
        // A replay: the recorded frame's buttons of every bat.
        TBatButtons buttons{};
        for (int32_t i = 0; i < PlayField->BatCount(); ++i)
            buttons[size_t(i)] = Feed->NextButtons();
        RollbackPlay->StepRecorded(buttons);
    } else {
        const TFrameButtons held = {HeldButtons(Own.Keys1, Own.Pad1),
                                    IsDouble() ? HeldButtons(Own.Keys2, Own.Pad2) : uint8_t(0)};
        RollbackPlay->Frame(dt, held, false);
        if (const auto frame = RollbackPlay->DesyncFrame()) {
            std::fprintf(stderr,
                         "RKT2: desync: the two machines' states differ at frame %u (compared every %u frames); "
                         "the match was stopped\n",
                         *frame, TDesyncCheck::kInterval);
            EndAfterNotice(kDesyncLine, nsConnecting, result::Exit);
            return;
        }
    }
    ShowShownState();
    GlideBoardsAndDraw(dt);
    if (RollbackPlay->RemotePaused()) {
        DrawPausedCaption();
    } else if (RollbackPlay->Waiting()) {
        if (!waitingShown_)
            WriteStatus(kWaitingLine);
        waitingShown_ = true;
        DrawSurface(StatusImage, kStatusX, kStatusY);
    } else {
        waitingShown_ = false;
    }
}

void TNetSession::ShowShownState()
{
    // The court shows the live simulation (guesses and all): its bats and
    // ball on the themed ones here, the ball's colour from its spin.
    const TMatchSim& sim = RollbackPlay->Shown();
    const TPlayField& f = sim.Field();
    for (int32_t i = 0; i < f.BatCount() && i < PlayField->BatCount(); ++i)
        PlayField->Bat(i).Position = f.Bat(i).Position;
    Ball->Position = sim.Ball().Position;
    Ball->Spin = sim.Ball().Spin;
    if (Ball->ChangeColor) {
        const uint32_t c = BlendColors(Ball->SpinColor, Ball->BaseColor, std::min(std::fabs(Ball->Spin), 1.0f));
        if (c != Ball->Color)
            Ball->SetColor(c);
    }
}

void TNetSession::ConfirmedFrame(const TBatButtons& buttons, const TMatchSim& sim)
{
    for (int32_t i = 0; i < sim.Events().Count; ++i) {
        const TSimEvent& e = sim.Events().Items[size_t(i)];
        switch (e.Kind) {
        case TSimEventKind::Hit:
            BallHitBat(*Ball, e.A == 0 ? *LeftBat1 : *RightBat1, 0, e.B);
            break;
        case TSimEventKind::Border:
            SoundBorder(e.X, e.Y, Ball->MinSpeed);
            break;
        case TSimEventKind::Point:
            SoundPoint(e.B);
            TGameSession::PointScored(e.A); // the boards, and the winner when decided
            break;
        case TSimEventKind::Served:
            TGameSession::Served(*LeftBat1); // the boards slide out
            break;
        case TSimEventKind::Won:
            break; // the boards' win test decided it with the point
        }
    }
    if (Recorder && !recordingOver_) {
        for (int32_t i = 0; i < sim.BatCount(); ++i)
            Recorder->Buttons(buttons[size_t(i)]);
        Recorder->EndFrame(kRollbackStep, *this);
        // Both machines' replays end with the frame that decided the match.
        recordingOver_ = sim.Over();
    }
}

TReplayEnd TNetSession::ReplayEnd() const
{
    TReplayEnd e = TGameSession::ReplayEnd();
    if (RollbackPlay) {
        const TMatchSim& sim = RollbackPlay->Confirmed();
        e.LeftPoints = sim.LeftPoints();
        e.RightPoints = sim.RightPoints();
        e.Hash = sim.Hash();
    }
    return e;
}

} // namespace rkt2
