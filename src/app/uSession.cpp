#include "uSession.h"

namespace rkt2 {

namespace {

TWindowHost gWindowHost;
ISessionHost* gHost = &gWindowHost;

} // namespace

ISessionHost& SessionHost()
{
    return *gHost;
}

void SetSessionHost(ISessionHost* host)
{
    gHost = host != nullptr ? host : &gWindowHost;
}

int32_t TSession::Run()
{
    RunState = TRunState::Running;
    ResultCode = 0;
    bool haveLast = false;
    uint32_t last = 0;

    while (RunState != TRunState::Terminated) {
        ISessionHost& host = SessionHost();
        TMessage msg;
        bool idle = false;
        if (!host.PumpMessage(msg, idle)) {
            Terminate(result::WindowClosed);
            break;
        }
        if (msg.message == WM_KEYDOWN) {
            KeyDown(static_cast<uint16_t>(msg.wParam & 0xFFFFu));
        } else if (msg.message == WM_CHAR) {
            const auto ch = static_cast<int32_t>(msg.wParam);
            if (ch >= 32 && ch <= 127)
                KeyPress(static_cast<uint8_t>(ch & 0xFFu));
        }

        if (idle) {
            const uint32_t now = host.GetTickCount();
            bool framed = false;
            if (haveLast) {
                // Unsigned subtraction: a wrap of the tick counter still gives the right step.
                const double dt = static_cast<uint32_t>(now - last) / 1000.0;
                if (RunState == TRunState::Running && dt > 0 && dt < 2) {
                    if (!NoClear)
                        host.ClearBackBuffer(0);
                    Frame(static_cast<float>(dt));
                    if (!NoFlip)
                        host.Present();
                    framed = true;
                    if (RestMs > 0) {
                        host.Rest(RestMs);
                        RestMs = 0;
                    }
                }
            }
            if (RunState == TRunState::Paused)
                PausedIdle();
            last = now;
            haveLast = true;
            // Nothing to do until a message comes or the tick moves on: give the
            // core back instead of spinning (a frame that ran has presented
            // already, which waits for the display when vsync is on).
            if (!framed && RunState != TRunState::Terminated)
                host.WaitIdle();
        } else if (!host.AppActive()) {
            last = host.GetTickCount();
            haveLast = true;
        }
    }
    return ResultCode;
}

void TSession::Terminate(int32_t code)
{
    ResultCode = code;
    RunState = TRunState::Terminated;
}

void TSession::SetPaused(bool on)
{
    RunState = on ? TRunState::Paused : TRunState::Running;
}

bool TSession::IsKeyDown(uint16_t key) const
{
    ISessionHost& host = SessionHost();
    return key != 0 && host.AppActive() && host.KeyHeld(key);
}

} // namespace rkt2
