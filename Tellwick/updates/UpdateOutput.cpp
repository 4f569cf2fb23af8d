#include "Tellwick/updates/UpdateOutput.h"

#include "Tellwick/common/ToolText.h"

#include <QList>

namespace tellwick {

UpdateCheckOutcome classifyUpdateCheck(const QString& output)
{
    if (output.contains(QStringLiteral("\"available\": true")))
        return UpdateCheckOutcome::Available;
    if (output.contains(QStringLiteral("\"available\": false")))
        return UpdateCheckOutcome::Latest;
    return UpdateCheckOutcome::Unreachable;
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
