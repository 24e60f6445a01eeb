// "menu_motd.txt": its lines as the menu reads them, and each made drawable
// for the message line; what comes out always fits the page.

#include <cstdint>

#include "FuzzFiles.h"
#include "gfx/Surfaces.h"
#include "menu/uMenuSession.h"

using namespace rkt2;

// The font is found and opened once, before the per-input time limit runs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    (void)MotdDrawable("warm up");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteScratch("menu_motd.txt", data, size);
    const std::vector<std::string> lines = ReadMotdLines(path);
    // The menu shows one line; a few are enough to try each kind.
    for (size_t i = 0; i < lines.size() && i < 4; ++i) {
        const std::string shown = MotdDrawable(lines[i]);
        int32_t w = 0, h = 0;
        TextExtent(TTextFont{.Name = "Arial", .Size = 10, .Bold = true}, shown, w, h);
        if (w > TMenuSession::kMessageWidth)
            __builtin_trap();
    }
    return 0;
}
