#pragma once
// The top-level loop: the main menu, then the match it chose, then a fresh
// menu, until the player leaves or closes the window. It owns the table that
// turns the menu's result codes into sessions.

#include <cstdint>
#include <memory>

#include "app/uSession.h"

namespace rkt2 {

// The session of a menu result code (12..15 the two-player and network
// matches, 16..20 the five opponents), or nullptr for any other code.
std::unique_ptr<TSession> CreateMatchSession(int32_t code);

void TopLevelLoop();

} // namespace rkt2
