// How the field kinds every record's table may use are read and written: by
// the profile file's own typed readers and writers.

#include "app/ProfileFields.h"

#include "app/ProfileFile.h"

namespace rkt2 {

// The unnamed tag only picks the overload. The default passes through the same cut as a file
// value, so one longer than 2047 characters comes back shortened.
std::string ReadField(TTextField, const TProfileFile& f, std::string_view section, std::string_view key,
                      const std::string& def)
{
    return f.ReadString(section, key, def);
}

int32_t ReadField(TIntegerField, const TProfileFile& f, std::string_view section, std::string_view key, int32_t def)
{
    return f.ReadInteger(section, key, def);
}

bool ReadField(TBoolField, const TProfileFile& f, std::string_view section, std::string_view key, bool def)
{
    // Text that is no integer, such as "true", gives the default rather than false.
    return f.ReadBool(section, key, def);
}

uint16_t ReadField(TKeyCodeField, const TProfileFile& f, std::string_view section, std::string_view key, uint16_t def)
{
    // A value above 65535 keeps its low 16 bits.
    return static_cast<uint16_t>(static_cast<uint32_t>(f.ReadInteger(section, key, def)) & 0xFFFFu);
}

uint32_t ReadField(TColourField, const TProfileFile& f, std::string_view section, std::string_view key, uint32_t def)
{
    // The casts keep the bit pattern both ways: $FF0000FF passes through as a negative integer and
    // comes out as 0xFF0000FF. The same number in decimal, 4278190335, is beyond the reader's
    // range and gives the default.
    return static_cast<uint32_t>(f.ReadInteger(section, key, static_cast<int32_t>(def)));
}

void WriteField(TTextField, TProfileFile& f, std::string_view section, std::string_view key, const std::string& value)
{
    f.WriteString(section, key, value);
}

void WriteField(TIntegerField, TProfileFile& f, std::string_view section, std::string_view key, int32_t value)
{
    // Always decimal: a key that held $10 holds 16 after a rewrite.
    f.WriteInteger(section, key, value);
}

void WriteField(TBoolField, TProfileFile& f, std::string_view section, std::string_view key, bool value)
{
    f.WriteBool(section, key, value);
}

void WriteField(TKeyCodeField, TProfileFile& f, std::string_view section, std::string_view key, uint16_t value)
{
    // Widening to int32_t never gives a negative number, so 65535 is written as 65535 and reads
    // back unchanged.
    f.WriteInteger(section, key, value);
}

} // namespace rkt2
