#include "Tellwick/screens/StatusDot.h"

#include <QPainter>
#include <QRadialGradient>

namespace tellwick {

StatusDot::StatusDot(QWidget* parent)
    : QWidget(parent)
{
    // Laid out as the dot alone; the glow overflows its neighbours' margins.
    setFixedSize(kDot, kDot);
}

void StatusDot::setState(const QColor& colour, const QColor& glow)
{
    if (colour == m_colour && glow == m_glow)
        return;
    m_colour = colour;
    m_glow = glow;
    update();
}

void StatusDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre = QRectF(rect()).center();
    if (m_glow.isValid() && m_glow.alpha() > 0) {
        QRadialGradient halo(centre, kDot / 2.0 + kGlow);
        QColor inner = m_glow;
        inner.setAlphaF(0.7f * m_glow.alphaF());
        QColor outer = m_glow;
        outer.setAlpha(0);
        halo.setColorAt(0.35, inner);
        halo.setColorAt(1, outer);
        painter.setBrush(halo);
        painter.drawEllipse(centre, kDot / 2.0 + kGlow, kDot / 2.0 + kGlow);
    }
    painter.setBrush(m_colour);
    painter.drawEllipse(centre, kDot / 2.0, kDot / 2.0);
}

} // namespace tellwick
