#include "uBackstage.h"

namespace rkt2 {

void TBackStageSession::Frame(float dt)
{
    Elapsed += dt;
    if (Elapsed > 107.0f)
        Terminate(0);
}

void TBackStageSession::KeyDown(uint16_t) { Terminate(0); }

} // namespace rkt2
