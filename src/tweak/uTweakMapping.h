#pragma once
// The settings editor's controls as plain values, and the mapping between
// them and the settings record. Kept free of the dialog toolkit so that the
// odd cases of the mapping (ColorDepth 24, "ipx", a port that is not a number)
// are tested without a display.

#include "app/uSettings.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rkt2 {

// The ten key fields, in the order of the dialog: right player (Keys1) up,
// down, left, right, serve; then the left player (Keys2) likewise.
constexpr int kKeyFieldCount = 10;

// Limits of the packets-per-second up-down.
constexpr int kPacketsMin = 0;
constexpr int kPacketsMax = 100;

// Fallbacks when the port field or the sound-quality list holds no integer.
// The port fallback is deliberately not the 4000 of the field's initial text.
constexpr int32_t kPortFallback = 13009;
constexpr int32_t kFrequencyFallback = 44100;

// Rates offered by the "Sound Quality" list, in Hz.
inline constexpr std::array<const char*, 5> kSoundQualities{"44100", "36000", "22050", "11025", "8000"};

// The "Input delay" list: entry 0 chooses from the round trip, entry n is
// n - 1 frames (up to kInputDelayMax).
inline constexpr std::array<const char*, 5> kInputDelayChoices{"Automatic", "0 frames", "1 frame", "2 frames",
                                                               "3 frames"};
static_assert(kInputDelayChoices.size() == size_t(kInputDelayMax) + 2);

// The "Gamepads" lists: "None", then "Gamepad 1" .. at least kPadChoicesShown
// pads, more when the settings name a higher pad, so it shows as it is, up to
// kPadChoicesMax. A setting beyond that (no one has so many pads) shows as
// "None" and is kept unless the list is changed.
constexpr int kPadChoicesShown = 4;
constexpr int kPadChoicesMax = 16;

// What the dialog's controls hold.
struct TTweakValues {
    bool playInWindow = false;                   // "Play in Window"
    bool vsync = false;                          // "Sync with Monitor Refresh rate (Vsync)"
    bool color32 = false;                        // "Use 32 Bit Colormode ..."
    bool softwareBlit = false;                   // "Force Software blitting ..."
    bool noSounds = false;                       // "No Sounds ..."
    std::string soundQuality;                    // text of the editable "Sound Quality" list
    bool ipx = false;                            // "IPX" checked, else "TCP/IP"
    std::string port;                            // text of the "Port :" field
    int packetsPosition = 0;                     // up-down position, kPacketsMin..kPacketsMax
    std::string hostAddress;                     // "Host address (empty = search the LAN)"
    bool rollback = true;                        // "Rollback network play (best across the internet)"
    int inputDelay = 0;                          // "Input delay" list: 0 "Automatic", n "n - 1 frames"
    std::array<uint16_t, kKeyFieldCount> keys{}; // virtual-key codes, 0 = none
    int rightPad = 0;                            // "Gamepads" list of the right player (Pad1): 0 "None", n "Gamepad n"
    int leftPad = 0;                             // likewise, the left player (Pad2)
    bool recordReplays = true;                   // "Record replays"
    friend bool operator==(const TTweakValues&, const TTweakValues&) = default;
};

// The controls as the dialog shows `s`.
TTweakValues ValuesFromSettings(const TSettings& s);

// Reads the controls back into `s`. Fields that no control shows are left as
// they are.
void ApplyValues(const TTweakValues& v, TSettings& s);

// The entries of a "Gamepads" list that must show the choices `shown`:
// "None", "Gamepad 1", "Gamepad 2" ...
std::vector<std::string> PadChoices(const TTweakValues& shown);

// Name of a key field's action, e.g. "Right Player Up", "Left Player Serve".
std::string KeyFieldAction(int field);

// Text a key field shows for a virtual-key code: its name, "" for none.
std::string KeyFieldText(uint16_t vk);

// True when two key codes would be read as the same key by the game: equal
// codes, or a generic modifier (Shift, Ctrl, Alt) and one of its sided twins.
bool KeysOverlap(uint16_t a, uint16_t b);

// For each key field, the other fields whose key overlaps with it (empty for
// fields without a key).
std::array<std::vector<int>, kKeyFieldCount> KeyConflicts(const std::array<uint16_t, kKeyFieldCount>& keys);

// The tooltip of a conflicting key field: "Also used for Left Player Up" (and
// further actions joined by ", "); "" when there is no conflict.
std::string ConflictText(const std::vector<int>& others);

} // namespace rkt2
