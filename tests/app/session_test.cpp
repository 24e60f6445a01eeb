#include <gtest/gtest.h>

#include <vector>

#include "app/uSession.h"
#include "support/FakeHost.h"

namespace rkt2 {
namespace {

using test::TFakeHost;

// Records everything the loop hands to a session.
class TRecordingSession : public TSession {
  public:
    std::vector<float> frames;
    std::vector<uint16_t> keys;
    std::vector<uint8_t> chars;
    int pausedIdles = 0;
    int terminateOnFrame = -1; // terminate with code 0 on this frame number (0-based)
    uint16_t pauseKey = 0;

    void Frame(float dt) override
    {
        frames.push_back(dt);
        if (int(frames.size()) - 1 == terminateOnFrame)
            Terminate(0);
    }
    void KeyDown(uint16_t key) override
    {
        keys.push_back(key);
        if (key == pauseKey && key != 0)
            SetPaused(!IsPaused());
    }
    void KeyPress(uint8_t ch) override { chars.push_back(ch); }
    void PausedIdle() override { ++pausedIdles; }
};

TEST(SessionLoop, TerminateOnFirstFrameReturnsAfterThatFramePresented)
{
    TFakeHost host;
    host.AddIdleRun(10, 1000, 16);
    TRecordingSession s;
    s.terminateOnFrame = 0;
    EXPECT_EQ(s.Run(), 0);
    EXPECT_EQ(s.frames.size(), 1u);
    EXPECT_EQ(host.presents, 1);
    EXPECT_EQ(host.clears, 1);
    // The first idle pass only starts the clock; the second runs the frame.
    EXPECT_EQ(host.script.size(), 8u);
}

TEST(SessionLoop, QuitMessageReturnsOneWithoutAnotherFrame)
{
    TFakeHost host;
    host.AddIdleRun(3, 0, 10);
    host.script.push_back(test::QuitStep());
    host.AddIdleRun(3, 40, 10);
    TRecordingSession s;
    EXPECT_EQ(s.Run(), 1);
    EXPECT_EQ(s.frames.size(), 2u);
    EXPECT_EQ(host.script.size(), 3u);
}

struct StepCase {
    const char* name;
    uint32_t last;
    uint32_t now;
    bool framed;
    float dt;
};

class SessionStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(SessionStep, AcceptsOnlyStepsStrictlyBetweenZeroAndTwoSeconds)
{
    const StepCase& c = GetParam();
    TFakeHost host;
    host.script.push_back(test::IdleStep(c.last));
    host.script.push_back(test::IdleStep(c.now));
    TRecordingSession s;
    EXPECT_EQ(s.Run(), 1);
    ASSERT_EQ(s.frames.size(), c.framed ? 1u : 0u);
    if (c.framed) {
        EXPECT_FLOAT_EQ(s.frames[0], c.dt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionStep,
    ::testing::Values(StepCase{.name = "TickWrap", .last = 0xFFFFFFF0u, .now = 16, .framed = true, .dt = 0.032f},
                      StepCase{.name = "SameTick", .last = 500, .now = 500, .framed = false, .dt = 0},
                      StepCase{.name = "ExactlyTwoSeconds", .last = 1000, .now = 3000, .framed = false, .dt = 0},
                      StepCase{.name = "JustUnderTwo", .last = 1000, .now = 2999, .framed = true, .dt = 1.999f},
                      StepCase{.name = "OneMillisecond", .last = 7, .now = 8, .framed = true, .dt = 0.001f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionLoop, TwoIdlePassesInOneTickGiveOneFrameAndWaitInsteadOfSpinning)
{
    TFakeHost host;
    host.script = {test::IdleStep(100), test::IdleStep(116), test::IdleStep(116)};
    TRecordingSession s;
    s.Run();
    EXPECT_EQ(s.frames.size(), 1u);
    // The first pass (clock start) and the dt = 0 pass wait; the frame pass does not.
    EXPECT_EQ(host.waits, 2);
}

// A frame that says nothing will change for a while has the loop rest after
// presenting it, once; frames that say nothing do not rest.
TEST(SessionLoop, AFrameAskingForRestGetsItAfterItsPresentOnce)
{
    class TQuietSession : public TRecordingSession {
      public:
        void Frame(float dt) override
        {
            TRecordingSession::Frame(dt);
            if (frames.size() == 2)
                RestMs = 40;
        }
    };
    TFakeHost host;
    host.AddIdleRun(5, 1000, 16);
    TQuietSession s;
    s.Run();
    ASSERT_EQ(s.frames.size(), 4u);
    ASSERT_EQ(host.rests.size(), 1u);
    EXPECT_EQ(host.rests[0].first, 40u);
    EXPECT_EQ(host.rests[0].second, 2) << "after the second frame's present";
    EXPECT_EQ(s.RestMs, 0u) << "taken once";
}

TEST(SessionLoop, KeyDownThenTypedCharacterEachInItsOwnPass)
{
    TFakeHost host;
    host.script = {test::KeyDownStep(65), test::CharStep(97),  test::KeyDownStep(13), test::CharStep(13),
                   test::CharStep(200),   test::CharStep(127), test::CharStep(32)};
    TRecordingSession s;
    s.Run();
    EXPECT_EQ(s.keys, (std::vector<uint16_t>{65, 13}));
    // Enter (13) and codes above 127 are not typed characters; 32 and 127 are.
    EXPECT_EQ(s.chars, (std::vector<uint8_t>{97, 127, 32}));
}

TEST(SessionLoop, KeyDownPassesOnlyTheLowSixteenBits)
{
    TFakeHost host;
    host.script = {{test::TScriptStep::Message, WM_KEYDOWN, 0x12345u, 0}};
    TRecordingSession s;
    s.Run();
    EXPECT_EQ(s.keys, (std::vector<uint16_t>{0x2345}));
}

TEST(SessionLoop, PausedSessionRunsNoFrameButStillGetsKeysAndResumesWithShortStep)
{
    TFakeHost host;
    host.script.push_back(test::IdleStep(0));
    host.script.push_back(test::IdleStep(10)); // frame 1
    host.script.push_back(test::KeyDownStep(19));
    host.AddIdleRun(5, 20, 500); // paused for 2.5 s: no frames
    host.script.push_back(test::KeyDownStep(19));
    host.script.push_back(test::IdleStep(2030)); // resumes: 10 ms after the last idle pass
    TRecordingSession s;
    s.pauseKey = 19;
    s.Run();
    ASSERT_EQ(s.frames.size(), 2u);
    EXPECT_FLOAT_EQ(s.frames[1], 0.010f);
    EXPECT_EQ(host.presents, 2);
    EXPECT_EQ(s.pausedIdles, 5); // each idle pass while paused, and only those
}

TEST(SessionLoop, InactiveApplicationRestartsClockOnEveryMessage)
{
    TFakeHost host;
    host.active = false;
    host.script = {test::IdleStep(0), test::IdleStep(1000)};
    // A message while inactive reads the clock (1000 here) as the new start.
    host.script.push_back(test::KeyDownStep(65));
    host.script.push_back(test::IdleStep(1300));
    TRecordingSession s;
    s.Run();
    ASSERT_EQ(s.frames.size(), 2u);
    EXPECT_FLOAT_EQ(s.frames[0], 1.0f);
    EXPECT_FLOAT_EQ(s.frames[1], 0.3f);
}

TEST(SessionLoop, IsKeyDownOnlyWhileActive)
{
    TFakeHost host;
    host.held.insert(38);
    TRecordingSession s;
    EXPECT_TRUE(s.IsKeyDown(38));
    EXPECT_FALSE(s.IsKeyDown(40));
    EXPECT_FALSE(s.IsKeyDown(0));
    host.active = false;
    EXPECT_FALSE(s.IsKeyDown(38));
}

// A session that runs another from inside its own key handling; the inner loop
// owns the messages until it returns, and a window close passes through.
class TOuterSession : public TSession {
  public:
    int innerResult = -5;
    int frames = 0;
    void Frame(float) override { ++frames; }
    void KeyDown(uint16_t key) override
    {
        if (key != 'I')
            return;
        TRecordingSession inner;
        inner.terminateOnFrame = 1;
        innerResult = inner.Run();
        if (innerResult == 1)
            Terminate(1);
    }
};

TEST(SessionLoop, NestedRunOwnsTheQueueUntilItReturns)
{
    TFakeHost host;
    host.script = {test::IdleStep(0),  test::IdleStep(10), test::KeyDownStep('I'), test::IdleStep(20),
                   test::IdleStep(30), test::IdleStep(40), test::IdleStep(50),     test::KeyDownStep(27)};
    TOuterSession outer;
    EXPECT_EQ(outer.Run(), 1); // script ends: quit
    EXPECT_EQ(outer.innerResult, 0);
    // Outer: one frame before the inner run and one after it; its own clock still
    // reads 10, so that step is 40 ms.
    EXPECT_EQ(outer.frames, 2);
}

TEST(SessionLoop, RunResetsResultSoASessionCanRunAgain)
{
    TFakeHost host;
    TRecordingSession s;
    s.Terminate(7);
    host.script = {test::IdleStep(0), test::IdleStep(5)};
    s.terminateOnFrame = 0;
    EXPECT_EQ(s.Run(), 0);
    EXPECT_EQ(s.RunState, TRunState::Terminated);
}

} // namespace
} // namespace rkt2
