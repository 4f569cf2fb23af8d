#include "glow/TextTail.h"

#include <QTextBoundaryFinder>

#include <vector>

namespace glow {

QString tailWithEllipsis(const QString& s, int n)
{
    if (n < 0)
        n = 0;
    // Grapheme boundaries, from the end: the cut falls on the n-th from last.
    std::vector<qsizetype> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.toStart();
    for (qsizetype at = finder.position(); at >= 0; at = finder.toNextBoundary())
        boundaries.push_back(at);
    const qsizetype characters = qsizetype(boundaries.size()) - 1; // the end is a boundary too
    if (characters <= n)
        return s;

    const qsizetype cut = boundaries[size_t(characters - n)];
    QStringView kept = QStringView(s).mid(cut);
    const qsizetype space = kept.indexOf(QLatin1Char(' '));
    if (space >= 0)
        kept = kept.mid(space);
    return QStringLiteral("...") + kept.toString();
}

} // namespace glow
