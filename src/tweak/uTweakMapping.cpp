/*
 * Converts the settings record into the values the dialog's controls hold and back, and finds key
 * fields that clash. ValuesFromSettings and ApplyValues undo each other except that some values
 * are normalised on the way, while odd pad numbers survive as long as their list entry is
 * unchanged. KeySlots fixes the numbering of the ten key fields, and KeyFieldAction, KeyConflicts
 * and ConflictText use the same numbers. Nothing here keeps state between calls.
 */
#include "tweak/uTweakMapping.h"

#include "app/VirtualKeys.h"

#include <algorithm>
#include <cctype>

namespace rkt2 {

namespace {

std::string Upper(std::string text)
{
    // toupper is undefined for most negative values, so a char that may be negative is cast to
    // unsigned first.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Blanks around the number are dropped first; text that ParseProfileInteger rejects gives the
// fallback.
int32_t IntegerOr(const std::string& text, int32_t fallback)
{
    return ParseProfileInteger(Trimmed(text)).value_or(fallback);
}

// The order is a contract with KeyFieldAction: 0 to 4 are Keys1, 5 to 9 are Keys2. The pointers
// lead into s and last only as long as it does.
std::array<uint16_t*, kKeyFieldCount> KeySlots(TSettings& s)
{
    return {&s.Keys1.up, &s.Keys1.down, &s.Keys1.left, &s.Keys1.right, &s.Keys1.fire,
            &s.Keys2.up, &s.Keys2.down, &s.Keys2.left, &s.Keys2.right, &s.Keys2.fire};
}

// The generic modifier a sided one belongs to, or the code itself.
uint16_t GenericOf(uint16_t vk)
{
    switch (vk) {
    case vk::LShift:
    case vk::RShift:
        return vk::Shift;
    case vk::LControl:
    case vk::RControl:
        return vk::Control;
    case vk::LMenu:
    case vk::RMenu:
        return vk::Menu;
    default:
        return vk;
    }
}

// A pad setting as its list entry: any negative value is no pad.
int PadChoiceOf(int32_t pad)
{
    // Pad 0 becomes entry 1 and pad 15 entry 16; pad 16 is past the list and shows as entry 0.
    return pad < 0 || pad >= kPadChoicesMax ? 0 : int(pad) + 1;
}

int32_t PadOfChoice(int choice)
{
    return choice <= 0 ? -1 : std::min(choice, kPadChoicesMax) - 1;
}

// An input delay as its list entry: anything but 0..kInputDelayMax frames
// is automatic.
int InputDelayChoiceOf(int32_t delay)
{
    return delay >= 0 && delay <= kInputDelayMax ? int(delay) + 1 : 0;
}

int32_t InputDelayOfChoice(int choice)
{
    // Entry 1 is 0 frames; an entry outside the list, such as -1, falls back to automatic.
    return choice >= 1 && choice <= kInputDelayMax + 1 ? choice - 1 : kInputDelayAuto;
}

bool IsGenericModifier(uint16_t vk)
{
    return vk == vk::Shift || vk == vk::Control || vk == vk::Menu;
}

} // namespace

TTweakValues ValuesFromSettings(const TSettings& s)
{
    TTweakValues v;
    v.playInWindow = !s.FullScreen;
    v.vsync = s.VerticalSync;
    v.color32 = s.ColorDepth != 16; // 24 shows as 32-bit too and is saved as 32
    v.softwareBlit = !s.HardwareFlip;
    v.noSounds = !s.AudioEnabled;
    v.recordReplays = s.RecordReplays;
    v.soundQuality = std::to_string(s.AudioFrequency); // also when not one of the list's rates
    v.ipx = Upper(s.NetProtocol) == "IPX";
    v.port = std::to_string(s.NetPort);
    // A stored 250 shows as 100, and ApplyValues then saves 100.
    v.packetsPosition = std::clamp<int32_t>(s.NetPacketsPerSecond, kPacketsMin, kPacketsMax);
    v.hostAddress = s.NetHost;
    v.rollback = s.NetRollback != 0;
    v.inputDelay = InputDelayChoiceOf(s.NetInputDelay);
    // KeySlots hands out writable pointers, so the const record is copied first.
    TSettings copy = s;
    const auto slots = KeySlots(copy);
    for (int i = 0; i < kKeyFieldCount; ++i)
        v.keys[size_t(i)] = *slots[size_t(i)];
    v.rightPad = PadChoiceOf(s.Pad1);
    v.leftPad = PadChoiceOf(s.Pad2);
    return v;
}

void ApplyValues(const TTweakValues& v, TSettings& s)
{
    s.FullScreen = !v.playInWindow;
    s.VerticalSync = v.vsync;
    s.ColorDepth = v.color32 ? 32 : 16;
    s.HardwareFlip = !v.softwareBlit;
    s.AudioEnabled = !v.noSounds;
    s.RecordReplays = v.recordReplays;
    s.AudioFrequency = IntegerOr(v.soundQuality, kFrequencyFallback);
    s.NetProtocol = v.ipx ? "IPX" : "TCP/IP";
    s.NetPort = IntegerOr(v.port, kPortFallback);
    // The up-down's position is a signed 16-bit value.
    s.NetPacketsPerSecond = int16_t(uint16_t(v.packetsPosition));
    s.NetHost = Trimmed(v.hostAddress); // blanks around an address mean nothing
    s.NetRollback = v.rollback ? 1 : 0;
    s.NetInputDelay = InputDelayOfChoice(v.inputDelay);
    const auto slots = KeySlots(s);
    for (int i = 0; i < kKeyFieldCount; ++i)
        *slots[size_t(i)] = v.keys[size_t(i)];
    // A negative setting other than -1 is no pad as well: kept, not rewritten.
    if (v.rightPad != PadChoiceOf(s.Pad1))
        s.Pad1 = PadOfChoice(v.rightPad);
    // A stored pad of 20 shows as entry 0. While the entry stays 0 the 20 is kept; picking entry 3
    // stores 2.
    if (v.leftPad != PadChoiceOf(s.Pad2))
        s.Pad2 = PadOfChoice(v.leftPad);
}

std::vector<std::string> PadChoices(const TTweakValues& shown)
{
    // One length serves both players' lists: entries 7 and 2 give seven pads, 0 and 1 still give
    // four.
    const int count = std::clamp(std::max(shown.rightPad, shown.leftPad), kPadChoicesShown, kPadChoicesMax);
    std::vector<std::string> names{"None"};
    for (int i = 1; i <= count; ++i)
        names.push_back("Gamepad " + std::to_string(i));
    return names;
}

std::string KeyFieldAction(int field)
{
    static constexpr const char* kActions[] = {"Up", "Down", "Left", "Right", "Serve"};
    if (field < 0 || field >= kKeyFieldCount)
        return {};
    // Field 7 is the left player's, and 7 % 5 = 2 picks "Left", which gives "Left Player Left".
    return std::string(field < 5 ? "Right Player " : "Left Player ") + kActions[field % 5];
}

std::string KeyFieldText(uint16_t code)
{
    char buffer[16];
    return VirtualKeyName(code, buffer);
}

// Left and right Shift do not overlap, as neither is generic; plain Shift overlaps with both.
bool KeysOverlap(uint16_t a, uint16_t b)
{
    // 0 is no key, so two empty fields do not clash.
    if (a == 0 || b == 0)
        return false;
    if (a == b)
        return true;
    // The game reads a generic modifier as held when either side is.
    return (IsGenericModifier(a) || IsGenericModifier(b)) && GenericOf(a) == GenericOf(b);
}

std::array<std::vector<int>, kKeyFieldCount> KeyConflicts(const std::array<uint16_t, kKeyFieldCount>& keys)
{
    std::array<std::vector<int>, kKeyFieldCount> result;
    for (int i = 0; i < kKeyFieldCount; ++i)
        for (int j = 0; j < kKeyFieldCount; ++j)
            if (i != j && KeysOverlap(keys[size_t(i)], keys[size_t(j)]))
                result[size_t(i)].push_back(j);
    return result;
}

std::string ConflictText(const std::vector<int>& others)
{
    std::string text;
    for (int field : others)
        text += (text.empty() ? "Also used for " : ", ") + KeyFieldAction(field);
    return text;
}

} // namespace rkt2
