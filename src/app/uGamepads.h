#pragma once
// Gamepads, on SDL's game controller layer (its own mapping database, plus an
// optional "gamecontrollerdb.txt" beside the programs).
//
// Design note
// - Pads live in slots numbered in connection order: the first pad is 0, the
//   second 1. A removed pad frees its slot without moving the others (the other
//   player keeps their pad); the next pad plugged in takes the lowest free slot.
//   The Pad1/Pad2 settings name slots.
// - Two ways out, so that nothing downstream has to know about pads:
//   * held state (PadHeld), which a match ORs into the keyboard's bat requests;
//   * key-down messages (GamepadMessage, called by the window's pump), so the
//     menu, the screens and a match's Pause/Escape see the same virtual-key
//     codes a keyboard gives. A stick gives one message when it leaves the dead
//     zone, not a stream.
// - Hot-plug is followed both from the pump's device events and on every
//   PadHeld, so a pad plugged or pulled mid-match counts from the next frame.
// - The game's thread only. SDL is told to keep pad state while the window is
//   in the background; the callers test that the game is active, as they do
//   for the keyboard.

#include <cstdint>
#include <string>

#include "WindowMessage.h"

union SDL_Event;

namespace rkt2 {

// What a pad holds, in the shape of a player's five keys.
struct TPadState {
    bool up = false;
    bool down = false;
    bool left = false;
    bool right = false;
    bool fire = false;
    friend bool operator==(const TPadState&, const TPadState&) = default;
};

// A stick counts as pushed beyond a third of its travel (SDL's axis range is
// -32768..32767); anything nearer the middle is drift.
constexpr int32_t kPadDeadZone = 32767 / 3;

// The key-down a pad button gives that has no key of its own (X, Y, shoulders,
// Back ...): a code no keyboard sends and nothing in the game acts on, so it
// only ends the screens that any key ends.
constexpr uint16_t kPadOtherButtonKey = 0x87;

// The name of the optional mapping file in the programs' folder.
inline constexpr const char* kPadMappingFile = "gamecontrollerdb.txt";

// Starts the game controller layer (once; later calls only look for pads),
// adds the mappings of `folder` + kPadMappingFile when that file exists (a
// malformed one is ignored) and opens the pads connected now. False when SDL
// cannot start it: the game then plays without pads.
bool OpenGamepads(const std::string& folder);
// Closes every pad and the layer.
void CloseGamepads();

// The pump's hook for one SDL event. Pad events are taken (true): a device
// event follows the pads; a button press or a stick leaving the dead zone
// becomes a WM_KEYDOWN in `msg` when `active`. False for other events.
bool GamepadMessage(const SDL_Event& e, TMessage& msg, bool active);

// The held state of the pad in slot `pad`; nothing held for -1, an empty slot
// or when the layer is not started.
TPadState PadHeld(int32_t pad);

// Whether slot `pad` holds a pad now, and its name ("" when empty).
bool PadConnected(int32_t pad);
std::string PadName(int32_t pad); // the device's own name

} // namespace rkt2
