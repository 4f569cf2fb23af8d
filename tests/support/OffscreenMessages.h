#pragma once

namespace testing {

// Qt's offscreen platform keeps a window's opacity but warns, each time it
// is set, that it cannot show it. The overlay sets its windows' opacities
// many times a second while the glow breathes: this keeps those warnings out
// of the test's output and lets every other message through.
void ignoreOffscreenOpacityWarnings();

} // namespace testing
