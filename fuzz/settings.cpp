// "Settings.ini" as the game and the settings editor read it, then write it
// back and read it again: whatever a file holds, a save must not change what
// the next start reads.

#include <cstdint>

#include "FuzzFiles.h"
#include "app/uSettings.h"

using namespace rkt2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteScratch("Settings.ini", data, size);
    TSettings first;
    LoadSettings(path, first);
    try {
        SaveSettings(path, first);
    } catch (const EFileWriteError&) {
        return 0;
    }
    TSettings again;
    LoadSettings(path, again);
    if (!(again == first))
        __builtin_trap(); // a save changed the settings
    return 0;
}
