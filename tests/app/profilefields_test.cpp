// The walkers of a record's field table, on a small record of their own: a
// field reached through a member and an array index, a default kept where
// the table has no row, and a kind that is only read.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/ProfileFields.h"
#include "app/uSettings.h"

namespace rkt2 {
namespace {

struct TInner {
    uint16_t code = 5;
};

struct TSample {
    std::array<std::string, 2> names{"first", "second"};
    TInner inner;
    uint32_t colour = 0x123456;
};

constexpr TProfileField<TSample> kWritable[] = {
    Field<TTextField, &TSample::names, 1>("S", "name2"),
    Field<TKeyCodeField, &TSample::inner, &TInner::code>("S", "code"),
};

constexpr TProfileField<TSample> kWithColour[] = {
    kWritable[0],
    kWritable[1],
    Field<TColourField, &TSample::colour>("T", "colour"),
};

TEST(ProfileFields, ReadIntoADefaultRecordAndWrittenInTableOrder)
{
    TProfileFile f;
    f.LoadFromText("[S]\ncode=65537\nname2=x\n[T]\ncolour=$FFFFFFFF\n");
    const TSample r = ReadFields<TSample>(f, kWithColour);
    EXPECT_EQ(r.names[0], "first"); // no row: the default
    EXPECT_EQ(r.names[1], "x");
    EXPECT_EQ(r.inner.code, 1);
    EXPECT_EQ(r.colour, 0xFFFFFFFFu);

    const TSample missing = ReadFields<TSample>(TProfileFile(), kWithColour);
    EXPECT_EQ(missing.names[1], "second");
    EXPECT_EQ(missing.inner.code, 5);
    EXPECT_EQ(missing.colour, 0x123456u);

    TProfileFile out;
    WriteFields<TSample>(out, kWritable, r);
    EXPECT_EQ(out.Text(), "[S]\nname2=x\ncode=1\n");
}

TEST(ProfileFields, ATableWithAReadOnlyKindIsNotWritten)
{
    TProfileFile out;
    out.LoadFromText("[S]\nname2=old\n");
    EXPECT_THROW(WriteFields<TSample>(out, kWithColour, TSample{}), std::logic_error);
    EXPECT_EQ(out.Text(), "[S]\nname2=old\n"); // nothing half written
}

} // namespace
} // namespace rkt2
