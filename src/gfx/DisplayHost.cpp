/*
 * Routes the session host's calls to the display layer, running the polling hook ahead of each
 * message step.
 */
#include "DisplayHost.h"

#include "Display.h"

namespace rkt2 {

bool TDisplayHost::PumpMessage(TMessage& msg, bool& idle)
{
    Poll();
    return TWindowHost::PumpMessage(msg, idle);
}

void TDisplayHost::ClearBackBuffer(uint32_t color)
{
    rkt2::ClearBackBuffer(color);
}

void TDisplayHost::Present()
{
    rkt2::Present();
}

} // namespace rkt2
