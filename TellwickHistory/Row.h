#pragma once

#include "TellwickHistory/Utterance.h"

#include <QPalette>
#include <QRectF>

class QPainter;

namespace history {

// How one utterance is laid out and drawn in the list: the unheard dot, up
// to three lines of what was said, the time and the session chip, then the
// play button (only with clips) and the reply button.
class Row {
public:
    static constexpr qreal kInset = 12;      // the list's side margins
    static constexpr qreal kPadding = 4;     // above and below
    static constexpr qreal kSide = 12;       // inside the card
    static constexpr qreal kSpacing = 10;
    static constexpr qreal kDot = 8;
    static constexpr qreal kButton = 24;
    static constexpr int kMaxLines = 3;

    struct Geometry {
        QRectF card;
        QRectF dot;
        QRectF text;
        QRectF meta;
        QRectF play; // empty without clips
        QRectF reply;
    };

    // How the reply symbol is drawn: pressed while a reply from the keyboard is on its way.
    enum class ReplyLook { Normal, Pressed };

    // A row's text as laid out at a row width: the lines the row is sized
    // for and the lines drawn. Laying a text out is most of what a row
    // costs, so the list works this out once per row and width and keeps it.
    struct Lines {
        int count = 1;
        QStringList shown;
    };
    static Lines lines(qreal rowWidth, const Utterance& u);

    static Geometry layout(const QRectF& rowRect, const Utterance& u);
    static Geometry layout(const QRectF& rowRect, const Utterance& u, int lineCount);
    // The height a row needs at a width; most texts need three lines and are
    // known to without being laid out.
    static qreal height(qreal width, const Utterance& u);
    // The height of a row whose text takes this many lines; with kMaxLines,
    // the tallest a row can be.
    static qreal heightOfLines(int lines);
    static int lineCount(qreal textWidth, const QString& text);
    // The lines a row shows of a text at a width, at most kMaxLines.
    static QStringList textLines(const QString& text, qreal textWidth);

    static void paint(QPainter& painter, const QRectF& rowRect, const Utterance& u, const QPalette& palette,
                      bool selected, bool firstInGroup, bool lastInGroup, ReplyLook replyLook = ReplyLook::Normal);
    // The same with the text already laid out at the row's width.
    static void paint(QPainter& painter, const QRectF& rowRect, const Utterance& u, const Lines& lines,
                      const QPalette& palette, bool selected, bool firstInGroup, bool lastInGroup,
                      ReplyLook replyLook = ReplyLook::Normal);
    // A group's heading: its key and, with unheard utterances, "N new".
    static void paintHeading(QPainter& painter, const QRectF& rowRect, const QString& title, const QString& unheard,
                             const QPalette& palette);
    static qreal headingHeight();

    static QColor secondary(const QPalette& palette);
    static QColor unheardColour();

private:
    static qreal textWidth(qreal rowWidth, const Utterance& u);
};

} // namespace history
