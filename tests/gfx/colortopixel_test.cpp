/*
 * Checks the conversion of a 0x00RRGGBB colour to a pixel value, mostly through one table of
 * colour, depth and expected value. At 16 bits the channels are rounded to 5, 6 and 5 bits; at 24
 * and 32 bits the colour passes through with its top byte cleared. A separate test leaves the
 * depth out and depends on no display being open.
 */
#include <gtest/gtest.h>

#include "gfx/Surfaces.h"

namespace rkt2 {
namespace {

// One table row. The name becomes part of the generated test name, so it must be unique and hold
// only letters and digits.
struct TPixelCase {
    const char* name;
    uint32_t color; // 0x00RRGGBB
    int32_t bits;
    // The 16-bit rows build this as r << 11 | g << 5 | b from the rounded channels.
    uint32_t pixel;
};

class ColorToPixelTest : public ::testing::TestWithParam<TPixelCase> {};

TEST_P(ColorToPixelTest, Converts)
{
    const TPixelCase& c = GetParam();
    // The colour is printed in hex on failure, to be found easily in the table.
    EXPECT_EQ(ColorToPixel(c.color, c.bits), c.pixel) << std::hex << c.color;
}

// 16-bit rows where truncation (r >> 3, g >> 2) gives a different answer
// pin round-to-nearest.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorToPixelTest,
    ::testing::Values(TPixelCase{.name = "White16", .color = 0xFFFFFF, .bits = 16, .pixel = 0xFFFF},
                      TPixelCase{.name = "Black16", .color = 0x000000, .bits = 16, .pixel = 0x0000},
                      TPixelCase{.name = "Red16", .color = 0xFF0000, .bits = 16, .pixel = 0xF800},
                      TPixelCase{.name = "Green16", .color = 0x00FF00, .bits = 16, .pixel = 0x07E0},
                      TPixelCase{.name = "Blue16", .color = 0x0000FF, .bits = 16, .pixel = 0x001F},
                      // 15/255*31 = 1.82 -> 2 (truncation: 1)
                      TPixelCase{.name = "RedRoundsUp16", .color = 0x0F0000, .bits = 16, .pixel = 2u << 11},
                      // 7/255*63 = 1.73 -> 2 (truncation: 1)
                      TPixelCase{.name = "GreenRoundsUp16", .color = 0x000700, .bits = 16, .pixel = 2u << 5},
                      // 248/255*31 = 30.15 -> 30 (truncation: 31)
                      TPixelCase{.name = "BlueRoundsDown16", .color = 0x0000F8, .bits = 16, .pixel = 30u},
                      // 4/255*31 = 0.49 -> 0; 5/255*31 = 0.61 -> 1
                      TPixelCase{.name = "JustBelowHalf16", .color = 0x040000, .bits = 16, .pixel = 0},
                      TPixelCase{.name = "JustAboveHalf16", .color = 0x050000, .bits = 16, .pixel = 1u << 11},
                      // 128 -> R 16, G 32, B 16
                      TPixelCase{.name = "Grey16", .color = 0x808080, .bits = 16, .pixel = 16u << 11 | 32u << 5 | 16u},
                      TPixelCase{.name = "TopByteIgnored16", .color = 0xFF000000, .bits = 16, .pixel = 0},
                      TPixelCase{.name = "Keeps32", .color = 0x123456, .bits = 32, .pixel = 0x123456},
                      TPixelCase{.name = "TopByteCleared32", .color = 0xAB123456, .bits = 32, .pixel = 0x123456},
                      TPixelCase{.name = "Other24IsPlain", .color = 0xFF808080, .bits = 24, .pixel = 0x808080}),
    [](const auto& info) { return std::string(info.param.name); });

// PixelBits is shared state that an open display changes, so this test must run while none is
// open.
TEST(ColorToPixelDefault, HeadlessIs32Bit)
{
    // No display: pictures made by tests and tools are XRGB8888.
    EXPECT_EQ(PixelBits, 32);
    // With no depth given the answer must be the 32-bit one, with the top byte 0xFF dropped.
    EXPECT_EQ(ColorToPixel(0xFF123456), 0x123456u);
}

} // namespace
} // namespace rkt2
