#include "VirtualKeys.h"

#include <array>
#include <cstdio>

namespace rkt2 {

namespace {

// vk, name, SDL scancode(s), X keysym(s). The generic modifiers (16, 17, 18)
// stand for either side; the sided codes (160..165) for one.
constexpr TVirtualKey kTable[] = {
#include "VirtualKeys.table.inc"
};

} // namespace

std::span<const TVirtualKey> VirtualKeyTable()
{
    return kTable;
}

const TVirtualKey* FindVirtualKey(uint16_t code)
{
    for (const auto& k : kTable)
        if (k.vk == code)
            return &k;
    return nullptr;
}

uint16_t VirtualKeyFromScancode(int scancode)
{
    if (scancode <= 0)
        return 0;
    // The first entry wins, so a modifier reports its generic code, as the
    // window system's key-down does.
    for (const auto& k : kTable)
        if (k.scancode == scancode || k.scancode2 == scancode)
            return k.vk;
    return 0;
}

uint16_t VirtualKeyFromKeysym(uint32_t keysym)
{
    if (keysym == 0)
        return 0;
    // Sided modifiers have no keysym on the generic rows, so they resolve to
    // their own sided codes here.
    for (const auto& k : kTable)
        if (k.keysym == keysym || k.keysym2 == keysym)
            return k.vk;
    return 0;
}

const char* VirtualKeyName(uint16_t code, char (&buffer)[16])
{
    if (code == 0)
        return "";
    if (const TVirtualKey* k = FindVirtualKey(code))
        return k->name;
    std::snprintf(buffer, sizeof buffer, "Key %u", unsigned(code));
    return buffer;
}

} // namespace rkt2
