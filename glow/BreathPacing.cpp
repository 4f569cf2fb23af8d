#include "glow/BreathPacing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace glow {

namespace {

int level(double opacity)
{
    return std::isfinite(opacity) ? int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)) : 0;
}

// How far a look has come from the one shown: its largest step, and, to see
// the breath turn, the steps of both opacities together (they move the same
// way until it turns; one may still move when the other has stopped).
struct Distance {
    int largest;
    int total;
};

Distance distance(const GlowLook& shown, const GlowLook& look)
{
    const int bloom = std::abs(level(shown.bloomOpacity) - level(look.bloomOpacity));
    const int core = std::abs(level(shown.coreOpacity) - level(look.coreOpacity));
    return { std::max(bloom, core), bloom + core };
}

} // namespace

int visibleSteps(const GlowLook& a, const GlowLook& b)
{
    return distance(a, b).largest;
}

double nextBreathFrame(const std::function<GlowLook(double)>& lookAt, const GlowLook& shown, double now,
                       const BreathPace& pace)
{
    if (!(pace.tick > 0))
        return now;
    // A whole number of ticks, however the division rounds.
    const int ticks = std::max(1, int(std::floor(pace.longestWait / pace.tick + 1e-9)));
    Distance here = distance(shown, lookAt(now + pace.tick));
    for (int k = 1; k <= ticks; ++k) {
        const double at = now + k * pace.tick;
        const Distance next = distance(shown, lookAt(at + pace.tick));
        const bool stood = k * pace.tick >= pace.slowFrame - 1e-9;
        if (here.largest >= pace.largestStep || (stood && here.largest >= pace.slowStep)
            || (here.largest >= 1 && (next.largest > pace.largestStep || next.total < here.total)))
            return at;
        here = next;
    }
    return now + ticks * pace.tick;
}

} // namespace glow
