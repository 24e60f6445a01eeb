#pragma once
// Trying something the window system may refuse for a moment (a busy X server
// taking several new clients at once refuses one now and then): a few tries
// with a pause between them. The game and the settings editor open their
// display this way.

#include <cstdint>
#include <functional>

namespace rkt2 {

// Display connections: five tries, 200 ms apart (about a second in all).
constexpr int kDisplayTries = 5;
constexpr uint32_t kDisplayRetryPauseMs = 200;

// Calls `attempt` until it succeeds, at most `tries` times, calling `pause`
// with `pauseMs` between two tries (never after the last). True when one
// attempt succeeded.
inline bool Retry(int tries, uint32_t pauseMs, const std::function<bool()>& attempt,
                  const std::function<void(uint32_t)>& pause)
{
    for (int i = 0; i < tries; ++i) {
        if (attempt())
            return true;
        if (i + 1 < tries)
            pause(pauseMs);
    }
    return false;
}

} // namespace rkt2
