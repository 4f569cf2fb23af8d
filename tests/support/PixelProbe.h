#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

// Small tools for reading rendered pictures in tests: counting and bounding
// the pixels of an area that pass a test, and comparing colours with a
// tolerance, so that a check names what it expects to see where.
namespace testing {

using PixelTest = std::function<bool(const QColor&)>;

// How many pixels of the area (clipped to the picture) pass the test.
int countPixels(const QImage& image, const QRect& area, const PixelTest& test);
// The bounds of the pixels of the area that pass the test; null when none do.
QRect boundsOf(const QImage& image, const QRect& area, const PixelTest& test);
// The mean colour of the area.
QColor meanColour(const QImage& image, const QRect& area);

// Each of red, green and blue within the tolerance of the expected colour.
bool near(const QColor& colour, const QColor& expected, int tolerance);
// A pixel test for near().
PixelTest nearTo(const QColor& expected, int tolerance);
// A pixel test for a hue range (degrees) at least this saturated and bright,
// both 0 to 255.
PixelTest hueBetween(int from, int to, int minSaturation = 100, int minValue = 100);

// "#rrggbb" for messages.
QString describe(const QColor& colour);

} // namespace testing
