#pragma once
// Two-dimensional vectors of single-precision floats: positions, speeds and
// forces in screen pixels (y grows downward, so +90 degrees points down).
// Every function computes in double precision and rounds each stored component
// and each scalar result to single precision; a result may alias an operand.

#include <cstdint>

namespace rkt2 {

struct TVector2D {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const TVector2D&, const TVector2D&) = default;
};

TVector2D Vector(double x, double y);
void SetVector(TVector2D& v, double x, double y);
void AddTo(TVector2D& a, const TVector2D& b);
void Subtract(const TVector2D& a, const TVector2D& b, TVector2D& r);
void Sum(const TVector2D& a, const TVector2D& b, TVector2D& r);
void Scaled(const TVector2D& a, TVector2D& r, double s);
void Scale(TVector2D& a, double s);
float Length(const TVector2D& v);
float LengthSquared(const TVector2D& v);
void Normalize(TVector2D& v);
void FromPolar(TVector2D& v, double angle, double length);
float Angle(const TVector2D& v);
float Cross(const TVector2D& a, const TVector2D& b);
int32_t TruncX(const TVector2D& v);
int32_t TruncY(const TVector2D& v);
void Lerp(const TVector2D& a, const TVector2D& b, TVector2D& r, double t, double k);

} // namespace rkt2
