#include "paint/Shapes.h"

#include <algorithm>

namespace paint {

namespace {

// Each corner is one cubic curve. A circle of radius r starts bending at r
// from the corner with its control points 0.4477 r from it; a continuous
// corner starts bending earlier (1.28 r) and keeps its control points nearer
// the corner (0.347 r), so its middle sits where the circle's would while the
// curvature builds up gently from the edges. When the side is too short for
// that, the corner falls back towards the circle, down to a capsule.
constexpr qreal kReach = 1.28;
constexpr qreal kHandle = 0.347;
constexpr qreal kCircleHandle = 0.4477;

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    const qreal half = std::min(r.width(), r.height()) / 2;
    const qreal radiusUsed = std::clamp(radius, qreal(0), half);
    if (radiusUsed <= 0) {
        path.addRect(r);
        return path;
    }
    const qreal reach = std::min(kReach * radiusUsed, half);
    const qreal blend = kReach > 1 ? (reach - radiusUsed) / ((kReach - 1) * radiusUsed) : 1;
    const qreal handle = (kCircleHandle + (kHandle - kCircleHandle) * blend) * radiusUsed;

    const qreal left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
    path.moveTo(left + reach, top);
    path.lineTo(right - reach, top);
    path.cubicTo(right - handle, top, right, top + handle, right, top + reach);
    path.lineTo(right, bottom - reach);
    path.cubicTo(right, bottom - handle, right - handle, bottom, right - reach, bottom);
    path.lineTo(left + reach, bottom);
    path.cubicTo(left + handle, bottom, left, bottom - handle, left, bottom - reach);
    path.lineTo(left, top + reach);
    path.cubicTo(left, top + handle, left + handle, top, left + reach, top);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    return continuousRoundedRect(rect, std::min(rect.width(), rect.height()) / 2);
}

} // namespace paint
