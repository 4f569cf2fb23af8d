#include "voicestack/speech/VoiceConfig.h"

#include "platform/SmallFile.h"
#include "platform/UserHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace voicestack {

namespace {

constexpr qint64 kMaxFileBytes = 64 * 1024;

void note(QString& problem, const QString& what)
{
    if (problem.isEmpty())
        problem = what;
}

qint64 megabytes(const QJsonObject& object, const QString& key, qint64 fallback, QString& problem)
{
    if (!object.contains(key))
        return fallback;
    const double value = object.value(key).toDouble(-1);
    if (!object.value(key).isDouble() || !std::isfinite(value) || value <= 0 || value > VoiceConfig::kLargestMb) {
        note(problem, QStringLiteral("\"%1\" in voice.json is not a size in megabytes; the default is used.").arg(key));
        return fallback;
    }
    return std::max<qint64>(1, qint64(value * 1024 * 1024));
}

// A program and its arguments: a list of strings whose first names the
// program. Anything else is ignored, and said.
QStringList programAndArguments(const QJsonObject& object, const QString& key, const QString& what, QString& problem)
{
    if (!object.contains(key))
        return {};
    const QJsonValue value = object.value(key);
    QStringList command;
    bool allStrings = value.isArray();
    for (const QJsonValue& argument : value.toArray()) {
        allStrings = allStrings && argument.isString();
        command.append(argument.toString());
    }
    if (allStrings && !command.isEmpty() && !command.first().isEmpty())
        return command;
    note(problem, QStringLiteral("\"%1\" in voice.json is not a list of words starting with a program; it is ignored, "
                                 "and the built-in %2 is used.")
                      .arg(key, what));
    return {};
}

} // namespace

QString VoiceConfig::path()
{
    return platform::homeDir() + QStringLiteral("/.config/tellwick/voice.json");
}

VoiceConfig VoiceConfig::load()
{
    return load(path());
}

VoiceConfig VoiceConfig::load(const QString& path)
{
    if (!platform::pathExists(path))
        return {};
    const std::optional<QByteArray> bytes = platform::readOwnSmallFile(path, kMaxFileBytes);
    if (!bytes) {
        VoiceConfig config;
        config.problem = QStringLiteral("voice.json could not be read, or others may change it; it is ignored.");
        return config;
    }
    return parse(*bytes);
}

VoiceConfig VoiceConfig::parse(const QByteArray& json)
{
    VoiceConfig config;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        config.problem = QStringLiteral("voice.json is not a JSON object; it is ignored.");
        return config;
    }
    const QJsonObject object = document.object();
    config.command = programAndArguments(object, QStringLiteral("command"), QStringLiteral("speech engine"), config.problem);
    config.listenCommand = programAndArguments(object, QStringLiteral("listen_command"), QStringLiteral("speech recognizer"),
                                   config.problem);
    config.historyMaxBytes = megabytes(object, QStringLiteral("history_max_mb"), config.historyMaxBytes, config.problem);
    config.clipsMaxBytes = megabytes(object, QStringLiteral("history_clips_max_mb"), config.clipsMaxBytes, config.problem);
    if (object.contains(QStringLiteral("silence_seconds"))) {
        const QJsonValue value = object.value(QStringLiteral("silence_seconds"));
        const double seconds = value.toDouble(-1);
        if (value.isDouble() && seconds >= VoiceConfig::kMinSilenceSeconds && seconds <= VoiceConfig::kMaxSilenceSeconds)
            config.silenceSeconds = seconds;
        else
            note(config.problem, QStringLiteral("\"silence_seconds\" in voice.json is not a number of seconds from %1 to %2; "
                                                "the default is used.")
                                     .arg(VoiceConfig::kMinSilenceSeconds)
                                     .arg(VoiceConfig::kMaxSilenceSeconds));
    }
    if (object.contains(QStringLiteral("barge_by_voice"))) {
        const QJsonValue value = object.value(QStringLiteral("barge_by_voice"));
        if (value.isBool())
            config.bargeByVoice = value.toBool();
        else
            note(config.problem, QStringLiteral("\"barge_by_voice\" in voice.json is not true or false; "
                                                "speaking does not interrupt the voice."));
    }
    return config;
}

} // namespace voicestack
