#include "Tellwick/updates/UpdateOutput.h"

#include "Tellwick/voice/FloorStatus.h"

namespace tellwick {

UpdateCheckOutcome classifyUpdateCheck(const QString& output)
{
    if (output.contains(QStringLiteral("\"available\": true")))
        return UpdateCheckOutcome::Available;
    if (output.contains(QStringLiteral("\"available\": false")))
        return UpdateCheckOutcome::Latest;
    return UpdateCheckOutcome::Unreachable;
}

std::optional<QString> extractQuotedValue(const QString& text, const QString& key)
{
    const QChar quote = QLatin1Char('"');
    const QString quotedKey = quote + key + quote;
    const qsizetype keyAt = text.indexOf(quotedKey);
    if (keyAt < 0)
        return std::nullopt;
    const qsizetype colon = text.indexOf(QLatin1Char(':'), keyAt + quotedKey.size());
    if (colon < 0)
        return std::nullopt;
    const qsizetype open = text.indexOf(quote, colon + 1);
    if (open < 0)
        return std::nullopt;
    const qsizetype close = text.indexOf(quote, open + 1);
    if (close < 0)
        return std::nullopt;
    return text.sliced(open + 1, close - open - 1);
}

std::optional<QString> verifiedUpdatePath(const QString& output, const std::function<bool(const QString&)>& exists)
{
    static const QString marker = QStringLiteral("Verified update at:");
    for (QStringView line : QStringView(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(marker);
        if (at < 0)
            continue;
        const QString path = trimSpacesAndTabs(line.sliced(at + marker.size()));
        if (exists(path))
            return path;
    }
    return std::nullopt;
}

} // namespace tellwick
