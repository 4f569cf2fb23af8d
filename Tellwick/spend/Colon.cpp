/*
 * Draws the flip clock's separator: two grey dots stacked about the rect's centre, sized from the
 * card size.
 */
#include "Tellwick/spend/Colon.h"

#include "paint/Brand.h"

#include <QPainter>

namespace tellwick {

void Colon::paint(QPainter& painter, const QRectF& rect, qreal size)
{
    const qreal dot = 0.1 * size;
    const qreal gap = 0.18 * size;
    const QPointF centre = rect.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::grey(0.4));
    // The upper dot ends gap/2 above the centre and the lower starts gap/2 below it; at size 62
    // the dots are 6.2 across and 11.16 apart.
    painter.drawEllipse(QRectF(centre.x() - dot / 2, centre.y() - gap / 2 - dot, dot, dot));
    painter.drawEllipse(QRectF(centre.x() - dot / 2, centre.y() + gap / 2, dot, dot));
    painter.restore();
}

} // namespace tellwick
