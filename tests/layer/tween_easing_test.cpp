// The 31 easing curves against values worked out here from Penner's
// equations with the single-precision constants written out in decimal.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "layer/easing.h"

namespace quorvel {
namespace {

constexpr double kHalfPi = 1.5707963705062866;
constexpr double kPi = 3.1415927410125732;
constexpr double kTwoPi = 6.2831854820251465;
constexpr double kS = 1.7015800476074219;

// A curve written out for b = 0, c = 1, d = 1 at time x (0 < x < 1), and the
// general value b + c * unit(t / d) for the curves that scale that way.
double Elastic(int kind, double x, double c, double d)
{
    // Default amplitude: a = c, s = p / 4.
    const double t = x * d;
    if (kind == 0) {
        const double p = d * 0.30000001192092896;
        const double s = p / 4;
        return -(c * std::exp2(10 * (x - 1)) * std::sin(((x - 1) * d - s) * kTwoPi / p));
    }
    if (kind == 1) {
        const double p = d * 0.30000001192092896;
        const double s = p / 4;
        return c * std::exp2(-10 * x) * std::sin((x * d - s) * kTwoPi / p) + c;
    }
    const double p = d * 0.45000001788139343;
    const double s = p / 4;
    const double v = t / (d / 2);
    if (v < 1) return -0.5 * c * std::exp2(10 * (v - 1)) * std::sin(((v - 1) * d - s) * kTwoPi / p);
    return 0.5 * c * std::exp2(-10 * (v - 1)) * std::sin(((v - 1) * d - s) * kTwoPi / p) + c;
}

double OutBounceUnit(double r)
{
    if (r < 0.3636363744735718) return 7.5625 * r * r;
    if (r < 0.7272727489471436) return 7.5625 * std::pow(r - 0.5454545617103577, 2) + 0.75;
    if (r < 0.9090909361839294) return 7.5625 * std::pow(r - 0.8181818127632141, 2) + 0.9375;
    return 7.5625 * std::pow(r - 0.9545454382896423, 2) + 0.984375;
}

// Each curve on the unit run: fraction of the change done at fraction x.
double Unit(int ease, double x)
{
    const double v = 2 * x;
    switch (ease) {
    case 1: return std::pow(x, 2);
    case 2: return 1 - std::pow(1 - x, 2);
    case 3: return v < 1 ? std::pow(v, 2) / 2 : 1 - std::pow(2 - v, 2) / 2;
    case 4: return std::pow(x, 3);
    case 5: return 1 - std::pow(1 - x, 3);
    case 6: return v < 1 ? std::pow(v, 3) / 2 : 1 - std::pow(2 - v, 3) / 2;
    case 7: return std::pow(x, 4);
    case 8: return 1 - std::pow(1 - x, 4);
    case 9: return v < 1 ? std::pow(v, 4) / 2 : 1 - std::pow(2 - v, 4) / 2;
    case 10: return std::pow(x, 5);
    case 11: return 1 - std::pow(1 - x, 5);
    case 12: return v < 1 ? std::pow(v, 5) / 2 : 1 - std::pow(2 - v, 5) / 2;
    case 13: return std::exp2(10 * x - 10);
    case 14: return 1 - std::exp2(-10 * x);
    case 15: return v < 1 ? std::exp2(10 * v - 10) / 2 : 1 - std::exp2(10 - 10 * v) / 2;
    case 16: return 1 - std::sqrt(1 - x * x);
    case 17: return std::sqrt(1 - std::pow(x - 1, 2));
    case 18: return v < 1 ? (1 - std::sqrt(1 - v * v)) / 2 : (std::sqrt(1 - std::pow(v - 2, 2)) + 1) / 2;
    case 19: return 1 - std::cos(x * kHalfPi);
    case 20: return std::sin(x * kHalfPi);
    case 21: return (1 - std::cos(kPi * x)) / 2;
    case 22: return x * x * ((kS + 1) * x - kS);
    case 23: return std::pow(x - 1, 2) * ((kS + 1) * (x - 1) + kS) + 1;
    case 24: {
        const double s = kS * 1.524999976158142;
        if (v < 1) return v * v * ((s + 1) * v - s) / 2;
        return (std::pow(v - 2, 2) * ((s + 1) * (v - 2) + s) + 2) / 2;
    }
    case 28: return 1 - OutBounceUnit(1 - x);
    case 29: return OutBounceUnit(x);
    case 30: return x < 0.5 ? (1 - OutBounceUnit(1 - 2 * x)) / 2 : OutBounceUnit(2 * x - 1) / 2 + 0.5;
    default: return x;
    }
}

const char* const kNames[31] = {
    "linear", "easein_quad", "easeout_quad", "easeinout_quad", "easein_cubic", "easeout_cubic",
    "easeinout_cubic", "easein_quart", "easeout_quart", "easeinout_quart", "easein_quint", "easeout_quint",
    "easeinout_quint", "easein_expo", "easeout_expo", "easeinout_expo", "easein_circ", "easeout_circ",
    "easeinout_circ", "easein_sine", "easeout_sine", "easeinout_sine", "easein_back", "easeout_back",
    "easeinout_back", "easein_elastic", "easeout_elastic", "easeinout_elastic", "easein_bounce",
    "easeout_bounce", "easeinout_bounce",
};

TEST(Easing, EveryCurveAtChosenPoints)
{
    // b = 20, c = -150, d = 800: a falling run, so sign slips show.
    const double b = 20, c = -150, d = 800;
    const double points[] = {1, 100, 200, 290, 399, 400, 401, 560, 700, 799};
    for (int ease = 0; ease <= 30; ++ease) {
        for (double t : points) {
            const double x = t / d;
            const double expected = ease >= 25 && ease <= 27 ? b + Elastic(ease - 25, x, c, d) : b + c * Unit(ease, x);
            const double got = EaseValue(ease, t, b, c, d);
            EXPECT_NEAR(got, expected, 1e-9 * std::max(1.0, std::fabs(expected)))
                << kNames[ease] << " at t=" << t;
        }
    }
}

TEST(Easing, NamesPickTheirCurveAndAnythingElseIsLinear)
{
    for (int ease = 1; ease <= 30; ++ease) {
        EXPECT_EQ(EaseFromName(kNames[ease]), ease);
        EXPECT_EQ(EaseName(ease), kNames[ease]);
    }
    for (const char* other : {"", "linear", "EASEIN_QUAD", "easein_quad ", "bounce"}) EXPECT_EQ(EaseFromName(other), 0);
    // An out-of-range number is linear too.
    EXPECT_DOUBLE_EQ(EaseValue(31, 25, 10, 100, 100), 35.0);
    EXPECT_DOUBLE_EQ(EaseValue(-1, 25, 10, 100, 100), 35.0);
}

TEST(Easing, TheSinglePrecisionConstantsShowInTheValues)
{
    // With the exact pi the sine curve at its middle would be exactly half
    // way; the float-rounded pi leaves a trace in the last digits.
    const double half = EaseValue(21, 500, 0, 1, 1000);
    EXPECT_EQ(half, -0.5 * (std::cos(3.1415927410125732 * 0.5) - 1));
    EXPECT_NE(half, 0.5);
    // The back overshoot at u = 0.5 uses 1.70158 as a float.
    EXPECT_EQ(EaseValue(22, 50, 0, 1, 100), 0.25 * (2.7015800476074219 * 0.5 - 1.7015800476074219));
}

TEST(Easing, EndpointsOfTheCurvesThatNameThem)
{
    for (int ease : {13, 15, 25, 26, 27}) EXPECT_EQ(EaseValue(ease, 0, 7, 3, 100), 7.0) << kNames[ease];
    for (int ease : {14, 15, 25, 26}) EXPECT_EQ(EaseValue(ease, 100, 7, 3, 100), 10.0) << kNames[ease];
    EXPECT_EQ(EaseValue(27, 100, 7, 3, 100), 10.0);
}

TEST(Easing, AmplitudeAndPeriod)
{
    // Back curves take the amplitude as their overshoot.
    EXPECT_DOUBLE_EQ(EaseValue(22, 50, 0, 1, 100, 3.0), 0.25 * (4 * 0.5 - 3));
    // Elastic: an amplitude of at least the whole part of the change sets the
    // swing; s = p / (2 pi) * asin(c / a).
    const double c = 10, a = 20, p = 40, d = 100, t = 30;
    const double s = p / 6.2831854820251465 * std::asin(c / a);
    const double expected = a * std::exp2(-10 * t / d) * std::sin((t - s) * 6.2831854820251465 / p) + c;
    EXPECT_NEAR(EaseValue(26, t, 0, c, d, a, p), expected, 1e-12);
    // An amplitude below the whole part of the change is replaced by it.
    EXPECT_NEAR(EaseValue(26, t, 0, c, d, 9.0, p), EaseValue(26, t, 0, c, d, 0.0, p), 1e-12);
    // 5.2 is not below 5 (the whole part of 5.5), so it counts; asin stays
    // defined although c / a is above 1.
    const double odd = EaseValue(26, t, 0, 5.5, d, 5.2, p);
    EXPECT_TRUE(std::isfinite(odd));
    EXPECT_NE(odd, EaseValue(26, t, 0, 5.5, d, 0.0, p));
}

}  // namespace
}  // namespace quorvel
