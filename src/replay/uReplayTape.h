#pragma once
// Recording a match as it is played, and playing a recording back through the
// same match code.
//
// Design note
// - Recording: a match with a TReplayRecorder is told, per frame, the buttons
//   of each local bat as ReadKeys reads them (in bat order), the messages a
//   network match receives, and the end of the frame with its dt. At the end
//   of a frame the state hash is taken: every whole simulated second it is
//   kept as a checkpoint, and the last one is the end's hash (a message that
//   arrives after the last frame never reached a recorded frame).
// - Playback: TReplayRun restores the generator, builds the recorded kind of
//   match from the replay's start (no keyboard, no network), and steps it with
//   the recorded dt; ReadKeys takes the recorded buttons from the feed and a
//   network match takes the recorded messages before the frame they preceded.
//   Pause, F6 and F7 only changed the timing, which dt already holds.
// - Files: a finished recording goes into the replays folder by a temporary
//   file and a rename. Only the game's own recordings are ever removed (its
//   file name pattern and a header it can read), the oldest by the date in the
//   header first, so that kReplaysKept of them stay; a file the player renamed
//   or put there, or one the game cannot read, is never touched.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "match/uReplay.h"

namespace rkt2 {

class TGameSession;

class TReplayRecorder {
public:
    TReplayRecorder();
    // A local bat's buttons this frame, in the order the bats are read.
    void Buttons(uint8_t buttons);
    // A message from the other machine, received before the next frame.
    void Received(const uint8_t* data, uint32_t size);
    // The frame's physics and rules are done.
    void EndFrame(float dt, const TGameSession& match);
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
        std::array<uint8_t, 2> Input{};
        std::vector<std::vector<uint8_t>> Messages;
    };
    int64_t date_ = 0;
    std::vector<TFrame> frames_;
    std::array<uint8_t, 2> input_{};
    uint8_t slot_ = 0;
    std::vector<std::vector<uint8_t>> received_;
    double time_ = 0; // s simulated
    std::vector<TReplayCheckpoint> checkpoints_;
    TReplayEnd last_;
};

// The recorded frame a match is playing now.
class TReplayFeed {
public:
    void Begin(const TReplayFrame& f)
    {
        frame_ = &f;
        slot_ = 0;
    }
    uint8_t NextButtons()
    {
        return frame_ != nullptr && slot_ < frame_->Input.size() ? frame_->Input[slot_++] : 0;
    }
    const TReplayFrame* Frame() const { return frame_; }

private:
    const TReplayFrame* frame_ = nullptr;
    size_t slot_ = 0;
};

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

// The recorded kind of match, built from a replay's start.
std::unique_ptr<TGameSession> MakeReplayMatch(const TReplayStart& start);

// --verify-replay: plays the file headless as fast as it goes and writes what
// it found to `report` (one or two lines). 0 the end matches the recording,
// 1 it differs, 2 the file is not a playable replay (report: the reason).
int32_t VerifyReplayFile(const std::string& fileName, std::string& report);

// Saves a finished recording into `folder` (made when missing) as
// "<date>-<kind>.rkr" by a temporary file and a rename, then removes the
// oldest of the game's own recordings there (by the date in their header) so
// that kReplaysKept remain, the new one among them. The file's name, or ""
// when it could not be written (the reason on stderr).
std::string SaveReplay(const TReplay& replay, const std::string& folder);

// A ".rkr" file of the replays folder as the list shows it.
struct TReplayListing {
    std::string Name; // in the folder
    bool Playable = false;
    std::string Error; // why not (the reader's reason)
    TReplay Replay;    // when playable: start and end only (no frames, no checkpoints)
    bool Own = false;  // playable, and named as SaveReplay names its kind of match
};

// The ".rkr" files of a folder (those whose name `only` accepts, when given):
// the playable ones newest first by the date in their header, then the ones
// that cannot be played, by name.
std::vector<TReplayListing> ReadReplayFolder(const std::string& folder,
                                             const std::function<bool(std::string_view)>& only = {});

// The names of ReadReplayFolder, in its order.
std::vector<std::string> ListReplays(const std::string& folder);

} // namespace rkt2
