#pragma once

#include <QPainterPath>
#include <QRect>
#include <QRectF>

#include <array>
#include <optional>

namespace glow {

// The outline the glow follows: a rounded rectangle a little inside the
// screen's edges, detouring below the camera housing of screens that have
// one. Corners are quadratic curves whose control point is the sharp corner
// they replace.
struct ScreenEdgeShape {
    double topInset = 4;
    double sideInset = 8;
    double radius = 30;
    std::optional<QRectF> notch;
    double notchRadius = 12;

    // The closed outline for a view of the rectangle's size (its origin is
    // ignored), clockwise from the end of the top-left corner. Empty when a
    // value cannot describe a shape (not finite).
    QPainterPath path(const QRectF& rect) const;

    // How far from each side of the view the outline can come, at most: the
    // insets plus the corner curves and the notch detour. With the reach of
    // a stroke added, everything drawn lies in these margins (left, top,
    // right, bottom).
    QMarginsF band(const QSizeF& size, double strokeReach) const;
};

// The four strips that margins (whole points) leave along the edges of a
// view of the size: top and bottom across the whole width, left and right
// between them. Some may be empty.
std::array<QRect, 4> edgeStrips(const QSize& size, const QMarginsF& margins);

} // namespace glow
