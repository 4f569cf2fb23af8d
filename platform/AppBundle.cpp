#include "platform/AppBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {

QString resourcesDir()
{
    const QString dir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tellwick"));
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString shortVersion()
{
#ifdef TELLWICK_VERSION
    const QString compiled = QStringLiteral(TELLWICK_VERSION);
#else
    const QString compiled;
#endif
    return compiled.isEmpty() ? QStringLiteral("0.1.0") : compiled;
}

} // namespace platform
