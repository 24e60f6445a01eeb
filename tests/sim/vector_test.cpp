// Vector math: the edge cases the physics leans on.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/QRVector2D.h"

namespace rkt2 {
namespace {

TEST(Vector, NormalizeZeroAndThreeFour)
{
    struct Row {
        TVector2D in;
        TVector2D out;
    };
    const Row rows[] = {
        {.in = {0, 0}, .out = {0, 0}},
        {.in = {3, 4}, .out = {0.6f, 0.8f}},
        {.in = {0, -2}, .out = {0, -1}},
    };
    for (const Row& r : rows) {
        TVector2D v = r.in;
        Normalize(v);
        EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y));
        EXPECT_EQ(v, r.out) << r.in.x << "," << r.in.y;
    }
}

TEST(Vector, LengthsAndCross)
{
    EXPECT_EQ(Length(Vector(3, 4)), 5.0f);
    EXPECT_EQ(LengthSquared(Vector(3, 4)), 25.0f);
    EXPECT_EQ(Cross(Vector(1, 0), Vector(0, 1)), 1.0f);
    EXPECT_EQ(Cross(Vector(0, 1), Vector(1, 0)), -1.0f);
}

TEST(Vector, AngleAndFromPolar)
{
    EXPECT_EQ(Angle(Vector(0, 1)), static_cast<float>(std::numbers::pi / 2)); // down the screen
    EXPECT_EQ(Angle(Vector(0, 0)), 0.0f);
    EXPECT_EQ(Angle(Vector(-1, -0.0)), static_cast<float>(std::numbers::pi)); // (-pi, pi]
    TVector2D v;
    FromPolar(v, std::numbers::pi, 2);
    EXPECT_EQ(v.x, -2.0f);
    EXPECT_NEAR(v.y, 0.0f, 1e-6f);
    // Angle then FromPolar keeps the direction while changing the length.
    TVector2D w;
    FromPolar(w, Angle(Vector(3, 4)), 10);
    EXPECT_FLOAT_EQ(w.x, 6.0f);
    EXPECT_FLOAT_EQ(w.y, 8.0f);
}

TEST(Vector, ResultMayAliasAnOperand)
{
    TVector2D a = Vector(5, 7);
    const TVector2D b = Vector(2, 3);
    Subtract(a, b, a);
    EXPECT_EQ(a, Vector(3, 4));

    TVector2D c = Vector(1, 1);
    TVector2D d = Vector(10, 20);
    Sum(c, d, d);
    EXPECT_EQ(d, Vector(11, 21));

    TVector2D e = Vector(1, 2);
    Subtract(e, e, e); // both operands and the result are one variable
    EXPECT_EQ(e, Vector(0, 0));
}

TEST(Vector, LerpEasing)
{
    struct Row {
        double t, k;
        TVector2D expected;
    };
    const TVector2D a = Vector(0, 0), b = Vector(8, 4);
    const Row rows[] = {
        {.t = 0.5, .k = 2, .expected = {2, 1}}, // a quarter of the way
        {.t = 0.5, .k = 0, .expected = {4, 2}}, // k <= 0: linear
        {.t = 0.5, .k = -1, .expected = {4, 2}},
        {.t = 0.25, .k = 0.5, .expected = {4, 2}}, // starts fast
    };
    for (const Row& r : rows) {
        TVector2D out;
        Lerp(a, b, out, r.t, r.k);
        EXPECT_EQ(out, r.expected) << "t=" << r.t << " k=" << r.k;
    }
}

TEST(Vector, TruncTowardZero)
{
    EXPECT_EQ(TruncX(Vector(-0.5, 0)), 0);
    EXPECT_EQ(TruncX(Vector(-2.7, 0)), -2);
    EXPECT_EQ(TruncY(Vector(0, 2.7)), 2);
    EXPECT_EQ(TruncX(Vector(NAN, 0)), 0); // stays defined for any float
    EXPECT_EQ(TruncY(Vector(0, 1e30)), 2147483647);
}

TEST(Vector, SinglePrecisionRounding)
{
    // Each stored component is rounded to single precision.
    TVector2D v = Vector(0.1, 0);
    EXPECT_EQ(v.x, 0.1f);
    Scale(v, 3);
    EXPECT_EQ(v.x, static_cast<float>(double(0.1f) * 3));
    TVector2D r;
    Scaled(Vector(1, 1), r, 1.0 / 3.0);
    EXPECT_EQ(r.x, static_cast<float>(1.0 / 3.0));
}

} // namespace
} // namespace rkt2
