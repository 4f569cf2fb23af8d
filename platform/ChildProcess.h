#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace platform {

struct RunLimits {
    // The child (and anything it started in its process group) is killed when
    // it runs longer than this; what it printed until then is kept.
    std::chrono::milliseconds timeout { std::chrono::seconds(30) };
    // Output beyond this many bytes is read and dropped, so a child that
    // floods its pipe neither blocks nor fills the memory.
    qsizetype maxOutput = 32 * 1024 * 1024;
};

struct RunResult {
    bool started = false;
    bool timedOut = false;
    bool truncated = false;
    // The exit code when the child exited normally, -1 otherwise.
    int exitCode = -1;
    // Standard output and standard error, interleaved as written.
    QByteArray output;
};

// Runs a program to completion with one pipe as both its standard output and
// its standard error. Standard input, the environment and the working folder
// are inherited. Blocks the calling thread: call it from worker threads only.
RunResult runToCompletion(const QString& program, const QStringList& arguments, const RunLimits& limits);

enum class ChildStreams {
    Inherit, // the child writes to our own standard output and error
    Null,    // the child's standard streams go to /dev/null
};

// Starts a program that is never waited for and outlives this process.
// Returns its process id, or nothing when it could not be started.
std::optional<qint64> startDetached(const QString& program, const QStringList& arguments,
                                    ChildStreams streams,
                                    const std::optional<QProcessEnvironment>& environment = std::nullopt);

} // namespace platform
