#include "utils.h"

#include <cmath>
#include <optional>

namespace rkt2 {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A scanner over the text in the manner of a simple source-code tokenizer. It
// only needs to recognise integer tokens: the first token of any other kind
// ends ParseRect, so its extent does not matter.
class TIntScanner {
  public:
    explicit TIntScanner(std::string_view text) : text_(text) {}

    // The next token's value when it is an integer; nothing otherwise (and
    // at the end of the text). Values keep their low 32 bits.
    std::optional<int32_t> NextInteger()
    {
        // Blanks, tabs, line breaks and other control characters separate tokens.
        while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= ' ' && text_[pos_] != '\0')
            ++pos_;
        if (pos_ >= text_.size())
            return std::nullopt;

        uint64_t value = 0; // wraps modulo 2^64; the low 32 bits are what is kept
        const char c = text_[pos_];
        if (c == '$') {
            size_t p = pos_ + 1;
            while (p < text_.size() && HexValue(text_[p]) >= 0)
                value = value * 16 + static_cast<uint64_t>(HexValue(text_[p++]));
            if (p == pos_ + 1)
                return std::nullopt; // a lone "$"
            pos_ = p;
            return static_cast<int32_t>(static_cast<uint32_t>(value));
        }
        if (c == '-' || IsDigit(c)) {
            const bool negative = c == '-';
            size_t p = negative ? pos_ + 1 : pos_;
            const size_t digitsStart = p;
            while (p < text_.size() && IsDigit(text_[p]))
                value = value * 10 + static_cast<uint64_t>(text_[p++] - '0');
            if (p == digitsStart)
                return std::nullopt; // a lone "-"
            if (p < text_.size()) {
                const char next = text_[p];
                if (next == '.' || next == 'e' || next == 'E' || next == '+' || next == '-')
                    return std::nullopt; // a floating-point token
            }
            pos_ = p;
            if (negative)
                value = ~value + 1; // two's complement negation, defined for unsigned
            return static_cast<int32_t>(static_cast<uint32_t>(value));
        }
        return std::nullopt; // a letter, a comma, a NUL ...
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Reads up to four rectangle values; true when all four were integers.
bool ParseRectInto(TIntScanner& scanner, TRect& rect)
{
    rect = TRect{};
    for (int32_t* field : {&rect.Left, &rect.Top, &rect.Right, &rect.Bottom}) {
        const auto v = scanner.NextInteger();
        if (!v)
            return false;
        *field = *v;
    }
    return true;
}

uint32_t BlendByte(uint32_t a, uint32_t b, float f, int shift)
{
    const double ba = static_cast<double>((a >> shift) & 0xFFu);
    const double bb = static_cast<double>((b >> shift) & 0xFFu);
    const double fd = static_cast<double>(f);
    // In double every product and the sum are exact (a byte has 8 bits, f 24),
    // so the only rounding is the final one: to nearest, halves to even.
    const double v = std::nearbyint(fd * ba + (1.0 - fd) * bb);
    if (!std::isfinite(v))
        return 0;
    // The low 8 bits of the integer v, also for negative or huge values.
    double m = std::fmod(v, 256.0);
    if (m < 0)
        m += 256.0;
    return static_cast<uint32_t>(m) << shift;
}

} // namespace

void ParseRect(std::string_view text, TRect& rect)
{
    TIntScanner scanner(text);
    ParseRectInto(scanner, rect);
}

void ParseRect(std::string_view text, TRect& rect, int32_t& n)
{
    TIntScanner scanner(text);
    if (!ParseRectInto(scanner, rect))
        return;
    if (const auto v = scanner.NextInteger())
        n = *v;
}

uint32_t BlendColors(uint32_t a, uint32_t b, float f)
{
    return BlendByte(a, b, f, 0) | BlendByte(a, b, f, 8) | BlendByte(a, b, f, 16);
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

} // namespace rkt2
