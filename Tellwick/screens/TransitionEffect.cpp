#include "Tellwick/screens/TransitionEffect.h"

#include <QPainter>

namespace tellwick {

void TransitionEffect::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

void TransitionEffect::setScale(qreal scale)
{
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    update();
}

void TransitionEffect::draw(QPainter* painter)
{
    if (m_opacity <= 0)
        return;
    if (qFuzzyCompare(m_opacity, 1) && qFuzzyCompare(m_scale, 1)) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    painter->setOpacity(painter->opacity() * m_opacity);
    if (!qFuzzyCompare(m_scale, 1)) {
        const QRectF bounds = boundingRectFor(sourceBoundingRect(Qt::LogicalCoordinates));
        const QPointF centre = bounds.center();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(centre);
        painter->scale(m_scale, m_scale);
        painter->translate(-centre);
    }
    painter->drawPixmap(offset, picture);
    painter->restore();
}

} // namespace tellwick
