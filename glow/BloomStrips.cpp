#include "glow/BloomStrips.h"

#include "paint/GaussianBlur.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace glow {

namespace {

constexpr size_t kTintsKept = 4;
// Past this sigma (points) the line is spread so thin it barely shows, and
// blurring further would only cost time and memory.
constexpr double kWidestSigma = 64;

// The outline stroked white over `rect` (points) and blurred, the blur's
// reach all round; nothing beyond the view is drawn.
QImage blurredStroke(const QRect& rect, const BloomStrips::Inputs& in, const QPainterPath& path, double width,
                     double sigmaPixels)
{
    return paint::blurPainted(QRectF(rect), in.pixelRatio, sigmaPixels, [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(QRectF(QPointF(0, 0), QSizeF(in.size)));
        QPen pen(Qt::white, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(path, pen);
    });
}

} // namespace

bool BloomStrips::Inputs::operator==(const Inputs& other) const
{
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return shape.topInset == other.shape.topInset && shape.sideInset == other.shape.sideInset
        && shape.radius == other.shape.radius && shape.notch == other.shape.notch
        && shape.notchRadius == other.shape.notchRadius && size == other.size && pixelRatio == other.pixelRatio
        && same(bloomWidth, other.bloomWidth) && same(blur, other.blur) && same(coreWidth, other.coreWidth);
}

double BloomStrips::drawableWidth(double width, const QSizeF& size)
{
    if (!(width > 0))
        return 0; // nothing to draw: zero, negative or not a number
    const double diagonal = std::hypot(size.width(), size.height());
    return std::min(width, 2 * diagonal);
}

void BloomStrips::prepare(const Inputs& inputs)
{
    if (m_prepared && inputs == m_inputs)
        return;
    m_inputs = inputs;
    m_prepared = true;
    m_strips.clear();
    m_tints.clear();
    m_band = QRegion();

    const QSizeF size(inputs.size);
    const double bloom = drawableWidth(inputs.bloomWidth, size);
    const double core = drawableWidth(inputs.coreWidth, size);
    const double sigma = inputs.blur > 0 ? std::min(inputs.blur / 2, kWidestSigma) : 0;
    const int reachPixels = paint::gaussianBlurReach(sigma * inputs.pixelRatio);
    const double reach = std::max(bloom, core) / 2 + reachPixels / inputs.pixelRatio + 1;

    const QMarginsF m = inputs.shape.band(size, reach);
    const int W = inputs.size.width(), H = inputs.size.height();
    const int top = int(m.top()), bottom = int(m.bottom()), left = int(m.left()), right = int(m.right());
    const QRect rects[] = {
        QRect(0, 0, W, top),
        QRect(0, H - bottom, W, bottom),
        QRect(0, top, left, H - top - bottom),
        QRect(W - right, top, right, H - top - bottom),
    };
    const QPainterPath path = inputs.shape.path(QRectF(QPointF(0, 0), size));
    for (const QRect& rect : rects) {
        if (rect.isEmpty())
            continue;
        m_band += rect;
        if (bloom <= 0 || path.isEmpty())
            continue; // the band still holds the core line
        const QImage image = blurredStroke(rect, inputs, path, bloom, sigma * inputs.pixelRatio);
        const QSize pixels(int(std::ceil(rect.width() * inputs.pixelRatio)),
                           int(std::ceil(rect.height() * inputs.pixelRatio)));
        QImage coverage = image.copy(QRect(QPoint(reachPixels, reachPixels), pixels)).convertToFormat(QImage::Format_Alpha8);
        coverage.setDevicePixelRatio(inputs.pixelRatio);
        m_strips.push_back({ rect, std::move(coverage) });
    }
}

const std::vector<QImage>& BloomStrips::tinted(const QColor& colour)
{
    const QRgb key = colour.rgb();
    auto found = std::find_if(m_tints.begin(), m_tints.end(), [key](const Tint& t) { return t.colour == key; });
    if (found != m_tints.end()) {
        std::rotate(m_tints.begin(), found, found + 1);
        return m_tints.front().images;
    }
    Tint tint { key, {} };
    const int r = qRed(key), g = qGreen(key), b = qBlue(key);
    for (const Strip& strip : m_strips) {
        QImage image(strip.coverage.size(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(strip.coverage.devicePixelRatio());
        for (int y = 0; y < image.height(); ++y) {
            const uchar* in = strip.coverage.constScanLine(y);
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int a = in[x];
                out[x] = qRgba((r * a + 127) / 255, (g * a + 127) / 255, (b * a + 127) / 255, a);
            }
        }
        tint.images.push_back(std::move(image));
    }
    m_tints.insert(m_tints.begin(), std::move(tint));
    if (m_tints.size() > kTintsKept)
        m_tints.pop_back();
    return m_tints.front().images;
}

void BloomStrips::draw(QPainter& painter, const QColor& colour, double opacity)
{
    if (m_strips.empty() || !(opacity > 0))
        return;
    const std::vector<QImage>& images = tinted(colour);
    const qreal saved = painter.opacity();
    painter.setOpacity(saved * std::min(opacity, 1.0));
    for (size_t i = 0; i < m_strips.size(); ++i)
        painter.drawImage(QRectF(m_strips[i].rect), images[i]);
    painter.setOpacity(saved);
}

} // namespace glow
