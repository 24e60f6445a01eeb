#include "match/uReplayTape.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/DirTravel.h"
#include "app/Random.h"
#include "app/Version.h"
#include "app/uSettings.h"
#include "match/uAI_1.h"
#include "match/uAI_2.h"
#include "match/uAI_3.h"
#include "match/uAI_4.h"
#include "match/uAI_5.h"
#include "match/uGameSession.h"
#include "match/uNetSession.h"
#include "match/uTwoPlayer.h"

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

std::string KindTag(const TReplayStart& s)
{
    switch (s.Kind) {
    case TReplayKind::TwoPlayers: return "2p";
    case TReplayKind::Computer: return "cpu" + std::to_string(int(s.Level));
    case TReplayKind::NetHost: return s.Setup.IsDouble ? "host-double" : "host";
    case TReplayKind::NetClient: return s.Setup.IsDouble ? "client-double" : "client";
    default: return "match";
    }
}

// The copy number SaveReplay gave a name ("...-cpu3-2.rkr": 2) when its kind
// of match is `tag`, 1 without one; 0 when the name is not one SaveReplay
// makes for that kind: "YYYYmmdd-HHMMSS-<tag>[-n].rkr", n from 2 to 99.
int OwnCopyNumber(const std::string& name, const std::string& tag)
{
    const std::string ext = kReplayExtension;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() <= 16 + ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return 0;
    for (size_t i = 0; i < 15; ++i)
        if (i == 8 ? name[i] != '-' : !digit(name[i]))
            return 0;
    if (name[15] != '-')
        return 0;
    const std::string rest = name.substr(16, name.size() - 16 - ext.size());
    if (rest == tag)
        return 1;
    if (rest.size() < tag.size() + 2 || rest.compare(0, tag.size(), tag) != 0 || rest[tag.size()] != '-')
        return 0;
    const std::string n = rest.substr(tag.size() + 1);
    if (n.size() > 2 || n[0] == '0' || !std::all_of(n.begin(), n.end(), digit))
        return 0;
    const int copy = std::stoi(n);
    return copy >= 2 ? copy : 0;
}

// A name SaveReplay gives some kind of match.
bool AnyOwnName(std::string_view name)
{
    static const char* const tags[] = {"2p",   "cpu1", "cpu2",        "cpu3",   "cpu4",
                                       "cpu5", "host", "host-double", "client", "client-double"};
    return std::any_of(std::begin(tags), std::end(tags),
                       [&](const char* tag) { return OwnCopyNumber(std::string(name), tag) != 0; });
}

// Newest first by the header's date; in one second the later copy first.
bool NewerListing(const TReplayListing& a, const TReplayListing& b)
{
    if (a.Playable != b.Playable)
        return a.Playable;
    if (!a.Playable)
        return a.Name < b.Name;
    if (a.Replay.Start.Date != b.Replay.Start.Date)
        return a.Replay.Start.Date > b.Replay.Start.Date;
    const int ca = OwnCopyNumber(a.Name, KindTag(a.Replay.Start));
    const int cb = OwnCopyNumber(b.Name, KindTag(b.Replay.Start));
    if (ca != cb)
        return ca > cb;
    return a.Name > b.Name;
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

// ---------------------------------------------------------------------------
// Playback

std::unique_ptr<TGameSession> MakeReplayMatch(const TReplayStart& start)
{
    // Everything random in the match follows from here, as it did when recorded.
    Rng().SetState(start.Random);
    const std::string& name = start.Setup.Name2;
    switch (start.Kind) {
    case TReplayKind::TwoPlayers: return std::make_unique<T2PlayerSession>(start);
    case TReplayKind::Computer:
        switch (start.Level) {
        case 1: return std::make_unique<TAI1>(name, &start);
        case 2: return std::make_unique<TAI2>(name, &start);
        case 3: return std::make_unique<TAI3>(name, &start);
        case 4: return std::make_unique<TAI4>(name, &start);
        default: return std::make_unique<TAI5>(name, &start);
        }
    default: return std::make_unique<TNetSession>(start);
    }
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

// ---------------------------------------------------------------------------
// Files

std::vector<TReplayListing> ReadReplayFolder(const std::string& folder, const std::function<bool(std::string_view)>& only)
{
    TStringList names;
    ListFiles(folder, "*", names, false);
    std::vector<TReplayListing> out;
    for (const std::string& n : names) {
        const std::string path = folder + n;
        if (LowerExt(n) != kReplayExtension || (only && !only(n)) || !IsRegularFile(path))
            continue;
        TReplayListing l;
        l.Name = n;
        TReplay r;
        l.Playable = ReadReplayFile(path, r, l.Error);
        if (l.Playable) {
            // Only what a line of the list and the ranking need.
            r.Frames = {};
            r.Checkpoints = {};
            std::error_code ec;
            // A link the player made is not a file the game wrote.
            const bool link = std::filesystem::is_symlink(path, ec);
            l.Own = !link && !ec && OwnCopyNumber(n, KindTag(r.Start)) != 0;
            l.Replay = std::move(r);
        }
        out.push_back(std::move(l));
    }
    std::sort(out.begin(), out.end(), NewerListing);
    return out;
}

std::vector<std::string> ListReplays(const std::string& folder)
{
    std::vector<std::string> names;
    for (TReplayListing& l : ReadReplayFolder(folder))
        names.push_back(std::move(l.Name));
    return names;
}

std::string SaveReplay(const TReplay& replay, const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto when = std::time_t(replay.Start.Date);
    std::tm tm{};
    localtime_r(&when, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string base = folder + stamp + "-" + KindTag(replay.Start);
    std::string name = base + kReplayExtension;
    for (int i = 2; PathExists(name) && i < 100; ++i)
        name = base + "-" + std::to_string(i) + kReplayExtension;
    const std::vector<uint8_t> bytes = EncodeReplay(replay);
    try {
        WriteFileAtomically(name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    } catch (const EFileWriteError& e) {
        std::fprintf(stderr, "RKT2: the replay is not kept: %s\n", e.what());
        return {};
    }
    // A save of ours killed before its rename left its temporary file.
    RemoveStaleTemporaries(folder, AnyOwnName);
    // Only the game's own recordings go, the oldest by their header's date;
    // the one just written stays whatever its date (a clock set back must not
    // cost the newest match).
    const std::string written = name.substr(folder.size());
    size_t kept = 1;
    // Files of other names are not read at all: they are not ours to prune.
    for (const TReplayListing& l : ReadReplayFolder(folder, AnyOwnName)) {
        if (!l.Own || l.Name == written)
            continue;
        if (kept < kReplaysKept)
            ++kept;
        else
            std::filesystem::remove(folder + l.Name, ec);
    }
    return name;
}

} // namespace rkt2
