#pragma once

#include "TellwickMeter/UsageLine.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <string>

namespace meter {

// Dollars per million tokens of each kind.
struct TokenPrices {
    double input = 0;
    double output = 0;
    double cacheWrite5m = 0;
    double cacheWrite1h = 0;
    double cacheRead = 0;
};

struct ModelPrice {
    TokenPrices base;
    // Some models charge every token of a request at a higher rate once its
    // input (fresh, cache writes and cache reads together) passes a size.
    std::optional<TokenPrices> longContext;
    qint64 longContextAbove = 0;
};

// The price list the meter charges turns at: shipped as share/tellwick/
// prices.json, replaced whole by ~/.config/tellwick/prices.json when that
// file is there and reads well.
class PriceTable {
public:
    // Reads the list's JSON. Every model needs all five prices, finite and
    // not negative; a long-context tier needs them too and its threshold.
    // Model names are taken through modelKey(), so "claude-opus-4-1" and
    // "opus-4-1" name the same entry. Absent, with the reason in *error,
    // when anything in the document is off: half a price list is worse
    // than the shipped one.
    static std::optional<PriceTable> fromJson(const QByteArray& json, QString* error = nullptr);

    // The user's list when it reads well, else the shipped one, else an
    // empty list (every turn then costs 0). A user's list that is present
    // but broken is named on standard error, once, with the reason.
    static PriceTable load(const QString& resourcesDir, const QString& homeDir);

    // The entry for a model key, or null when the list has none.
    const ModelPrice* find(const std::string& key) const;

    // What a turn costs at the given prices. The agent's own figure, when
    // the line has one, is taken as it is.
    static double cost(const UsageRecord& record, const ModelPrice* price);

    // Changes whenever the prices change, so that sums kept on disk are
    // known to have been made with other prices.
    const QByteArray& fingerprint() const { return m_fingerprint; }

    std::size_t size() const { return m_models.size(); }

private:
    std::map<std::string, ModelPrice, std::less<>> m_models;
    QByteArray m_fingerprint;
};

} // namespace meter
