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
    // Takes "--" as the end of its options (pw-play, paplay and aplay read
    // their arguments with getopt_long, gst-play-1.0 with GOption, which
    // drops the "--" before a path that does not start with "-"). ffplay's
    // manual names no "--", so it gets none: the absolute path guards it.
    bool endsOptions;
};

} // namespace

QStringList playerCommand(const QString& path)
{
    // The history names clips by absolute path. Anything else is refused
    // rather than resolved: a relative path would depend on the viewer's
    // working folder, and one that starts with "-" would reach a player as an
    // option. An absolute path starts with "/", so it is never an option, even
    // for a player that takes no "--". (QDir::isAbsolutePath would also let
    // Qt's ":/" resource paths through.)
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const Player players[] = {
        { "pw-play", {}, true },
        { "paplay", {}, true },
        { "ffplay", { QStringLiteral("-nodisp"), QStringLiteral("-autoexit"), QStringLiteral("-loglevel"), QStringLiteral("quiet") }, false },
        { "gst-play-1.0", { QStringLiteral("--quiet") }, true },
        { "aplay", { QStringLiteral("-q") }, true },
    };
    for (const Player& player : players) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(player.program));
        if (found.isEmpty())
            continue;
        QStringList command = QStringList { found } + player.arguments;
        if (player.endsOptions)
            command.append(QStringLiteral("--"));
        command.append(path);
        return command;
    }
    return {};
}

bool playClip(const QString& path)
{
    if (!platform::pathExists(path))
        return false;
    QStringList command = playerCommand(path);
    if (command.isEmpty())
        return false;
    const QString program = command.takeFirst();
    return platform::startDetached(program, command, platform::ChildStreams::Null).has_value();
}

void replyTo(const QString& agentId, const QString& entryId)
{
    platform::startDetached(QStringLiteral("/bin/bash"), { HistoryPaths::replyScript(), agentId, entryId },
                            platform::ChildStreams::Null);
}

} // namespace history::HistoryActions
