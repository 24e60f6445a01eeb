#pragma once
// The message the pump hands out, in a header of its own so that the units
// that make messages (the keyboard, the gamepads) need not know the window.

#include <cstdint>

namespace rkt2 {

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_CHAR = 0x0102;

struct TMessage {
    uint32_t message = WM_NULL;
    uint32_t wParam = 0; // virtual-key code (WM_KEYDOWN) or character code (WM_CHAR)
    int32_t lParam = 0;
};

} // namespace rkt2
