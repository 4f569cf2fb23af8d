#pragma once

#include <functional>

// Animations are values: from, to, a start time, a duration and an easing,
// evaluated at "now". One clock serves them all, so tests can step it and a
// single switch can jump every animation to its end.
namespace paint {

enum class Easing { Linear, EaseIn, EaseOut, EaseInOut };

// Progress through an easing curve, t and the result in [0, 1]. The curves
// are the usual cubic Béziers: ease-in (0.42, 0, 1, 1), ease-out (0, 0, 0.58,
// 1), ease-in-out (0.42, 0, 0.58, 1).
double ease(Easing easing, double t);

namespace AnimationClock {
// Seconds on a monotonic clock, or the test's time when one is set.
double now();
void setManualTime(std::function<double()> source);
// When on, every animation is at its end at once (reduced motion, tests).
void setInstant(bool instant);
bool instant();
} // namespace AnimationClock

struct Animated {
    double from = 0;
    double to = 0;
    double start = 0;
    double duration = 0;
    Easing easing = Easing::Linear;

    double value(double now) const;
    double value() const { return value(AnimationClock::now()); }
    bool running(double now) const;
    bool running() const { return running(AnimationClock::now()); }

    // Heads for a new target from wherever the value is now.
    void animateTo(double target, double seconds, Easing curve);
    // Jumps without animating.
    void set(double target);
};

} // namespace paint
