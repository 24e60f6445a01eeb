#pragma once
// The session host of the running game: messages, ticks and keys from the
// window layer, clearing and presenting on the display.

#include "app/uSession.h"

namespace rkt2 {

class TDisplayHost : public TWindowHost {
  public:
    bool PumpMessage(TMessage& msg, bool& idle) override;
    void ClearBackBuffer(uint32_t color) override;
    void Present() override;

  protected:
    // Runs on every pump step, on the game's thread (audio notifications ...).
    virtual void Poll() {}
};

} // namespace rkt2
