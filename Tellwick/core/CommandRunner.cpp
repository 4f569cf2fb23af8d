#include "Tellwick/core/CommandRunner.h"

#include "Tellwick/common/UserFiles.h"
#include "platform/ChildProcess.h"
#include "platform/SmallFile.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tellwick {

namespace {

// An install record is a few lines of JSON.
constexpr qint64 kInstallRecordLimit = 1024 * 1024;

// What env answers when it cannot find or run the program it was asked for.
constexpr int kEnvCannotExecute = 126;
constexpr int kEnvNotFound = 127;

bool envFailedToRun(const platform::RunResult& run)
{
    if (run.timedOut || (run.exitCode != kEnvNotFound && run.exitCode != kEnvCannotExecute))
        return false;
    return run.output.startsWith("env:") || run.output.startsWith("/usr/bin/env:");
}

} // namespace

std::optional<QString> installRecordCli(const QByteArray& document)
{
    QJsonParseError error {};
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    const QJsonValue cli = json.object().value(QStringLiteral("cli"));
    if (!cli.isString())
        return std::nullopt;
    return cli.toString();
}

QString locateCli(const UserFiles& files)
{
    // The record names a program to run, so one that another user could have
    // written is not trusted.
    if (const auto record = platform::readOwnSmallFile(files.installRecord(), kInstallRecordLimit)) {
        if (const auto cli = installRecordCli(*record); cli && platform::isExecutableFile(*cli))
            return *cli;
    }
    const QString bundled = files.resource(QStringLiteral("skill/bin/tellwick"));
    if (platform::isExecutableFile(bundled))
        return bundled;
    return kEnvTool;
}

QString runCommand(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    const bool lookUp = program == kEnvTool;
    const QStringList effective = lookUp ? QStringList { QStringLiteral("tellwick") } + arguments : arguments;

    platform::RunLimits limits;
    limits.timeout = timeout;
    const platform::RunResult run = platform::runToCompletion(program, effective, limits);
    if (!run.started)
        return {};
    // env's own complaint that it found no tool is not the tool answering:
    // treat it like a tool that could not be started.
    if (lookUp && envFailedToRun(run))
        return {};
    return platform::decodeUtf8Lossy(run.output);
}

} // namespace tellwick
