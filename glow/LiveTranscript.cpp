#include "glow/LiveTranscript.h"

#include "platform/SmallFile.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace glow {

namespace {

QString stringOr(const QJsonObject& object, QLatin1StringView key, const QString& fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

double numberOr(const QJsonObject& object, QLatin1StringView key, double fallback)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

} // namespace

LiveTranscript decodeLiveTranscript(const QByteArray& bytes, double nowSeconds)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return idleTranscript();
    const QJsonObject object = document.object();

    // Without a time stamp the file counts as stale; one in the future never is.
    const double updatedAt = numberOr(object, QLatin1StringView("updated_at"), 0);
    if (nowSeconds - updatedAt > kTranscriptStaleSeconds)
        return idleTranscript();

    const LiveTranscript defaults;
    LiveTranscript live;
    const QJsonValue active = object.value(QLatin1StringView("active"));
    live.active = active.isBool() ? active.toBool() : defaults.active;
    live.phase = stringOr(object, QLatin1StringView("phase"), defaults.phase);
    live.committed = stringOr(object, QLatin1StringView("committed"), defaults.committed);
    live.partial = stringOr(object, QLatin1StringView("partial"), defaults.partial);
    live.text = stringOr(object, QLatin1StringView("text"), defaults.text);
    live.rms = numberOr(object, QLatin1StringView("rms"), defaults.rms);
    live.silenceProgress = numberOr(object, QLatin1StringView("silence_progress"), defaults.silenceProgress);
    live.elapsedS = numberOr(object, QLatin1StringView("elapsed_s"), defaults.elapsedS);
    live.note = stringOr(object, QLatin1StringView("note"), defaults.note);
    return live;
}

LiveTranscript readLiveTranscriptFile(const QString& path)
{
    const std::optional<QByteArray> bytes = platform::readSmallFile(path, kMaxTranscriptBytes);
    if (!bytes)
        return idleTranscript();
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return decodeLiveTranscript(*bytes, now);
}

} // namespace glow
