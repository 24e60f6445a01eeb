// A court's ".sb" sound list: lines name sample files in the court folder.
// Samples are loaded through the real audio layer on SDL's dummy driver.

#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "audio/Audio.h"
#include "audio/uSoundBank.h"

using namespace rkt2;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioInit(22050);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteScratch("list.sb", data, size);
    TSoundBank bank(fuzz::ScratchFolder(), "list.sb");
    if (bank.Count() > kMaxBankEntries)
        __builtin_trap();
    (void)bank.PlayRandom();
    bank.SetPan(int32_t(size % 201) - 100);
    bank.SetFrequency(int32_t(size * 97 % 96000) + 1);
    return 0;
}
