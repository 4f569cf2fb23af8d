#pragma once

#include <QString>

namespace platform {

// The running user's home folder as the user database has it (not $HOME, which
// a shell or a launcher may have changed). TELLWICK_HOME, when set and not
// empty, takes its place: demos and end-to-end tests run in a scratch home.
QString homeDir();

} // namespace platform
