/*
 * Does the vector arithmetic for movement and drawing. Components are widened to double, combined,
 * and rounded to float once on storing. Functions with a separate result keep what they still need
 * of the operands in locals before writing, so the result may be one of the operands.
 */
#include "QRVector2D.h"

#include <cmath>
#include <limits>

namespace rkt2 {

namespace {
// Float-to-int truncation that stays defined for any input: values beyond the
// 32-bit range saturate and NaN gives 0.
int32_t TruncToInt(float f)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(f))
        return 0;
    // As a float this constant is 2147483648, the first value out of range; the next float below
    // it, 2147483520, still converts.
    if (f >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (f <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}
} // namespace

TVector2D Vector(double x, double y)
{
    return TVector2D{static_cast<float>(x), static_cast<float>(y)};
}

void SetVector(TVector2D& v, double x, double y)
{
    v.x = static_cast<float>(x);
    v.y = static_cast<float>(y);
}

void AddTo(TVector2D& a, const TVector2D& b)
{
    const TVector2D c = b;
    a.x = static_cast<float>(double(a.x) + c.x);
    a.y = static_cast<float>(double(a.y) + c.y);
}

void Subtract(const TVector2D& a, const TVector2D& b, TVector2D& r)
{
    // Allows Subtract(a, b, b): with a = (5, 7) and b = (2, 3), b becomes (3, 4).
    const TVector2D c = b;
    const double ay = a.y;
    r.x = static_cast<float>(double(a.x) - c.x);
    r.y = static_cast<float>(ay - c.y);
}

void Sum(const TVector2D& a, const TVector2D& b, TVector2D& r)
{
    const TVector2D c = b;
    const double ay = a.y;
    r.x = static_cast<float>(double(a.x) + c.x);
    r.y = static_cast<float>(ay + c.y);
}

void Scaled(const TVector2D& a, TVector2D& r, double s)
{
    const TVector2D c = a;
    r.x = static_cast<float>(c.x * s);
    r.y = static_cast<float>(c.y * s);
}

void Scale(TVector2D& a, double s)
{
    a.x = static_cast<float>(a.x * s);
    a.y = static_cast<float>(a.y * s);
}

float Length(const TVector2D& v)
{
    // Squaring in double keeps large components from overflowing: 1e30 squared does not fit a
    // float.
    return static_cast<float>(std::sqrt(double(v.x) * v.x + double(v.y) * v.y));
}

float LengthSquared(const TVector2D& v)
{
    return static_cast<float>(double(v.x) * v.x + double(v.y) * v.y);
}

void Normalize(TVector2D& v)
{
    const float len = Length(v);
    // A zero vector has no direction and stays zero instead of being divided by 0; (3, 4) has
    // length 5 and becomes (0.6, 0.8).
    if (len == 0.0f) {
        v = TVector2D{};
        return;
    }
    v.x = static_cast<float>(double(v.x) / len);
    v.y = static_cast<float>(double(v.y) / len);
}

void FromPolar(TVector2D& v, double angle, double length)
{
    v.x = static_cast<float>(length * std::cos(angle));
    v.y = static_cast<float>(length * std::sin(angle));
}

float Angle(const TVector2D& v)
{
    // Gives zero vectors the angle 0 whatever the signs of their zeros; atan2 would answer pi for
    // a negative zero x.
    if (v.x == 0.0f && v.y == 0.0f)
        return 0.0f;
    const double a = std::atan2(double(v.y), double(v.x));
    // atan2 answers -pi for a negative zero y; the range is (-pi, pi].
    return static_cast<float>(a <= -M_PI ? M_PI : a);
}

float Cross(const TVector2D& a, const TVector2D& b)
{
    return static_cast<float>(double(a.x) * b.y - double(a.y) * b.x);
}

int32_t TruncX(const TVector2D& v)
{
    return TruncToInt(v.x);
}

int32_t TruncY(const TVector2D& v)
{
    return TruncToInt(v.y);
}

void Lerp(const TVector2D& a, const TVector2D& b, TVector2D& r, double t, double k)
{
    // A k of 0 or less means a straight blend. With k = 2, t = 0.5 gives w = 0.25, so from 0 to
    // 100 yields 25. t is not clamped, and a negative t with a fractional k gives NaN.
    const double w = k > 0 ? std::pow(t, k) : t;
    const TVector2D from = a;
    const TVector2D to = b;
    r.x = static_cast<float>(from.x + (double(to.x) - from.x) * w);
    r.y = static_cast<float>(from.y + (double(to.y) - from.y) * w);
}

} // namespace rkt2
