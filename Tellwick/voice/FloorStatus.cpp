#include "Tellwick/voice/FloorStatus.h"

#include "Tellwick/common/ToolText.h"
#include "paint/TextClip.h"

namespace tellwick {

QString FloorTexts::speaking(const QString& name)
{
    return name + QStringLiteral(" is speaking now.");
}

namespace {

const QString kFloor = QStringLiteral("floor:");
const QString kHolder = QStringLiteral("holder:");
const QString kPresent = QStringLiteral("present:");
const QString kHushed = QStringLiteral("hushed");
const QString kFree = QStringLiteral("free");
const QString kHistory = QStringLiteral("voice history:");
// More names than fit on the card's line are summed up as "…".
constexpr qsizetype kMostPresent = 24;

QString floorLineOf(QStringView line)
{
    const qsizetype holder = line.indexOf(kHolder);
    if (holder < 0)
        return line.contains(kFree) ? FloorTexts::free : FloorTexts::live;
    const QString name = paint::clipForDisplay(trimSpacesAndTabs(line.sliced(holder + kHolder.size())));
    return name.isEmpty() ? FloorTexts::someone : FloorTexts::speaking(name);
}

QStringList presentOf(QStringView line)
{
    QString rest = line.toString();
    rest.remove(kPresent);
    QStringList names;
    for (QStringView piece : QStringView(rest).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString name = paint::clipForDisplay(trimSpacesAndTabs(piece));
        if (name.isEmpty())
            continue;
        if (names.size() == kMostPresent) {
            names.append(QString(QChar(0x2026)));
            break;
        }
        names.append(std::move(name));
    }
    return names;
}

} // namespace

FloorStatus parseStatus(const QString& output)
{
    FloorStatus status;
    status.floorLine = FloorTexts::free;
    for (QStringView line : QStringView(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(kFloor))
            status.floorLine = floorLineOf(line);
        else if (line.startsWith(kPresent))
            status.present = presentOf(line);
        else if (line.contains(kHushed))
            status.hushed = true;
    }
    status.online = !output.trimmed().isEmpty();
    return status;
}

QString parseHistorySummary(const QString& output)
{
    QString summary;
    for (QStringView line : QStringView(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(kHistory);
        if (at >= 0)
            summary = paint::clipForDisplay(trimSpacesAndTabs(line.sliced(at + kHistory.size())));
    }
    return summary;
}

} // namespace tellwick
