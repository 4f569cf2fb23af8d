#pragma once

#include <QRectF>

class QPainter;

namespace tellwick {

// The two dots between the flip clock's pairs of cards.
struct Colon {
    // Width 0.3 × size; the dots are 0.1 × size across, 0.18 × size apart.
    static qreal width(qreal size) { return 0.3 * size; }
    // Draws the dots centred in the rect.
    static void paint(QPainter& painter, const QRectF& rect, qreal size);
};

} // namespace tellwick
