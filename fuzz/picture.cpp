// A ".bmp" or ".jpg" picture (the first byte chooses) loaded as the game loads
// courts, menu and screen pictures, at both of the display's pixel sizes.

#include <cstdint>

#include "FuzzFiles.h"
#include "gfx/Surfaces.h"

using namespace rkt2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool jpeg = (data[0] & 1) != 0;
    const std::string path = fuzz::WriteScratch(jpeg ? "picture.jpg" : "picture.bmp", data + 1, size - 1);
    TSurface s;
    try {
        LoadPicture(s, path);
    } catch (const EPictureError&) {
        return 0;
    }
    // A loaded picture is drawable: stretch it into a small surface.
    TSurface small;
    if (CreateSurface(small, 32, 24)) {
        try {
            LoadPicture(small, path);
        } catch (const EPictureError&) {
        }
    }
    return 0;
}
