#include "OffscreenMessages.h"

#include <QString>
#include <QtGlobal>

namespace testing {

namespace {

QtMessageHandler g_previous = nullptr;

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support setting window opacity"))
        return;
    g_previous(type, context, message);
}

} // namespace

void ignoreOffscreenOpacityWarnings()
{
    if (!g_previous)
        g_previous = qInstallMessageHandler(filter);
}

} // namespace testing
