#pragma once
// One table of a record's fields in a profile file: each row names a section,
// a key, the field's place in the record and its kind (how its text is read
// and written). Reading and writing walk the same table, so a new key is one
// row and a new file has its keys in the table's order.
//
// A field's default is its value in a default-made record (the record's own
// member initialisers): reading starts from such a record, and every row
// replaces its field from the file or keeps the default when the key is
// missing or unreadable.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace rkt2 {

class TProfileFile;

// The kinds of field every record may use, and the type each holds.

// Text; a pair of quotes around it is taken off, and it is cut to 2047 characters.
struct TTextField {
    using Type = std::string;
};
// A 32-bit integer: decimal, "0x.." or "$.." (see ParseProfileInteger).
struct TIntegerField {
    using Type = int32_t;
};
// On or off: an integer, on unless 0; written as 1 or 0.
struct TBoolField {
    using Type = bool;
};
// A virtual-key code: an integer of which the low 16 bits are kept (65573 is 37).
struct TKeyCodeField {
    using Type = uint16_t;
};
// A colour as an integer ("$0000FF"), its 32 bits kept as they are. Only read.
struct TColourField {
    using Type = uint32_t;
};

// How a kind is read (`def` when the key is missing or unreadable) and, unless
// it is only read, written. A record's own kinds add overloads of their own
// beside their tags (found by the tag's namespace).
std::string ReadField(TTextField, const TProfileFile& f, std::string_view section, std::string_view key,
                      const std::string& def);
int32_t ReadField(TIntegerField, const TProfileFile& f, std::string_view section, std::string_view key, int32_t def);
bool ReadField(TBoolField, const TProfileFile& f, std::string_view section, std::string_view key, bool def);
uint16_t ReadField(TKeyCodeField, const TProfileFile& f, std::string_view section, std::string_view key, uint16_t def);
uint32_t ReadField(TColourField, const TProfileFile& f, std::string_view section, std::string_view key, uint32_t def);
void WriteField(TTextField, TProfileFile& f, std::string_view section, std::string_view key, const std::string& value);
void WriteField(TIntegerField, TProfileFile& f, std::string_view section, std::string_view key, int32_t value);
void WriteField(TBoolField, TProfileFile& f, std::string_view section, std::string_view key, bool value);
void WriteField(TKeyCodeField, TProfileFile& f, std::string_view section, std::string_view key, uint16_t value);

template <class R> struct TProfileField {
    std::string_view section;
    std::string_view key;
    // Replaces the field in `record` (which holds its default) by the file's value.
    void (*read)(const TProfileFile& file, const TProfileField& row, R& record) = nullptr;
    // Writes the field's value; null for a kind that is only read.
    void (*write)(TProfileFile& file, const TProfileField& row, const R& record) = nullptr;
};

namespace profile_fields {

template <class> struct TRecordOf;
template <class M, class R> struct TRecordOf<M R::*> {
    using Type = R;
};

// One step of a path: a member pointer or an array index.
template <auto Step, class T> constexpr auto& StepInto(T& v)
{
    if constexpr (std::is_member_object_pointer_v<decltype(Step)>)
        return v.*Step;
    else
        return v[Step];
}

// The place a path leads to.
template <auto Step, auto... Rest, class T> constexpr auto& Reach(T& v)
{
    if constexpr (sizeof...(Rest) == 0)
        return StepInto<Step>(v);
    else
        return Reach<Rest...>(StepInto<Step>(v));
}

} // namespace profile_fields

// The row of a field of the kind `Kind`, found from the record by a path: a
// member (&TSettings::court), then members or array indices of it
// (&TSettings::Keys1, &TKeySet::up; &TSettings::AIConfig, 0).
template <class Kind, auto First, auto... Rest> constexpr auto Field(std::string_view section, std::string_view key)
{
    using R = typename profile_fields::TRecordOf<decltype(First)>::Type;
    using Row = TProfileField<R>;
    static_assert(
        std::is_same_v<std::remove_cvref_t<decltype(profile_fields::Reach<First, Rest...>(std::declval<R&>()))>,
                       typename Kind::Type>,
        "the field's type is not the one its kind holds");
    Row row{section, key};
    row.read = [](const TProfileFile& f, const Row& r, R& record) {
        auto& v = profile_fields::Reach<First, Rest...>(record);
        v = ReadField(Kind{}, f, r.section, r.key, v);
    };
    if constexpr (requires(TProfileFile & f, const typename Kind::Type& v) { WriteField(Kind{}, f, "", "", v); })
        row.write = [](TProfileFile& f, const Row& r, const R& record) {
            WriteField(Kind{}, f, r.section, r.key, profile_fields::Reach<First, Rest...>(record));
        };
    return row;
}

// A default-made record with every field of the table read from the file.
template <class R> R ReadFields(const TProfileFile& f, std::span<const TProfileField<R>> fields)
{
    R record{};
    for (const TProfileField<R>& field : fields)
        field.read(f, field, record);
    return record;
}

// Writes every field of the table, in its order (new keys go to the end of
// their section, new sections to the end of the file). A table with a kind
// that is only read is refused before anything is written.
template <class R> void WriteFields(TProfileFile& f, std::span<const TProfileField<R>> fields, const R& record)
{
    for (const TProfileField<R>& field : fields)
        if (!field.write)
            throw std::logic_error("The field " + std::string(field.key) + " is only read");
    for (const TProfileField<R>& field : fields)
        field.write(f, field, record);
}

} // namespace rkt2
