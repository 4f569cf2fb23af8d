#include "paint/EqualDigits.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace paint {

namespace {

qreal digitCell(const QFontMetricsF& metrics)
{
    qreal widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

} // namespace

qreal equalDigitsWidth(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal cell = digitCell(metrics);
    qreal width = 0;
    for (const QChar c : text)
        width += c.isDigit() ? cell : metrics.horizontalAdvance(c);
    return width;
}

void drawEqualDigits(QPainter& painter, const QPointF& baselineStart, const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal cell = digitCell(metrics);
    painter.setFont(font);
    qreal x = baselineStart.x();
    for (const QChar c : text) {
        const qreal advance = metrics.horizontalAdvance(c);
        if (c.isDigit()) {
            painter.drawText(QPointF(x + (cell - advance) / 2, baselineStart.y()), QString(c));
            x += cell;
        } else {
            painter.drawText(QPointF(x, baselineStart.y()), QString(c));
            x += advance;
        }
    }
}

QFont fitFont(const QString& text, QFont font, qreal width, qreal minimumScale, bool equalDigits)
{
    const qreal full = font.pixelSize();
    auto measure = [&](const QFont& f) {
        return equalDigits ? equalDigitsWidth(text, f) : QFontMetricsF(f).horizontalAdvance(text);
    };
    const qreal natural = measure(font);
    if (natural <= width || natural <= 0 || full <= 0)
        return font;
    const qreal scale = std::max(minimumScale, width / natural);
    font.setPixelSize(std::max(1, int(full * scale)));
    return font;
}

} // namespace paint
