#pragma once
// Small helpers shared by many units: rectangles written as text, colour
// blends and text compared without regard to case.

#include <cstdint>
#include <string_view>

namespace rkt2 {

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// "left top right bottom" as integer tokens; scanning stops at the first
// token that is not an integer. The second form also reads a fifth value into n
// (n keeps its value when there is none).
void ParseRect(std::string_view text, TRect& rect);
void ParseRect(std::string_view text, TRect& rect, int32_t& n);

// f * a + (1 - f) * b per colour byte, rounded half to even; top byte 0.
uint32_t BlendColors(uint32_t a, uint32_t b, float f);

// 'A'..'Z' to 'a'..'z'; every other byte unchanged, so names in UTF-8 and the
// user's locale make no difference.
constexpr char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal apart from the case of ASCII letters (file, section and key names).
bool SameText(std::string_view a, std::string_view b);

} // namespace rkt2
