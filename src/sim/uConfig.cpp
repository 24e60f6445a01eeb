#include "sim/uConfig.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "app/DirTravel.h"
#include "app/ProfileFields.h"
#include "app/uSettings.h"

namespace rkt2 {

namespace {

constexpr std::string_view kSection = "GameConfig";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Checks the accepted shape and writes it in the form std::from_chars reads
// (decimal point, no leading '+', no blanks) into out; the length, or 0 when
// the text is not a number of that shape.
constexpr size_t kMaxFloatText = 2048; // profile values are at most 2047 characters

size_t NormalizeFloatText(std::string_view t, std::array<char, kMaxFloatText>& out)
{
    while (!t.empty() && IsBlank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back()))
        t.remove_suffix(1);
    if (t.empty() || t.size() >= out.size())
        return 0;
    size_t n = 0;
    size_t i = 0;
    auto copyDigits = [&] {
        size_t count = 0;
        while (i < t.size() && IsDigit(t[i])) {
            out[n++] = t[i++];
            ++count;
        }
        return count;
    };
    if (t[i] == '+' || t[i] == '-') {
        if (t[i] == '-')
            out[n++] = '-';
        ++i;
    }
    size_t digits = copyDigits();
    if (i < t.size() && t[i] == ',') {
        out[n++] = '.';
        ++i;
        digits += copyDigits();
    }
    if (digits == 0)
        return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        out[n++] = 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            out[n++] = t[i++];
        if (copyDigits() == 0)
            return 0;
    }
    if (i != t.size())
        return 0; // a decimal point, a letter, a second comma...
    return n;
}

// For a normalized number that std::from_chars found out of double range:
// whether it is too small (its first significant digit lies below the units),
// rather than too large. Out of range means the magnitude is beyond 10^+-300,
// so the sign of that position decides.
bool IsTooSmall(std::string_view t)
{
    size_t i = 0;
    if (i < t.size() && t[i] == '-')
        ++i;
    int64_t intDigits = 0; // significant digits before the point
    int64_t fracZeros = 0; // zeros after the point before the first significant one
    bool significant = false;
    for (; i < t.size() && IsDigit(t[i]); ++i)
        if (significant || t[i] != '0') {
            significant = true;
            ++intDigits;
        }
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && IsDigit(t[i]); ++i)
            if (!significant) {
                if (t[i] == '0')
                    ++fracZeros;
                else
                    significant = true;
            }
    int64_t exponent = 0;
    if (i < t.size() && t[i] == 'e') {
        ++i;
        const bool negative = i < t.size() && t[i] == '-';
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        for (; i < t.size() && IsDigit(t[i]); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (t[i] - '0'), int64_t(1) << 40);
        if (negative)
            exponent = -exponent;
    }
    const int64_t lead = intDigits > 0 ? intDigits - 1 : -fracZeros - 1;
    return lead + exponent < 0;
}

// A decimal-comma number ("0,8"). The value is taken whole (not cut as text
// is): a number longer than the float reader takes is unreadable, not a
// shorter number.
struct TDecimalCommaField {
    using Type = float;
};

float ReadField(TDecimalCommaField, const TProfileFile& f, std::string_view section, std::string_view key, float def)
{
    const auto v = f.Value(section, key);
    return v ? ParseConfigFloat(*v, def) : def;
}

// Four integers "left top right bottom". The default applies only when the key
// is missing: a present but empty value is the rectangle (0, 0, 0, 0).
struct TRectField {
    using Type = TRect;
};

TRect ReadField(TRectField, const TProfileFile& f, std::string_view section, std::string_view key, const TRect& def)
{
    const auto v = f.Value(section, key);
    if (!v)
        return def;
    TRect r;
    ParseRect(*v, r);
    return r;
}

using C = TGameConfig;
using TFloat = TDecimalCommaField;

