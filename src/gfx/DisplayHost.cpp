#include "DisplayHost.h"

#include "Display.h"

namespace rkt2 {

bool TDisplayHost::PumpMessage(TMessage& msg, bool& idle)
{
    Poll();
    return rkt2::PumpMessage(msg, idle);
}

uint32_t TDisplayHost::GetTickCount()
{
    return rkt2::GetTickCount();
}

bool TDisplayHost::AppActive()
{
    return rkt2::AppActive;
}

bool TDisplayHost::KeyHeld(uint16_t vk)
{
    return AsyncKeyDown(vk);
}

void TDisplayHost::ClearBackBuffer(uint32_t color)
{
    rkt2::ClearBackBuffer(color);
}

void TDisplayHost::Present()
{
    rkt2::Present();
}

void TDisplayHost::WaitIdle()
{
    WaitForMessage(1);
}

} // namespace rkt2
