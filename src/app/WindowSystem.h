#pragma once
// The window system under the game's window, where SDL leaves something out.
// On X11:
// - a window destroyed from outside (xdotool windowclose, a window manager
//   that goes away with it) ends the game the way a close request does,
//   instead of Xlib's default handler ending the process on the next error;
// - the window's real place and size: without a window manager a window is
//   never granted full screen, although SDL then believes it has it;
// - the game's message box: over the game's window and inside the screen, its
//   text wrapped to fit, closed by Enter, Escape or Space, and given up at
//   once when a signal asks the game to end.
// Elsewhere (Wayland, the headless drivers of the tests) these say "not
// known" and the callers fall back to what SDL gives.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;

namespace rkt2 {

// A rectangle in screen pixels (x, y its top-left corner).
struct TScreenRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const TScreenRect&, const TScreenRect&) = default;
};

// Counts the window's size changes and switches to or from full screen (the
// window layer's pump and SetFullScreen): the display then asks the window
// system for the size the window really has.
extern uint32_t WindowSizeChanges;

// Starts watching the game's window for destruction from outside
// (CreateAppWindow calls it); Unwatch after the window and the video system
// are gone.
void WatchWindow(SDL_Window* window);
// After the window is destroyed and before the video system ends.
void SettleWindowErrors();
void UnwatchWindow();
// True once the watched window was destroyed by someone else: the pump
// answers the quit message from then on.
bool WindowLost();

// Waits until the window system has something for the game (a key, a window
// change) or `timeoutMs` passed, by waiting on the X connection itself: SDL's
// own wait wakes a waiting thread by sending an event to the window, which
// ends the process when the window has just gone. False at once where that
// cannot be done (not X11): the caller then does not rest.
bool WaitForWindowSystem(SDL_Window* window, uint32_t timeoutMs);

// The window's real rectangle on the screen as the window system has it
// (whatever a window manager granted); false when it cannot be asked.
bool RealWindowRect(SDL_Window* window, TScreenRect& rect);

// Where a box of boxW x boxH goes: centred over `over` (the game's window)
// when there is one, else over the screen, then moved inside the screen; a
// box larger than the screen keeps its top-left corner on the screen.
TScreenRect PlaceMessageBox(int32_t boxW, int32_t boxH, const TScreenRect* over, const TScreenRect& screen);

// The lines of `text` no wider than maxWidth as `width` measures them: broken
// at its own line breaks and between words; a word wider than a line is cut.
std::vector<std::string> WrapText(std::string_view text, int32_t maxWidth,
                                  const std::function<int32_t(std::string_view)>& width);

// Shows the game's message box on the X display and waits until the player
// closes it or a signal asks the game to end. False when there is no X
// display to show it on (the caller then tries another way).
bool ShowWindowSystemBox(const char* caption, const char* text);

} // namespace rkt2
