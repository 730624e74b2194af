// The 31 easing curves. The constants are the single-precision values the
// engine's curves were always computed with, widened to double, so that a
// script's motion lands on the same pixels as it always did.
#include "layer/easing.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// Computes one value of a tween curve from its number, and maps curves to and from their script
// names. EaseValue turns t into u = t / d for the single curves and v = 2u for the in-out ones,
// whose first half is v < 1. The bounce and elastic curves share the helpers above it, and the
// constants here are doubles widened from floats.
constexpr double kHalfPi = static_cast<double>(1.5707963705062866f);
constexpr double kPi = static_cast<double>(3.1415927410125732f);
constexpr double kTwoPi = static_cast<double>(6.2831854820251465f);
constexpr double kBackOvershoot = static_cast<double>(1.70158f);
constexpr double kBackInOutFactor = static_cast<double>(1.525f);
// The default elastic period is a share of the duration: EaseValue multiplies it by d when period
// is 0.
constexpr double kElasticPeriod = static_cast<double>(0.3f);
// 0.3 * 1.5 worked out in single precision: a little above 0.45f.
constexpr double kElasticInOutPeriod = static_cast<double>(0.3f * 1.5f);

// Indexed by curve number in the enum's order. Slot 0 is empty, so linear has no name and the
// lookup starts at 1.
constexpr std::string_view kNames[EASE_COUNT] = {
    "",
    "easein_quad", "easeout_quad", "easeinout_quad",
    "easein_cubic", "easeout_cubic", "easeinout_cubic",
    "easein_quart", "easeout_quart", "easeinout_quart",
    "easein_quint", "easeout_quint", "easeinout_quint",
    "easein_expo", "easeout_expo", "easeinout_expo",
    "easein_circ", "easeout_circ", "easeinout_circ",
    "easein_sine", "easeout_sine", "easeinout_sine",
    "easein_back", "easeout_back", "easeinout_back",
    "easein_elastic", "easeout_elastic", "easeinout_elastic",
    "easein_bounce", "easeout_bounce", "easeinout_bounce",
};

// The bounce of the out curve at x, scaled by c.
double Bounce(double x, double c, double d)
{
    // r runs from 0 to 1 over the run and falls into one of four parabolic arcs. At r = 1 the last
    // arc gives q of about 0.045, so 7.5625 q² of about 0.0156, plus 0.984375, which is about 1,
    // so the result is about c.
    const double r = x / d;
    if (r < static_cast<double>(1 / 2.75f)) return c * (7.5625 * r * r);
    if (r < static_cast<double>(2 / 2.75f)) {
        const double q = r - static_cast<double>(1.5f / 2.75f);
        return c * (7.5625 * q * q + 0.75);
    }
    if (r < static_cast<double>(2.5f / 2.75f)) {
        const double q = r - static_cast<double>(2.25f / 2.75f);
        return c * (7.5625 * q * q + 0.9375);
    }
    const double q = r - static_cast<double>(2.625f / 2.75f);
    return c * (7.5625 * q * q + 0.984375);
}

// Amplitude a and phase s of the elastic curves. The amplitude counts only
// when it reaches the whole part of the change; below that the curve swings
// by the change itself.
void ElasticShape(double c, double amplitude, double p, double& a, double& s)
{
    a = amplitude;
    // The example c = 100 with amplitude 0 or 50 falls back to a = 100 and s = p / 4.
    if (a == 0 || a < std::fabs(std::trunc(c))) {
        a = c;
        // A quarter period starts the sine at its peak for full amplitude.
        s = p / 4;
        return;
    }
    // An amplitude between the whole part and the change itself would take
    // asin out of its domain; the curve then swings as at full amplitude.
    s = p / kTwoPi * std::asin(std::clamp(c / a, -1.0, 1.0));
}

}  // namespace

