#include "platform/SpendSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tellwick {

namespace {

// Each reader fills its target and says whether the value had the right shape.

bool readDouble(const QJsonValue& value, double& out)
{
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return std::isfinite(out);
}

bool readInteger(const QJsonValue& value, qint64& out)
{
    if (!value.isDouble())
        return false;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        out = variant.toLongLong();
        return true;
    }
    const double number = value.toDouble();
    // 2^63 itself does not fit; every double below it that is whole does.
    if (!std::isfinite(number) || number != std::trunc(number) || number < -9223372036854775808.0
        || number >= 9223372036854775808.0)
        return false;
    out = qint64(number);
    return true;
}

bool readString(const QJsonValue& value, QString& out)
{
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readBool(const QJsonValue& value, bool& out)
{
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

bool readLive(const QJsonValue& value, LiveStat& out)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    return readBool(object.value(QLatin1String("active")), out.active)
        && readDouble(object.value(QLatin1String("rate_per_min")), out.ratePerMin);
}

bool readModels(const QJsonValue& value, QMap<QString, ModelStat>& out)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            return false;
        const QJsonObject entry = it.value().toObject();
        ModelStat stat;
        if (!readDouble(entry.value(QLatin1String("cost")), stat.cost)
            || !readInteger(entry.value(QLatin1String("turns")), stat.turns))
            return false;
        out.insert(it.key(), stat);
    }
    return true;
}

bool readDays(const QJsonValue& value, QMap<QString, double>& out)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        double amount = 0;
        if (!readDouble(it.value(), amount))
            return false;
        out.insert(it.key(), amount);
    }
    return true;
}

bool readAccounts(const QJsonValue& value, std::optional<QList<AccountStat>>& out)
{
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isArray())
        return false;
    QList<AccountStat> accounts;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isObject())
            return false;
        const QJsonObject entry = item.toObject();
        AccountStat account;
        if (!readString(entry.value(QLatin1String("flag")), account.flag)
            || !readString(entry.value(QLatin1String("label")), account.label)
            || !readDouble(entry.value(QLatin1String("cost")), account.cost)
            || !readInteger(entry.value(QLatin1String("turns")), account.turns)
            || !readBool(entry.value(QLatin1String("current")), account.current))
            return false;
        accounts.append(std::move(account));
    }
    out = std::move(accounts);
    return true;
}

QJsonValue amount(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

QByteArray SpendSnapshot::encode() const
{
    QJsonObject models;
    for (auto it = byModel.begin(); it != byModel.end(); ++it)
        models.insert(it.key(), QJsonObject { { "cost", amount(it.value().cost) }, { "turns", it.value().turns } });
    QJsonObject days;
    for (auto it = historyDay.begin(); it != historyDay.end(); ++it)
        days.insert(it.key(), amount(it.value()));

    QJsonObject root {
        { "total", amount(total) },
        { "month", amount(month) },
        { "month_key", monthKey },
        { "today", amount(today) },
        { "turns", turns },
        { "live", QJsonObject { { "active", live.active }, { "rate_per_min", amount(live.ratePerMin) } } },
        { "by_model", models },
        { "history_day", days },
    };
    if (byAccount) {
        QJsonArray accounts;
        for (const AccountStat& account : *byAccount) {
            accounts.append(QJsonObject {
                { "flag", account.flag },
                { "label", account.label },
                { "cost", amount(account.cost) },
                { "turns", account.turns },
                { "current", account.current },
            });
        }
        root.insert("by_account", accounts);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<SpendSnapshot> SpendSnapshot::decode(const QByteArray& json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();

    SpendSnapshot snapshot;
    const bool complete = readDouble(root.value(QLatin1String("total")), snapshot.total)
        && readDouble(root.value(QLatin1String("month")), snapshot.month)
        && readString(root.value(QLatin1String("month_key")), snapshot.monthKey)
        && readDouble(root.value(QLatin1String("today")), snapshot.today)
        && readInteger(root.value(QLatin1String("turns")), snapshot.turns)
        && readLive(root.value(QLatin1String("live")), snapshot.live)
        && readModels(root.value(QLatin1String("by_model")), snapshot.byModel)
        && readDays(root.value(QLatin1String("history_day")), snapshot.historyDay)
        && readAccounts(root.value(QLatin1String("by_account")), snapshot.byAccount);
    if (!complete)
        return std::nullopt;
    return snapshot;
}

} // namespace tellwick
