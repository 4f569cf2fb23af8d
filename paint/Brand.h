#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

// The product's palette: named colours and two gradients. Every screen takes
// its colours from here (besides a few literal greys its layout names).
namespace tellwick::Brand {

QColor cyan();
QColor mint();
QColor slate();
QColor frost();
QColor night();
QColor abyss();
QColor clay();
QColor peach();
QColor coal();
QColor paper();

// Cyan to mint, leading edge to trailing edge of the given bounds.
QLinearGradient signal(const QRectF& bounds);
// Peach to clay, top to bottom of the given bounds.
QLinearGradient clayGlow(const QRectF& bounds);

// "White x": the grey whose three components are x, at the given opacity.
QColor grey(double x, double opacity = 1.0);
// White at an opacity.
QColor white(double opacity);
// A colour at another opacity.
QColor withAlpha(QColor color, double opacity);

// The near-black green of the primary buttons' text.
QColor pillText();
// The desktop's red for failures.
QColor red();

} // namespace tellwick::Brand
