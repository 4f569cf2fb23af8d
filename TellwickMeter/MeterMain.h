#pragma once

namespace meter {

// The whole program but for main(): reads the command line, then prints one
// snapshot (--json) or serves snapshots until it is stopped. Returns the
// exit code: 0 when done, 1 when the port cannot be had, 2 for a command
// line it does not understand.
int meterMain(int argc, char** argv);

} // namespace meter
