#pragma once
// The game's one window and its message pump, on SDL2. The pump hands out one
// message per call, translated into the records the session loop expects:
// key-down with a virtual-key code, then (in a later call) the typed character,
// and quit when the window is closed.

#include <cstdint>
#include <string>

#include "WindowMessage.h"

struct SDL_Window;

namespace rkt2 {

// The caption of the game window: the name players, task bars and the
// desktop entry know the game by.
inline constexpr const char* kWindowTitle = "RKT2";

extern SDL_Window* WindowHandle;
// True while the game window has the keyboard focus and is not minimised.
extern bool AppActive;
// Counts the times the window system lost what the window showed (uncovered,
// mapped again) and wants the whole picture once more; a display that sends
// only changed rows watches it.
extern uint32_t WindowExposures;

// 0 on success, -1 when the video system cannot start, -2 when the window cannot
// be created. Full screen scales the 640 x 480 picture to the desktop. The
// window can be resized and maximised (the display scales the picture to it);
// width x height is its size in a window, cut to the desktop, 640 x 480 when
// smaller than kMinWindowWidth x kMinWindowHeight.
constexpr int32_t kMinWindowWidth = 160;
constexpr int32_t kMinWindowHeight = 120;
int32_t CreateAppWindow(int32_t width, int32_t height, bool windowed);
// Starts the gamepads once the window is there. CreateAppWindow leaves them
// out: finding them costs a few milliseconds that the first frame need not
// wait for. False when the video system is not started or the pad layer
// cannot start (the game then plays on the keyboard alone).
bool StartGamepads();
// Window or full screen (the desktop's size), at any time: Alt+Enter in the
// pump calls it. The choice goes into Settings.FullScreen; the mouse cursor
// is hidden in full screen. False when there is no window or SDL refuses.
bool SetFullScreen(bool on);
bool IsFullScreen();
// The window's size while it is a window (false in full screen or without one).
bool WindowedSize(int32_t& width, int32_t& height);
// SDL's video drivers that show nothing to anyone (offscreen, dummy, evdev).
// The game opens its window on one only when SDL_VIDEODRIVER names it.
bool IsHeadlessDriver(const char* driver);
void DestroyAppWindow();

// Gives the window its icon from a ".bmp" whose magenta (0xFF00FF) is
// transparent. False when there is no window or the picture cannot be read.
bool SetAppIcon(const std::string& bmpFile);

// Takes at most one message. idle is true when none was waiting; the result
// is false only for the quit message.
bool PumpMessage(TMessage& msg, bool& idle);

// Blocks until a message waits or `timeoutMs` passed.
void WaitForMessage(uint32_t timeoutMs);
// Rests until a message waits or `timeoutMs` passed, when that can be done
// without spinning; false (at once) while gamepads are connected (their
// buttons do not come through the window system) and off X11.
bool RestUntilMessage(uint32_t timeoutMs);

// The held state of a virtual-key code from the keyboard state, regardless of
// AppActive (the session checks that).
bool AsyncKeyDown(uint16_t vk);

// Milliseconds since start, wrapping at 2^32.
uint32_t GetTickCount();

// A message box on the game window (an empty caption is allowed).
void ShowMessageBox(const char* caption, const char* text);

} // namespace rkt2
