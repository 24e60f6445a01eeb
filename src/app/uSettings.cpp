// The user settings record and "Settings.ini", read and written through the
// table of its fields.

#include "uSettings.h"

#include "DirTravel.h"

namespace rkt2 {

TSettings Settings;

// ---------------------------------------------------------------------------
// The settings record

namespace {

constexpr std::string_view kSettings = "Settings";
using S = TSettings;

// Kinds of this file's own (beside their tags, where the table's rows find
// them): integers that read as a default when out of their range, so the game
// never meets a value it has no meaning for.

// On unless 0, kept as the integer 1 or 0.
struct TOneOrZeroField {
    using Type = int32_t;
};

int32_t ReadField(TOneOrZeroField, const TProfileFile& f, std::string_view section, std::string_view key, int32_t def)
{
    return f.ReadInteger(section, key, def) != 0 ? 1 : 0;
}

void WriteField(TOneOrZeroField, TProfileFile& f, std::string_view section, std::string_view key, int32_t value)
{
    f.WriteInteger(section, key, value != 0 ? 1 : 0);
}

// An input delay in frames: kInputDelayAuto, or 0..kInputDelayMax.
struct TInputDelayField {
    using Type = int32_t;
};

int32_t InputDelayOrAuto(int32_t frames)
{
    return frames >= kInputDelayAuto && frames <= kInputDelayMax ? frames : kInputDelayAuto;
}

int32_t ReadField(TInputDelayField, const TProfileFile& f, std::string_view section, std::string_view key, int32_t def)
{
    return InputDelayOrAuto(f.ReadInteger(section, key, def));
}

void WriteField(TInputDelayField, TProfileFile& f, std::string_view section, std::string_view key, int32_t value)
{
    f.WriteInteger(section, key, InputDelayOrAuto(value));
}

// Written in this order; read in any (each key is looked up on its own).
constexpr TProfileField<TSettings> kSettingsFields[] = {
    Field<TTextField, &S::Userconfig>(kSettings, "Userconfig"),
    Field<TTextField, &S::court>(kSettings, "court"),
    Field<TTextField, &S::music>(kSettings, "music"),
    Field<TTextField, &S::SingleName1>(kSettings, "SingleName1"),
    Field<TTextField, &S::SingleName2>(kSettings, "SingleName2"),
    Field<TTextField, &S::DoubleName1>(kSettings, "DoubleName1"),
    Field<TTextField, &S::DoubleName2>(kSettings, "DoubleName2"),
    Field<TIntegerField, &S::AI>(kSettings, "AI"),
    Field<TTextField, &S::AIConfig, 0>(kSettings, "AIConfig1"),
    Field<TTextField, &S::AIConfig, 1>(kSettings, "AIConfig2"),
    Field<TTextField, &S::AIConfig, 2>(kSettings, "AIConfig3"),
    Field<TTextField, &S::AIConfig, 3>(kSettings, "AIConfig4"),
    Field<TTextField, &S::AIConfig, 4>(kSettings, "AIConfig5"),
    Field<TTextField, &S::NetProtocol>(kSettings, "NetProtocol"),
    Field<TIntegerField, &S::NetPort>(kSettings, "NetPort"),
    Field<TIntegerField, &S::NetPacketsPerSecond>(kSettings, "NetPacketsPerSecond"),
    Field<TTextField, &S::NetHost>(kSettings, "NetHost"),
    Field<TOneOrZeroField, &S::NetRollback>(kSettings, "NetRollback"),
    Field<TInputDelayField, &S::NetInputDelay>(kSettings, "NetInputDelay"),
    Field<TIntegerField, &S::Multi>(kSettings, "Multi"),
    Field<TIntegerField, &S::ColorDepth>(kSettings, "ColorDepth"),
    Field<TBoolField, &S::FullScreen>(kSettings, "FullScreen"),
    Field<TBoolField, &S::AudioEnabled>(kSettings, "AudioEnabled"),
    // The original reader spells it "HardWareFlip"; names match without
    // regard to case, so that is this key too.
    Field<TBoolField, &S::HardwareFlip>(kSettings, "HardwareFlip"),
    Field<TBoolField, &S::VerticalSync>(kSettings, "VerticalSync"),
    Field<TIntegerField, &S::AudioFrequency>(kSettings, "AudioFrequency"),
    Field<TIntegerField, &S::Pad1>(kSettings, "Pad1"),
    Field<TIntegerField, &S::Pad2>(kSettings, "Pad2"),
    Field<TIntegerField, &S::WindowWidth>(kSettings, "WindowWidth"),
    Field<TIntegerField, &S::WindowHeight>(kSettings, "WindowHeight"),
    Field<TBoolField, &S::IntegerScaling>(kSettings, "IntegerScaling"),
    Field<TBoolField, &S::RecordReplays>(kSettings, "RecordReplays"),
    Field<TKeyCodeField, &S::Keys1, &TKeySet::up>("Keys1", "up"),
    Field<TKeyCodeField, &S::Keys1, &TKeySet::down>("Keys1", "down"),
    Field<TKeyCodeField, &S::Keys1, &TKeySet::left>("Keys1", "left"),
    Field<TKeyCodeField, &S::Keys1, &TKeySet::right>("Keys1", "right"),
    Field<TKeyCodeField, &S::Keys1, &TKeySet::fire>("Keys1", "fire"),
    Field<TKeyCodeField, &S::Keys2, &TKeySet::up>("Keys2", "up"),
    Field<TKeyCodeField, &S::Keys2, &TKeySet::down>("Keys2", "down"),
    Field<TKeyCodeField, &S::Keys2, &TKeySet::left>("Keys2", "left"),
    Field<TKeyCodeField, &S::Keys2, &TKeySet::right>("Keys2", "right"),
    Field<TKeyCodeField, &S::Keys2, &TKeySet::fire>("Keys2", "fire"),
};

} // namespace

std::span<const TProfileField<TSettings>> SettingsFields()
{
    return kSettingsFields;
}

void LoadSettings(const std::string& fileName, TSettings& settings)
{
    TProfileFile f;
    f.Load(fileName); // a missing or unreadable file reads as empty: all defaults
    settings = ReadFields(f, SettingsFields());
}

void SaveSettings(const std::string& fileName, const TSettings& settings)
{
    // Read the file first so that everything the writer does not own survives.
    // A file that exists but cannot be read is not overwritten: its content
    // would be lost.
    TProfileFile f;
    if (!f.Load(fileName) && PathExists(fileName))
        throw EFileWriteError("Unable to write to " + fileName);
    WriteFields(f, SettingsFields(), settings);
    f.Save(fileName);
}

} // namespace rkt2
