#include "glow/GlowLook.h"

#include "glow/EnvDouble.h"

#include "paint/Animation.h"
#include "paint/Brand.h"

#include <algorithm>
#include <cmath>

namespace glow {

namespace {

constexpr double kBreathSeconds = 1.6;

double mix(double from, double to, double t) { return from + (to - from) * t; }

} // namespace

GlowTunables GlowTunables::fromEnvironment()
{
    const GlowTunables defaults;
    return {
        envDouble("TW_GLOW_WIDTH", defaults.coreWidth),
        envDouble("TW_GLOW_BLOOM", defaults.bloomWidth),
        envDouble("TW_GLOW_BLUR", defaults.blur),
        envDouble("TW_GLOW_NOTCH_RADIUS", defaults.notchRadius),
    };
}

QColor stateColour(VState state)
{
    switch (state) {
    case VState::talking:
        return tellwick::Brand::cyan();
    case VState::listening:
        return tellwick::Brand::mint();
    case VState::idle:
        break;
    }
    return tellwick::Brand::slate();
}

GlowLook glowLook(double lit, double breath, const GlowTunables& tunables)
{
    // Lit, the breath swings the bloom between 0.3 and 0.75 and the core
    // between 0.5 and 1; unlit, both rest low and the core thins.
    const double litBloom = mix(0.3, 0.75, breath);
    const double litCore = mix(0.5, 1.0, breath);
    const double unlitWidth = std::max(tunables.coreWidth - 2, 2.0);
    return {
        mix(0.1, litBloom, lit),
        mix(0.22, litCore, lit),
        mix(unlitWidth, tunables.coreWidth, lit),
    };
}

double breathAt(double seconds)
{
    if (!(seconds > 0))
        return 0;
    const double phase = std::fmod(seconds, 2 * kBreathSeconds) / kBreathSeconds;
    const double t = phase <= 1 ? phase : 2 - phase;
    return paint::ease(paint::Easing::EaseInOut, t);
}

} // namespace glow
