#include "TellwickHistory/HistoryActions.h"

#include "TellwickHistory/HistoryPaths.h"
#include "platform/ChildProcess.h"
#include "platform/SmallFile.h"

#include <QStandardPaths>

namespace history::HistoryActions {

namespace {

struct Player {
    const char* program;
    QStringList arguments;
};

} // namespace

QStringList playerCommand(const QString& path)
{
    const Player players[] = {
        { "pw-play", {} },
        { "paplay", {} },
        { "ffplay", { QStringLiteral("-nodisp"), QStringLiteral("-autoexit"), QStringLiteral("-loglevel"), QStringLiteral("quiet") } },
        { "gst-play-1.0", { QStringLiteral("--quiet") } },
        { "aplay", { QStringLiteral("-q") } },
    };
    for (const Player& player : players) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(player.program));
        if (!found.isEmpty())
            return QStringList { found } + player.arguments + QStringList { path };
    }
    return {};
}

void playClip(const QString& path)
{
    if (!platform::pathExists(path))
        return;
    QStringList command = playerCommand(path);
    if (command.isEmpty())
        return;
    const QString program = command.takeFirst();
    platform::startDetached(program, command, platform::ChildStreams::Null);
}

void replyTo(const QString& agentId, const QString& entryId)
{
    platform::startDetached(QStringLiteral("/bin/bash"), { HistoryPaths::replyScript(), agentId, entryId },
                            platform::ChildStreams::Null);
}

} // namespace history::HistoryActions
