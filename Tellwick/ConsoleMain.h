#pragma once

namespace tellwick {

// Runs the console: the application, its model and its window, until the
// window closes.
int runConsole(int argc, char** argv);

} // namespace tellwick
