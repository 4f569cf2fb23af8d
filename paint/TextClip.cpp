#include "paint/TextClip.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace paint {

QString clipForDisplay(QStringView text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return text.toString();
    if (maxChars <= 0)
        return {};
    // What is left beside the ellipsis.
    const qsizetype room = maxChars - 1;
    // Whether a character ends at the cut depends on what comes just before
    // and after it, so a little past the cut is enough to look at: segmenting
    // all of a text of megabytes would cost time in proportion.
    constexpr qsizetype kLookAround = 32;
    const QString head = text.first(std::min(text.size(), room + kLookAround)).toString();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    graphemes.setPosition(room);
    qsizetype cut = graphemes.isAtBoundary() ? room : graphemes.toPreviousBoundary();
    if (cut <= 0 || cut < room - kLookAround) {
        // A letter under a long run of combining marks is one character:
        // cut it at a code point instead of dropping it, never between the
        // two halves of a surrogate pair.
        cut = room;
        if (cut > 0 && head.at(cut - 1).isHighSurrogate())
            --cut;
    }
    return head.first(cut) + QChar(0x2026);
}

} // namespace paint
