#include "voicestack/tool/ToolText.h"

namespace voicestack::ToolText {

namespace {

const QString kProductName = QStringLiteral("Tellwick");

QString field(const QJsonObject& reply, const char* key)
{
    return printable(reply.value(QLatin1StringView(key)).toString());
}

} // namespace

QString printable(const QString& name, InList inList)
{
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            shown.append(QLatin1Char(' '));
        else if (inList == InList::Yes && c == QLatin1Char(','))
            shown.append(QChar(0x201A)); // single low-9 quotation mark
        else
            shown.append(c);
    }
    return shown.trimmed();
}

QString displayName(const FloorSnapshot& snapshot, const QString& agentId)
{
    const QString name = snapshot.nameOf(agentId);
    return name.startsWith(QLatin1StringView("agent-")) ? kProductName : name;
}

QString status(const FloorSnapshot& snapshot)
{
    // No path or other outside text stands outside the named lines: a
    // folder called "hushed" would read as a hushed floor.
    QString text = QStringLiteral("tellwick floor daemon\n");
    if (snapshot.state == QLatin1StringView("barge"))
        text += QStringLiteral("floor: the user is talking; agents wait\n");
    else if (!snapshot.holder.isEmpty())
        text += QStringLiteral("floor: holder: %1\n").arg(printable(displayName(snapshot, snapshot.holder)));
    else
        text += QStringLiteral("floor: free\n");
    QStringList names;
    for (const PresentAgent& agent : snapshot.registry) {
        const QString name = printable(displayName(snapshot, agent.agentId), InList::Yes);
        if (!name.isEmpty())
            names.append(name);
    }
    text += QStringLiteral("present: %1\n").arg(names.join(QStringLiteral(", ")));
    if (snapshot.waiting > 0)
        text += QStringLiteral("waiting: %1 %2 for the floor\n").arg(snapshot.waiting).arg(snapshot.waiting == 1 ? "agent" : "agents");
    if (snapshot.hushed)
        text += QStringLiteral("hushed: agents wait until you resume\n");
    return text;
}

QString check(const QJsonObject& reply)
{
    const QString kind = field(reply, "voice");
    const bool voiceWorks = reply.value(QLatin1StringView("voice_ok")).toBool();
    const bool realVoice = kind == QLatin1StringView("system") || kind == QLatin1StringView("neural");
    const bool mic = reply.value(QLatin1StringView("mic")).toBool();
    const QString micDetail = field(reply, "mic_detail");

    QString verdict;
    if (!voiceWorks)
        verdict = QStringLiteral("[NOT READY] the voice does not work");
    else if (!realVoice)
        verdict = QStringLiteral("[NOT READY] the voice plays nothing yet");
    else if (!mic)
        verdict = QStringLiteral("[NOT READY] the microphone is not ready");
    else
        verdict = QStringLiteral("[READY] the voice stack is up");

    QString voiceLine;
    if (!voiceWorks) {
        const QString error = field(reply, "voice_error");
        voiceLine = QStringLiteral("voice: unavailable (%1%2)").arg(kind, error.isEmpty() ? QString() : QStringLiteral(": ") + error);
    } else {
        voiceLine = QStringLiteral("voice: %1").arg(kind);
    }
    const QString micLine = mic ? QStringLiteral("mic: ready (%1)").arg(micDetail.isEmpty() ? QStringLiteral("default input") : micDetail)
                                : QStringLiteral("mic: not ready (%1)").arg(micDetail.isEmpty() ? QStringLiteral("no input found") : micDetail);
    QString text = verdict + QLatin1Char('\n') + QStringLiteral("floor: up (socket %1)\n").arg(field(reply, "socket"))
        + voiceLine + QLatin1Char('\n') + micLine + QLatin1Char('\n');
    // A daemon that cannot listen says nothing of it.
    const QString engine = field(reply, "listen");
    if (!engine.isEmpty()) {
        const QString detail = field(reply, "listen_detail");
        if (reply.value(QLatin1StringView("listen_ok")).toBool())
            text += QStringLiteral("listen: %1%2\n").arg(engine, detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail));
        else
            text += QStringLiteral("listen: unavailable (%1: %2)\n").arg(engine, detail);
    }
    const QString spoken = field(reply, "barge_by_voice");
    if (!spoken.isEmpty())
        text += QStringLiteral("barge by voice: %1\n").arg(spoken);
    return text;
}

QString checkUnreachable(const QString& why)
{
    return QStringLiteral("[NOT READY] %1\nfloor: down\nvoice: unavailable\nmic: unknown\n").arg(printable(why));
}

QString floorcheckPassed(const QJsonObject& reply)
{
    const QString heard = field(reply, "mic_detail");
    return QStringLiteral("floorcheck: PASS (took the floor after %1 ms, held it alone for %2 ms, released it)\n%3")
        .arg(reply.value(QLatin1StringView("waited_ms")).toInteger())
        .arg(reply.value(QLatin1StringView("held_ms")).toInteger())
        .arg(heard.isEmpty() ? QString() : QStringLiteral("heard: %1\n").arg(heard));
}

QString floorcheckFailed(const QString& why)
{
    return QStringLiteral("floorcheck: FAIL (%1)\n").arg(printable(why));
}

} // namespace voicestack::ToolText
