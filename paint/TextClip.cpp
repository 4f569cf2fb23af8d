#include "paint/TextClip.h"

#include <QTextBoundaryFinder>

namespace paint {

namespace {

const QChar kEllipsis(0x2026);

// Grapheme clusters longer than this (a pile of combining marks) may be cut
// inside; nothing a person writes comes near it.
constexpr qsizetype kClusterSlack = 64;

} // namespace

QString clipForDisplay(QStringView text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text.toString();
    if (maxChars <= 0)
        return {};
    // Room for the ellipsis; the boundary search reads only the head.
    const qsizetype room = maxChars - 1;
    const QString head = text.first(std::min(text.size(), room + kClusterSlack)).toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, head);
    finder.setPosition(room);
    qsizetype cut = finder.isAtBoundary() ? room : finder.toPreviousBoundary();
    if (cut < 0)
        cut = 0;
    return head.first(cut) + kEllipsis;
}

} // namespace paint
