#include "Tellwick/screens/GlassCard.h"

#include "paint/Shapes.h"

#include <QLinearGradient>
#include <QPainter>

namespace tellwick {

void paintGlass(QPainter& painter, const QRectF& rect, qreal radius)
{
    const QPainterPath shape = paint::continuousRoundedRect(rect, radius);
    QLinearGradient veil(rect.topLeft(), rect.bottomLeft());
    veil.setColorAt(0, QColor(255, 255, 255, 26));
    veil.setColorAt(1, QColor(255, 255, 255, 14));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, veil);
    // The material's lit upper rim, fading out along the sides.
    QLinearGradient rim(rect.topLeft(), QPointF(rect.left(), rect.top() + std::min<qreal>(rect.height(), 3 * radius)));
    rim.setColorAt(0, QColor(255, 255, 255, 30));
    rim.setColorAt(1, QColor(255, 255, 255, 0));
    painter.strokePath(paint::continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius), QPen(QBrush(rim), 1));
    painter.restore();
}

GlassCard::GlassCard(qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
{
}

void GlassCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintGlass(painter, rect(), m_radius);
}

} // namespace tellwick
