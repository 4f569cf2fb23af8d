#include "platform/UserHome.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace platform {

QString homeDir()
{
    const QString overridden = qEnvironmentVariable("TELLWICK_HOME");
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);

    // getpwuid_r keeps this safe to call from worker threads.
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return QDir::cleanPath(QString::fromLocal8Bit(found->pw_dir));
    return QDir::homePath();
}

} // namespace platform
