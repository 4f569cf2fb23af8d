// The overlay, except that its glow blurs the whole screen-sized layer and
// repaints the whole panel on every frame: the first comparison point for
// bench/glow_cpu.py.

#include "glow/BloomStrips.h"
#include "glow/GlowMain.h"

int main(int argc, char** argv)
{
    glow::BloomStrips::setBlur(glow::BloomStrips::Blur::WholeViewEveryFrame);
    return glow::runGlow(argc, argv);
}
