#include "Tellwick/spend/SpendFmt.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tellwick::SpendFmt {

namespace {

QString groupDigits(const QString& digits)
{
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    const qsizetype count = digits.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0)
            grouped += QLatin1Char(' ');
        grouped += digits[i];
    }
    return grouped;
}

} // namespace

QString dollars(double x)
{
    if (!std::isfinite(x))
        return QStringLiteral("—");
    const double whole = std::trunc(x);
    // Every double of 2^53 or more is whole, and "%.0f" writes it exactly, so
    // even amounts beyond 64-bit integers print their true digits.
    const QString digits = QString::asprintf("%.0f", std::fabs(whole));
    const QString grouped = groupDigits(digits);
    return x < 0 ? QLatin1Char('-') + grouped : grouped;
}

QString cents(double x)
{
    if (!std::isfinite(x))
        return QStringLiteral("00");
    const double fraction = std::fabs(x - std::trunc(x));
    const long long c = std::llround(fraction * 100.0);
    return QString::asprintf("%02lld", std::clamp(c, 0LL, 99LL));
}

QString money(double x)
{
    return QLatin1Char('$') + dollars(x) + QLatin1Char('.') + cents(x);
}

QString rate(double x)
{
    return QString::asprintf("$%.2f", x);
}

QString count(qint64 n)
{
    return dollars(double(n));
}

QString modelName(const QString& key)
{
    if (key.isEmpty() || key == QLatin1String("unknown"))
        return QStringLiteral("Unknown");
    QStringList parts = key.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return key;
    QString first = parts.takeFirst();
    // The first character may be a surrogate pair, and may grow when upper-cased.
    const qsizetype head = first.front().isHighSurrogate() && first.size() > 1 ? 2 : 1;
    QString name = first.first(head).toUpper() + first.sliced(head);
    const QString rest = parts.join(QLatin1Char('.'));
    if (!rest.isEmpty())
        name += QLatin1Char(' ') + rest;
    return name;
}

} // namespace tellwick::SpendFmt
