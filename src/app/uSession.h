#pragma once
// TSession: the base of every screen and mode, and the one loop that keeps the
// game alive while a session lasts.
//
// Each pass of Run takes one message (key-down and typed characters go to the
// session), and on an idle pass measures the tick step; a step strictly between
// 0 and 2 seconds clears the back buffer, runs Frame and presents. Sessions may
// run other sessions from inside their own handlers; the inner loop then owns
// the messages until it returns.
//
// Everything the loop reads from the outside world (messages, ticks, held keys,
// clearing and presenting) goes through ISessionHost, so tests and replays can
// drive a session exactly.

#include <cstdint>

#include "AppWindow.h"

namespace rkt2 {

class ISessionHost {
  public:
    virtual ~ISessionHost() = default;
    virtual bool PumpMessage(TMessage& msg, bool& idle) = 0;
    virtual uint32_t GetTickCount() = 0;
    virtual bool AppActive() = 0;
    // The held state of a key, without the AppActive test.
    virtual bool KeyHeld(uint16_t vk) = 0;
    virtual void ClearBackBuffer(uint32_t color) = 0;
    virtual void Present() = 0;
    // Called on an idle pass that ran no frame: wait for a message or the next
    // tick instead of spinning.
    virtual void WaitIdle() {}
    // Called after a frame whose session said that nothing will change on
    // screen for `ms` unless a message comes: wait for one that long.
    virtual void Rest(uint32_t ms) { (void)ms; }
};

// The host on the window layer alone: messages, ticks and keys from the game
// window; no display, so clearing and presenting do nothing.
class TWindowHost : public ISessionHost {
  public:
    bool PumpMessage(TMessage& msg, bool& idle) override { return rkt2::PumpMessage(msg, idle); }
    uint32_t GetTickCount() override { return rkt2::GetTickCount(); }
    bool AppActive() override { return rkt2::AppActive; }
    bool KeyHeld(uint16_t vk) override { return AsyncKeyDown(vk); }
    void ClearBackBuffer(uint32_t) override {}
    void Present() override {}
    void WaitIdle() override { WaitForMessage(1); }
    void Rest(uint32_t ms) override { RestUntilMessage(ms); }
};

// The host sessions run on. Until one is set, a TWindowHost is used.
ISessionHost& SessionHost();
void SetSessionHost(ISessionHost* host); // nullptr restores the default

enum class TRunState : uint8_t { Running = 0, Paused = 1, Terminated = 2 };

// Session result codes.
namespace result {
constexpr int32_t Exit = 0;         // back to the menu, or (from the menu) end the program
constexpr int32_t WindowClosed = 1; // end the program
constexpr int32_t TwoPlayers = 12;
constexpr int32_t HostDouble = 13;
constexpr int32_t HostSingle = 14;
constexpr int32_t Join = 15;
constexpr int32_t Opponent1 = 16; // ... Opponent1 + 4 = level 5
constexpr int32_t JoinFailed = -2;
} // namespace result

class TSession {
  public:
    TSession() { Create(); }
    virtual ~TSession() = default;
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    virtual void Frame(float dt) = 0;
    virtual void KeyDown(uint16_t key) { (void)key; }
    virtual void KeyPress(uint8_t ch) { (void)ch; }
    // Called on each idle pass while paused, when no Frame runs: for work that
    // must go on regardless (a network match keeps answering the other machine).
    virtual void PausedIdle() {}

    int32_t Run();
    void Terminate(int32_t code);
    bool IsPaused() const { return RunState == TRunState::Paused; }
    void SetPaused(bool on);
    // Held and the game window active.
    bool IsKeyDown(uint16_t key) const;

    TRunState RunState = TRunState::Running;
    int32_t ResultCode = 0;
    bool NoClear = false;
    bool NoFlip = false;
    // Set by Frame when its picture will not change for this long (ms) unless
    // a message comes (a resting menu between two blinks of its focus): the
    // loop then waits for a message that long after presenting, instead of
    // running frames that would show the same picture. Taken once.
    uint32_t RestMs = 0;

  protected:
    // Runs as part of construction; resets the two drawing flags.
    void Create()
    {
        NoClear = false;
        NoFlip = false;
    }
};

} // namespace rkt2
