#pragma once
// TGameSession: the session every match derives from (two players at one
// keyboard, the computer opponents, the network match). It owns the court for
// the length of one match and makes the rules of the match from what the
// playfield reports.
//
// Design note
// - Owns: the background picture, the playfield (and through it the bats and
//   the ball), the three scoreboards, the eleven sound banks and the court
//   music. The kinds of match create their own bats and ball on the playfield.
// - One frame: the kind of match steps the playfield (BeginFrame; its bats'
//   requests through ReadKeys, a computer opponent or the network; Move;
//   Collide; EndFrame) unless the match is Over, then calls Frame here, which
//   glides the scoreboards and draws the scene.
// - Rules, from inside the playfield's Collide: a ball at the top or bottom
//   bounces with a border sound panned by its position; a ball past an end is a
//   point (sounds by rally length, score, win test). The kind of match gives
//   the ball to the point's winner after PointScored.
// - Nothing is read from disk during play; a scoreboard's picture is rendered
//   again only when a point is scored or the match is decided.
// - Single-threaded: everything runs inside Frame or KeyDown on the game's
//   thread; music and samples play on the audio layer's own thread.

#include <cstdint>
#include <memory>
#include <string>

#include "app/uSession.h"
#include "app/uSettings.h"
#include "audio/Audio.h"
#include "audio/uSoundBank.h"
#include "gfx/Surfaces.h"
#include "gfx/uGraphicDef.h"
#include "match/uGui.h"
#include "match/uReplaySeam.h"
#include "sim/uConfig.h"
#include "sim/uPlayField.h"

namespace rkt2 {

// The court's music: a stream or a module, freed with its holder.
class TMusicHolder {
  public:
    TMusicHolder() = default;
    ~TMusicHolder() { Reset(); }
    TMusicHolder(const TMusicHolder&) = delete;
    TMusicHolder& operator=(const TMusicHolder&) = delete;
    void Reset(TAudioHandle h = 0)
    {
        if (handle_ != 0)
            MusicFree(handle_); // stops it; works for streams and modules alike
        handle_ = h;
    }
    TAudioHandle get() const { return handle_; }

  private:
    TAudioHandle handle_ = 0;
};

// The sides PointScored is told: who won the point.
constexpr int32_t psRightWon = 1; // the ball passed the left end
constexpr int32_t psLeftWon = 2;  // the ball passed the right end

class TGameSession : public TSession, public IPlayFieldListener {
  public:
    // Reads the user's court theme (CourtsPath + court + "/Court.ini") into
    // Theme and loads the match from it with the user's own court.
    TGameSession();
    // For a match that calls LoadMatch itself (the network match, with the
    // host's court and physics setup); nothing is loaded yet.
    struct TNoLoad {};
    explicit TGameSession(TNoLoad);
    // With a replay (nullptr: as the default constructor): the replay's
    // courts (one missing here falls back to "Classic", said on stderr) and
    // its physics setup; names are the kind's to set.
    explicit TGameSession(const TReplayStart* replay);
    ~TGameSession() override;

    void Frame(float dt) override;
    // Pause toggles the pause; paused, the scene stands still under "PAUSED".
    void KeyDown(uint16_t key) override;
    // Paused: the "PAUSED" picture is shown again when the window lost it.
    void PausedIdle() override;

    // Builds background, playfield, scoreboards, sound banks and music. A
    // config replaces the playfield's defaults; a non-empty court name gives
    // that court's background (sounds and music always come from the user's
    // own court).
    void LoadMatch(const TGraphicDef& theme, const TGameConfig* config, const std::string& courtName);
    // A bat of the side on the playfield, painted in the court's bat colours
    // (alt: the colours of a double match's second bats).
    TBat& NewThemedBat(uint8_t side, bool alt = false);
    // The ball on the playfield in the court's colours, painted once, so it
    // shows even with a setup that never recolours it.
    TBall& NewThemedBall();
    // Turns a player's held keys, and what the player's gamepad holds (slot
    // `pad`, -1 none), into requests on the bat, and serves. Called once per
    // frame per local bat, between the playfield's BeginFrame and Move.
    // While a replay plays, its recorded buttons stand for the keys; while
    // one is recorded, the buttons are recorded.
    void ReadKeys(TBat& bat, const TKeySet& keys, int32_t pad);
    // What the player holds right now (ib* bits), and what buttons do to a bat.
    uint8_t HeldButtons(const TKeySet& keys, int32_t pad) const;
    void ApplyButtons(TBat& bat, uint8_t buttons);
    // Background, scoreboards, bats and ball, and the result when Over.
    void DrawScene();
    // What Frame does after the physics, but for the recorder: the boards
    // glide, then the scene is drawn.
    void GlideBoardsAndDraw(float dt);
    // The scene with "PAUSED" over its middle, presented at once (no frame
    // runs while paused, so nothing else would show it).
    void ShowPaused();
    // "PAUSED" centred on the court, in the court's scoreboard colour on a plate.
    void DrawPausedCaption();

