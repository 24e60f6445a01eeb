#pragma once
// The top-level loop: the main menu, then the match it chose, then a fresh
// menu, until the player leaves or closes the window. It turns the menu's
// result codes into matches (made by the match factory) and has each match
// recorded when the settings ask for it.

#include <cstdint>
#include <functional>
#include <memory>

#include "app/uSession.h"

namespace rkt2 {

// The session of a menu result code (12..15 the two-player and network
// matches, 16..20 the five opponents), or nullptr for any other code.
std::unique_ptr<TSession> CreateMatchSession(int32_t code);

// Where the loop gets its sessions: the game's own menu and matches, or, in
// tests, sessions that stand for them.
struct TSessionMaker {
    std::function<std::unique_ptr<TSession>()> menu;
    std::function<std::unique_ptr<TSession>(int32_t code)> match;
};
TSessionMaker GameSessions();

// Runs until the menu ends with 0 or 1, or a match with 1. At most one menu or
// match exists at a time: each is freed before the next is made.
void TopLevelLoop(const TSessionMaker& make = GameSessions());

} // namespace rkt2
