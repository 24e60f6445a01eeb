// A sample file as a court's sound bank loads it, played at a changed rate
// (the resampling path) on SDL's dummy audio driver.

#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "audio/Audio.h"

using namespace rkt2;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioInit(22050);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteScratch("sample.wav", data, size);
    const TAudioHandle h = SampleLoad(path);
    if (h == 0)
        return 0;
    SampleSetDefaults(h, 8000 + int32_t(size % 40000), 100, 0);
    SamplePlay(h);
    SampleFree(h);
    return 0;
}
