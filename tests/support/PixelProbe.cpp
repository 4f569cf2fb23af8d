#include "support/PixelProbe.h"

#include <cstdlib>

namespace testing {

int countPixels(const QImage& image, const QRect& area, const PixelTest& test)
{
    int count = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

QRect boundsOf(const QImage& image, const QRect& area, const PixelTest& test)
{
    QRect bounds;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (test(image.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

QColor meanColour(const QImage& image, const QRect& area)
{
    const QRect inside = area & image.rect();
    if (inside.isEmpty())
        return {};
    double red = 0, green = 0, blue = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red();
            green += c.green();
            blue += c.blue();
        }
    }
    const double n = double(inside.width()) * inside.height();
    return QColor(int(red / n + 0.5), int(green / n + 0.5), int(blue / n + 0.5));
}

bool near(const QColor& colour, const QColor& expected, int tolerance)
{
    return std::abs(colour.red() - expected.red()) <= tolerance && std::abs(colour.green() - expected.green()) <= tolerance
        && std::abs(colour.blue() - expected.blue()) <= tolerance;
}

PixelTest nearTo(const QColor& expected, int tolerance)
{
    return [expected, tolerance](const QColor& c) { return near(c, expected, tolerance); };
}

PixelTest hueBetween(int from, int to, int minSaturation, int minValue)
{
    return [=](const QColor& c) {
        const int hue = c.hsvHue();
        return hue >= from && hue <= to && c.hsvSaturation() >= minSaturation && c.value() >= minValue;
    };
}

QString describe(const QColor& colour)
{
    return colour.name(QColor::HexRgb);
}

} // namespace testing
