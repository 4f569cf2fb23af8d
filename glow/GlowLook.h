#pragma once

#include "glow/VState.h"

#include <QColor>

namespace glow {

// The glow's tunables that are read each time its content is built.
struct GlowTunables {
    double coreWidth = 4;
    double bloomWidth = 26;
    double blur = 22;
    double notchRadius = 12;

    static GlowTunables fromEnvironment();
    bool operator==(const GlowTunables&) const = default;
};

// The colour of each voice state: slate, cyan, mint.
QColor stateColour(VState state);

// How the two strokes look at one moment. `lit` and `breath` run from 0 to 1:
// lit is 1 while an agent talks or the microphone listens (0 when idle, in
// between while the state changes), breath is where the breathing stands.
struct GlowLook {
    double bloomOpacity = 0;
    double coreOpacity = 0;
    double coreWidth = 0;
};
GlowLook glowLook(double lit, double breath, const GlowTunables& tunables);

// Where the breathing stands at a time since it began: up over 1.6 s with an
// ease-in-out curve, then back down, forever.
double breathAt(double seconds);

} // namespace glow
