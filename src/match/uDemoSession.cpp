#include "uDemoSession.h"

namespace rkt2 {

void TDemoSession::Frame(float dt)
{
    if (DemoTime > 0)
        DemoTime -= dt;
    else
        Terminate(0);
}

void TDemoSession::KeyDown(uint16_t) { Terminate(0); }

} // namespace rkt2
