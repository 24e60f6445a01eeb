#pragma once
// TNetSession: a match between two machines. One hosts and plays the right
// side, the other joins and plays the left side; in a double match each side
// has two bats, played by two people at each keyboard. Each machine is
// authoritative for its own bats, the host for the ball, the score and who
// serves.
//
// Design note
// - Until the other machine arrives the session shows status lines (a 500 x
//   100 picture, drawn and presented as soon as its event happens). The match
//   is built when the transport reports the second player, from the host's
//   setup record: its physics configuration, court and names.
// - One thread. The transport delivers its events only inside its synchronous
//   calls (made during start-up) and inside Service, which Frame calls first
//   (and every idle pass while paused, so a paused machine still answers the
//   other one). Nothing here needs a lock.
// - Everything received is checked before use (uNetMessages): type and exact
//   size, usable numbers, names inside their fields, the court a folder name.
//   Data that arrives before the match is built is ignored, and a match once
//   built is never started again.
// - A join that comes to nothing and the other machine leaving are said on
//   the status line ("No game found on the local network", "The other player
//   left the match"), which stays for kNoticeTime of frame time before the
//   session ends; Escape or Enter ends it at once.
// - The joining machine plays under names the host's side does not show
//   (JoinerNames), so the two boards never read alike.
// - Two protocols. The classic one is the above. In the rollback one (the
//   host's NetRollback setting, told in its discovery answer) the two
//   machines exchange only their players' buttons and both run the whole
//   match (TRollbackPlay): after the connection each says hello (the
//   protocol's and the game's version, the host's seed), and a machine of
//   another version is refused with a status line before anything is
//   played. The court, the boards, the sounds and the status lines are this
//   session's as in the classic match; the boards, sounds and the replay
//   follow the frames both machines have confirmed.
// - The session takes a copy of the user settings when it is created: the
//   settings do not change during a match, and two sessions in one process
//   (tests, benchmarks) can play with settings of their own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "match/uGameSession.h"
#include "match/uNetMessages.h"
#include "match/uRollbackPlay.h"
#include "net/NetTransport.h"

namespace rkt2 {

// NetState.
constexpr uint8_t nsFailed = 0;
constexpr uint8_t nsConnecting = 1;
constexpr uint8_t nsPlaying = 2;

struct TNamePair {
    std::string Name1, Name2;
    bool operator==(const TNamePair&) const = default;
};

// The names the joining machine plays under, given the host's and its own.
// Only shown names count (the first in a single match, both in a double one),
// compared as the boards show them, in capitals. A name that the host's side
// does not show stands. One that it shows: a default name ("Player1",
// "Player2") becomes the first free "PlayerN" (so two default machines read
// PLAYER1 and PLAYER2); a name the player set keeps its letters and gets the
// first free number from 2 ("Ann" and "Ann2"). The settings are not changed.
TNamePair JoinerNames(const TNamePair& host, const TNamePair& own, bool isDouble);

class TNetSession : public TGameSession, public INetSessionEvents, public IConfirmedFrames {
  public:
    static constexpr int32_t kStatusWidth = 500;  // px
    static constexpr int32_t kStatusHeight = 100; // px
    static constexpr int32_t kStatusX = 70;       // px, where the status picture is drawn
    static constexpr int32_t kStatusY = 190;      // px
    static constexpr float kServeLock = 0.05f;    // s without sideways requests after a serve
    static constexpr float kNoticeTime = 2.0f;    // s a failure's status line stays before the menu

    // Starts the network at once: hosts, or searches and joins.
    TNetSession(bool isHost, bool isDouble);
    // A replay of one machine's side: no network; the match starts at once
    // and takes the recorded messages (TReplayFeed) in place of the transport's.
    explicit TNetSession(const TReplayStart& replay);
    ~TNetSession() override;

    void Frame(float dt) override;
    void KeyDown(uint16_t key) override;
    void PausedIdle() override;
    void Served(TBat& bat) override;
    void PointScored(int32_t side) override;
    TReplayStart ReplayStart() const override;
    // A rollback match: the confirmed state's.
    TReplayEnd ReplayEnd() const override;
    // A rollback match: the sounds, the boards and the recording of a frame
    // both machines have confirmed.
    void ConfirmedFrame(const TBatButtons& buttons, const TMatchSim& sim) override;
    // Also hands over what arrived between the start of the match and its
    // first frame (a joining machine's match starts inside its constructor).
    void StartRecording(std::unique_ptr<IReplayRecorder> recorder) override;

