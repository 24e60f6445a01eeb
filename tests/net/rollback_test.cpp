// The rollback engine with a small game whose state is a hash of every
// frame's buttons in order: any frame stepped with the wrong buttons, in the
// wrong order, or from the wrong saved state shows in it. Two engines talk
// through a scripted in-memory wire (lag in frames, lost messages), so the
// tests need no clock and no sockets; the engine has neither.

#include "net/Rollback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <vector>

namespace rkt2 {
namespace {

uint64_t Mix(uint64_t h, uint32_t frame, const TFrameButtons& a, const TFrameButtons& b)
{
    for (uint32_t v : {frame, uint32_t(a[0]), uint32_t(a[1]), uint32_t(b[0]), uint32_t(b[1])}) {
        h ^= v;
        h *= 0x100000001b3ull;
    }
    return h;
}

// The state of the game is the hash; the host's buttons go first into it on
// both machines, so both reach the same state from the same buttons.
class THashGame : public IRollbackGame {
  public:
    explicit THashGame(bool isHost) : isHost_(isHost) {}

    void SaveState(uint32_t frame) override
    {
        Slot& s = slots_[frame % TRollbackEngine::kSnapshots];
        s.frame = frame;
        s.state = state_;
        s.stepped = stepped_;
    }
    void LoadState(uint32_t frame) override
    {
        const Slot& s = slots_[frame % TRollbackEngine::kSnapshots];
        // Only what was kept, and never further back than the window.
        EXPECT_EQ(s.frame, frame) << "the state of another frame";
        EXPECT_LE(stepped_ - frame, TRollbackEngine::kWindow);
        state_ = s.state;
        stepped_ = s.stepped;
    }
    void AdvanceFrame(uint32_t frame, const TFrameButtons& local, const TFrameButtons& remote) override
    {
        EXPECT_EQ(frame, stepped_) << "frames are stepped in order";
        state_ = isHost_ ? Mix(state_, frame, local, remote) : Mix(state_, frame, remote, local);
        ++stepped_;
        if (history.size() <= frame)
            history.resize(frame + 1);
        history[frame] = state_; // the latest stepping of each frame
    }

    uint64_t state_ = 0xcbf29ce484222325ull;
    uint32_t stepped_ = 0;
    std::vector<uint64_t> history;

  private:
    struct Slot {
        uint32_t frame = UINT32_MAX;
        uint64_t state = 0;
        uint32_t stepped = 0;
    };
    bool isHost_;
    std::array<Slot, TRollbackEngine::kSnapshots> slots_{};
};

// Every frame's buttons of one machine, changing every few frames.
std::vector<TFrameButtons> Script(uint32_t seed, uint32_t frames, uint8_t bats)
{
    std::mt19937 rng(seed);
    std::vector<TFrameButtons> out(frames);
    TFrameButtons held{};
    for (uint32_t f = 0; f < frames; ++f) {
        if (rng() % 4 == 0)
            for (uint8_t b = 0; b < bats; ++b)
                held[b] = uint8_t(rng() % 32);
        out[f] = held;
    }
    return out;
}

// The hash after each frame as one machine stepping with every input on time.
std::vector<uint64_t> Reference(const std::vector<TFrameButtons>& host, const std::vector<TFrameButtons>& client,
                                uint32_t delay)
{
    std::vector<uint64_t> out;
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t f = 0; f < host.size(); ++f) {
        // Inputs given at frame f apply at f + delay; the first frames have none.
        const TFrameButtons a = f >= delay ? host[f - delay] : TFrameButtons{};
        const TFrameButtons b = f >= delay ? client[f - delay] : TFrameButtons{};
        h = Mix(h, f, a, b);
        out.push_back(h);
    }
    return out;
}

// One direction of the wire: messages arrive `lag` ticks after they are
// sent; every `lossEvery`-th is lost (0: none).
struct TLink {
    uint32_t lag = 0;
    uint32_t lossEvery = 0;
    uint32_t sent = 0;
    std::deque<std::pair<uint32_t, TInputBytes>> inFlight;

