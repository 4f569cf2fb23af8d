#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tellwick {

struct LiveStat {
    bool active = false;
    double ratePerMin = 0;
    bool operator==(const LiveStat&) const = default;
};

struct ModelStat {
    double cost = 0;
    qint64 turns = 0;
    bool operator==(const ModelStat&) const = default;
};

struct AccountStat {
    QString flag;
    QString label;
    double cost = 0;
    qint64 turns = 0;
    bool current = false;
    bool operator==(const AccountStat&) const = default;
};

// One reading of the spend meter: the meter writes it, the console reads it.
struct SpendSnapshot {
    double total = 0;
    double month = 0;
    QString monthKey;
    double today = 0;
    qint64 turns = 0;
    LiveStat live;
    QMap<QString, ModelStat> byModel;
    // Day key to amount; the map keeps the keys in plain text order.
    QMap<QString, double> historyDay;
    // Absent when the meter sent no account list (or null).
    std::optional<QList<AccountStat>> byAccount;

    bool operator==(const SpendSnapshot&) const = default;

    // Decodes the meter's JSON document. Every key but `by_account` is
    // required with exactly its JSON type; integral fields take only whole
    // numbers that fit 64 bits. Anything else: absent. Other keys are ignored.
    static std::optional<SpendSnapshot> decode(const QByteArray& json);

    // Writes the document that decode() reads back equal, in compact form.
    // JSON has no room for an infinity or a NaN, so such an amount is written
    // as 0; an absent account list leaves `by_account` out.
    QByteArray encode() const;
};

} // namespace tellwick
