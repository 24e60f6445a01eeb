#include "uVQRsession.h"

namespace rkt2 {

void TVQRSession::Frame(float dt)
{
    Elapsed += dt;
    if (Elapsed > 26.0f)
        Terminate(0);
}

void TVQRSession::KeyDown(uint16_t) { Terminate(0); }

} // namespace rkt2