    void OnNetMessage(uint32_t type, TNetMessage* msg, int32_t& answer) override;
    void OnNetReceive(const uint8_t* data, uint32_t size, int32_t& answer) override;

    // Clears the status picture, writes the line on it, and shows it at once.
    void ShowStatus(const std::string& text);
    // The same without showing it: a frame draws it over the court.
    void WriteStatus(const std::string& text);
    // Builds the court, the playfield's bats and ball from a configuration.
    void BuildMatch(const TGameConfig& config, const std::string& court);
    // Both boards slide in; the bat of serve target t (1..4) gets the ball.
    void ServeTo(uint8_t t);
    void SendState();
    void SendScore(uint8_t t);
    void SendSetup();

    TBat* LeftBat1 = nullptr; // owned by the playfield; the second bats
    TBat* LeftBat2 = nullptr; // exist only in a double match
    TBat* RightBat1 = nullptr;
    TBat* RightBat2 = nullptr;
    TBall* Ball = nullptr;
    uint32_t LocalPlayerId = 0;
    uint32_t RemotePlayerId = 0;
    bool IsHost = false;
    uint8_t NetState = nsConnecting;
    TSurface StatusImage;     // 500 x 100, the last status line
    float PacketTimer = 0.0f; // s until the next state message

    TMatchSetup Setup; // the host's setup (names replaced in the client's message)
    TSettings Own;     // the user settings as the session started
    TNetPeer Peer;
    std::vector<std::string> StatusLog; // every status line shown, in order
    int32_t StateMessagesSent = 0;
    TNamePair OwnNames; // this machine's names as the match shows them (set at the start)

    bool IsDouble() const { return Setup.IsDouble; }

    // The match plays the rollback protocol (decided when hosting starts or
    // the host's answer arrives); its play, once both machines said hello.
    bool Rollback = false;
    std::unique_ptr<TRollbackPlay> RollbackPlay;
    static constexpr const char* kOtherVersionJoining = "The host plays another version of RKT2";
    static constexpr const char* kOtherVersionHosting = "The other player plays another version of RKT2";
    static constexpr const char* kWaitingLine = "Waiting for the other player..";
    static constexpr const char* kDesyncLine = "The two machines no longer agree on the match: it was stopped";

  private:
    void StartNetwork();
    // Shows the line; the session ends with `result` after kNoticeTime.
    void EndAfterNotice(const std::string& line, uint8_t netState, int32_t result);
    void StartMatch(uint32_t remoteId);
    void ReceiveSetup(const uint8_t* data, uint32_t size);
    void ReceiveState(const uint8_t* data, uint32_t size);
    void ReceiveScore(const uint8_t* data, uint32_t size);
    void ReceiveServed();
    void DeliverRecorded();
    std::string PlayerNames(const std::string& name1, const std::string& name2) const;
    TBat* ServeTargetBat(uint8_t t) const;
    // The rollback protocol's parts.
    void ReceiveRollback(const uint8_t* data, uint32_t size);
    void SendHello();
    void BeginRollback();
    void RollbackFrame(float dt);
    void ShowShownState();

    float noticeLeft_ = -1; // s until a notice ends the session; < 0: none
    int32_t noticeResult_ = 0;
    uint8_t remoteInputA_ = 0; // requests of the last state message received
    uint8_t remoteInputB_ = 0;
    bool listening_ = false;       // from start-up until destruction begins
    bool haveLocalPlayer_ = false; // the first player reported is this machine's
    bool lastAnswerUsable_ = true; // the newest search answer was a usable setup
    bool matchBuilt_ = false;
    TSetupBytes answer_{};                    // the host's reply to a search, alive while it is sent
    bool framed_ = false;                     // a frame of the built match has run
    TMatchSetup startSetup_;                  // the setup as the match was built (the client sends its own names later)
    std::vector<std::vector<uint8_t>> early_; // received after the start, before the first frame
    uint64_t seed_ = 0;                       // a rollback match's generator seed (the host's)
    TNamePair joinerNames_;                   // a rollback match's left side, for its replay
    bool recordingOver_ = false;              // the confirmed match ended: its replay is complete
    bool waitingShown_ = false;               // the waiting line is on the status picture
};

} // namespace rkt2
