#pragma once

#include <QChar>
#include <QHash>
#include <QImage>
#include <QRectF>

class QPainter;

namespace tellwick {

// The finished face of a flip card: the warm card with its digit, the split
// line across the middle and its soft drop shadow, drawn once per digit and
// size and then only transformed while the card flips.
class FlipCardFace {
public:
    // Drop shadow room around the card, in multiples of nothing: points.
    static constexpr qreal kShadowBlur = 5;
    static constexpr qreal kShadowOffset = 3;
    // A folding face is drawn in bands of this many device rows at most.
    static constexpr int kBandRows = 64;

    // The face for a card of width `size` (its height is 1.42 × size).
    const QImage& face(qreal size, QChar digit, qreal devicePixelRatio);
    // The card's rectangle inside the face image, in points.
    static QRectF cardRect(qreal size);
    static QSizeF imageSize(qreal size);

    // Draws the face centred on the card rect, folded by angleDegrees about
    // its horizontal axis, in perspective.
    void paint(QPainter& painter, const QRectF& card, QChar digit, double angleDegrees, qreal devicePixelRatio);

    // The quadrilateral the card's corners land on at that angle, for tests
    // and for knowing what to repaint.
    static QPolygonF project(const QRectF& rect, const QPointF& centre, qreal cardHeight, double angleDegrees);

private:
    QImage render(qreal size, QChar digit, qreal devicePixelRatio) const;

    qreal m_size = 0;
    qreal m_dpr = 1;
    QHash<QChar, QImage> m_faces;
};

} // namespace tellwick