// The keys of a physics setup, in the record's order. ServeLock is not one: only the network match
// sets it, after reading.
constexpr TProfileField<TGameConfig> kConfigFields[] = {
    Field<TIntegerField, &C::PointsToWin>(kSection, "PointsToWin"),
    Field<TFloat, &C::BatReflectionFactor>(kSection, "BatReflectionFactor"),
    Field<TFloat, &C::BatMaxSpeed>(kSection, "BatMaxSpeed"),
    Field<TFloat, &C::BatAccel>(kSection, "BatAccel"),
    Field<TFloat, &C::BatDamp>(kSection, "BatDamp"),
    Field<TFloat, &C::BatHitFactor>(kSection, "BatHitFactor"),
    Field<TIntegerField, &C::BatWidth>(kSection, "BatWidth"),
    Field<TIntegerField, &C::BatHeight>(kSection, "BatHeight"),
    Field<TFloat, &C::BatSpinFactor>(kSection, "BatSpinFactor"),
    Field<TFloat, &C::BatServeFactor>(kSection, "BatServeFactor"),
    Field<TFloat, &C::BallMaxSpeed>(kSection, "BallMaxSpeed"),
    Field<TFloat, &C::BallMinSpeed>(kSection, "BallMinSpeed"),
    Field<TFloat, &C::BallSpinFactor>(kSection, "BallSpinFactor"),
    Field<TFloat, &C::BallMaxSpin>(kSection, "BallMaxSpin"),
    Field<TFloat, &C::BallDamp>(kSection, "BallDamp"),
    Field<TFloat, &C::BallSpinDamp>(kSection, "BallSpinDamp"),
    Field<TFloat, &C::BallPushFactor>(kSection, "BallPushFactor"),
    Field<TBoolField, &C::BallChangeColor>(kSection, "BallChangeColor"),
    Field<TIntegerField, &C::BallSize>(kSection, "BallSize"),
    Field<TBoolField, &C::BallCrazySpin>(kSection, "BallCrazySpin"),
    Field<TFloat, &C::BallElasticity>(kSection, "BallElasticity"),
    Field<TFloat, &C::SmashThreshold>(kSection, "SmashThreshold"),
    Field<TFloat, &C::SpinThreshold>(kSection, "SpinThreshold"),
    Field<TRectField, &C::PlayArea>(kSection, "PlayArea"),
    Field<TRectField, &C::LeftArea>(kSection, "LeftArea"),
    Field<TRectField, &C::RightArea>(kSection, "RightArea"),
};

} // namespace

float ParseConfigFloat(const std::string& text, float def)
{
    std::array<char, kMaxFloatText> buf;
    const size_t n = NormalizeFloatText(text, buf);
    if (n == 0)
        return def;
    double d = 0.0;
    const char* first = buf.data();
    const char* last = first + n;
    const auto [ptr, ec] = std::from_chars(first, last, d, std::chars_format::general);
    // A well-formed number too small for a double converts to 0, as it would
    // in single precision anyway; only one too large is unreadable.
    if (ec == std::errc::result_out_of_range && ptr == last && IsTooSmall(std::string_view(first, n)))
        return *first == '-' ? -0.0f : 0.0f;
    if (ec != std::errc() || ptr != last)
        return def;
    // Stored in single precision: a value beyond its range is as unreadable as junk.
    if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
        return def;
    return static_cast<float>(d);
}

void LoadDefaultGameConfig(TGameConfig& config)
{
    LoadGameConfig(std::string(), config);
}

void LoadGameConfig(const std::string& fileName, TGameConfig& config)
{
    TProfileFile f;
    if (!fileName.empty())
        f.Load(ResolvePath(fileName)); // a missing file reads as empty: every default
    TGameConfig c = ReadFields<TGameConfig>(f, kConfigFields);
    c.ServeLock = 0.0f; // not a setup key: only the network match sets it, after reading
    config = c;
}

} // namespace rkt2