    // A bat has just served the ball.
    virtual void Served(TBat& bat);
    // Listener: the hit sounds of a contact. Subclasses may intercept it.
    void BallHitBat(TBall& ball, TBat& bat, uint8_t face, uint8_t kind) override;
    // psRightWon or psLeftWon: score, sounds already played, win test.
    virtual void PointScored(int32_t side);
    // The win test on the boards' values: the match is Over and the message
    // board shows the winner once a board reaches PointsToWin.
    void TestForWinner();
    // Listener: top and bottom bounce (true); past an end it is a point (false).
    bool BallAtBorder(TBall& ball, uint8_t border) final;
    // The sounds of a bounce at the top or bottom, for a ball at x flying at
    // `speed`, and of a point after a rally of `contacts` bat contacts.
    void SoundBorder(float x, float speed, float minSpeed);
    void SoundPoint(int32_t contacts);

    // Fields, as the kinds of match use them.
    TSurface Background; // 640 x 480 court picture
    std::unique_ptr<TPlayField> PlayField;
    TGraphicDef Theme;                    // read by the default constructor
    std::unique_ptr<TScore> LeftScore;    // the left bat's board
    std::unique_ptr<TScore> RightScore;   // the right bat's board
    std::unique_ptr<TScore> MessageBoard; // the result, shown when Over
    TMusicHolder Music;                   // 0 when the court has none that plays
    TSoundBankList Banks;                 // owns the eleven banks below
    TSoundBank* BorderBank = nullptr;
    TSoundBank* ScoreBank = nullptr;
    TSoundBank* SmashBank = nullptr;
    TSoundBank* SpinBank = nullptr;
    TSoundBank* FumbleBank = nullptr;
    TSoundBank* LeftHitBank = nullptr;
    TSoundBank* LongBall1Bank = nullptr;
    TSoundBank* LongBall2Bank = nullptr;
    TSoundBank* LongBall3Bank = nullptr;
    TSoundBank* AceBank = nullptr;
    TSoundBank* RightHitBank = nullptr;
    bool Over = false;      // decided: the physics stops and the result shows
    TSurface PausedCaption; // made when first paused

    // Replays. The generator's state as the match began (taken when the
    // session is made, by a network match when the match starts), and the
    // courts of sounds and of the background.
    TRandomState StartRandom;
    std::string SoundCourt;
    std::string BackgroundCourt;
    std::unique_ptr<IReplayRecorder> Recorder; // set while this match is recorded
    TReplayFeed* Feed = nullptr;               // set while a replay plays this match; not owned
    // Records this match from its next frame on, into `recorder`.
    virtual void StartRecording(std::unique_ptr<IReplayRecorder> recorder);
    // The start of this match as a replay keeps it. Each kind adds its own.
    virtual TReplayStart ReplayStart() const;
    // The boards and the state hash now.
    virtual TReplayEnd ReplayEnd() const;

    // Rally lengths (bat contacts since the serve) at which a point plays the
    // long-ball sounds; fewer contacts than the first play nothing extra, none
    // at all plays the ace.
    static constexpr int32_t kLongBall1Rally = 7;
    static constexpr int32_t kLongBall2Rally = 13;
    static constexpr int32_t kLongBall3Rally = 17;

    static constexpr const char* kPausedText = "PAUSED";

  protected:
    static void Play(TSoundBank* bank);

  private:
    uint32_t pausedExposures_ = 0;      // the window's exposure count when "PAUSED" was last shown
    int32_t pausedW_ = 0, pausedH_ = 0; // size of PausedCaption, px
};

// A replay's court when it is here, else "Classic" (said on stderr, once per name).
std::string ReplayCourt(const std::string& name);

// The court folder of the user's court: CourtsPath + court + "/".
std::string UserCourtFolder();

// The border sound's pan for a ball at x: x / 640 * 100, truncated toward zero.
int32_t BorderPan(float x);
// The border sound's rate: (speed - minimum speed) * 10, truncated toward
// zero, plus the AudioFrequency setting.
int32_t BorderFrequency(float speed, float minSpeed, int32_t audioFrequency);

} // namespace rkt2
