// A physics setup file: every field of the record comes out finite, whatever
// the file holds (the physics must never see NaN or infinity).

#include <cmath>
#include <cstdint>

#include "FuzzFiles.h"
#include "sim/uConfig.h"

using namespace rkt2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteScratch("setup.ini", data, size);
    TGameConfig c;
    LoadGameConfig(path, c);
    const float floats[] = {c.BatReflectionFactor, c.BatMaxSpeed,    c.BatAccel,     c.BatDamp,      c.BatHitFactor,
                            c.BatSpinFactor,       c.BatServeFactor, c.ServeLock,    c.BallMaxSpeed, c.BallMinSpeed,
                            c.BallSpinFactor,      c.BallMaxSpin,    c.BallDamp,     c.BallSpinDamp, c.BallPushFactor,
                            c.BallElasticity,      c.SmashThreshold, c.SpinThreshold};
    for (float f : floats)
        if (!std::isfinite(f))
            __builtin_trap();
    // The float reader on its own, on the same bytes.
    (void)ParseConfigFloat(std::string(reinterpret_cast<const char*>(data), size), 1.0f);
    return 0;
}
