#include "uCredits.h"

namespace rkt2 {

void TCreditSession::Frame(float dt)
{
    Elapsed += dt;
    if (Elapsed > 56.0f)
        Terminate(0);
}

void TCreditSession::KeyDown(uint16_t) { Terminate(0); }

} // namespace rkt2
