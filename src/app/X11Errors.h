#pragma once
// The window layer's X error handler (WindowSystem.cpp) for the window
// layer's own X connections: Xlib has one handler for the whole process.

#include <X11/Xlib.h>

namespace rkt2 {

// Errors met on `display` from now on: a request on the game's window after it
// was destroyed marks the window lost (as on SDL's connection); any other sets
// *failed. None ends the process.
void ClaimConnectionErrors(Display* display, bool* failed);
// Before `display` is closed.
void ReleaseConnectionErrors(Display* display);

} // namespace rkt2
