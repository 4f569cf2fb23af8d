#include "Tellwick/voice/SupervisorLauncher.h"

#include "Tellwick/common/UserFiles.h"
#include "platform/ChildProcess.h"
#include "platform/SmallFile.h"

namespace tellwick::SupervisorLauncher {

QProcessEnvironment pythonEnvironment(const UserFiles& files, QProcessEnvironment base)
{
    base.insert(QStringLiteral("TELLWICK_ENGINE"), files.resource(QStringLiteral("engine")));
    base.insert(QStringLiteral("TELLWICK_SKILL"), files.resource(QStringLiteral("skill")));
    return base;
}

std::optional<SupervisorLaunch> launch(const UserFiles& files)
{
    if (!files.hasResources())
        return std::nullopt;

    const QString shell = files.resource(QStringLiteral("launch-voice.sh"));
    if (platform::isExecutableFile(shell)) {
        SupervisorLaunch launched { QStringLiteral("/bin/bash"), { shell }, std::nullopt };
        launched.pid = platform::startDetached(launched.program, launched.arguments, platform::ChildStreams::Inherit);
        return launched;
    }

    const QString python = files.resource(QStringLiteral("tellwick_supervisor.py"));
    if (platform::pathExists(python)) {
        SupervisorLaunch launched { QStringLiteral("/usr/bin/python3"), { python }, std::nullopt };
        launched.pid = platform::startDetached(launched.program, launched.arguments, platform::ChildStreams::Inherit,
                                               pythonEnvironment(files, QProcessEnvironment::systemEnvironment()));
        return launched;
    }
    return std::nullopt;
}

} // namespace tellwick::SupervisorLauncher
