#pragma once
// Small helpers shared by many units: rectangles written as text and colour blends.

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

} // namespace rkt2
