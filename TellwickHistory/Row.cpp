#include "TellwickHistory/Row.h"

#include "TellwickHistory/ShownText.h"
#include "paint/Fonts.h"
#include "paint/Icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace history {

namespace {

QFont textFont() { return paint::uiFont(13); }
QFont smallFont() { return paint::uiFont(11); }
QFont headingFont() { return paint::uiFont(12, paint::Semibold); }

qreal metaHeight()
{
    return QFontMetricsF(smallFont()).height() + 2;
}

constexpr qreal kTextGap = 3;
constexpr qreal kButtonGap = 4;
constexpr qreal kRadius = 10;

// The text as a row lays it out: clipped, without blank space at its ends,
// and with each line break a Unicode line separator, the only break that
// QTextLayout honours (it lays '\n' out as an ordinary, invisible character).
QString layoutText(const QString& text)
{
    QString shown = ShownText::clipped(text).trimmed();
    shown.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    shown.replace(QLatin1Char('\r'), QChar::LineSeparator);
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

// Up to three lines of a text made by layoutText(); the last one holds the
// rest of the text on one line, elided when it does not fit. Only the lines
// shown are laid out.
QStringList wrappedLines(const QString& text, qreal width)
{
    QStringList lines;
    QTextLayout layout(text, textFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == Row::kMaxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(textFont()).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

QStringList Row::textLines(const QString& text, qreal textWidth)
{
    return wrappedLines(layoutText(text), textWidth);
}

QColor Row::secondary(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

QColor Row::unheardColour()
{
    return QColor::fromRgbF(0.25f, 0.95f, 0.5f);
}

qreal Row::textWidth(qreal rowWidth, const Utterance& u)
{
    const qreal buttons = (u.clips.isEmpty() ? 1 : 2) * kButton + (u.clips.isEmpty() ? 0 : kButtonGap);
    return std::max<qreal>(40, rowWidth - 2 * kInset - 2 * kSide - kDot - 2 * kSpacing - buttons);
}

int Row::lineCount(qreal width, const QString& text)
{
    const QString shown = layoutText(text);
    if (shown.isEmpty())
        return 1;
    // Text wider than three full lines needs at least three.
    const QFontMetricsF metrics(textFont());
    if (metrics.horizontalAdvance(shown) > kMaxLines * width)
        return kMaxLines;
    return int(std::clamp<qsizetype>(wrappedLines(shown, width).size(), 1, kMaxLines));
}

qreal Row::height(qreal width, const Utterance& u)
{
    return heightOfLines(lineCount(textWidth(width, u), u.text));
}

qreal Row::heightOfLines(int lines)
{
    const qreal text = lines * QFontMetricsF(textFont()).lineSpacing();
    return std::ceil(std::max(kPadding + text + kTextGap + metaHeight() + kPadding, kButton + 2 * kPadding));
}

qreal Row::headingHeight()
{
    return std::ceil(QFontMetricsF(headingFont()).height() + 14);
}

Row::Lines Row::lines(qreal rowWidth, const Utterance& u)
{
    const qreal width = textWidth(rowWidth, u);
    return { lineCount(width, u.text), textLines(u.text, width) };
}

Row::Geometry Row::layout(const QRectF& rowRect, const Utterance& u)
{
    return layout(rowRect, u, lineCount(textWidth(rowRect.width(), u), u.text));
}

Row::Geometry Row::layout(const QRectF& rowRect, const Utterance& u, int lineCount)
{
    Geometry g;
    g.card = rowRect.adjusted(kInset, 0, -kInset, 0);
    const qreal top = rowRect.top() + kPadding;
    g.dot = QRectF(g.card.left() + kSide, top + 6, kDot, kDot);
    const qreal textLeft = g.dot.right() + kSpacing;
    const qreal width = textWidth(rowRect.width(), u);
    const qreal lines = lineCount * QFontMetricsF(textFont()).lineSpacing();
    g.text = QRectF(textLeft, top, width, lines);
    g.meta = QRectF(textLeft, g.text.bottom() + kTextGap, width, metaHeight());
    g.reply = QRectF(g.card.right() - kSide - kButton, top, kButton, kButton);
    if (!u.clips.isEmpty())
        g.play = QRectF(g.reply.left() - kButtonGap - kButton, top, kButton, kButton);
    return g;
}

void Row::paint(QPainter& painter, const QRectF& rowRect, const Utterance& u, const QPalette& palette, bool selected,
                bool firstInGroup, bool lastInGroup, ReplyLook replyLook)
{
    paint(painter, rowRect, u, lines(rowRect.width(), u), palette, selected, firstInGroup, lastInGroup, replyLook);
}

void Row::paint(QPainter& painter, const QRectF& rowRect, const Utterance& u, const Lines& lines, const QPalette& palette,
                bool selected, bool firstInGroup, bool lastInGroup, ReplyLook replyLook)
{
    const Geometry g = layout(rowRect, u, lines.count);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The group's card: rounded at its first and last rows, a hairline
    // between rows.
    QPainterPath card;
    card.addRoundedRect(g.card.adjusted(0, firstInGroup ? 0 : -kRadius, 0, lastInGroup ? 0 : kRadius), kRadius, kRadius);
    painter.setClipRect(g.card);
    painter.fillPath(card, selected ? palette.color(QPalette::Highlight).lighter(185) : palette.color(QPalette::Base));
    painter.setClipping(false);
    if (!lastInGroup) {
        painter.setPen(QPen(palette.color(QPalette::Mid).lighter(130), 0));
        painter.drawLine(QPointF(g.text.left(), g.card.bottom() - 0.5), QPointF(g.card.right(), g.card.bottom() - 0.5));
    }

    painter.setPen(Qt::NoPen);
    QColor dot = u.heard ? secondary(palette) : unheardColour();
    if (u.heard)
        dot.setAlphaF(0.35f);
    painter.setBrush(dot);
    painter.drawEllipse(g.dot);

    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::Text));
    // Within the text's box whatever the text holds: stacked marks reach
    // far above a line, and a glyph may overhang its advance.
    painter.setClipRect(g.text.adjusted(-2, 0, 2, 0) & g.card);
    qreal y = g.text.top() + metrics.ascent();
    for (const QString& line : lines.shown) {
        painter.drawText(QPointF(g.text.left(), y), line);
        y += metrics.lineSpacing();
    }
    painter.setClipping(false);

    const QFont small = smallFont();
    const QFontMetricsF smallMetrics(small);
    painter.setFont(small);
    const QColor muted = secondary(palette);
    const qreal baseline = g.meta.top() + 1 + smallMetrics.ascent();
    const QString time = u.time();
    painter.setPen(muted);
    painter.drawText(QPointF(g.meta.left(), baseline), time);
    if (!u.session.isEmpty()) {
        const qreal x = g.meta.left() + smallMetrics.horizontalAdvance(time) + 8;
        const QString session = smallMetrics.elidedText(ShownText::clipped(u.session), Qt::ElideRight,
                                                         std::max<qreal>(20, g.meta.right() - x - 10));
        const QRectF chip(x, g.meta.top(), smallMetrics.horizontalAdvance(session) + 10, smallMetrics.height() + 2);
        QColor back = muted;
        back.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(back);
        painter.drawRoundedRect(chip, 4, 4);
        painter.setPen(muted);
        painter.drawText(QPointF(chip.left() + 5, baseline), session);
    }

    const QColor accent = palette.color(QPalette::Highlight);
    if (!g.play.isEmpty())
        paint::drawIcon(painter, g.play, QStringLiteral("play.circle"), 22, accent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(replyLook == ReplyLook::Pressed ? accent.darker(150) : accent);
    painter.drawEllipse(g.reply.adjusted(1.5, 1.5, -1.5, -1.5));
    paint::drawIcon(painter, g.reply, QStringLiteral("mic.fill"), 15, palette.color(QPalette::HighlightedText));
    painter.restore();
}

void Row::paintHeading(QPainter& painter, const QRectF& rowRect, const QString& title, const QString& unheard,
                       const QPalette& palette)
{
    painter.save();
    const QFont font = headingFont();
    const QFontMetricsF metrics(font);
    const qreal baseline = rowRect.bottom() - 5 - metrics.descent();
    const qreal left = rowRect.left() + kInset + 4;
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::Text));
    const QString shown = metrics.elidedText(ShownText::clipped(title), Qt::ElideRight, rowRect.width() - 2 * kInset - 60);
    painter.drawText(QPointF(left, baseline), shown);
    if (!unheard.isEmpty()) {
        painter.setFont(smallFont());
        painter.setPen(QColor::fromRgbF(0.2f, 0.8f, 1.0f));
        painter.drawText(QPointF(left + metrics.horizontalAdvance(shown) + 6, baseline), unheard);
    }
    painter.restore();
}

} // namespace history
