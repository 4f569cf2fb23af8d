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

// The smallest rectangle, within `area`, holding every pixel of the coverage
// that is not zero; empty when there is none.
QRect litPixels(const QImage& coverage, const QRect& area)
{
    const QRect within = area.intersected(coverage.rect());
    int left = within.right() + 1, right = within.left() - 1, top = within.bottom() + 1, bottom = within.top() - 1;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        const uchar* line = coverage.constScanLine(y);
        for (int x = within.left(); x <= within.right(); ++x) {
            if (line[x]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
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
    m_tints.clear();

    const QSizeF size(inputs.size);
    const double bloom = drawableWidth(inputs.bloomWidth, size);
    const double core = drawableWidth(inputs.coreWidth, size);
    const double sigma = inputs.blur > 0 ? std::min(inputs.blur / 2, kWidestSigma) : 0;
    const int reachPixels = paint::gaussianBlurReach(sigma * inputs.pixelRatio);
    const double reach = std::max(bloom, core) / 2 + reachPixels / inputs.pixelRatio + 1;
    const QMarginsF generous = inputs.shape.band(size, reach);
    build(generous, bloom, sigma);
    // The blur's reach is where its weights end, and the shape's margins
    // allow for the corners all along the edges; the blurred line fades out
    // (to nothing an 8-bit pixel shows) well inside both. Strips cut down to
    // where it shows are a quarter smaller, and so is all that is drawn,
    // sent and composed of them every frame.
    const QMarginsF tight = tightMargins(generous, inputs.shape.band(size, core / 2 + 1));
    if (tight != generous)
        build(tight, bloom, sigma);
}

void BloomStrips::build(const QMarginsF& margins, double bloom, double sigma)
{
    const Inputs& in = m_inputs;
    m_strips.clear();
    m_band = QRegion();
    const QPainterPath path = in.shape.path(QRectF(QPointF(0, 0), QSizeF(in.size)));
    const int reachPixels = paint::gaussianBlurReach(sigma * in.pixelRatio);
    for (const QRect& rect : edgeStrips(in.size, margins)) {
        if (rect.isEmpty())
            continue;
        m_band += rect;
        if (bloom <= 0 || path.isEmpty())
            continue; // the band still holds the core line
        const QImage image = blurredStroke(rect, in, path, bloom, sigma * in.pixelRatio);
        const QSize pixels(int(std::ceil(rect.width() * in.pixelRatio)), int(std::ceil(rect.height() * in.pixelRatio)));
        QImage coverage = image.copy(QRect(QPoint(reachPixels, reachPixels), pixels)).convertToFormat(QImage::Format_Alpha8);
        coverage.setDevicePixelRatio(in.pixelRatio);
        m_strips.push_back({ rect, std::move(coverage) });
    }
}

QMarginsF BloomStrips::tightMargins(const QMarginsF& now, const QMarginsF& least) const
{
    // Cut down only the four strips of a line round the view.
    if (m_strips.size() != 4)
        return now;
    const QImage& top = m_strips[0].coverage;
    const QImage& bottom = m_strips[1].coverage;
    const QImage& left = m_strips[2].coverage;
    const QImage& right = m_strips[3].coverage;
    const qreal ratio = m_inputs.pixelRatio;
    const auto points = [ratio](int pixels) { return std::ceil(pixels / ratio); };
    // The sides first: the columns anything shows in, between the top and
    // bottom strips.
    const QRect leftLit = litPixels(left, left.rect());
    const QRect rightLit = litPixels(right, right.rect());
    const double leftMargin = leftLit.isEmpty() ? 0 : points(leftLit.right() + 1);
    const double rightMargin = rightLit.isEmpty() ? 0 : points(right.width() - rightLit.left());
    // Then the top and bottom, between the sides as they will be: whatever
    // lies beside the sides goes into them.
    const int from = int(std::floor(leftMargin * ratio));
    const int to = int(std::ceil((m_inputs.size.width() - rightMargin) * ratio));
    const QRect topLit = litPixels(top, QRect(from, 0, to - from, top.height()));
    const QRect bottomLit = litPixels(bottom, QRect(from, 0, to - from, bottom.height()));
    const double topMargin = topLit.isEmpty() ? 0 : points(topLit.bottom() + 1);
    const double bottomMargin = bottomLit.isEmpty() ? 0 : points(bottom.height() - bottomLit.top());
    const auto margin = [](double lit, double atLeast, double atMost) { return std::min(std::max(lit, atLeast), atMost); };
    return { margin(leftMargin, least.left(), now.left()), margin(topMargin, least.top(), now.top()),
             margin(rightMargin, least.right(), now.right()), margin(bottomMargin, least.bottom(), now.bottom()) };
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
