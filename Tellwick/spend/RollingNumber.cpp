#include "Tellwick/spend/RollingNumber.h"

#include "paint/EqualDigits.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tellwick {

void RollingNumber::setText(const QString& text)
{
    if (m_set && text == m_text)
        return;
    if (!m_set) {
        jumpTo(text);
        return;
    }
    m_previous = m_text;
    m_text = text;
    m_progress.set(0);
    m_progress.animateTo(1, kSeconds, paint::Easing::EaseOut);
}

void RollingNumber::jumpTo(const QString& text)
{
    m_set = true;
    m_text = text;
    m_previous.clear();
    m_progress.set(1);
}

void RollingNumber::paint(QPainter& painter, const QPointF& baselineStart, const QFont& font, double now) const
{
    const double p = m_progress.value(now);
    if (p >= 1 || m_previous.isEmpty()) {
        paint::drawEqualDigits(painter, baselineStart, m_text, font);
        return;
    }
    const QFontMetricsF metrics(font);
    const qreal travel = metrics.ascent() * 0.8;
    const QRectF line(baselineStart.x(), baselineStart.y() - metrics.ascent(),
                      std::max(paint::equalDigitsWidth(m_text, font), paint::equalDigitsWidth(m_previous, font)),
                      metrics.height());
    // Characters are matched from the right, where the units are.
    const qsizetype length = std::max(m_text.size(), m_previous.size());
    const QString now_ = m_text.rightJustified(length, QLatin1Char(' '));
    const QString was = m_previous.rightJustified(length, QLatin1Char(' '));
    const qreal start = baselineStart.x() + paint::equalDigitsWidth(m_text, font) - paint::equalDigitsWidth(now_, font);
    painter.save();
    painter.setClipRect(line.adjusted(-2, 0, 2, 0), Qt::IntersectClip);
    const qreal opacity = painter.opacity();
    qreal x = start;
    for (qsizetype i = 0; i < length; ++i) {
        const QString next(now_[i]);
        const qreal width = paint::equalDigitsWidth(next, font);
        if (now_[i] == was[i]) {
            paint::drawEqualDigits(painter, QPointF(x, baselineStart.y()), next, font);
        } else {
            // Moved by the painter, so a gradient pen moves with its glyph.
            painter.save();
            painter.setOpacity(opacity * (1 - p));
            painter.translate(0, -travel * p);
            paint::drawEqualDigits(painter, QPointF(x, baselineStart.y()), QString(was[i]), font);
            painter.restore();
            painter.save();
            painter.setOpacity(opacity * p);
            painter.translate(0, travel * (1 - p));
            paint::drawEqualDigits(painter, QPointF(x, baselineStart.y()), next, font);
            painter.restore();
        }
        x += width;
    }
    painter.restore();
}

} // namespace tellwick
