#include "glow/HistoryLauncher.h"

#include "platform/ChildProcess.h"
#include "platform/SmallFile.h"

#include <chrono>

#include <unistd.h>

namespace glow {

HistoryLauncher::HistoryLauncher(QString folder)
    : m_folder(std::move(folder))
{
}

bool HistoryLauncher::viewerRunning()
{
    // By process name and user: a command line that merely mentions the
    // viewer (an editor, a log tail) is not a running viewer.
    using namespace std::chrono_literals;
    platform::RunLimits limits;
    limits.timeout = 2s;
    limits.maxOutput = 64 * 1024;
    const platform::RunResult run = platform::runToCompletion(
        QStringLiteral("/usr/bin/pgrep"), { QStringLiteral("-x"), QStringLiteral("-u"), QString::number(::getuid()), QStringLiteral("TellwickHistory") },
        limits);
    // pgrep that cannot run counts as no viewer running.
    return run.started && run.exitCode == 0 && !run.output.trimmed().isEmpty();
}

bool HistoryLauncher::open() const
{
    if (viewerRunning() || !platform::isExecutableFile(viewerPath()))
        return false;
    return platform::startDetached(viewerPath(), {}, platform::ChildStreams::Null).has_value();
}

} // namespace glow
