#include "glow/StatusReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace glow {

namespace {

const QString kProductName = QStringLiteral("Tellwick");

bool isArrayOfObjects(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), [](const QJsonValue& entry) { return entry.isObject(); });
}

// The name to show for a holder id: the first non-empty registry label for
// that id, else the id itself; agent ids without a name read as the product.
QString holderName(const QString& holder, const QJsonValue& registry)
{
    QString chosen = holder;
    if (isArrayOfObjects(registry)) {
        for (const QJsonValue& entry : registry.toArray()) {
            const QJsonObject object = entry.toObject();
            const QJsonValue id = object.value(QLatin1StringView("agent_id"));
            if (!id.isString() || id.toString() != holder)
                continue;
            const QJsonValue label = object.value(QLatin1StringView("label"));
            if (label.isString() && !label.toString().isEmpty()) {
                chosen = label.toString();
                break;
            }
        }
    }
    if (chosen.startsWith(QLatin1StringView("agent-")))
        return kProductName;
    return chosen;
}

} // namespace

FloorReading interpretStatusReply(const std::optional<QString>& reply)
{
    FloorReading idle;
    if (!reply)
        return idle;
    const QJsonDocument document = QJsonDocument::fromJson(reply->toUtf8());
    if (!document.isObject())
        return idle;
    const QJsonValue status = document.object().value(QLatin1StringView("status"));
    if (!status.isObject() || status.toObject().isEmpty())
        return idle;
    const QJsonObject floor = status.toObject();
    const QJsonValue stateValue = floor.value(QLatin1StringView("state"));
    if (!stateValue.isString())
        return idle;

    const QString word = stateValue.toString().toLower();
    if (word == QLatin1StringView("held")) {
        FloorReading talking { VState::talking, std::nullopt };
        const QJsonValue holder = floor.value(QLatin1StringView("holder"));
        if (holder.isString())
            talking.label = holderName(holder.toString(), floor.value(QLatin1StringView("registry")));
        return talking;
    }
    if (word == QLatin1StringView("barge"))
        return { VState::listening, std::nullopt };
    return idle;
}

} // namespace glow
