#include "TellwickHistory/ShownText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace history::ShownText {

QString clipped(const QString& text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    const qsizetype room = std::max<qsizetype>(maxLength - 1, 0); // what is left beside the ellipsis
    // Whether a grapheme ends at the cut depends on the characters before it
    // and a few after it, so the text up to a little past the cut is enough:
    // segmenting all of a text of megabytes would cost time in proportion.
    constexpr qsizetype kLookAround = 32;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.left(room + kLookAround));
    graphemes.setPosition(room);
    qsizetype cut = graphemes.isAtBoundary() ? room : graphemes.toPreviousBoundary();
    if (cut == 0 || cut < room - kLookAround) {
        // A letter under a long run of combining marks is one grapheme: cut
        // it at a code point instead of dropping it, never between the two
        // halves of a surrogate pair.
        cut = room;
        if (cut > 0 && text.at(cut - 1).isHighSurrogate())
            --cut;
    }
    return text.left(cut) + QChar(0x2026);
}

} // namespace history::ShownText
