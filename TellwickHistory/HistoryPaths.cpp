/*
 * Works out the viewer's folders from the program's arguments, the environment and the home
 * directory.
 */
#include "TellwickHistory/HistoryPaths.h"

#include "platform/UserHome.h"

namespace history {

HistoryPaths::HistoryPaths(QStringList arguments)
    : m_arguments(std::move(arguments))
{
}

QString HistoryPaths::home()
{
    return platform::homeDir();
}

QString HistoryPaths::configDir()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    return configured.isEmpty() ? home() + QStringLiteral("/.config") : configured;
}

QString HistoryPaths::historyDir() const
{
    // The argument at 0 is the program's path, so the folder comes from the one after it.
    if (m_arguments.size() > 1 && !m_arguments.at(1).isEmpty())
        return m_arguments.at(1);
    return configDir() + QStringLiteral("/quillet/history");
}

} // namespace history
