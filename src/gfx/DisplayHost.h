#pragma once
// The session host of the running game: messages, ticks and keys from the
// window layer, clearing and presenting on the display.

#include "app/uSession.h"

namespace rkt2 {

class TDisplayHost : public ISessionHost {
public:
    bool PumpMessage(TMessage& msg, bool& idle) override;
    uint32_t GetTickCount() override;
    bool AppActive() override;
    bool KeyHeld(uint16_t vk) override;
    void ClearBackBuffer(uint32_t color) override;
    void Present() override;
    void WaitIdle() override;

protected:
    // Runs on every pump step, on the game's thread (audio notifications ...).
    virtual void Poll() {}
};

} // namespace rkt2
