#include "platform/QtMessages.h"

#include <QByteArray>
#include <QStringList>

#include <cstring>

namespace platform {

namespace {

// What Qt says when a desktop service is absent; the programs work without
// each one (silently, or with their own message where the user needs one).
const QStringList kServiceMissing {
    QStringLiteral("PulseAudioService:"),
    QStringLiteral("Unable to detect a launcher for"),
    QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"),
    QStringLiteral("QStandardPaths: wrong permissions on runtime directory"),
    QStringLiteral("QSystemTrayIcon::setVisible: No Icon set"),
};

bool showAll()
{
    static const bool all = qgetenv("TELLWICK_QT_MESSAGES") == "all";
    return all;
}

QtMessageHandler g_previous = nullptr;

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (showAll() || showsQtMessage(type, context.category, message))
        g_previous(type, context, message);
}

} // namespace

bool showsQtMessage(QtMsgType type, const char* category, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        return true;
    const bool fromQt = category && std::strncmp(category, "qt.", 3) == 0;
    // Qt's own categories talk about its internals (multimedia back ends,
    // platform plugins), never about something the user did.
    if (fromQt)
        return false;
    if (type == QtDebugMsg || type == QtInfoMsg)
        return true;
    for (const QString& prefix : kServiceMissing) {
        if (message.startsWith(prefix))
            return false;
    }
    return true;
}

void quietQtNoise()
{
    g_previous = qInstallMessageHandler(filter);
}

} // namespace platform
