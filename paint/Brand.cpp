#include "paint/Brand.h"

namespace tellwick::Brand {

namespace {

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

} // namespace

QColor cyan() { return rgb(0.2, 0.8, 1.0); }
QColor mint() { return rgb(0.25, 0.95, 0.5); }
QColor slate() { return rgb(0.55, 0.6, 0.7); }
QColor frost() { return rgb(0.957, 0.969, 0.984); }
QColor night() { return rgb(0.043, 0.059, 0.09); }
QColor abyss() { return rgb(0.024, 0.031, 0.063); }
QColor clay() { return rgb(0.851, 0.459, 0.341); }
QColor peach() { return rgb(0.965, 0.706, 0.612); }
QColor coal() { return rgb(0.078, 0.078, 0.075); }
QColor paper() { return rgb(0.98, 0.976, 0.961); }

QLinearGradient signal(const QRectF& bounds)
{
    QLinearGradient gradient(bounds.left(), 0, bounds.right(), 0);
    gradient.setColorAt(0, cyan());
    gradient.setColorAt(1, mint());
    return gradient;
}

QLinearGradient clayGlow(const QRectF& bounds)
{
    QLinearGradient gradient(0, bounds.top(), 0, bounds.bottom());
    gradient.setColorAt(0, peach());
    gradient.setColorAt(1, clay());
    return gradient;
}

QColor grey(double x, double opacity)
{
    return QColor::fromRgbF(float(x), float(x), float(x), float(opacity));
}

QColor white(double opacity)
{
    return grey(1.0, opacity);
}

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

QColor pillText() { return rgb(0.02, 0.07, 0.04); }

QColor red() { return rgb(1.0, 0.271, 0.227); }

} // namespace tellwick::Brand
