#pragma once
// Recording a match as it is played, and playing a recording back through the
// same match code.
//
// Design note
// - Recording: TReplayRecorder is the seam's recorder (match/uReplaySeam).
//   RecordMatch hands one to a match, which tells it, per frame, the buttons
//   of each local bat as ReadKeys reads them (in bat order), the messages a
//   network match receives, and the end of the frame with its dt. At the end
//   of a frame the state hash is taken: every whole simulated second it is
//   kept as a checkpoint, and the last one is the end's hash (a message that
//   arrives after the last frame never reached a recorded frame).
// - Playback: TReplayRun restores the generator, builds the recorded kind of
//   match from the replay's start (the match factory; no keyboard, no
//   network), and steps it with the recorded dt; ReadKeys takes the recorded
//   buttons from the feed and a network match takes the recorded messages
//   before the frame they preceded. Pause, F6 and F7 only changed the
//   timing, which dt already holds.
// - This floor sits above match/ and below the menu and the entry: the
//   sessions know only the seam, so nothing here is included from below.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "match/uReplaySeam.h"
#include "replay/uReplayFile.h"

namespace rkt2 {

constexpr uint32_t kMaxRecordedFrames = 1000000; // about 4.6 hours at 60 frames a second; later frames are not recorded

class TReplayRecorder final : public IReplayRecorder {
  public:
    TReplayRecorder();
    void Buttons(uint8_t buttons) override;
    void Received(const uint8_t* data, uint32_t size) override;
    void EndFrame(float dt, const TGameSession& match) override;
    uint32_t Frames() const { return uint32_t(frames_.size()); }
    // Frames recorded at most; later ones are played but not kept. Tests
    // lower it to reach the cap without playing hours.
    uint32_t FrameCap = kMaxRecordedFrames;
    // The replay of what was recorded, or false when no frame was played or
    // the match's setup is one a replay cannot hold (said on stderr).
    bool Finish(const TGameSession& match, TReplay& out) const;

  private:
    struct TFrame {
        float Dt = 0;
        TReplayButtons Input{};
        std::vector<std::vector<uint8_t>> Messages;
    };
    int64_t date_ = 0;
    std::vector<TFrame> frames_;
    TReplayButtons input_{};
    uint8_t slot_ = 0;
    std::vector<std::vector<uint8_t>> received_;
    double time_ = 0; // s simulated
    std::vector<TReplayCheckpoint> checkpoints_;
    TReplayEnd last_;
};

// Records `match` from its next frame on: the match owns the recorder, the
// caller asks it for the replay when the match is over.
TReplayRecorder& RecordMatch(TGameSession& match);

class TReplayRun {
  public:
    // Builds the recorded match; the replay must outlive the run.
    explicit TReplayRun(const TReplay& replay);
    ~TReplayRun();
    TReplayRun(const TReplayRun&) = delete;
    TReplayRun& operator=(const TReplayRun&) = delete;

    // Plays the next recorded frame (drawing included); false when none is left.
    bool Step();
    bool AtEnd() const { return frame_ >= replay_.FrameCount; }
    TGameSession& Match() { return *match_; }
    uint32_t FramesPlayed() const { return frame_; }
    float LastDt() const { return current_.Dt; }
    double SimulatedSeconds() const { return time_; }
    // The first checkpoint that differed so far, or nullptr.
    const TReplayCheckpoint* FirstDifference() const { return firstDiff_; }
    // Seconds into the match of that checkpoint (1 for the first).
    int32_t FirstDifferentSecond() const { return firstDiffSecond_; }

  private:
    const TReplay& replay_;
    std::unique_ptr<TGameSession> match_;
    TReplayFeed feed_;
    TFrameCursor cursor_;
    TReplayFrame current_;
    uint32_t frame_ = 0;
    size_t nextCheckpoint_ = 0;
    double time_ = 0;
    const TReplayCheckpoint* firstDiff_ = nullptr;
    int32_t firstDiffSecond_ = 0;
};

// The recorded kind of match, built from a replay's start with the generator
// as it was when the match began.
std::unique_ptr<TGameSession> MakeReplayMatch(const TReplayStart& start);

// --verify-replay: plays the file headless as fast as it goes and writes what
// it found to `report` (one or two lines). 0 the end matches the recording,
// 1 it differs, 2 the file is not a playable replay (report: the reason).
int32_t VerifyReplayFile(const std::string& fileName, std::string& report);

} // namespace rkt2
