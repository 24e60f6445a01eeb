#pragma once
// The platform virtual-key codes that "Settings.ini" and the game's sessions use
// (13 Enter, 27 Escape, 37..40 arrows, 65..90 letters ...), and the one table
// that maps them to SDL scancodes and X keysyms and back. The game and the
// settings editor both use it, so a key captured in the editor is the key the
// game reads.

#include <cstdint>
#include <span>

namespace rkt2 {

namespace vk {
constexpr uint16_t Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11, Menu = 0x12, Pause = 0x13,
                   Capital = 0x14, Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24,
                   Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, Snapshot = 0x2C, Insert = 0x2D, Delete = 0x2E,
                   F1 = 0x70, F6 = 0x75, F7 = 0x76, LShift = 0xA0, RShift = 0xA1, LControl = 0xA2, RControl = 0xA3,
                   LMenu = 0xA4, RMenu = 0xA5;
} // namespace vk

struct TVirtualKey {
    uint16_t vk;      // platform virtual-key code
    const char* name; // what the settings editor shows
    int scancode;     // SDL_Scancode; 0 when none
    int scancode2;    // a second SDL_Scancode (the right-hand twin of a generic modifier), or 0
    uint32_t keysym;  // X keysym; 0 when none
    uint32_t keysym2; // a second X keysym, or 0
};

// Every key the game knows, once.
std::span<const TVirtualKey> VirtualKeyTable();

// The entry of a virtual-key code, or nullptr.
const TVirtualKey* FindVirtualKey(uint16_t vk);

// The virtual-key code of a key-down, as the window system reports it: modifiers
// come as the generic Shift/Ctrl/Alt codes (16, 17, 18). 0 when unknown.
uint16_t VirtualKeyFromScancode(int scancode);

// The virtual-key code of an X keysym, modifiers sided (160..165), letters in
// either case. 0 when unknown. Used by the settings editor's key capture.
uint16_t VirtualKeyFromKeysym(uint32_t keysym);

// Name of a virtual-key code ("Up", "Right Ctrl", "A"), or "" for 0, or
// "Key <n>" for a code not in the table.
const char* VirtualKeyName(uint16_t vk, char (&buffer)[16]);

} // namespace rkt2
