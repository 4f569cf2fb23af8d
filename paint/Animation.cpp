#include "paint/Animation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace paint {

namespace {

// The y of a cubic Bézier from (0,0) to (1,1) with controls (x1,y1), (x2,y2),
// at the x given: solve x(s) = t for s by bisection, then evaluate y(s).
double cubicBezier(double x1, double y1, double x2, double y2, double t)
{
    auto coord = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    double low = 0, high = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        s = (low + high) / 2;
        if (coord(x1, x2, s) < t)
            low = s;
        else
            high = s;
    }
    return coord(y1, y2, s);
}

std::function<double()>& manualSource()
{
    static std::function<double()> source;
    return source;
}

bool& instantFlag()
{
    static bool flag = false;
    return flag;
}

} // namespace

double ease(Easing easing, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (easing) {
    case Easing::Linear:
        return t;
    case Easing::EaseIn:
        return cubicBezier(0.42, 0, 1, 1, t);
    case Easing::EaseOut:
        return cubicBezier(0, 0, 0.58, 1, t);
    case Easing::EaseInOut:
        return cubicBezier(0.42, 0, 0.58, 1, t);
    }
    return t;
}

double AnimationClock::now()
{
    if (manualSource())
        return manualSource()();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void AnimationClock::setManualTime(std::function<double()> source)
{
    manualSource() = std::move(source);
}

void AnimationClock::setInstant(bool instant)
{
    instantFlag() = instant;
}

bool AnimationClock::instant()
{
    return instantFlag();
}

double Animated::value(double now) const
{
    if (duration <= 0 || AnimationClock::instant())
        return to;
    const double t = (now - start) / duration;
    if (t >= 1)
        return to;
    if (t <= 0)
        return from;
    return from + (to - from) * ease(easing, t);
}

bool Animated::running(double now) const
{
    return duration > 0 && !AnimationClock::instant() && now < start + duration;
}

void Animated::animateTo(double target, double seconds, Easing curve)
{
    const double now = AnimationClock::now();
    from = value(now);
    to = target;
    start = now;
    duration = seconds;
    easing = curve;
}

void Animated::set(double target)
{
    from = to = target;
    duration = 0;
}

} // namespace paint
