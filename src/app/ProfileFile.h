#pragma once
// A profile (INI) file: sections and keys matched without regard to case,
// every line it does not own kept on a rewrite. Settings, court definitions
// and physics setups are all read through it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rkt2 {

// A profile (INI) file held in memory as its lines, so that a rewrite keeps
// everything it does not own. Reading never fails: a missing or unreadable
// file is an empty one.
class TProfileFile {
  public:
    TProfileFile() = default;
    explicit TProfileFile(const std::string& fileName) { Load(fileName); }

    // False when the file is missing or unreadable (the file is then empty).
    bool Load(const std::string& fileName);
    void LoadFromText(std::string_view text);

    // The value text of section/key (surrounding blanks and one pair of double
    // quotes removed), or nothing when the key is absent. Case-insensitive names.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // Strings are cut to maxLen characters.
    std::string ReadString(std::string_view section, std::string_view key, const std::string& def,
                           size_t maxLen = 2047) const;
    // Decimal, optionally signed; "0x.." (longer than two characters) or "$.." hexadecimal.
    // Anything else gives def.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Replaces the key in place, or adds it at the end of its section (adding the
    // section at the end of the file when missing).
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Writes a new file beside the old one and renames it over it.
    // Raises EFileWriteError("Unable to write to " + fileName).
    void Save(const std::string& fileName) const;
    std::string Text() const;

    // The names of all sections, in file order.
    std::vector<std::string> Sections() const;

  private:
    std::vector<std::string> lines_;
};

// Parses an integer the way the settings file does; nothing when invalid.
std::optional<int32_t> ParseProfileInteger(std::string_view text);

} // namespace rkt2
