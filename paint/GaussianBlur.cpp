#include "paint/GaussianBlur.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace paint {

namespace {

// Box sizes whose three passes approximate a Gaussian of sigma.
std::vector<int> boxesFor(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
    std::vector<int> sizes;
    for (int i = 0; i < 3; ++i)
        sizes.push_back(i < m ? lower : upper);
    return sizes;
}

// One box pass along a line of `count` pixels `stride` apart, 4 channels each.
void boxLine(const quint8* in, quint8* out, int count, int stride, int radius)
{
    const double scale = 1.0 / (2 * radius + 1);
    for (int channel = 0; channel < 4; ++channel) {
        auto at = [&](int i) { return int(in[std::clamp(i, 0, count - 1) * stride + channel]); };
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < count; ++i) {
            out[i * stride + channel] = quint8(std::lround(sum * scale));
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

// A blur wider than the image spreads it evenly either way; capping sigma
// there keeps the box sizes within range for any value a caller passes.
double usableSigma(double sigma, const QImage& image)
{
    return std::min(sigma, double(std::max(image.width(), image.height())));
}

} // namespace

int gaussianBlurReach(double sigma)
{
    if (!(sigma > 0))
        return 0;
    int reach = 0;
    for (int box : boxesFor(std::min(sigma, 1e5)))
        reach += (box - 1) / 2;
    return reach + 1;
}

void gaussianBlur(QImage& image, double sigma)
{
    if (!(sigma > 0) || image.isNull())
        return;
    sigma = usableSigma(sigma, image);
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    std::vector<quint8> line(size_t(std::max(width, height)) * 4);
    for (int box : boxesFor(sigma)) {
        const int radius = (box - 1) / 2;
        for (int y = 0; y < height; ++y) {
            quint8* row = image.scanLine(y);
            boxLine(row, line.data(), width, 4, radius);
            std::copy(line.begin(), line.begin() + width * 4, row);
        }
        const int stride = int(image.bytesPerLine());
        quint8* bits = image.bits();
        std::vector<quint8> column(size_t(height) * 4);
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y)
                std::copy_n(bits + y * stride + x * 4, 4, column.begin() + y * 4);
            boxLine(column.data(), line.data(), height, 4, radius);
            for (int y = 0; y < height; ++y)
                std::copy_n(line.begin() + y * 4, 4, bits + y * stride + x * 4);
        }
    }
}

void gaussianBlurTransparentEdges(QImage& image, double sigma)
{
    if (!(sigma > 0) || image.isNull())
        return;
    sigma = usableSigma(sigma, image);
    const int pad = gaussianBlurReach(sigma);
    // Pixel for pixel, whatever the image's own device pixel ratio.
    const QRect pixels = image.rect();
    const QImage padded = blurPainted(QRectF(pixels), 1, sigma, [&image, pixels](QPainter& painter) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(pixels, image);
    });
    const qreal ratio = image.devicePixelRatio();
    image = padded.copy(pad, pad, image.width(), image.height());
    image.setDevicePixelRatio(ratio);
}

QSize blurPaintedSize(const QSizeF& area, qreal ratio, double sigma)
{
    const int reach = gaussianBlurReach(sigma);
    return QSize(int(std::ceil(area.width() * ratio)) + 2 * reach, int(std::ceil(area.height() * ratio)) + 2 * reach);
}

QImage blurPainted(const QRectF& area, qreal ratio, double sigma, const std::function<void(QPainter&)>& paint)
{
    const int reach = gaussianBlurReach(sigma);
    QImage image(blurPaintedSize(area.size(), ratio, sigma), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(reach, reach);
        painter.scale(ratio, ratio);
        painter.translate(-area.topLeft());
        paint(painter);
    }
    gaussianBlur(image, sigma);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace paint
