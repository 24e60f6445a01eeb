// A court theme: "Court.ini" and a ".rct" rectangle background painted on a
// real 640 x 480 surface. The first byte splits the input between the two.

#include <SDL.h>

#include <cstdint>

#include "FuzzFiles.h"
#include "gfx/Surfaces.h"
#include "gfx/uGraphicDef.h"

using namespace rkt2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t split = size_t(data[0]) * (size - 1) / 255 + 1;
    const std::string ini = fuzz::WriteScratch("Court.ini", data + 1, split - 1);
    TGraphicDef def;
    LoadCourtDef(ini, def);

    static TSurface court;
    if (!court && !CreateSurface(court, 640, 480))
        return 0;
    const std::string rct = fuzz::WriteScratch("court.rct", data + split, size - split);
    (void)LoadBackground(rct, court);
    return 0;
}