double EaseValue(int ease, double t, double b, double c, double d, double amplitude, double period)
{
    // Neither quotient is guarded, so d must be nonzero.
    const double u = t / d;
    const double v = t / (d / 2);
    switch (ease) {
    case EASE_IN_QUAD: return c * u * u + b;
    case EASE_OUT_QUAD: return -c * u * (u - 2) + b;
    case EASE_INOUT_QUAD:
        if (v < 1) return c / 2 * v * v + b;
        // At the midpoint v = 1 this branch gives -c/2 · (0 · -2 - 1) = c/2, which meets the first
        // half.
        return -c / 2 * ((v - 1) * (v - 3) - 1) + b;
    case EASE_IN_CUBIC: return c * u * u * u + b;
    case EASE_OUT_CUBIC: {
        const double w = u - 1;
        return c * (w * w * w + 1) + b;
    }
    case EASE_INOUT_CUBIC: {
        if (v < 1) return c / 2 * v * v * v + b;
        const double w = v - 2;
        return c / 2 * (w * w * w + 2) + b;
    }
    case EASE_IN_QUART: return c * u * u * u * u + b;
    case EASE_OUT_QUART: {
        const double w = u - 1;
        return -c * (w * w * w * w - 1) + b;
    }
    case EASE_INOUT_QUART: {
        if (v < 1) return c / 2 * v * v * v * v + b;
        const double w = v - 2;
        return -c / 2 * (w * w * w * w - 2) + b;
    }
    case EASE_IN_QUINT: return c * u * u * u * u * u + b;
    case EASE_OUT_QUINT: {
        const double w = u - 1;
        return c * (w * w * w * w * w + 1) + b;
    }
    case EASE_INOUT_QUINT: {
        if (v < 1) return c / 2 * v * v * v * v * v + b;
        const double w = v - 2;
        return c / 2 * (w * w * w * w * w + 2) + b;
    }
    case EASE_IN_EXPO:
        // Without this guard, 2^(10(0 - 1)) is 1/1024, so the run would start c/1024 above b.
        if (t == 0) return b;
        return c * std::pow(2.0, 10 * (u - 1)) + b;
    case EASE_OUT_EXPO:
        // Likewise 1 - 2^-10 would stop the run at 1023/1024 of c.
        if (t == d) return b + c;
        return c * (1 - std::pow(2.0, -10 * u)) + b;
    case EASE_INOUT_EXPO:
        if (t == 0) return b;
        if (t == d) return b + c;
        if (v < 1) return c / 2 * std::pow(2.0, 10 * (v - 1)) + b;
        return c / 2 * (2 - std::pow(2.0, -10 * (v - 1))) + b;
    case EASE_IN_CIRC: return -c * (std::sqrt(1 - u * u) - 1) + b;
    case EASE_OUT_CIRC: {
        const double w = u - 1;
        return c * std::sqrt(1 - w * w) + b;
    }
    case EASE_INOUT_CIRC: {
        if (v < 1) return -c / 2 * (std::sqrt(1 - v * v) - 1) + b;
        const double w = v - 2;
        return c / 2 * (std::sqrt(1 - w * w) + 1) + b;
    }
    case EASE_IN_SINE: return -c * std::cos(u * kHalfPi) + c + b;
    case EASE_OUT_SINE: return c * std::sin(u * kHalfPi) + b;
    // Uses t / d directly rather than u. This is the same ratio.
    case EASE_INOUT_SINE: return -c / 2 * (std::cos(kPi * t / d) - 1) + b;
    case EASE_IN_BACK: {
        // amplitude 0 means the default overshoot; any other value, negative included, is used as
        // given.
        const double s = amplitude != 0 ? amplitude : kBackOvershoot;
        return c * u * u * ((s + 1) * u - s) + b;
    }
    case EASE_OUT_BACK: {
        const double s = amplitude != 0 ? amplitude : kBackOvershoot;
        const double w = u - 1;
        return c * (w * w * ((s + 1) * w + s) + 1) + b;
    }
    case EASE_INOUT_BACK: {
        // The in-out curve scales either overshoot by the in-out factor, so a given amplitude
        // overshoots more here than in the single curves.
        const double s = (amplitude != 0 ? amplitude : kBackOvershoot) * kBackInOutFactor;
        if (v < 1) return c / 2 * (v * v * ((s + 1) * v - s)) + b;
        const double w = v - 2;
        return c / 2 * (w * w * ((s + 1) * w + s) + 2) + b;
    }
    case EASE_IN_ELASTIC: {
        if (t == 0) return b;
        // The end test is on u rather than t, so it holds whenever t / d rounds to exactly 1.
        if (u == 1) return b + c;
        // The default period is proportional to the duration. With d = 2, p is about 0.6.
        const double p = period != 0 ? period : d * kElasticPeriod;
        double a, s;
        ElasticShape(c, amplitude, p, a, s);
        const double w = u - 1;
        return -(a * std::pow(2.0, 10 * w) * std::sin((w * d - s) * kTwoPi / p)) + b;
    }
    case EASE_OUT_ELASTIC: {
        if (t == 0) return b;
        if (u == 1) return b + c;
        const double p = period != 0 ? period : d * kElasticPeriod;
        double a, s;
        ElasticShape(c, amplitude, p, a, s);
        return a * std::pow(2.0, -10 * u) * std::sin((u * d - s) * kTwoPi / p) + c + b;
    }
    case EASE_INOUT_ELASTIC: {
        if (t == 0) return b;
        // v is 2 exactly at t = d, so this is the end of the in-out run.
        if (v == 2) return b + c;
        const double p = period != 0 ? period : d * kElasticInOutPeriod;
        double a, s;
        ElasticShape(c, amplitude, p, a, s);
        const double w = v - 1;
        if (v < 1) return -0.5 * a * std::pow(2.0, 10 * w) * std::sin((w * d - s) * kTwoPi / p) + b;
        return 0.5 * a * std::pow(2.0, -10 * w) * std::sin((w * d - s) * kTwoPi / p) + c + b;
    }
    // The in curve is the out bounce run backwards and mirrored: at t = 0 Bounce(d) is about c, so
    // the value is about b.
    case EASE_IN_BOUNCE: return c - Bounce(d - t, c, d) + b;
    case EASE_OUT_BOUNCE: return Bounce(t, c, d) + b;
    case EASE_INOUT_BOUNCE:
        // Each half plays a whole bounce in half the time: the first half mirrored on 2t, the
        // second shifted by c/2.
        if (t < d / 2) return (c - Bounce(d - 2 * t, c, d)) / 2 + b;
        return Bounce(2 * t - d, c, d) / 2 + c / 2 + b;
    // Linear also covers 0 and every number outside the table.
    default: return c * t / d + b;
    }
}

int EaseFromName(std::string_view name)
{
    // Returns early so the empty string never reaches the loop, even though slot 0 holds "".
    if (name.empty()) return EASE_LINEAR;
    // Names are distinct, so the first match is the only one.
    for (int i = 1; i < EASE_COUNT; ++i)
        if (kNames[i] == name) return i;
    return EASE_LINEAR;
}

std::string_view EaseName(int ease)
{
    // The range check keeps a negative or too-large number from indexing past the table. 0 gives
    // an empty view as well.
    return ease > 0 && ease < EASE_COUNT ? kNames[ease] : std::string_view();
}

}  // namespace quorvel
