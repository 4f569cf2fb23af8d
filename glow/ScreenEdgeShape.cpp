#include "glow/ScreenEdgeShape.h"

#include <QMarginsF>

#include <algorithm>
#include <cmath>

namespace glow {

namespace {

// Where the notch detour runs, if it runs at all.
struct Detour {
    double a, b, depth, bend;
};

std::optional<Detour> notchDetour(const ScreenEdgeShape& shape, double width)
{
    if (!shape.notch)
        return std::nullopt;
    const double inset = shape.sideInset, r = shape.radius;
    const double a = std::max(shape.notch->left(), inset + r + 4);
    const double b = std::min(shape.notch->right(), width - inset - r - 4);
    if (!(a < b))
        return std::nullopt;
    const double depth = shape.notch->bottom();
    const double bend = std::max(std::min({ (depth - shape.topInset) / 2, (b - a) / 2, shape.notchRadius }), 2.0);
    return Detour { a, b, depth, bend };
}

bool finite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

QPainterPath ScreenEdgeShape::path(const QRectF& rect) const
{
    const double W = rect.width(), H = rect.height();
    const double I = sideInset, P = topInset, r = radius;
    QPainterPath outline;
    if (!finite({ W, H, I, P, r, notchRadius }))
        return outline;

    outline.moveTo(I + r, P);
    if (const std::optional<Detour> d = notch && finite({ notch->left(), notch->right(), notch->bottom() })
            ? notchDetour(*this, W)
            : std::nullopt) {
        const double a = d->a, b = d->b, D = d->depth, c = d->bend;
        outline.lineTo(a - c, P);
        outline.quadTo(a, P, a, P + c);
        outline.lineTo(a, D - c);
        outline.quadTo(a, D, a + c, D);
        outline.lineTo(b - c, D);
        outline.quadTo(b, D, b, D - c);
        outline.lineTo(b, P + c);
        outline.quadTo(b, P, b + c, P);
    }
    outline.lineTo(W - I - r, P);
    outline.quadTo(W - I, P, W - I, P + r);
    outline.lineTo(W - I, H - I - r);
    outline.quadTo(W - I, H - I, W - I - r, H - I);
    outline.lineTo(I + r, H - I);
    outline.quadTo(I, H - I, I, H - I - r);
    outline.lineTo(I, P + r);
    outline.quadTo(I, P, I + r, P);
    outline.closeSubpath();
    return outline;
}

QMarginsF ScreenEdgeShape::band(const QSizeF& size, double strokeReach) const
{
    const double W = size.width(), H = size.height();
    const QMarginsF whole(W, H, W, H);
    if (!finite({ W, H, sideInset, topInset, radius, strokeReach }))
        return whole;
    // Along a quadratic corner, no point is further than a quarter of the
    // radius from both of its edges, so past that the corner reads as edge.
    const double corner = std::abs(radius) / 4 + strokeReach;
    double top = std::max(std::abs(topInset) + corner, 0.0);
    if (notch && std::isfinite(notch->bottom()))
        top = std::max(top, std::abs(notch->bottom()) + strokeReach);
    const double side = std::abs(sideInset) + corner;
    // A band wider than half the view covers all of it.
    const auto cap = [](double value, double limit) { return std::clamp(std::ceil(value), 0.0, limit); };
    return QMarginsF(cap(side, W / 2), cap(top, H / 2), cap(side, W / 2), cap(side, H / 2));
}

std::array<QRect, 4> edgeStrips(const QSize& size, const QMarginsF& margins)
{
    const int W = size.width(), H = size.height();
    const int top = int(margins.top()), bottom = int(margins.bottom());
    const int left = int(margins.left()), right = int(margins.right());
    return { QRect(0, 0, W, top), QRect(0, H - bottom, W, bottom), QRect(0, top, left, H - top - bottom),
             QRect(W - right, top, right, H - top - bottom) };
}

} // namespace glow
