/*
 * Checks the key table and its lookups in two ways. One test walks the whole table and takes each
 * entry's scancode back to a code, which catches duplicates and scancodes claimed twice. The
 * others use fixed rows and a single unlisted code, so expected numbers and names are spelled out
 * independently of the table.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/VirtualKeys.h"

namespace rkt2 {
namespace {

TEST(VirtualKeys, EveryCodeOnceAndEveryScancodeMapsBack)
{
    std::set<uint16_t> seen;
    for (const TVirtualKey& k : VirtualKeyTable()) {
        // insert() reports false in .second when the code is already in the set; EXPECT lets the
        // walk go on and list further duplicates.
        EXPECT_TRUE(seen.insert(k.vk).second) << "duplicate code " << k.vk;
        const uint16_t back = VirtualKeyFromScancode(k.scancode);
        // Sided modifiers come back as their generic code, as a key-down reports them.
        const bool sided = k.vk >= vk::LShift && k.vk <= vk::RMenu;
        // Relies on the sided codes lying in left/right pairs from LShift (160): Right Ctrl is
        // 163, (163 - 160) / 2 = 1, giving 0x11 = 17.
        if (sided)
            EXPECT_EQ(back, 0x10 + (k.vk - vk::LShift) / 2) << k.name;
        else
            EXPECT_EQ(back, k.vk) << k.name;
    }
}

// One key seen from both inputs. The two expected codes differ just for sided modifiers: a
// scancode gives the generic code, a keysym keeps the side.
struct KeyCase {
    // Becomes the test's name suffix, so it must be unique and made of letters and digits.
    const char* what;
    int scancode;
    // Letters of either case give the capital's code: 'a' gives 65.
    uint32_t keysym;
    uint16_t vkFromScancode;
    uint16_t vkFromKeysym;
    const char* name;
};

class VirtualKeyCases : public ::testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKeyCases, BothDirections)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(VirtualKeyFromScancode(c.scancode), c.vkFromScancode);
    EXPECT_EQ(VirtualKeyFromKeysym(c.keysym), c.vkFromKeysym);
    char buf[16];
    // The name is asked for the keysym's code, hence "Right Ctrl" for 163. Code 0 has an empty
    // name.
    EXPECT_STREQ(VirtualKeyName(c.vkFromKeysym, buf), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VirtualKeyCases,
    ::testing::Values(
        KeyCase{.what = "Up", .scancode = 82, .keysym = 0xff52, .vkFromScancode = 38, .vkFromKeysym = 38, .name = "Up"},
        KeyCase{.what = "Enter",
                .scancode = 40,
                .keysym = 0xff0d,
                .vkFromScancode = 13,
                .vkFromKeysym = 13,
                .name = "Enter"},
        KeyCase{.what = "Escape",
                .scancode = 41,
                .keysym = 0xff1b,
                .vkFromScancode = 27,
                .vkFromKeysym = 27,
                .name = "Esc"},
        KeyCase{.what = "LowerA", .scancode = 4, .keysym = 'a', .vkFromScancode = 65, .vkFromKeysym = 65, .name = "A"},
        KeyCase{.what = "UpperZ", .scancode = 29, .keysym = 'Z', .vkFromScancode = 90, .vkFromKeysym = 90, .name = "Z"},
        KeyCase{
            .what = "F6", .scancode = 63, .keysym = 0xffc3, .vkFromScancode = 117, .vkFromKeysym = 117, .name = "F6"},
        KeyCase{
            .what = "F7", .scancode = 64, .keysym = 0xffc4, .vkFromScancode = 118, .vkFromKeysym = 118, .name = "F7"},
        KeyCase{.what = "Pause",
                .scancode = 72,
                .keysym = 0xff13,
                .vkFromScancode = 19,
                .vkFromKeysym = 19,
                .name = "Pause"},
        KeyCase{.what = "RightCtrl",
                .scancode = 228,
                .keysym = 0xffe4,
                .vkFromScancode = 17,
                .vkFromKeysym = 163,
                .name = "Right Ctrl"},
        KeyCase{.what = "LeftShift",
                .scancode = 225,
                .keysym = 0xffe1,
                .vkFromScancode = 16,
                .vkFromKeysym = 160,
                .name = "Left Shift"},
        KeyCase{.what = "Unknown", .scancode = 0, .keysym = 0, .vkFromScancode = 0, .vkFromKeysym = 0, .name = ""}),
    [](const auto& info) { return std::string(info.param.what); });

// A nonzero code without a name is shown in decimal: 0xFE becomes "Key 254".
TEST(VirtualKeys, UnknownCodeHasAGenericName)
{
    char buf[16];
    EXPECT_STREQ(VirtualKeyName(0xFE, buf), "Key 254");
}

} // namespace
} // namespace rkt2
