// The field kinds every record's table may use, on the profile file's own
// typed readers and writers.

#include "app/ProfileFields.h"

#include "app/uSettings.h"

namespace rkt2 {

TTextField::Type TTextField::Read(const TProfileFile& f, std::string_view section, std::string_view key,
                                  const Type& def)
{
    return f.ReadString(section, key, def);
}

void TTextField::Write(TProfileFile& f, std::string_view section, std::string_view key, const Type& value)
{
    f.WriteString(section, key, value);
}

TIntegerField::Type TIntegerField::Read(const TProfileFile& f, std::string_view section, std::string_view key,
                                        Type def)
{
    return f.ReadInteger(section, key, def);
}

void TIntegerField::Write(TProfileFile& f, std::string_view section, std::string_view key, Type value)
{
    f.WriteInteger(section, key, value);
}

TBoolField::Type TBoolField::Read(const TProfileFile& f, std::string_view section, std::string_view key, Type def)
{
    return f.ReadBool(section, key, def);
}

void TBoolField::Write(TProfileFile& f, std::string_view section, std::string_view key, Type value)
{
    f.WriteBool(section, key, value);
}

TKeyCodeField::Type TKeyCodeField::Read(const TProfileFile& f, std::string_view section, std::string_view key,
                                        Type def)
{
    // A value above 65535 keeps its low 16 bits.
    return static_cast<uint16_t>(static_cast<uint32_t>(f.ReadInteger(section, key, def)) & 0xFFFFu);
}

void TKeyCodeField::Write(TProfileFile& f, std::string_view section, std::string_view key, Type value)
{
    f.WriteInteger(section, key, value);
}

TColourField::Type TColourField::Read(const TProfileFile& f, std::string_view section, std::string_view key,
                                      Type def)
{
    return static_cast<uint32_t>(f.ReadInteger(section, key, static_cast<int32_t>(def)));
}

} // namespace rkt2
