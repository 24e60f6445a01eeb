// Replays: matches of every kind recorded through the real session code and
// played back to the very same end; a changed input caught at the second it
// changed things; the packed frames; the file reader's refusals (each a
// committed fixture, or made here where a fixture cannot be committed); the
// replays folder keeping its newest recordings.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "match/uAI_3.h"
#include "replay/ReplayTestUtil.h"
#include "replay/uReplayFile.h"
#include "replay/uReplayFolder.h"
#include "replay/uReplayTape.h"
#include "replay/uReplayViewer.h"
#include "support/TempFolder.h"

namespace rkt2::test {
namespace {

void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Everything about a match's state that the rules, the physics and the
// computer's mind hold, as exact bits.
struct TFullState {
    std::vector<uint32_t> bits;
    bool operator==(const TFullState&) const = default;
};

TFullState FullState(const TGameSession& m)
{
    TFullState s;
    auto f = [&](float v) { s.bits.push_back(std::bit_cast<uint32_t>(v)); };
    for (int32_t i = 0; i < m.PlayField->BatCount(); ++i) {
        const TBat& b = m.PlayField->Bat(i);
        for (float v : {b.Position.x, b.Position.y, b.Velocity.x, b.Velocity.y, b.NextPosition.x, b.NextPosition.y,
                        b.ServeLockTimer, b.WiggleTimer})
            f(v);
        s.bits.push_back(b.Input);
        s.bits.push_back(b.HeldBall != nullptr);
    }
    const TBall& ball = m.PlayField->Balls[0];
    for (float v : {ball.Position.x, ball.Position.y, ball.Velocity.x, ball.Velocity.y, ball.Spin, ball.IdleTime})
        f(v);
    s.bits.push_back(uint32_t(m.LeftScore->Value));
    s.bits.push_back(uint32_t(m.RightScore->Value));
    s.bits.push_back(m.Over);
    s.bits.push_back(uint32_t(m.PlayField->RallyCount));
    if (const auto* ai = dynamic_cast<const TAISession*>(&m)) {
        s.bits.push_back(ai->State);
        f(ai->Timer);
        f(ai->Aim.x);
        f(ai->Aim.y);
    }
    return s;
}

// Plays a replay to its end headless and answers the final state.
TFullState PlayBack(const TReplay& r, TReplayEnd* end = nullptr)
{
    TReplayRun run(r);
    while (run.Step()) {
    }
    EXPECT_EQ(run.FramesPlayed(), r.FrameCount);
    EXPECT_EQ(run.FirstDifference(), nullptr);
    if (end != nullptr)
        *end = run.Match().ReplayEnd();
    return FullState(run.Match());
}

// The replay as a file would give it back.
TReplay ThroughBytes(const TReplay& r)
{
    TReplay back;
    std::string error;
    EXPECT_TRUE(DecodeReplay(EncodeReplay(r), back, error)) << error;
    return back;
}

class ReplayMatchTest : public ::testing::TestWithParam<TMatchPlan> {
  protected:
    TShippedData data;
};

// The strongest check of all: a recorded match, played back from its file,
// ends in exactly the state the live match ended in, bit for bit.
TEST_P(ReplayMatchTest, PlaybackEndsExactlyWhereTheLiveMatchEnded)
{
    const TMatchPlan& p = GetParam();
    if (p.kind == TReplayKind::NetHost) {
        TFullState liveHost, liveClient;
        const TNetRecording rec = RecordNetMatch(p, [&](TNetSession& h, TNetSession& c) {
            liveHost = FullState(h);
            liveClient = FullState(c);
        });
        ASSERT_GT(rec.host.FrameCount, 1000u);
        ASSERT_GT(rec.client.FrameCount, 1000u);
        EXPECT_EQ(PlayBack(ThroughBytes(rec.host)), liveHost);
        EXPECT_EQ(PlayBack(ThroughBytes(rec.client)), liveClient);
        return;
    }
    TFullState live;
    TReplayEnd liveEnd;
    const TReplay r = RecordLocalMatch(p, [&](TGameSession& m) {
        live = FullState(m);
        liveEnd = m.ReplayEnd();
    });
    ASSERT_GT(r.FrameCount, 1000u);
    EXPECT_GT(r.End.LeftPoints + r.End.RightPoints, 0) << "the scripted players score";
    TReplayEnd end;
    EXPECT_EQ(PlayBack(ThroughBytes(r), &end), live);
    EXPECT_EQ(end, liveEnd);
    EXPECT_EQ(end, r.End);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ReplayMatchTest, ::testing::ValuesIn(RegressionSet()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (c == '-')
            c = '_';
    return n;
});

// A rollback match: both machines keep the same replay (every bat's buttons
// of each confirmed frame), and each, played back from its file alone, ends
// in the state the two machines confirmed, which both verify.
TEST(RollbackReplay, BothMachinesReplaysVerifyWithTheSameState)
{
    TShippedData data;
    TTempFolder temp{"rollbackreplay"};
    const TMatchPlan p{.name = "rollback",
                       .kind = TReplayKind::NetRollback,
                       .isDouble = true,
                       .court = "Classic",
                       .config = "normal",
                       .seed = 31,
                       .maxSeconds = 60};
    const TNetRecording rec = RecordNetMatch(p);
    ASSERT_GT(rec.host.FrameCount, 1000u);
    EXPECT_EQ(rec.host.Start.Kind, TReplayKind::NetRollback);
    EXPECT_EQ(rec.host.Frames, rec.client.Frames);
    EXPECT_EQ(rec.host.End.Hash, rec.client.End.Hash);
    for (const auto* r : {&rec.host, &rec.client}) {
        const std::string file = temp.Dir() + (r == &rec.host ? "host.rkr" : "client.rkr");
        WriteBytes(file, EncodeReplay(*r));
        std::string report;
        EXPECT_EQ(VerifyReplayFile(file, report), 0) << report;
        EXPECT_NE(report.find("rollback"), std::string::npos) << report;
    }
}

// The regression set is made by this same code; made again here, every
// recording verifies as a file (RKT2_RECORD_REPLAYS=folder keeps them there:
// that is how tests/replays is recorded again).
TEST(ReplaySet, EveryRecordingOfTheSetVerifies)
{
    TShippedData data;
    TTempFolder temp{"replayset"};
    const char* keep = std::getenv("RKT2_RECORD_REPLAYS");
    const std::string folder = keep != nullptr && *keep != '\0' ? std::string(keep) + "/" : temp.Dir();
    std::vector<std::string> files;
    for (const TMatchPlan& p : RegressionSet()) {
        if (p.kind == TReplayKind::NetHost) {
            const TNetRecording rec = RecordNetMatch(p);
            WriteBytes(folder + p.name + "-host.rkr", EncodeReplay(rec.host));
            WriteBytes(folder + p.name + "-client.rkr", EncodeReplay(rec.client));
            files.push_back(p.name + "-host.rkr");
            files.push_back(p.name + "-client.rkr");
        } else {
            WriteBytes(folder + p.name + ".rkr", EncodeReplay(RecordLocalMatch(p)));
            files.push_back(p.name + ".rkr");
        }
    }
    for (const std::string& f : files) {
        std::string report;
        EXPECT_EQ(VerifyReplayFile(folder + f, report), 0) << f << ": " << report;
    }
}

// The recording with the first bat's buttons replaced by `press` for `count`
// frames from frame `from`; changedAt: the simulated time before the first
// frame whose buttons really change (-1 when none does).
TReplay WithChangedButtons(const TReplay& r, uint32_t from, uint32_t count, uint8_t press, double& changedAt)
{
    TFrameCursor cursor(r.Frames, r.Start.LocalBats());
    TFrameEncoder enc(r.Start.LocalBats());
    TReplayFrame f;
    double time = 0;
    changedAt = -1;
    const std::vector<std::vector<uint8_t>> none;
    while (cursor.Next(f)) {
        const uint32_t i = cursor.Index() - 1;
        if (i >= from && i < from + count) {
            // The first frame whose buttons really change is where the state first differs.
            if (changedAt < 0 && f.Input[0] != press)
                changedAt = time;
            f.Input[0] = press;
        }
        time += f.Dt;
        enc.Add(f.Dt, f.Input, none);
    }
    TReplay changed = r;
    changed.Frames = enc.Finish();
    EXPECT_EQ(enc.Count(), r.FrameCount);
    return changed;
}

// One button changed in one stretch of frames: the end differs, and the
// report names the first second whose checkpoint differs, which is the
// first whole second completed after the change.
TEST(ReplayCheck, AChangedInputIsCaughtInTheSecondItChangedThings)
{
    TShippedData data;
    TTempFolder temp{"replaycheck"};
    const TMatchPlan plan{.name = "x",
                          .kind = TReplayKind::Computer,
                          .level = 3,
                          .court = "Classic",
                          .config = "normal",
                          .seed = 5,
                          .maxSeconds = 20};
    TReplay r = RecordLocalMatch(plan);
    ASSERT_GT(r.FrameCount, 600u);

    struct TCase {
        uint32_t from; // first changed frame
        uint8_t press; // held in place of the recorded buttons for 30 frames
    };
    for (const TCase c : {TCase{.from = 200, .press = ibDown}, TCase{.from = 545, .press = ibUp},
                          TCase{.from = 900, .press = ibDown | ibLeft}}) {
        SCOPED_TRACE(c.from);
        double changedAt = -1;
        const TReplay changed = WithChangedButtons(r, c.from, 30, c.press, changedAt);
        ASSERT_GE(changedAt, 0);
        WriteBytes(temp / "changed.rkr", EncodeReplay(changed));
        std::string report;
        EXPECT_EQ(VerifyReplayFile(temp / "changed.rkr", report), 1) << report;
        const int second = int(std::floor(changedAt)) + 1;
        EXPECT_NE(report.find("first different in second " + std::to_string(second) + " "), std::string::npos)
            << report;
    }
    // Unchanged, it matches.
    WriteBytes(temp / "same.rkr", EncodeReplay(r));
    std::string report;
    EXPECT_EQ(VerifyReplayFile(temp / "same.rkr", report), 0) << report;
    EXPECT_NE(report.find("matches the recording"), std::string::npos);
}

// A change that moves a bat but wins and loses no point: the final score is
// the recorded one, and still the check reports the difference and the first
// second it shows in (a check of the score alone would pass it).
// Forty frames of the recording below, at about 11.7 s into the match, in
// which the player's bat goes down instead: from there the match runs
// otherwise, but it still ends 2 : 0.
constexpr uint32_t kScoreKeepingFrom = 700;
constexpr uint8_t kScoreKeepingPress = ibDown;

TEST(ReplayCheck, AChangeThatLeavesTheScoreIsCaughtByTheState)
{
    TShippedData data;
    TTempFolder temp{"replaycheck"};
    const TMatchPlan plan{.name = "x",
                          .kind = TReplayKind::Computer,
                          .level = 3,
                          .court = "Classic",
                          .config = "normal",
                          .seed = 5,
                          .maxSeconds = 20};
    const TReplay r = RecordLocalMatch(plan);
    ASSERT_GT(r.FrameCount, 1100u);
    double changedAt = -1;
    const TReplay changed = WithChangedButtons(r, kScoreKeepingFrom, 40, kScoreKeepingPress, changedAt);
    ASSERT_GE(changedAt, 0);
    // The fixture does what it says: the same score, another state.
    TReplayRun run(changed);
    while (run.Step()) {
    }
    const TReplayEnd end = run.Match().ReplayEnd();
    ASSERT_EQ(end.LeftPoints, r.End.LeftPoints);
    ASSERT_EQ(end.RightPoints, r.End.RightPoints);
    ASSERT_NE(end.Hash, r.End.Hash);

    WriteBytes(temp / "same-score.rkr", EncodeReplay(changed));
    std::string report;
    EXPECT_EQ(VerifyReplayFile(temp / "same-score.rkr", report), 1) << report;
    const int second = int(std::floor(changedAt)) + 1;
    EXPECT_NE(report.find("first different in second " + std::to_string(second) + " "), std::string::npos) << report;
}

// ---------------------------------------------------------------------------
// Packed frames

struct TFrameCase {
    const char* name;
    std::vector<float> dts; // cycled over the frames
    int frames;
    uint8_t bats;
    int inputEvery;   // the buttons change every n frames (0 never)
    int messageEvery; // a message before every n-th frame (0 none)
    size_t maxBytes;  // what the packing must stay within
    int varying = 0;  // bytes at the start of each message that change (0: all of them)
};

void PrintTo(const TFrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class FramePacking : public ::testing::TestWithParam<TFrameCase> {};

TEST_P(FramePacking, FramesComeBackAsTheyWentInAndStaySmall)
{
    const TFrameCase& c = GetParam();
    TFrameEncoder enc(c.bats);
    struct TIn {
        float dt;
        TReplayButtons input;
        std::vector<std::vector<uint8_t>> messages;
    };
    std::vector<TIn> in;
    for (int i = 0; i < c.frames; ++i) {
        TIn f{c.dts[size_t(i) % c.dts.size()], {}, {}};
        if (c.inputEvery > 0) {
            f.input[0] = uint8_t((i / c.inputEvery) % 32);
            f.input[1] = c.bats == 2 ? uint8_t((i / c.inputEvery * 7) % 32) : 0;
        }
        if (c.messageEvery > 0 && i % c.messageEvery == 0) {
            std::vector<uint8_t> state(kStateMsgSize, uint8_t(i));
            if (c.varying > 0)
                std::fill(state.begin() + c.varying, state.end(), uint8_t(7));
            f.messages = {state, {mtServed, 0}};
        }
        enc.Add(f.dt, f.input, f.messages);
        in.push_back(f);
    }
    const std::vector<uint8_t> packed = enc.Finish();
    EXPECT_EQ(enc.Count(), uint32_t(c.frames));
    EXPECT_LE(packed.size(), c.maxBytes);
    TFrameCursor cursor(packed, c.bats);
    TReplayFrame f;
    for (const TIn& want : in) {
        ASSERT_TRUE(cursor.Next(f)) << cursor.Error();
        EXPECT_EQ(std::bit_cast<uint32_t>(f.Dt), std::bit_cast<uint32_t>(want.dt));
        EXPECT_EQ(f.Input, want.input);
        ASSERT_EQ(f.Messages.size(), want.messages.size());
        for (size_t k = 0; k < f.Messages.size(); ++k)
            EXPECT_TRUE(std::equal(f.Messages[k].begin(), f.Messages[k].end(), want.messages[k].begin(),
                                   want.messages[k].end()));
    }
    EXPECT_FALSE(cursor.Next(f));
    EXPECT_TRUE(cursor.Error().empty()) << cursor.Error();
}

const float kMs16 = static_cast<float>(16 / 1000.0);
const float kMs17 = static_cast<float>(17 / 1000.0);

INSTANTIATE_TEST_SUITE_P(Cases, FramePacking,
                         ::testing::Values(
                             // A steady step and nothing held: one byte for every 16 frames.
                             TFrameCase{"steady", {kMs16}, 3600, 1, 0, 0, 3600 / 16 + 2},
                             // The 60 Hz pattern 16, 17, 17: the two recent steps cost nothing.
                             TFrameCase{"sixty_hertz", {kMs16, kMs17, kMs17}, 3600, 2, 0, 0, 3600},
                             // Steps that are no whole milliseconds are kept as raw floats, exactly.
                             TFrameCase{"raw_steps", {1.0f / 60, 1.0f / 61, 1e-6f, 1.999f}, 400, 1, 0, 0, 400 * 5 + 8},
                             TFrameCase{"buttons_change", {kMs16}, 1000, 2, 3, 0, 1000 * 3},
                             TFrameCase{"messages", {kMs17, kMs16}, 600, 1, 0, 3, 600 * 2 + 200 * (kStateMsgSize + 14)},
                             // Messages that repeat most of the one before cost the bytes that changed.
                             TFrameCase{"similar_messages", {kMs17, kMs16}, 600, 1, 0, 3, 600 * 2 + 200 * 18, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Bad files: each refused with a one-line reason, nothing allocated by a count
// the file gives before it is checked.

TReplay SmallReplay()
{
    TReplay r;
    r.Start.Kind = TReplayKind::Computer;
    r.Start.Level = 2;
    r.Start.GameVersion = "2.0";
    r.Start.Random = TRandom(7).GetState();
    r.Start.Setup.Court = "Classic";
    r.Start.SoundCourt = "Classic";
    r.Start.Setup.Name2 = "Hector Volley";
    TFrameEncoder enc(1);
    for (int i = 0; i < 100; ++i)
        enc.Add(kMs16, {uint8_t(i / 10 % 4)}, {});
    r.Frames = enc.Finish();
    r.FrameCount = enc.Count();
    r.Checkpoints = {{62, 0x1234}};
    r.End = {"Hector Volley", "You", 1, 0, 0x99};
    return r;
}

struct TBadCase {
    const char* fixture; // in tests/replays/bad/
    const char* says;    // part of the one-line reason
};

void PrintTo(const TBadCase& c, std::ostream* os)
{
    *os << c.fixture;
}

class BadReplayFile : public ::testing::TestWithParam<TBadCase> {};

TEST_P(BadReplayFile, IsRefusedWithItsReason)
{
    const std::string file = std::string(RKT2_SOURCE_DIR) + "/tests/replays/bad/" + GetParam().fixture;
    TReplay r;
    std::string error;
    EXPECT_FALSE(ReadReplayFile(file, r, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    std::string report;
    EXPECT_EQ(VerifyReplayFile(file, report), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BadReplayFile,
    ::testing::Values(
        TBadCase{"empty.rkr", "truncated (0 bytes)"}, TBadCase{"truncated.rkr", "truncated ("},
        TBadCase{"corrupt.rkr", "checksum does not match"}, TBadCase{"not-a-replay.rkr", "not a replay file"},
        TBadCase{"wrong-version.rkr", "replay format version 9; this game plays version 1"},
        TBadCase{"bad-physics.rkr", "physics setup is not usable"},
        TBadCase{"frame-count.rkr", "frame count does not match (the file says 101, the data holds 100)"},
        TBadCase{"frame-count-short.rkr", "frame count does not match (the file says 99, the data holds more)"},
        TBadCase{"huge-frame-block.rkr", "the frame data runs past the end"},
        TBadCase{"huge-checkpoint-count.rkr", "more checkpoints than bytes"},
        TBadCase{"bad-step.rkr", "corrupt frame data at frame 0: a step of 2500 ms"},
        TBadCase{"bad-buttons.rkr", "unknown buttons"}, TBadCase{"bad-kind.rkr", "unknown kind of match 9"},
        TBadCase{"trailing.rkr", "bytes after the last field"}),
    [](const auto& info) {
        std::string n = info.param.fixture;
        n = n.substr(0, n.size() - 4);
        for (char& c : n)
            if (c == '-')
                c = '_';
        return n;
    });

// The fixtures above are small and committed; this makes them, so that the
// committed ones are what this code makes (RKT2_RECORD_REPLAYS=folder writes
// them there to commit).
std::vector<std::pair<std::string, std::vector<uint8_t>>> BadFixtures()
{
    const TReplay good = SmallReplay();
    const std::vector<uint8_t> bytes = EncodeReplay(good);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    out.emplace_back("empty.rkr", std::vector<uint8_t>{});
    out.emplace_back("truncated.rkr",
                     std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)));
    auto corrupt = bytes;
    corrupt[bytes.size() / 2] ^= 0x10;
    out.emplace_back("corrupt.rkr", corrupt);
    auto notReplay = bytes;
    notReplay[0] = 'X';
    out.emplace_back("not-a-replay.rkr", notReplay);
    auto version = bytes;
    version[8] = 9;
    out.emplace_back("wrong-version.rkr", version);
    TReplay physics = good;
    physics.Start.Setup.Config.BatHeight = 5000; // taller than the court: the network refuses it too
    out.emplace_back("bad-physics.rkr", EncodeReplay(physics));
    TReplay count = good;
    count.FrameCount = 101;
    out.emplace_back("frame-count.rkr", EncodeReplay(count));
    count.FrameCount = 99;
    out.emplace_back("frame-count-short.rkr", EncodeReplay(count));
    // A frame block that says 4 GB: checked against the bytes left, never allocated.
    {
        TReplay r = good;
        r.Frames.clear();
        r.FrameCount = 0;
        auto b = EncodeReplay(r);
        // The frame block's length sits just before its (empty) bytes: find it
        // by encoding a marker length.
        TReplay marker = r;
        marker.Frames = {0xAB};
        auto m = EncodeReplay(marker);
        for (size_t i = 0; i + 5 <= m.size(); ++i)
            if (m[i] == 1 && m[i + 1] == 0 && m[i + 2] == 0 && m[i + 3] == 0 && m[i + 4] == 0xAB) {
                b = m;
                b.erase(b.begin() + std::ptrdiff_t(i + 4));
                b[i] = b[i + 1] = b[i + 2] = b[i + 3] = 0xFF;
                break;
            }
        SealReplay(b);
        out.emplace_back("huge-frame-block.rkr", b);
    }
    // A checkpoint count of 4 billion.
    {
        TReplay r = good;
        r.Checkpoints = {{1, 0xC0FFEE01}};
        auto b = EncodeReplay(r);
        for (size_t i = 0; i + 9 <= b.size(); ++i)
            if (b[i] == 1 && b[i + 1] == 0 && b[i + 2] == 0 && b[i + 3] == 0 && b[i + 4] == 1 && b[i + 5] == 0x01 &&
                b[i + 6] == 0xEE && b[i + 7] == 0xFF && b[i + 8] == 0xC0) {
                b[i] = b[i + 1] = b[i + 2] = b[i + 3] = 0xFF;
                break;
            }
        SealReplay(b);
        out.emplace_back("huge-checkpoint-count.rkr", b);
    }
    {
        TReplay r = good;
        r.Frames = {0x02, 0xC4, 0x13}; // milliseconds: 2500
        r.FrameCount = 1;
        r.Checkpoints.clear();
        out.emplace_back("bad-step.rkr", EncodeReplay(r));
        r.Frames = {0x06, 0x10, 0x40}; // 16 ms, buttons 0x40
        out.emplace_back("bad-buttons.rkr", EncodeReplay(r));
    }
    TReplay kind = good;
    kind.Start.Kind = TReplayKind(9);
    out.emplace_back("bad-kind.rkr", EncodeReplay(kind));
    {
        auto b = bytes;
        b.insert(b.end() - 4, {1, 2, 3});
        SealReplay(b);
        out.emplace_back("trailing.rkr", b);
    }
    return out;
}

TEST(BadReplayFixtures, TheCommittedFixturesAreWhatThisCodeMakes)
{
    const char* keep = std::getenv("RKT2_RECORD_REPLAYS");
    for (const auto& [name, bytes] : BadFixtures()) {
        if (keep != nullptr && *keep != '\0') {
            std::filesystem::create_directories(std::string(keep) + "/bad");
            WriteBytes(std::string(keep) + "/bad/" + name, bytes);
        }
        std::ifstream f(std::string(RKT2_SOURCE_DIR) + "/tests/replays/bad/" + name, std::ios::binary);
        const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(committed, bytes) << name;
    }
}

// Larger than 64 MB: refused by its size before a byte is read (a sparse
// file, so the test writes almost nothing).
TEST(BadReplayFiles, AFileOver64MegabytesIsRefusedUnread)
{
    TTempFolder temp{"replaybig"};
    const std::string file = temp / "big.rkr";
    std::vector<uint8_t> bytes = EncodeReplay(SmallReplay());
    WriteBytes(file, bytes);
    ASSERT_EQ(truncate(file.c_str(), off_t(kMaxReplayBytes + 1)), 0);
    TReplay r;
    std::string error;
    EXPECT_FALSE(ReadReplayFile(file, r, error));
    EXPECT_EQ(error, "larger than 64 MB (67108865 bytes)");
    std::string report;
    EXPECT_EQ(VerifyReplayFile(file, report), 2);
    EXPECT_EQ(report, error);
    // Exactly 64 MB is read (and then found corrupt: its stated length is other).
    ASSERT_EQ(truncate(file.c_str(), off_t(kMaxReplayBytes)), 0);
    EXPECT_FALSE(ReadReplayFile(file, r, error));
    EXPECT_NE(error.find("where the file says"), std::string::npos) << error;
}

TEST(BadReplayFiles, AFolderOrAPipeIsNoReplay)
{
    TTempFolder temp{"replaypipe"};
    ASSERT_EQ(mkfifo((temp / "pipe.rkr").c_str(), 0600), 0);
    for (const std::string& f : {temp.Path(), temp / "pipe.rkr"}) {
        TReplay r;
        std::string error;
        EXPECT_FALSE(ReadReplayFile(f, r, error));
        EXPECT_EQ(error, "is not a regular file");
    }
}

TEST(ReplayFormat, AReplayComesBackFieldForField)
{
    TReplay r = SmallReplay();
    r.Start.Kind = TReplayKind::NetClient;
    r.Start.Level = 0;
    r.Start.Setup.IsDouble = true;
    r.Start.OwnName1 = "Cleo";
    r.Start.OwnName2 = "Dan";
    TFrameEncoder enc(2);
    enc.Add(kMs16, {1, 2}, {{mtServed, 0}});
    r.Frames = enc.Finish();
    r.FrameCount = 1;
    r.Checkpoints = {};
    const TReplay back = ThroughBytes(r);
    EXPECT_EQ(back.Start.Kind, r.Start.Kind);
    EXPECT_EQ(back.Start.Random, r.Start.Random);
    EXPECT_EQ(back.Start.Setup.Config, r.Start.Setup.Config);
    EXPECT_EQ(back.Start.Setup.IsDouble, true);
    EXPECT_EQ(back.Start.Setup.Name2, "Hector Volley");
    EXPECT_EQ(back.Start.OwnName1, "Cleo");
    EXPECT_EQ(back.Start.OwnName2, "Dan");
    EXPECT_EQ(back.Start.GameVersion, "2.0");
    EXPECT_EQ(back.Frames, r.Frames);
    EXPECT_EQ(back.End, r.End);
}

// ---------------------------------------------------------------------------
// The replays folder

TEST(ReplayFolder, TheNewestTwentyAreKept)
{
    TTempFolder temp{"replayfolder"};
    const std::string folder = temp / "replays/"; // made on the first save
    TReplay r = SmallReplay();
    std::vector<std::string> saved;
    for (int i = 0; i < 23; ++i) {
        r.Start.Date = kSetDate + i * 3600;
        saved.push_back(SaveReplay(r, folder));
        ASSERT_FALSE(saved.back().empty());
    }
    const std::vector<std::string> kept = ListReplays(folder);
    ASSERT_EQ(kept.size(), kReplaysKept);
    for (int i = 0; i < 23; ++i)
        EXPECT_EQ(std::filesystem::exists(saved[size_t(i)]), i >= 3) << saved[size_t(i)];
    EXPECT_EQ(folder + kept.front(), saved.back()) << "newest first";
    // Nothing else is left behind (no temporary files).
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, kReplaysKept);
    // Two matches in one second get two files.
    const std::string again = SaveReplay(r, folder);
    EXPECT_NE(again, saved.back());
    EXPECT_TRUE(std::filesystem::exists(again));
}

std::vector<uint8_t> ReadBytes(const std::string& file)
{
    std::ifstream f(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A small replay that began at `date`.
std::vector<uint8_t> ReplayOf(int64_t date)
{
    TReplay r = SmallReplay();
    r.Start.Date = date;
    return EncodeReplay(r);
}

// Twenty replays the player renamed (newer than the new recording): none of
// them is the game's to remove, and the new recording is kept beside them.
// They do not count against the twenty: the game's own recordings are
// still pruned to twenty among them.
TEST(ReplayFolder, RenamedReplaysStayAndTheNewRecordingIsKept)
{
    TTempFolder temp{"replayfolder"};
    const std::string folder = temp.Dir();
    std::vector<std::string> favourites;
    for (int i = 1; i <= 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "fav%02d.rkr", i);
        favourites.push_back(name);
        WriteBytes(folder + name, ReplayOf(kSetDate + 100 * 3600 + i));
    }
    TReplay r = SmallReplay();
    r.Start.Date = kSetDate;
    const std::string first = SaveReplay(r, folder);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(std::filesystem::exists(first)) << "the new recording is kept";
    for (const std::string& f : favourites)
        EXPECT_EQ(ReadBytes(folder + f), ReplayOf(kSetDate + 100 * 3600 + std::stoi(f.substr(3, 2)))) << f;

    std::vector<std::string> own = {first};
    for (int i = 1; i <= 20; ++i) {
        r.Start.Date = kSetDate + i * 3600;
        own.push_back(SaveReplay(r, folder));
    }
    EXPECT_FALSE(std::filesystem::exists(first)) << "the oldest of the game's own 21 went";
    for (size_t i = 1; i < own.size(); ++i)
        EXPECT_TRUE(std::filesystem::exists(own[i])) << own[i];
    for (const std::string& f : favourites)
        EXPECT_TRUE(std::filesystem::exists(folder + f)) << f;
    EXPECT_EQ(ListReplays(folder).size(), 40u);
}

// Among the game's own recordings the date in the header decides, not the
// name; a file the game did not write (not a replay, damaged, named for
// another kind of match, a link, a folder) is never removed, however old.
TEST(ReplayFolder, OnlyTheGamesOwnRecordingsGoTheOldestByTheirHeaderDate)
{
    TTempFolder temp{"replayfolder"};
    TTempFolder elsewhere{"replayelsewhere"};
    const std::string folder = temp.Dir();
    // Twenty of the game's own, their names in the opposite order of their dates.
    std::vector<std::string> own;
    for (int i = 0; i < 20; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "20260101-0000%02d-cpu2.rkr", i);
        own.push_back(name);
        WriteBytes(folder + name, ReplayOf(kSetDate + (20 - i) * 3600));
    }
    const std::string bad = std::string(RKT2_SOURCE_DIR) + "/tests/replays/bad/";
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> foreign = {
        {"99999999-999999-cpu2.rkr", std::vector<uint8_t>(300, 'j')},   // our pattern, not a replay
        {"20250101-000000-cpu2-2.rkr", ReadBytes(bad + "corrupt.rkr")}, // our pattern, damaged
        {"20250101-000001-cpu2.rkr", ReadBytes(bad + "truncated.rkr")},
        {"20250101-000002-2p.rkr", ReplayOf(kSetDate - 86400)}, // a computer match named as two players'
        {"20250101-000003-cpu2-01.rkr", ReplayOf(kSetDate - 86400)},
        {"20250101-000004-cpu2.RKR", ReplayOf(kSetDate - 86400)},
        {"zz notes.rkr", std::vector<uint8_t>(5, 'n')},
    };
    for (const auto& [name, bytes] : foreign)
        WriteBytes(folder + name, bytes);
    WriteBytes(elsewhere / "old.rkr", ReplayOf(kSetDate - 86400));
    std::filesystem::create_symlink(elsewhere / "old.rkr", folder + "20250101-000005-cpu2.rkr");
    std::filesystem::create_directory(folder + "20250101-000006-cpu2.rkr");

    TReplay r = SmallReplay();
    r.Start.Date = kSetDate + 21 * 3600;
    const std::string saved = SaveReplay(r, folder);
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(std::filesystem::exists(saved));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(std::filesystem::exists(folder + own[size_t(i)]), i != 19)
            << own[size_t(i)] << ": only the oldest by its date goes";
    for (const auto& [name, bytes] : foreign)
        EXPECT_EQ(ReadBytes(folder + name), bytes) << name << " is kept untouched";
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "20250101-000005-cpu2.rkr"));
    EXPECT_EQ(ReadBytes(elsewhere / "old.rkr"), ReplayOf(kSetDate - 86400));
    EXPECT_TRUE(std::filesystem::is_directory(folder + "20250101-000006-cpu2.rkr"));
}

// A clock set back: the recording just written is older than the twenty
// there, yet it is the one kept, and the oldest of the others goes.
TEST(ReplayFolder, TheRecordingJustWrittenStaysWhateverItsDate)
{
    TTempFolder temp{"replayfolder"};
    const std::string folder = temp.Dir();
    TReplay r = SmallReplay();
    std::vector<std::string> saved;
    for (int i = 1; i <= 20; ++i) {
        r.Start.Date = kSetDate + i * 86400;
        saved.push_back(SaveReplay(r, folder));
    }
    r.Start.Date = kSetDate;
    const std::string late = SaveReplay(r, folder);
    EXPECT_TRUE(std::filesystem::exists(late));
    EXPECT_FALSE(std::filesystem::exists(saved[0]));
    for (size_t i = 1; i < saved.size(); ++i)
        EXPECT_TRUE(std::filesystem::exists(saved[i])) << saved[i];
}

// A replay save killed before its rename left ".<name>.rkr.XXXXXX"; the next
// save removes the game's own such leftovers once they are a minute old.
TEST(ReplayFolder, ASaveRemovesWhatAKilledReplaySaveLeft)
{
    TTempFolder temp{"replayfolder"};
    const std::string folder = temp.Dir();
    const auto now = std::filesystem::file_time_type::clock::now();
    struct TCase {
        const char* name;
        int ageSeconds;
        bool removed;
    };
    const TCase cases[] = {
        {".20260101-120000-cpu3.rkr.a1B2c3", 3600, true},
        {".20260101-120000-host-double-2.rkr.ZZZZZZ", 600, true},
        {".20260101-120000-cpu3.rkr.a1B2c4", 2, false}, // being written now
        {".fav.rkr.a1B2c3", 3600, false},               // not a name the game gives
        {".Settings.ini.a1B2c3", 3600, false},
    };
    for (const TCase& c : cases) {
        WriteBytes(folder + c.name, std::vector<uint8_t>(100, 1));
        std::filesystem::last_write_time(folder + c.name, now - std::chrono::seconds(c.ageSeconds));
    }
    ASSERT_FALSE(SaveReplay(SmallReplay(), folder).empty());
    for (const TCase& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder + c.name), !c.removed) << c.name;
}

// The generator's state restored continues the same sequence.
TEST(ReplayRandom, ARestoredGeneratorDrawsTheSameSequence)
{
    for (uint64_t seed : {uint64_t(0), uint64_t(1), uint64_t(0x853c49e6748fea9bULL), ~uint64_t(0)}) {
        TRandom a(seed);
        for (int i = 0; i < 17; ++i)
            a.Below(1000);
        const TRandomState s = a.GetState();
        EXPECT_EQ(s.Seed, seed);
        TRandom b(12345);
        b.SetState(s);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(a.Next32(), b.Next32()) << seed << " draw " << i;
    }
}

} // namespace
} // namespace rkt2::test

namespace rkt2::test {
namespace {

// Watching: the viewer plays recorded time at the speed of the clock (times
// the speed chosen), Space holds it, Right doubles and Left halves the speed,
// and Return ends it only once the recording is over.
TEST(ReplayViewer, PlaysAtTheClocksPaceAndFollowsItsKeys)
{
    TShippedData data;
    const TMatchPlan plan{.name = "v",
                          .kind = TReplayKind::Computer,
                          .level = 1,
                          .court = "Beach",
                          .config = "beginner",
                          .seed = 9,
                          .maxSeconds = 12};
    const TReplay r = RecordLocalMatch(plan);
    ASSERT_GT(r.FrameCount, 600u);

    TFakeHost host;
    TReplayViewer viewer(r);
    uint32_t tick = 5000;
    double clock = 0;  // s the viewer has been given
    double wanted = 0; // s of recording due
    struct TStep {
        uint16_t key; // pressed first (0 none)
        int passes;   // then this many passes, 20 ms apart
        int speed;    // the speed the viewer then plays at
        bool held;
    };
    host.script.push_back(IdleStep(tick)); // starts the clock
    const TStep steps[] = {
        {0, 50, 1, false},         {vk::Right, 50, 2, false}, {vk::Right, 25, 4, false},  {vk::Space, 40, 4, true},
        {vk::Space, 10, 4, false}, {vk::Left, 30, 2, false},  {vk::Return, 10, 2, false}, // not over yet: Return
                                                                                          // changes nothing
    };
    for (const TStep& s : steps) {
        if (s.key != 0)
            host.script.push_back(KeyDownStep(s.key));
        for (int i = 0; i < s.passes; ++i)
            host.script.push_back(IdleStep(tick += 20));
        host.script.push_back(CallStep([&, s] {
            clock += s.passes * 0.020;
            if (!s.held)
                wanted += s.passes * 0.020 * s.speed;
            EXPECT_EQ(viewer.Speed, s.speed);
            EXPECT_EQ(viewer.Held, s.held);
            const double played = viewer.Playback().SimulatedSeconds();
            EXPECT_NEAR(played, wanted, 0.017 * s.speed + 1e-6) << "after " << clock << " s";
        }));
    }
    host.script.push_back(KeyDownStep(vk::Escape));
    EXPECT_EQ(viewer.TSession::Run(), result::Exit);
    EXPECT_FALSE(viewer.Playback().AtEnd());
    EXPECT_EQ(host.quitAnswers, 0);
}

TEST(ReplayViewer, AtTheEndTheLastPictureStaysUntilReturn)
{
    TShippedData data;
    const TMatchPlan plan{.name = "v",
                          .kind = TReplayKind::TwoPlayers,
                          .court = "Classic",
                          .config = "normal",
                          .seed = 3,
                          .maxSeconds = 2};
    const TReplay r = RecordLocalMatch(plan);
    TFakeHost host;
    TReplayViewer viewer(r);
    host.AddIdleRun(400, 1000, 20); // 8 s: far past the end
    host.script.push_back(KeyDownStep(vk::Return));
    host.script.push_back(IdleStep(20000)); // never reached
    EXPECT_EQ(viewer.TSession::Run(), result::Exit);
    EXPECT_TRUE(viewer.Playback().AtEnd());
    EXPECT_EQ(viewer.Playback().FramesPlayed(), r.FrameCount);
    EXPECT_EQ(viewer.Playback().Match().ReplayEnd(), r.End);
    EXPECT_EQ(host.script.size(), 1u);
    EXPECT_GE(host.presents, 399) << "a picture every pass, also after the end";
}

} // namespace
} // namespace rkt2::test

namespace rkt2::test {
namespace {

// A player's own physics setup that the network's checks refuse: the match
// plays, but no replay is written that could not be read back.
TEST(ReplayRecording, AMatchWhoseSetupAReplayCannotHoldIsNotKept)
{
    TMatchWorld world;
    TCourtOptions o;
    o.sounds = false;
    world.WriteCourt("Test", o);
    struct TCase {
        const char* setup; // a physics setup file's GameConfig lines
        bool kept;
    };
    for (const TCase c :
         {TCase{"PointsToWin=3\n", true}, TCase{"PointsToWin=0\n", false}, TCase{"BatHeight=900\n", false}}) {
        SCOPED_TRACE(c.setup);
        world.WriteConfig("odd", std::string("[GameConfig]\n") + c.setup);
        Settings.Userconfig = "odd";
        RandSeed(4);
        T2PlayerSession match;
        TReplayRecorder& recorder = RecordMatch(match);
        for (int i = 0; i < 30; ++i)
            match.Frame(kMs16);
        TReplay r;
        EXPECT_EQ(recorder.Finish(match, r), c.kept);
    }
}

} // namespace
} // namespace rkt2::test

namespace rkt2::test {
namespace {

// A match is recorded up to a million frames (about 4.6 hours at 60 a second)
// and played on beyond them unrecorded.
TEST(ReplayRecording, TheCapIsAMillionFrames)
{
    EXPECT_EQ(TReplayRecorder{}.FrameCap, 1000000u);
}

// At the cap recording stops: the replay holds the frames up to it, ends in
// the state the live match had after its last recorded frame, has no
// checkpoint beyond it, and verifies (the cap lowered to 15 s of play, so the
// test does not play hours).
TEST(ReplayRecording, RecordingStopsAtTheCapAndTheReplayEndsThere)
{
    TShippedData data;
    Settings.court = "Classic";
    Settings.Userconfig = "normal";
    Settings.AIConfig = {"normal", "normal", "normal", "normal", "normal"};
    RandSeed(17);
    TBotHost host;
    TAI3 match;
    host.Bind(*match.Ball, *match.HumanBat, Settings.Keys1);
    TReplayRecorder& recorder = RecordMatch(match);
    constexpr uint32_t kCap = 905;
    recorder.FrameCap = kCap;
    TReplayEnd atCap;
    double timeAtCap = 0, time = 0;
    for (int i = 0; i < 2400; ++i) {
        const float dt = static_cast<float>(StepMs(i) / 1000.0);
        match.Frame(dt);
        time += double(dt);
        if (i + 1 == int(kCap)) {
            atCap = match.ReplayEnd();
            timeAtCap = time;
        }
    }
    EXPECT_EQ(recorder.Frames(), kCap);
    const TReplayEnd live = match.ReplayEnd();
    ASSERT_NE(live.Hash, atCap.Hash) << "the match went on after the cap";
    EXPECT_GT(live.LeftPoints + live.RightPoints, 0) << "points are played";

    TReplay r;
    ASSERT_TRUE(recorder.Finish(match, r));
    EXPECT_EQ(r.FrameCount, kCap);
    EXPECT_EQ(r.End.Hash, atCap.Hash);
    EXPECT_EQ(r.End.LeftPoints, atCap.LeftPoints);
    EXPECT_EQ(r.End.RightPoints, atCap.RightPoints);
    ASSERT_FALSE(r.Checkpoints.empty());
    EXPECT_EQ(r.Checkpoints.size(), size_t(std::floor(timeAtCap)));
    EXPECT_LT(r.Checkpoints.back().Frame, kCap);

    TReplayRun run(r);
    while (run.Step()) {
    }
    EXPECT_TRUE(run.AtEnd());
    EXPECT_EQ(run.FramesPlayed(), kCap);
    EXPECT_EQ(run.Match().ReplayEnd().Hash, atCap.Hash);
    TTempFolder temp{"replaycap"};
    WriteBytes(temp / "capped.rkr", EncodeReplay(r));
    std::string report;
    EXPECT_EQ(VerifyReplayFile(temp / "capped.rkr", report), 0) << report;
}

} // namespace
} // namespace rkt2::test
