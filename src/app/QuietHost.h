#pragma once
// A session host for headless runs of a match (fuzz targets, benchmarks): no
// window, no keys, no clock. Only what the run feeds (network messages, a
// replay, keys a derived host holds) moves anything.

#include <cstdint>

#include "app/uSession.h"

namespace rkt2 {

class TQuietHost : public ISessionHost {
  public:
    bool PumpMessage(TMessage& msg, bool& idle) override
    {
        msg = TMessage{};
        idle = true;
        return true;
    }
    uint32_t GetTickCount() override { return 0; }
    bool AppActive() override { return true; }
    bool KeyHeld(uint16_t) override { return false; }
    void ClearBackBuffer(uint32_t) override {}
    void Present() override {}
};

} // namespace rkt2
