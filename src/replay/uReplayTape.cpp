#include "replay/uReplayTape.h"

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "app/Random.h"
#include "app/Version.h"
#include "match/uGameSession.h"
#include "match/uMatchFactory.h"

namespace rkt2 {

namespace {

// The simulated seconds completed after a frame that ends at `time`.
int64_t WholeSeconds(double time)
{
    return int64_t(std::floor(time));
}

std::string Hex(uint64_t h)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
    return buf;
}

} // namespace

// ---------------------------------------------------------------------------
// Recording

TReplayRecorder::TReplayRecorder() : date_(int64_t(std::time(nullptr))) {}

void TReplayRecorder::Buttons(uint8_t buttons)
{
    if (slot_ < input_.size())
        input_[slot_++] = uint8_t(buttons & ibAll);
}

void TReplayRecorder::Received(const uint8_t* data, uint32_t size)
{
    // Only what a replay can carry; anything else the match dropped unread.
    if (data == nullptr || size == 0 || size > kMatchSetupSize || received_.size() >= kMaxReplayMessages)
        return;
    received_.emplace_back(data, data + size);
}

void TReplayRecorder::EndFrame(float dt, const TGameSession& match)
{
    // A match left running for hours keeps its first hours: the replay ends
    // there, and its end is the state after its last frame.
    if (frames_.size() >= FrameCap)
        return;
    frames_.push_back({dt, input_, std::move(received_)});
    received_.clear();
    input_ = {};
    slot_ = 0;
    last_ = match.ReplayEnd();
    const int64_t before = WholeSeconds(time_);
    time_ += double(dt);
    if (WholeSeconds(time_) > before)
        checkpoints_.push_back({uint32_t(frames_.size() - 1), FoldHash(last_.Hash)});
}

bool TReplayRecorder::Finish(const TGameSession& match, TReplay& out) const
{
    if (frames_.empty())
        return false;
    out = TReplay{};
    out.Start = match.ReplayStart();
    // What the reader would refuse is not written: a setup the network's
    // checks refuse (a player's own setup file may hold one), or a court
    // setting that is no folder name.
    if (!ValidConfig(out.Start.Setup.Config) || !IsPlainFolderName(out.Start.SoundCourt)) {
        std::fprintf(stderr, "RKT2: this match is not kept as a replay: its %s\n",
                     ValidConfig(out.Start.Setup.Config) ? "court is not a folder name"
                                                         : "physics setup fails the checks a network match makes");
        return false;
    }
    out.Start.Date = date_;
    out.Start.GameVersion = kGameVersion;
    TFrameEncoder enc(out.Start.LocalBats());
    for (const TFrame& f : frames_)
        enc.Add(f.Dt, f.Input, f.Messages);
    out.Frames = enc.Finish();
    out.FrameCount = enc.Count();
    out.Checkpoints = checkpoints_;
    out.End = last_;
    // The names as the boards show them at the end; the rest as after the last frame.
    const TReplayEnd now = match.ReplayEnd();
    out.End.LeftName = now.LeftName;
    out.End.RightName = now.RightName;
    return true;
}

TReplayRecorder& RecordMatch(TGameSession& match)
{
    auto recorder = std::make_unique<TReplayRecorder>();
    TReplayRecorder& kept = *recorder;
    match.StartRecording(std::move(recorder));
    return kept;
}

// ---------------------------------------------------------------------------
// Playback

std::unique_ptr<TGameSession> MakeReplayMatch(const TReplayStart& start)
{
    // Everything random in the match follows from here, as it did when recorded.
    Rng().SetState(start.Random);
    return MakeMatch(start);
}

TReplayRun::TReplayRun(const TReplay& replay)
    : replay_(replay), match_(MakeReplayMatch(replay.Start)), cursor_(replay.Frames, replay.Start.LocalBats())
{
    match_->Feed = &feed_;
}

TReplayRun::~TReplayRun() = default;

bool TReplayRun::Step()
{
    if (AtEnd() || !cursor_.Next(current_))
        return false;
    feed_.Begin(current_);
    match_->Frame(current_.Dt);
    const int64_t before = WholeSeconds(time_);
    time_ += double(current_.Dt);
    const bool checkpoint = WholeSeconds(time_) > before;
    if (nextCheckpoint_ < replay_.Checkpoints.size() && replay_.Checkpoints[nextCheckpoint_].Frame == frame_) {
        const TReplayCheckpoint& c = replay_.Checkpoints[nextCheckpoint_++];
        if (firstDiff_ == nullptr && (!checkpoint || FoldHash(match_->ReplayEnd().Hash) != c.Hash)) {
            firstDiff_ = &c;
            firstDiffSecond_ = int32_t(WholeSeconds(time_));
        }
    }
    ++frame_;
    return true;
}

int32_t VerifyReplayFile(const std::string& fileName, std::string& report)
{
    TReplay replay;
    std::string error;
    if (!ReadReplayFile(fileName, replay, error)) {
        report = error;
        return 2;
    }
    TReplayRun run(replay);
    // Timed from the first frame: building the court is not playing it.
    const auto t0 = std::chrono::steady_clock::now();
    while (run.Step()) {
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const TReplayEnd end = run.Match().ReplayEnd();
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s %d : %d %s, %.1f s in %u frames (played %.0fx real time), state %s",
                  ReplayKindName(replay.Start).c_str(), end.LeftName.c_str(), end.LeftPoints, end.RightPoints,
                  end.RightName.c_str(), run.SimulatedSeconds(), run.FramesPlayed(),
                  took > 0 ? run.SimulatedSeconds() / took : 0.0, Hex(end.Hash).c_str());
    report = line;
    const bool same = end.Hash == replay.End.Hash && end.LeftPoints == replay.End.LeftPoints &&
                      end.RightPoints == replay.End.RightPoints && run.FirstDifference() == nullptr;
    if (same) {
        report += ": matches the recording";
        return 0;
    }
    report += "\ndiffers from the recording (state " + Hex(replay.End.Hash) + ", score " +
              std::to_string(replay.End.LeftPoints) + " : " + std::to_string(replay.End.RightPoints) + ")";
    if (const TReplayCheckpoint* c = run.FirstDifference())
        report += "; first different in second " + std::to_string(run.FirstDifferentSecond()) + " (frame " +
                  std::to_string(c->Frame) + ")";
    return 1;
}

} // namespace rkt2
