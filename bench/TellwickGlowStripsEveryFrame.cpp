// The overlay, except that its glow blurs its four edge strips again on
// every frame instead of keeping them: the honest uncached glow, the second
// comparison point for bench/glow_cpu.py. What it costs beyond ours is what
// the cache buys; what the whole-view build costs beyond it, the strips.

#include "glow/BloomStrips.h"
#include "glow/GlowMain.h"

int main(int argc, char** argv)
{
    glow::BloomStrips::setBlur(glow::BloomStrips::Blur::EdgeStripsEveryFrame);
    return glow::runGlow(argc, argv);
}
