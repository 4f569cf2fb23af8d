#include "Tellwick/voice/FloorStatus.h"

namespace tellwick {

QString FloorTexts::speaking(const QString& name)
{
    return name + QStringLiteral(" is speaking now.");
}

QString trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

namespace {

const QString kFloor = QStringLiteral("floor:");
const QString kHolder = QStringLiteral("holder:");
const QString kPresent = QStringLiteral("present:");
const QString kHushed = QStringLiteral("hushed");
const QString kFree = QStringLiteral("free");
const QString kHistory = QStringLiteral("voice history:");

QString floorLineOf(QStringView line)
{
    const qsizetype holder = line.indexOf(kHolder);
    if (holder < 0)
        return line.contains(kFree) ? FloorTexts::free : FloorTexts::live;
    const QString name = trimSpacesAndTabs(line.sliced(holder + kHolder.size()));
    return name.isEmpty() ? FloorTexts::someone : FloorTexts::speaking(name);
}

QStringList presentOf(QStringView line)
{
    QString rest = line.toString();
    rest.remove(kPresent);
    QStringList names;
    for (QStringView piece : QStringView(rest).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString name = trimSpacesAndTabs(piece);
        if (!name.isEmpty())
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
            summary = trimSpacesAndTabs(line.sliced(at + kHistory.size()));
    }
    return summary;
}

} // namespace tellwick
