#pragma once

#include "glow/GlowLook.h"

#include <functional>

namespace glow {

// How far apart two looks of the glow are on an 8-bit screen: the larger of
// the two opacities' changes, in steps of 1/255.
int visibleSteps(const GlowLook& a, const GlowLook& b);

// When the breath's next frame is due, given the look last shown. Frames fall
// on the ticks now + k * tick (k from 1); a frame comes on the last tick
// before the change would grow past largestStep, and on the tick where the
// change is largest when the breath turns before that (its brightest and
// faintest moments are always shown). A breath of 3.2 s so needs only as
// many frames as its steps take, each no bigger than largestStep: fewer
// where it moves slowly, none where nothing would show. Looks no further than
// longestWait ahead: the time then, with nothing due before it.
double nextBreathFrame(const std::function<GlowLook(double)>& lookAt, const GlowLook& shown, double now, double tick,
                       int largestStep, double longestWait);

} // namespace glow
