#pragma once

namespace glow {

// The overlay program: argv[1] is the floor server's socket path. Returns
// when the user quits from the tray menu.
int runGlow(int argc, char** argv);

} // namespace glow
