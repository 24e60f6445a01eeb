/*
 * Runs a match of two players at one keyboard as a layer over TGameSession. Both constructors end
 * in PlaceBatsAndBall, which fills the bat and ball pointers that Frame and PointScored rely on.
 * Each frame waits out its delay and, until the match is over, reads both key sets before moving
 * and colliding; the base class then runs its own frame.
 */
#include "match/uTwoPlayer.h"

#include <chrono>
#include <thread>

#include "app/Random.h"
#include "app/VirtualKeys.h"
#include "app/uConsts.h"

namespace rkt2 {

namespace {

void RealSleep(int32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TFrameSleep gSleep = &RealSleep;

} // namespace

void SetFrameSleep(TFrameSleep sleep)
{
    gSleep = sleep != nullptr ? sleep : &RealSleep;
}

void FrameSleep(int32_t ms)
{
    if (ms > 0)
        gSleep(ms);
}

T2PlayerSession::T2PlayerSession()
{
    PlayField->LoadConfig(ConfigFile(Settings.Userconfig));
    PlaceBatsAndBall();
}

T2PlayerSession::T2PlayerSession(const TReplayStart& replay) : TGameSession(&replay)
{
    RightScore->SetText(replay.Setup.Name1);
    LeftScore->SetText(replay.Setup.Name2);
    PlaceBatsAndBall();
}

TReplayStart T2PlayerSession::ReplayStart() const
{
    // Name1 is the right player and Name2 the left, the pairing the replay constructor reads back;
    // changed in one place only, playback would swap the names.
    TReplayStart s = TGameSession::ReplayStart();
    s.Kind = TReplayKind::TwoPlayers;
    s.Setup.Name1 = RightScore->Text;
    s.Setup.Name2 = LeftScore->Text;
    return s;
}

void T2PlayerSession::PlaceBatsAndBall()
{
    LeftBat = &NewThemedBat(0);
    RightBat = &NewThemedBat(1);
    Ball = &NewThemedBall();

    // An extra Random call before this draw could change who serves first in a recorded match.
    GiveBall(Random(2) == 0 ? *LeftBat : *RightBat, *Ball);
}

void T2PlayerSession::Frame(float dt)
{
    FrameSleep(FrameDelay); // also on the result screen
    if (!Over) {
        PlayField->BeginFrame();
        ReadKeys(*RightBat, Settings.Keys1, Settings.Pad1);
        ReadKeys(*LeftBat, Settings.Keys2, Settings.Pad2);
        PlayField->Move(dt);
        PlayField->Collide(dt);
        PlayField->EndFrame();
    }
    TGameSession::Frame(dt);
}

void T2PlayerSession::KeyDown(uint16_t key)
{
    TGameSession::KeyDown(key);
    if (key == vk::F6)
        FrameDelay = kSlowFrameDelay;
    else if (key == vk::F7)
        FrameDelay = 0;
}

void T2PlayerSession::PointScored(int32_t side)
{
    TGameSession::PointScored(side);
    if (side == psRightWon)
        GiveBall(*RightBat, *Ball);
    else if (side == psLeftWon)
        GiveBall(*LeftBat, *Ball);
}

} // namespace rkt2
