#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// Qt says on standard error what it cannot find around it (no sound server,
// no file manager, no runtime folder): news for a developer, noise for a user
// who started the program from a terminal. These decide what still reaches
// the terminal: every message of the program's own, every critical or fatal
// one, and Qt's warnings except those that only describe a missing desktop
// service. TELLWICK_QT_MESSAGES=all shows everything, as Qt would.
bool showsQtMessage(QtMsgType type, const char* category, const QString& message);

// Installs the filter for the whole process.
void quietQtNoise();

} // namespace platform
