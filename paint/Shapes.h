#pragma once

#include <QPainterPath>
#include <QRectF>

namespace paint {

// A rounded rectangle whose corners ease into the straight edges (a
// squircle-like "continuous" corner) instead of meeting them with a circle's
// sudden bend. Radii larger than half the shorter side give a capsule.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

// The capsule of a rectangle: fully rounded short ends.
QPainterPath capsule(const QRectF& rect);

} // namespace paint
