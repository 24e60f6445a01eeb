// The profile-file reader and writer.
//
// A profile file is kept as its lines (line ends removed). Reading classifies
// lines on the fly: "[name]" opens a section, "key=value" inside a section is a
// key, anything else (comments, junk, keys before the first section) is kept
// but never matched. Every lookup or write is one pass over the lines and looks
// at most at the start of each line (a section header up to its ']'), so huge
// or binary files stay cheap. With repeated sections or keys, the first key
// found in file order wins, and a write replaces exactly that line.

#include "app/ProfileFile.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "app/DirTravel.h"
#include "app/FileIo.h"
#include "app/utils.h"

namespace rkt2 {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

size_t SkipBlanks(std::string_view s, size_t p)
{
    while (p < s.size() && IsBlank(s[p]))
        ++p;
    return p;
}

std::string_view Trim(std::string_view s)
{
    const size_t b = SkipBlanks(s, 0);
    size_t e = s.size();
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The line as the parser sees it: a UTF-8 byte-order mark at the start of the
// file is not part of the first line (it stays in the file).
std::string_view LineView(const std::vector<std::string>& lines, size_t i)
{
    std::string_view v(lines[i]);
    if (i == 0 && v.starts_with("\xEF\xBB\xBF"))
        v.remove_prefix(3);
    return v;
}

// The section name when the line is a header "[name]" (blanks around the
// line and the name allowed; text after the first ']' ignored).
std::optional<std::string_view> SectionOf(std::string_view line)
{
    const size_t p = SkipBlanks(line, 0);
    if (p >= line.size() || line[p] != '[')
        return std::nullopt;
    const size_t close = line.find(']', p + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trim(line.substr(p + 1, close - p - 1));
}

// The position of '=' when the line sets `key` (case-insensitive, blanks
// around the key allowed). Looks only at the start of the line.
std::optional<size_t> KeyEquals(std::string_view line, std::string_view key)
{
    size_t p = SkipBlanks(line, 0);
    if (line.size() - p < key.size() || !SameText(line.substr(p, key.size()), key))
        return std::nullopt;
    p = SkipBlanks(line, p + key.size());
    if (p < line.size() && line[p] == '=')
        return p;
    return std::nullopt;
}

struct TKeyHit {
    size_t line; // index into the lines
    size_t eq;   // offset of '=' in the stored line
};

std::optional<TKeyHit> FindKey(const std::vector<std::string>& lines, std::string_view section, std::string_view key)
{
    section = Trim(section);
    key = Trim(key);
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = LineView(lines, i);
        if (const auto name = SectionOf(line)) {
            inSection = SameText(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (const auto eq = KeyEquals(line, key))
            return TKeyHit{i, *eq + static_cast<size_t>(line.data() - lines[i].data())};
    }
    return std::nullopt;
}

// Where a new key of `section` goes: after the last non-blank line of the
// first such section (blank separator lines stay between sections).
std::optional<size_t> FindInsertPoint(const std::vector<std::string>& lines, std::string_view section)
{
    section = Trim(section);
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionOf(LineView(lines, i));
        if (!name || !SameText(*name, section))
            continue;
        size_t insert = i + 1;
        for (size_t j = i + 1; j < lines.size() && !SectionOf(LineView(lines, j)); ++j)
            if (!Trim(lines[j]).empty())
                insert = j + 1;
        return insert;
    }
    return std::nullopt;
}

// The text of a value as written: one line (cut at the first line break or
// NUL, which would otherwise break the file apart), quoted when the reader
// would otherwise strip blanks or a pair of quotes from it.
std::string ValueText(std::string_view value)
{
    const size_t cut = value.find_first_of(std::string_view("\r\n\0", 3));
    if (cut != std::string_view::npos)
        value = value.substr(0, cut);
    std::string v(value);
    if (!v.empty() &&
        (IsBlank(v.front()) || IsBlank(v.back()) || (v.size() >= 2 && v.front() == '"' && v.back() == '"')))
        v = '"' + v + '"';
    return v;
}

std::optional<uint32_t> ParseHex(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<uint64_t>(d);
        if (value > 0xFFFFFFFFu)
            return std::nullopt; // beyond 32 bits
    }
    return static_cast<uint32_t>(value);
}

} // namespace

// ---------------------------------------------------------------------------
// TProfileFile

bool TProfileFile::Load(const std::string& fileName)
{
    lines_.clear();
    // No bound: a profile is whatever the player made it (lookups stay cheap).
    std::string data;
    if (!ReadRegularFile(ResolvePath(fileName), SIZE_MAX, data))
        return false;
    LoadFromText(data);
    return true;
}

void TProfileFile::LoadFromText(std::string_view text)
{
    lines_.clear();
    for (const std::string_view line : SplitLines(text)) // CRLF line ends are read; LF is written
        lines_.emplace_back(line);
}

std::optional<std::string> TProfileFile::Value(std::string_view section, std::string_view key) const
{
    const auto hit = FindKey(lines_, section, key);
    if (!hit)
        return std::nullopt;
    std::string_view v = std::string_view(lines_[hit->line]).substr(hit->eq + 1);
    // The value ends at a NUL, as a C string would, and at a carriage return
    // inside the line: the writer cuts there too, so a save never changes
    // what the next start reads.
    const size_t cut = v.find_first_of(std::string_view("\0\r", 2));
    if (cut != std::string_view::npos)
        v = v.substr(0, cut);
    v = Trim(v);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

std::string TProfileFile::ReadString(std::string_view section, std::string_view key, const std::string& def,
                                     size_t maxLen) const
{
    std::string v = Value(section, key).value_or(def);
    if (v.size() > maxLen)
        v.resize(maxLen);
    return v;
}

int32_t TProfileFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const
{
    const auto v = Value(section, key);
    if (!v)
        return def;
    return ParseProfileInteger(*v).value_or(def);
}

bool TProfileFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    const auto v = Value(section, key);
    if (!v)
        return def;
    const auto i = ParseProfileInteger(*v);
    return i ? *i != 0 : def;
}

void TProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string v = ValueText(value);
    if (const auto hit = FindKey(lines_, section, key)) {
        // Keep the line's own spelling of the key; replace what follows '='.
        std::string& line = lines_[hit->line];
        size_t keyEnd = hit->eq;
        while (keyEnd > 0 && IsBlank(line[keyEnd - 1]))
            --keyEnd;
        line.resize(keyEnd);
        line += '=';
        line += v;
        return;
    }
    std::string keyLine = std::string(Trim(key)) + "=" + v;
    if (const auto at = FindInsertPoint(lines_, section)) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*at), std::move(keyLine));
        return;
    }
    if (!lines_.empty() && !Trim(lines_.back()).empty())
        lines_.emplace_back(); // a blank line between sections
    lines_.push_back("[" + std::string(Trim(section)) + "]");
    lines_.push_back(std::move(keyLine));
}

void TProfileFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TProfileFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TProfileFile::Save(const std::string& fileName) const
{
    WriteFileAtomically(fileName, Text());
}

std::string TProfileFile::Text() const
{
    size_t total = 0;
    for (const auto& line : lines_)
        total += line.size() + 1;
    std::string text;
    text.reserve(total);
    for (const auto& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

std::vector<std::string> TProfileFile::Sections() const
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen; // lower-case names, to list each once
    for (size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionOf(LineView(lines_, i));
        if (!name)
            continue;
        std::string lower(*name);
        for (char& c : lower)
            c = LowerAscii(c);
        if (seen.insert(std::move(lower)).second)
            names.emplace_back(*name);
    }
    return names;
}

std::optional<int32_t> ParseProfileInteger(std::string_view text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (const auto v = ParseHex(text.substr(2)))
            return static_cast<int32_t>(*v); // 0x80000000..0xFFFFFFFF wrap to negative
        return std::nullopt;
    }
    if (!text.empty() && text[0] == '$') {
        if (const auto v = ParseHex(text.substr(1)))
            return static_cast<int32_t>(*v);
        return std::nullopt;
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 2147483648u)
            return std::nullopt; // beyond 32 bits: invalid, the default is used
    }
    if (negative)
        return static_cast<int32_t>(-static_cast<int64_t>(value));
    if (value > 2147483647u)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

} // namespace rkt2
