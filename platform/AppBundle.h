#pragma once

#include <QString>

namespace platform {

// The console's resources folder: <folder of the executable>/../share/tellwick.
// Returns the empty text when that folder does not exist.
QString resourcesDir();

// This build's short version, compiled in from the project version;
// "0.1.0" when the build carries none.
QString shortVersion();

} // namespace platform
