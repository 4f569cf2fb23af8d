#pragma once

#include <QtGlobal>

#include <functional>

class QImage;
class QPainter;
class QRectF;
class QSize;
class QSizeF;

namespace paint {

// Blurs an image in place with an approximate Gaussian of the given standard
// deviation in pixels (three box passes each way). Expensive on large images:
// for layers that are blurred once and cached, never per frame.
void gaussianBlur(QImage& image, double sigma);

// The same blur as if the image were surrounded by transparent pixels, so
// that what lies at its edges fades out instead of smearing along them.
void gaussianBlurTransparentEdges(QImage& image, double sigma);

// How far, in pixels, the blur of the given sigma spreads a single pixel.
int gaussianBlurReach(double sigma);

// A layer painted and then blurred with room to spread: `paint` draws in the
// coordinates of `area` (points), onto a transparent image of `ratio` device
// pixels a point that reaches gaussianBlurReach(sigma) device pixels past
// the area on every side, and the whole is blurred by `sigma` device pixels.
// The image comes back at that device pixel ratio. The margin grows with
// sigma, so callers keep sigma to what their layer can use.
QImage blurPainted(const QRectF& area, qreal ratio, double sigma, const std::function<void(QPainter&)>& paint);

// The size in device pixels of the image blurPainted makes.
QSize blurPaintedSize(const QSizeF& area, qreal ratio, double sigma);

} // namespace paint
