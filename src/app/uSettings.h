#pragma once
// The one record of user settings and its file "Settings.ini", shared with the
// settings editor. Profile files (sections and keys matched without regard to
// case, unknown lines kept) are read and written by TProfileFile.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/FileIo.h" // EFileWriteError, WriteFileAtomically
#include "app/ProfileFields.h"
#include "app/ProfileFile.h"

namespace rkt2 {

// Five virtual-key codes; 0 means no key.
struct TKeySet {
    uint16_t up = 0;
    uint16_t down = 0;
    uint16_t left = 0;
    uint16_t right = 0;
    uint16_t fire = 0;
    friend bool operator==(const TKeySet&, const TKeySet&) = default;
};

// NetInputDelay: chosen from the round trip, or at most this many frames
// (the rollback engine's own limit).
constexpr int32_t kInputDelayAuto = -1;
constexpr int32_t kInputDelayMax = 3;

struct TSettings {
    std::string Userconfig = "normal";
    std::string court;
    std::string music;
    int32_t AI = 0;
    std::string SingleName1 = "Player1";
    std::string SingleName2 = "Player2";
    std::string DoubleName1 = "Player1";
    std::string DoubleName2 = "Player2";
    int32_t Multi = 0;
    std::array<std::string, 5> AIConfig{"normal", "normal", "normal", "normal", "normal"}; // levels 1..5 at [0..4]
    TKeySet Keys1;                                                                         // right-hand player
    TKeySet Keys2;                                                                         // left-hand player
    std::string NetProtocol = "TCP/IP";
    int32_t NetPort = 4000;
    int32_t NetPacketsPerSecond = 20;
    std::string NetHost; // "name", "a.b.c.d" or either with ":port": join there; empty searches the LAN
    // A network match this machine hosts: 1 the rollback protocol (each side
    // runs the whole match from both sides' inputs), 0 the classic one (the
    // host decides the ball). Any value but 0 reads as 1.
    int32_t NetRollback = 1;
    // Frames a key waits before it counts in a rollback match: 0..3, or -1 to
    // choose from the measured round trip. Any other value reads as -1.
    int32_t NetInputDelay = -1;
    bool HardwareFlip = true;
    int32_t ColorDepth = 16;
    bool AudioEnabled = true;
    bool FullScreen = true;
    bool VerticalSync = true;
    int32_t AudioFrequency = 44100;
    // Gamepads: the pad (index in connection order, -1 none) that plays the
    // right-hand player (Keys1's side) and the left-hand one.
    int32_t Pad1 = 0;
    int32_t Pad2 = 1;
    // The window's size (the picture is scaled to fit, 4:3 kept) and whether
    // only whole-number scales are used (sharp pixels).
    int32_t WindowWidth = 640;
    int32_t WindowHeight = 480;
    bool IntegerScaling = false;
    // Every local match leaves a replay file in the replays folder.
    bool RecordReplays = true;
    friend bool operator==(const TSettings&, const TSettings&) = default;
};

// The global record, read at start-up and written back at the end.
extern TSettings Settings;

// The keys of "Settings.ini", one row a field, in the order a new file has them.
std::span<const TProfileField<TSettings>> SettingsFields();

void LoadSettings(const std::string& fileName, TSettings& settings);
// Raises EFileWriteError when the file cannot be written.
void SaveSettings(const std::string& fileName, const TSettings& settings);
// Saving the global record where the player keeps it (with the window's
// size): SaveUserSettings in app/uUserSettings.h.

} // namespace rkt2
