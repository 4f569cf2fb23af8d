#include "TellwickMeter/PriceTable.h"

#include "TellwickMeter/ModelKey.h"
#include "platform/SmallFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace meter {

namespace {

constexpr qint64 kMaxPriceFileBytes = 1 << 20;

bool readPrice(const QJsonObject& object, const char* key, double& out, QString& error, const QString& where)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < 0) {
        error = QStringLiteral("%1: \"%2\" must be a number of dollars, 0 or more").arg(where, QLatin1String(key));
        return false;
    }
    out = value.toDouble();
    return true;
}

bool readPrices(const QJsonObject& object, TokenPrices& out, QString& error, const QString& where)
{
    return readPrice(object, "input", out.input, error, where) && readPrice(object, "output", out.output, error, where)
        && readPrice(object, "cache_write_5m", out.cacheWrite5m, error, where)
        && readPrice(object, "cache_write_1h", out.cacheWrite1h, error, where)
        && readPrice(object, "cache_read", out.cacheRead, error, where);
}

} // namespace

std::optional<PriceTable> PriceTable::fromJson(const QByteArray& json, QString* error)
{
    QString reason;
    auto fail = [&](const QString& why) -> std::optional<PriceTable> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("not JSON (%1)").arg(parseError.errorString()));
    if (!document.isObject() || !document.object().value(QLatin1String("models")).isObject())
        return fail(QStringLiteral("no \"models\" object"));

    PriceTable table;
    const QJsonObject models = document.object().value(QLatin1String("models")).toObject();
    for (auto it = models.begin(); it != models.end(); ++it) {
        const QString where = QStringLiteral("model \"%1\"").arg(it.key());
        if (!it.value().isObject())
            return fail(where + QStringLiteral(": not an object"));
        const QJsonObject entry = it.value().toObject();
        ModelPrice price;
        if (!readPrices(entry, price.base, reason, where))
            return fail(reason);
        const QJsonValue tier = entry.value(QLatin1String("long_context"));
        if (!tier.isUndefined() && !tier.isNull()) {
            const QString tierWhere = where + QStringLiteral(" long_context");
            if (!tier.isObject())
                return fail(tierWhere + QStringLiteral(": not an object"));
            TokenPrices prices;
            if (!readPrices(tier.toObject(), prices, reason, tierWhere))
                return fail(reason);
            const QJsonValue above = tier.toObject().value(QLatin1String("above_input_tokens"));
            const double threshold = above.toDouble(-1);
            if (!above.isDouble() || threshold < 0 || threshold != std::trunc(threshold) || threshold > 1e15)
                return fail(tierWhere + QStringLiteral(": \"above_input_tokens\" must be a whole number"));
            price.longContext = prices;
            price.longContextAbove = qint64(threshold);
        }
        table.m_models[modelKey(it.key().toStdString())] = price;
    }
    table.m_fingerprint = QCryptographicHash::hash(json, QCryptographicHash::Sha256);
    return table;
}

PriceTable PriceTable::load(const QString& resourcesDir, const QString& homeDir)
{
    const QString userPath = QDir(homeDir).filePath(QStringLiteral(".config/tellwick/prices.json"));
    if (platform::pathExists(userPath)) {
        QString reason = QStringLiteral("cannot be read");
        if (const auto bytes = platform::readSmallFile(userPath, kMaxPriceFileBytes)) {
            if (auto table = fromJson(*bytes, &reason))
                return std::move(*table);
        }
        std::fprintf(stderr, "TellwickMeter: %s is not used: %s\n", qPrintable(userPath), qPrintable(reason));
    }
    if (!resourcesDir.isEmpty()) {
        const QString shipped = QDir(resourcesDir).filePath(QStringLiteral("prices.json"));
        if (const auto bytes = platform::readSmallFile(shipped, kMaxPriceFileBytes)) {
            QString reason;
            if (auto table = fromJson(*bytes, &reason))
                return std::move(*table);
            std::fprintf(stderr, "TellwickMeter: %s is not used: %s\n", qPrintable(shipped), qPrintable(reason));
        }
    }
    std::fprintf(stderr, "TellwickMeter: no price list found; every turn costs $0\n");
    return PriceTable();
}

const ModelPrice* PriceTable::find(const std::string& key) const
{
    const auto it = m_models.find(key);
    return it == m_models.end() ? nullptr : &it->second;
}

double PriceTable::cost(const UsageRecord& record, const ModelPrice* price)
{
    if (record.costUsd)
        return *record.costUsd;
    if (!price)
        return 0;
    const qint64 requestInput = record.inputTokens + record.cacheWriteTokens + record.cacheReadTokens;
    const TokenPrices& rates = (price->longContext && requestInput > price->longContextAbove) ? *price->longContext
                                                                                             : price->base;
    qint64 write5m = record.cacheWriteTokens;
    qint64 write1h = 0;
    if (record.hasCacheSplit) {
        write1h = record.cacheWrite1h;
        // Whatever the split leaves unexplained is charged as the default
        // five-minute write.
        write5m = record.cacheWrite5m + std::max<qint64>(0, record.cacheWriteTokens - record.cacheWrite5m - record.cacheWrite1h);
    }
    const double dollarsPerMillion = double(record.inputTokens) * rates.input + double(record.outputTokens) * rates.output
        + double(write5m) * rates.cacheWrite5m + double(write1h) * rates.cacheWrite1h
        + double(record.cacheReadTokens) * rates.cacheRead;
    return dollarsPerMillion / 1e6;
}

} // namespace meter
