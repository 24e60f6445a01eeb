#pragma once
// A session host driven by a script, for tests and replays: every pump step
// takes the next scripted step (a message, or an idle pass at a given tick),
// keys are held or released by the script, and clear/present are counted.
// When the script runs out the host answers the quit message, so a loop under
// test always ends. A Call step runs test code between two passes (plugging a
// pad, looking at a bat), like a key change.

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "app/uSession.h"

namespace rkt2::test {

struct TScriptStep {
    enum Kind { Message, Idle, Hold, Release, Activate, Deactivate, Call } kind = Idle;
    uint32_t message = 0;            // Message: WM_KEYDOWN, WM_CHAR, WM_QUIT ...
    uint32_t param = 0;              // Message: wParam; Hold/Release: virtual-key code
    uint32_t tick = 0;               // Idle: the tick count this pass reads
    std::function<void()> call = {}; // Call: what runs
};

inline TScriptStep KeyDownStep(uint16_t vk)
{
    return {TScriptStep::Message, 0x0100, vk, 0};
}
inline TScriptStep CharStep(uint32_t ch)
{
    return {TScriptStep::Message, 0x0102, ch, 0};
}
inline TScriptStep QuitStep()
{
    return {TScriptStep::Message, 0x0012, 0, 0};
}
inline TScriptStep IdleStep(uint32_t tick)
{
    return {TScriptStep::Idle, 0, 0, tick};
}
inline TScriptStep HoldStep(uint16_t vk)
{
    return {TScriptStep::Hold, 0, vk, 0};
}
inline TScriptStep ReleaseStep(uint16_t vk)
{
    return {TScriptStep::Release, 0, vk, 0};
}
inline TScriptStep CallStep(std::function<void()> f)
{
    return {TScriptStep::Call, 0, 0, 0, std::move(f)};
}

class TFakeHost : public ISessionHost {
  public:
    TFakeHost() { SetSessionHost(this); }
    ~TFakeHost() override { SetSessionHost(nullptr); }

    std::deque<TScriptStep> script;
    std::set<uint16_t> held;
    bool active = true;
    uint32_t tick = 0;
    int clears = 0;
    int presents = 0;
    int waits = 0;
    int quitAnswers = 0; // pump steps answered with quit because the script ran out

    // Idle passes at a steady rate: n passes, each `stepMs` after the previous.
    void AddIdleRun(int n, uint32_t firstTick, uint32_t stepMs)
    {
        for (int i = 0; i < n; ++i)
            script.push_back(IdleStep(firstTick + uint32_t(i) * stepMs));
    }

    bool PumpMessage(TMessage& msg, bool& idle) override
    {
        msg = TMessage{};
        // Key and focus changes take effect between passes, like the real keyboard.
        while (!script.empty() && script.front().kind >= TScriptStep::Hold) {
            const TScriptStep s = script.front();
            script.pop_front();
            switch (s.kind) {
            case TScriptStep::Hold:
                held.insert(uint16_t(s.param));
                break;
            case TScriptStep::Release:
                held.erase(uint16_t(s.param));
                break;
            case TScriptStep::Activate:
                active = true;
                break;
            case TScriptStep::Deactivate:
                active = false;
                break;
            case TScriptStep::Call:
                s.call();
                break;
            default:
                break;
            }
        }
        if (script.empty()) {
            ++quitAnswers;
            idle = false;
            msg.message = WM_QUIT;
            return false;
        }
        const TScriptStep s = script.front();
        script.pop_front();
        if (s.kind == TScriptStep::Idle) {
            idle = true;
            tick = s.tick;
            return true;
        }
        idle = false;
        msg.message = s.message;
        msg.wParam = s.param;
        return s.message != WM_QUIT;
    }
    uint32_t GetTickCount() override { return tick; }
    bool AppActive() override { return active; }
    bool KeyHeld(uint16_t vk) override { return held.count(vk) != 0; }
    void ClearBackBuffer(uint32_t) override { ++clears; }
    void Present() override { ++presents; }
    void WaitIdle() override { ++waits; }
    // Each rest asked for, with the presents made before it.
    std::vector<std::pair<uint32_t, int>> rests;
    void Rest(uint32_t ms) override { rests.emplace_back(ms, presents); }
};

} // namespace rkt2::test
