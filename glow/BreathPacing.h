#pragma once

#include "glow/GlowLook.h"

#include <functional>

namespace glow {

// How far apart two looks of the glow are on an 8-bit screen: the larger of
// the two opacities' changes, in steps of 1/255.
int visibleSteps(const GlowLook& a, const GlowLook& b);

// How the breath's frames are spaced. Two things make a step of the breath
// show: its size, and how long the one before it stood. Steps of a few
// 1/255 pass unseen; bigger ones look smooth only when frames come often.
struct BreathPace {
    // Frames fall on these.
    double tick = 1.0 / 60;
    // No step bigger than this, where the breath moves fastest.
    int largestStep = 6;
    // Where it moves slowly, a frame once the change has come to this many
    // steps and the last frame has stood slowFrame seconds.
    int slowStep = 3;
    double slowFrame = 0.05;
    // How far ahead to look: nothing is due before then.
    double longestWait = 1.0;
};

// When the breath's next frame is due, given the look last shown: the first
// tick after now (now + k * tick, k from 1) where the change has grown to
// largestStep, or would grow past it at the next tick; where it has come to
// slowStep and slowFrame has passed; or where the breath turns (its
// brightest and faintest moments are always shown). A breath of 3.2 s so
// takes only as many frames as those steps need: none where nothing would
// show. now + longestWait (rounded down to ticks) when nothing is due before.
double nextBreathFrame(const std::function<GlowLook(double)>& lookAt, const GlowLook& shown, double now,
                       const BreathPace& pace);

} // namespace glow
