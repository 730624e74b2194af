// The easing curves of tweens: Robert Penner's classic equations, numbered
// 0..30, with the constants rounded to single precision as the engine has
// always used them (double arithmetic on float-rounded pi, 1.70158, ...).
#pragma once

#include <string_view>

namespace quorvel {

enum Ease : int {
    EASE_LINEAR = 0,
    EASE_IN_QUAD, EASE_OUT_QUAD, EASE_INOUT_QUAD,
    EASE_IN_CUBIC, EASE_OUT_CUBIC, EASE_INOUT_CUBIC,
    EASE_IN_QUART, EASE_OUT_QUART, EASE_INOUT_QUART,
    EASE_IN_QUINT, EASE_OUT_QUINT, EASE_INOUT_QUINT,
    EASE_IN_EXPO, EASE_OUT_EXPO, EASE_INOUT_EXPO,
    EASE_IN_CIRC, EASE_OUT_CIRC, EASE_INOUT_CIRC,
    EASE_IN_SINE, EASE_OUT_SINE, EASE_INOUT_SINE,
    EASE_IN_BACK, EASE_OUT_BACK, EASE_INOUT_BACK,
    EASE_IN_ELASTIC, EASE_OUT_ELASTIC, EASE_INOUT_ELASTIC,
    EASE_IN_BOUNCE, EASE_OUT_BOUNCE, EASE_INOUT_BOUNCE,
    EASE_COUNT
};

// The value of curve ease at time t of a run of duration d from b to b + c.
// amplitude is the overshoot of the back curves and the amplitude of the
// elastic ones, period the elastic period; 0 picks each curve's default. A
// number outside 0..30 is linear. Callers keep 0 < t < d; the curves that
// name their ends (expo, elastic) answer b and b + c there.
double EaseValue(int ease, double t, double b, double c, double d, double amplitude = 0, double period = 0);

// The curve number of a script's ease name ("easein_quad" ...); any other
// name is linear (0).
int EaseFromName(std::string_view name);
// The script name of a curve; "" for linear and unknown numbers.
std::string_view EaseName(int ease);

}  // namespace quorvel
