#include "glow/GlowMain.h"

int main(int argc, char** argv)
{
    return glow::runGlow(argc, argv);
}