    void Send(uint32_t now, const TInputMsg& m)
    {
        ++sent;
        if (lossEvery != 0 && sent % lossEvery == 0)
            return;
        inFlight.emplace_back(now + lag, EncodeInput(m));
    }
    void Deliver(uint32_t now, TRollbackEngine& to, uint8_t bats)
    {
        while (!inFlight.empty() && inFlight.front().first <= now) {
            const TInputBytes& b = inFlight.front().second;
            const auto m = DecodeInput(b.Bytes.data(), b.Size, bats);
            ASSERT_TRUE(m);
            to.Receive(*m);
            inFlight.pop_front();
        }
    }
};

struct TCondition {
    const char* name;
    uint32_t lag;       // ticks each way
    uint32_t lossEvery; // every n-th message lost, each way
    uint32_t delay;     // input delay, frames
    uint8_t bats;
};

class RollbackEngineLink : public ::testing::TestWithParam<TCondition> {};

// Two machines over the scripted wire end in the same state as one machine
// that had every input on time, whatever the lag and the losses.
TEST_P(RollbackEngineLink, BothMachinesReachTheStateOfInputsOnTime)
{
    const TCondition& c = GetParam();
    constexpr uint32_t kFrames = 600;
    const auto hostInput = Script(1, kFrames, c.bats);
    const auto clientInput = Script(2, kFrames, c.bats);
    THashGame hostGame(true), clientGame(false);
    TRollbackEngine host(hostGame, c.bats, c.delay), client(clientGame, c.bats, c.delay);
    TLink toClient{.lag = c.lag, .lossEvery = c.lossEvery, .inFlight = {}};
    TLink toHost{.lag = c.lag, .lossEvery = c.lossEvery, .inFlight = {}};

    // Each tick both machines try to step (waiting at the window's edge),
    // then send; ticks go on until both have stepped every frame.
    uint32_t tick = 0;
    while ((host.Frame() < kFrames || client.Frame() < kFrames) && tick < 20 * kFrames) {
        toHost.Deliver(tick, host, c.bats);
        toClient.Deliver(tick, client, c.bats);
        if (host.Frame() < kFrames)
            host.Advance(hostInput[host.Frame()]);
        if (client.Frame() < kFrames)
            client.Advance(clientInput[client.Frame()]);
        if (auto m = host.InputMessage())
            toClient.Send(tick, *m);
        if (auto m = client.InputMessage())
            toHost.Send(tick, *m);
        ++tick;
    }
    ASSERT_EQ(host.Frame(), kFrames) << "the match must not stall";
    ASSERT_EQ(client.Frame(), kFrames);
    // The last frames may still be guesses: settle them with the missing inputs.
    for (uint32_t t = 0; t < 4 * (c.lag + 1) + 40; ++t, ++tick) {
        toHost.Deliver(tick, host, c.bats);
        toClient.Deliver(tick, client, c.bats);
        if (auto m = host.InputMessage())
            toClient.Send(tick, *m);
        if (auto m = client.InputMessage())
            toHost.Send(tick, *m);
    }
    ASSERT_EQ(host.ConfirmedFrames(), kFrames);
    ASSERT_EQ(client.ConfirmedFrames(), kFrames);

    const auto expected = Reference(hostInput, clientInput, c.delay);
    // Every frame up to the confirmed ones as last stepped; the newest are
    // redone by one more Advance (the frames after kFrames are not compared).
    host.Advance({});
    client.Advance({});
    EXPECT_FALSE(host.RollbackPending());
    for (uint32_t f = 0; f < kFrames; ++f) {
        ASSERT_EQ(hostGame.history[f], expected[f]) << "host, frame " << f;
        ASSERT_EQ(clientGame.history[f], expected[f]) << "client, frame " << f;
    }
    EXPECT_LE(host.Stats().MaxDepth, TRollbackEngine::kWindow);
    EXPECT_LE(client.Stats().MaxDepth, TRollbackEngine::kWindow);
    // A message goes out after the step and is read before the next one: it
    // takes at least one frame, which a delay of one hides.
    if (std::max(c.lag, 1u) > c.delay) // later than the delay hides: guesses, some wrong
        EXPECT_GT(host.Stats().Rollbacks + client.Stats().Rollbacks, 0u);
    else
        EXPECT_EQ(host.Stats().Rollbacks + client.Stats().Rollbacks, 0u);
}

INSTANTIATE_TEST_SUITE_P(Conditions, RollbackEngineLink,
                         ::testing::Values(TCondition{"same_tick", 0, 0, 0, 1}, TCondition{"lag1", 1, 0, 0, 1},
                                           TCondition{"lag2_delay2_hidden", 2, 0, 2, 2},
                                           TCondition{"lag4_delay2", 4, 0, 2, 1}, TCondition{"lag6_loss3", 6, 3, 0, 2},
                                           TCondition{"lag9_delay3_loss5", 9, 5, 3, 1},
                                           TCondition{"lag15_past_window", 15, 0, 0, 1},
                                           TCondition{"lag6_half_lost", 6, 2, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TInputMsg Inputs(uint32_t first, std::vector<uint8_t> buttons, uint32_t ack = 0)
{
    TInputMsg m;
    m.Bats = 1;
    m.FirstFrame = first;
    m.Ack = ack;
    m.Count = uint8_t(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i)
        m.Buttons[i][0] = buttons[i];
    return m;
}

TEST(RollbackEngine, WaitsAtTheWindowsEdge)
{
    THashGame game(true);
    TRollbackEngine e(game, 1, 0);
    for (uint32_t f = 0; f < TRollbackEngine::kWindow; ++f)
        ASSERT_TRUE(e.Advance({1})) << f;
    EXPECT_FALSE(e.Advance({1}));
    EXPECT_FALSE(e.Advance({1}));
    EXPECT_EQ(e.Frame(), TRollbackEngine::kWindow);
    EXPECT_EQ(e.Stats().WaitingFrames, 2u);
    // The other machine's first frame frees one more step, and no more.
    e.Receive(Inputs(0, {0}));
    EXPECT_TRUE(e.Advance({1}));
    EXPECT_FALSE(e.Advance({1}));
}

TEST(RollbackEngine, RollsBackToTheFirstWrongGuessOnly)
{
    THashGame game(true);
    TRollbackEngine e(game, 1, 0);
    for (uint32_t f = 0; f < 10; ++f)
        e.Advance({0});
    // Frames 0..3 as guessed (nothing pressed), then 4 differs: back to 4.
    e.Receive(Inputs(0, {0, 0, 0, 0, 2, 2}));
    EXPECT_EQ(e.Stats().Rollbacks, 0u) << "nothing is undone before the next step";
    EXPECT_TRUE(e.RollbackPending());
    e.Advance({0});
    EXPECT_EQ(e.Stats().Rollbacks, 1u);
    EXPECT_EQ(e.Stats().MaxDepth, 6u);
    EXPECT_EQ(e.Stats().FramesResimulated, 6u);
    // Frames 6..10 were re-guessed as 2 held on: a 2 at frame 6 changes nothing.
    e.Receive(Inputs(6, {2}));
    EXPECT_FALSE(e.RollbackPending());
}

TEST(RollbackEngine, WhatAPeerMaySendCannotMakeItRewindOrStoreWithoutBound)
{
    struct TCase {
        const char* name;
        std::vector<TInputMsg> msgs;
        uint32_t known;  // remote frames known after them
        bool rollback;   // a rollback is pending after it
        uint32_t ackNow; // the acknowledgement the engine keeps
    };
    // Before each case: 20 local frames stepped, remote frames 0..9 known as 0.
    const TCase cases[] = {
        {"the next frames", {Inputs(10, {0, 0})}, 12, false, 0},
        {"a wrong guess inside the window", {Inputs(10, {3})}, 11, true, 0},
        {"known frames told otherwise", {Inputs(2, {9, 9, 9})}, 10, false, 0},
        {"a gap", {Inputs(11, {3, 3})}, 10, false, 0},
        {"at the end of the numbers", {Inputs(0xFFFFFFF0u, {3, 3})}, 10, false, 0},
        {"runs crossing the lead limit",
         {Inputs(10, std::vector<uint8_t>(32, 0)), Inputs(42, std::vector<uint8_t>(32, 0))},
         20 + TRollbackEngine::kMaxLead,
         false,
         0},
        {"an acknowledgement of frames never sent", {Inputs(10, {0}, 500)}, 11, false, 0},
        {"an acknowledgement going back", {Inputs(10, {0}, 15), Inputs(11, {0}, 3)}, 12, false, 15},
        {"an acknowledgement of frames sent", {Inputs(10, {0}, 15)}, 11, false, 15},
        {"a message of another bat count",
         {[] {
             TInputMsg m = Inputs(10, {3});
             m.Bats = 2;
             return m;
         }()},
         10,
         false,
         0},
    };
    for (const TCase& c : cases) {
        THashGame game(true);
        TRollbackEngine e(game, 1, 0);
        for (uint32_t f = 0; f < 10; ++f) {
            e.Receive(Inputs(f, {0}));
            e.Advance({1});
        }
        for (uint32_t f = 10; f < 20; ++f)
            e.Advance({1});
        ASSERT_EQ(e.Frame(), 20u);
        for (const TInputMsg& m : c.msgs)
            e.Receive(m);
        EXPECT_EQ(e.RemoteKnown(), c.known) << c.name;
        EXPECT_EQ(e.RollbackPending(), c.rollback) << c.name;
        const auto out = e.InputMessage();
        ASSERT_TRUE(out);
        EXPECT_EQ(out->FirstFrame, c.ackNow) << c.name;
        // Whatever came, the next step goes back no further than the window.
        e.Advance({1});
        EXPECT_LE(e.Stats().MaxDepth, TRollbackEngine::kWindow) << c.name;
    }
}

TEST(RollbackEngine, APeerThatNeverAcknowledgesMakesItWait)
{
    THashGame game(true);
    TRollbackEngine e(game, 1, 0);
    // The other machine sends its inputs (so the window never closes) but no
    // acknowledgement: the unsent inputs would pile up without bound.
    uint32_t stepped = 0;
    for (uint32_t f = 0; f < 200; ++f) {
        e.Receive(Inputs(f, {0}));
        stepped += e.Advance({1}) ? 1 : 0;
    }
    EXPECT_EQ(stepped, TRollbackEngine::kMaxUnacked);
    const auto m = e.InputMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FirstFrame, 0u);
    EXPECT_EQ(m->Count, kMaxInputFrames) << "one message carries at most its limit";
}

TEST(RollbackEngine, InputDelayAppliesLocalInputsLater)
{
    THashGame game(true);
    TRollbackEngine e(game, 1, 2);
    EXPECT_EQ(e.InputDelay(), 2u);
    // Before any step the delay's first frames already exist: nothing pressed.
    const auto first = e.InputMessage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->FirstFrame, 0u);
    EXPECT_EQ(first->Count, 2);
    EXPECT_EQ(first->Buttons[0][0], 0);
    e.Advance({5});
    const auto m = e.InputMessage();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Count, 3);
    EXPECT_EQ(m->Buttons[2][0], 5) << "the input of frame 0 is frame 2's";
    TRollbackEngine limited(game, 1, 9);
    EXPECT_EQ(limited.InputDelay(), TRollbackEngine::kMaxInputDelay);
}

// Half the round trip in whole frames of 1000/60 ms, never above three.
TEST(RollbackEngine, InputDelayFollowsHalfTheRoundTrip)
{
    const struct {
        uint32_t rttMs, frames;
    } rows[] = {{0, 0}, {33, 0}, {34, 1}, {50, 1}, {67, 2}, {100, 3}, {150, 3}, {200, 3}, {60000, 3}};
    for (const auto& r : rows)
        EXPECT_EQ(InputDelayForRoundTrip(r.rttMs), r.frames) << r.rttMs << " ms";
}

} // namespace
} // namespace rkt2
