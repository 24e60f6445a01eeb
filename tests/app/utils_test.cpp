// ParseRect and BlendColors.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "app/utils.h"

namespace rkt2 {
namespace {

struct TRectCase {
    std::string text;
    TRect expected;
};

class ParseRectTest : public ::testing::TestWithParam<TRectCase> {};

TEST_P(ParseRectTest, FourValues)
{
    const auto& c = GetParam();
    TRect r{99, 99, 99, 99}; // the rectangle is cleared first
    ParseRect(c.text, r);
    EXPECT_EQ(r, c.expected) << "text: \"" << c.text << "\"";
}

// One case a line.
// clang-format off
const TRectCase kRectCases[] = {
    // The documented examples.
    TRectCase{.text = "0 10 170 470", .expected = {0, 10, 170, 470}},
    TRectCase{.text = "0,10,170,470", .expected = {0, 0, 0, 0}}, // the comma ends the scan
    TRectCase{.text = "0, 10, 170, 470", .expected = {0, 0, 0, 0}},
    TRectCase{.text = "5 6", .expected = {5, 6, 0, 0}},
    TRectCase{.text = "470 10 640 470", .expected = {470, 10, 640, 470}},
    TRectCase{.text = "", .expected = {0, 0, 0, 0}}, // empty
    TRectCase{.text = "1 2 3.5 4", .expected = {1, 2, 0, 0}},
    // A following "e", "E", "+" or "-" makes a float token too.
    TRectCase{.text = "1 2 3e5 4", .expected = {1, 2, 0, 0}},
    TRectCase{.text = "1 2 3E5 4", .expected = {1, 2, 0, 0}},
    TRectCase{.text = "1 2 3+4 4", .expected = {1, 2, 0, 0}},
    TRectCase{.text = "1 2 3-4 4", .expected = {1, 2, 0, 0}},
    TRectCase{.text = "1 2 3. 4", .expected = {1, 2, 0, 0}},
    // Signs, hexadecimal, separators.
    TRectCase{.text = "-5 -10 -0 7", .expected = {-5, -10, 0, 7}},
    TRectCase{.text = "$10 $ff $A0 $0", .expected = {16, 255, 160, 0}},
    TRectCase{.text = "1\n2\r\n3\t4", .expected = {1, 2, 3, 4}},
    TRectCase{.text = "   1   2   3   4   ", .expected = {1, 2, 3, 4}},
    TRectCase{.text = "1 2 3 4 5 6", .expected = {1, 2, 3, 4}},
    // What is not an integer ends the scan.
    TRectCase{.text = "- 1 2 3 4", .expected = {0, 0, 0, 0}}, // a lone "-"
    TRectCase{.text = "$ 1 2 3 4", .expected = {0, 0, 0, 0}}, // a lone "$"
    TRectCase{.text = "1 -$5 3 4", .expected = {1, 0, 0, 0}}, // "-" before "$"
    TRectCase{.text = "a 1 2 3", .expected = {0, 0, 0, 0}},   // a letter
    TRectCase{.text = "1 2 x 4", .expected = {1, 2, 0, 0}},
    TRectCase{.text = "12abc 3 4 5", .expected = {12, 0, 0, 0}}, // "12" then the identifier "abc"
    TRectCase{.text = "1 2 --3 4", .expected = {1, 2, 0, 0}},
    TRectCase{.text = std::string("1 2\0 3 4", 8), .expected = {1, 2, 0, 0}},
    // Beyond the 32-bit range only the low 32 bits are kept.
    TRectCase{.text = "4294967296 4294967297 -1 2147483648", .expected = {0, 1, -1, INT_MIN}},
    TRectCase{.text = "$1FFFFFFFF $80000000 -4294967297 99999999999999999999",
              .expected = {-1, INT_MIN, -1, 1661992959}}, // 99999999999999999999 mod 2^32
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, ParseRectTest, ::testing::ValuesIn(kRectCases));

struct TRectNCase {
    std::string text;
    TRect expected;
    int32_t n; // n starts at 77
};

class ParseRectNTest : public ::testing::TestWithParam<TRectNCase> {};

TEST_P(ParseRectNTest, FifthValue)
{
    const auto& c = GetParam();
    TRect r{99, 99, 99, 99};
    int32_t n = 77;
    ParseRect(c.text, r, n);
    EXPECT_EQ(r, c.expected) << "text: \"" << c.text << "\"";
    EXPECT_EQ(n, c.n) << "text: \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(Table, ParseRectNTest,
                         ::testing::Values(TRectNCase{"1 2 3 4 255", {1, 2, 3, 4}, 255},
                                           TRectNCase{"1 2 3 4", {1, 2, 3, 4}, 77}, // n keeps its value
                                           TRectNCase{"1 2 3", {1, 2, 3, 0}, 77},   // four not reached
                                           TRectNCase{"", {0, 0, 0, 0}, 77},
                                           TRectNCase{"1 2 3 4 5.5", {1, 2, 3, 4}, 77}, // a float
                                           TRectNCase{"1 2 3 4 $FF", {1, 2, 3, 4}, 255},
                                           TRectNCase{"1 2 3 4 -7 8", {1, 2, 3, 4}, -7},
                                           TRectNCase{"0 0 640 480\n12\n", {0, 0, 640, 480}, 12}));

struct TBlendCase {
    uint32_t a;
    uint32_t b;
    float f;
    uint32_t expected;
};

class BlendColorsTest : public ::testing::TestWithParam<TBlendCase> {};

TEST_P(BlendColorsTest, PerByte)
{
    const auto& c = GetParam();
    EXPECT_EQ(BlendColors(c.a, c.b, c.f), c.expected)
        << std::hex << "a=" << c.a << " b=" << c.b << std::dec << " f=" << c.f;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BlendColorsTest,
    ::testing::Values(
        // The documented example: 0.5*0 + 0.5*255 = 127.5 rounds to the even 128.
        TBlendCase{.a = 0x0000FF00, .b = 0x00FFFFFF, .f = 0.5f, .expected = 0x0080FF80},
        TBlendCase{.a = 0x00123456, .b = 0x00ABCDEF, .f = 1.0f, .expected = 0x00123456}, // f = 1 gives a
        TBlendCase{.a = 0x00123456, .b = 0x00ABCDEF, .f = 0.0f, .expected = 0x00ABCDEF}, // f = 0 gives b
        // Bits 24..31 of the inputs are ignored and 0 in the result.
        TBlendCase{.a = 0xFF123456, .b = 0xAA654321, .f = 1.0f, .expected = 0x00123456},
        TBlendCase{.a = 0xFFFFFFFF, .b = 0xFFFFFFFF, .f = 0.5f, .expected = 0x00FFFFFF},
        // Halves go to the even neighbour: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, 3.5 -> 4.
        TBlendCase{.a = 0x00000001, .b = 0, .f = 0.5f, .expected = 0x00000000},
        TBlendCase{.a = 0x00000003, .b = 0, .f = 0.5f, .expected = 0x00000002},
        TBlendCase{.a = 0x00000005, .b = 0, .f = 0.5f, .expected = 0x00000002},
        TBlendCase{.a = 0x00000007, .b = 0, .f = 0.5f, .expected = 0x00000004},
        TBlendCase{.a = 0x00FF0000, .b = 0, .f = 0.5f, .expected = 0x00800000}, // 127.5 -> 128
        TBlendCase{.a = 0x00FD0000, .b = 0, .f = 0.5f, .expected = 0x007E0000}, // 126.5 -> 126
        // Bytes are independent.
        TBlendCase{.a = 0x00102030, .b = 0x00302010, .f = 0.5f, .expected = 0x00202020},
        TBlendCase{.a = 0x000000FF, .b = 0, .f = 0.25f, .expected = 0x00000040},         // 63.75 -> 64
        TBlendCase{.a = 0x00000064, .b = 0x000000C8, .f = 0.3f, .expected = 0x000000AA}, // 30 + 140 = 170
        // Outside 0..1 (callers avoid it) only the low 8 bits are used.
        TBlendCase{.a = 0x000000C8, .b = 0, .f = 2.0f, .expected = 0x00000090},  // 400 -> 144
        TBlendCase{.a = 0x0000000A, .b = 0, .f = -1.0f, .expected = 0x000000F6}, // -10 -> 246
        // Not a number: no crash, 0.
        TBlendCase{.a = 0x00FFFFFF, .b = 0x00FFFFFF, .f = NAN, .expected = 0}));

} // namespace
} // namespace rkt2
