#include "Tellwick/screens/BackdropRenderer.h"

#include "paint/Brand.h"
#include "paint/GaussianBlur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tellwick {

namespace {

using Rgb = BackdropRenderer::Rgb;

Rgb rgbOf(const QColor& colour)
{
    return { colour.redF(), colour.greenF(), colour.blueF() };
}

Rgb mix(const Rgb& a, const Rgb& b, float t)
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t };
}

constexpr int kProfileEntries = 4096;

// I0(x)·e^-x, the modified Bessel function of order zero with its growth
// taken out, so large arguments neither overflow nor lose precision.
double besselI0Scaled(double x)
{
    if (x < 20) {
        double term = 1, sum = 1;
        const double q = x * x / 4;
        for (int k = 1; k < 60 && term > sum * 1e-17; ++k) {
            term *= q / (double(k) * k);
            sum += term;
        }
        return sum * std::exp(-x);
    }
    const double u = 1 / (8 * x);
    return (1 + u + 4.5 * u * u + 37.5 * u * u * u) / std::sqrt(2 * M_PI * x);
}

// Coverage at distance r of a disc of radius R blurred with sigma: the
// Gaussian's mass over the disc, as an integral over the disc's rings.
double blurredDiscAt(double r, double radius, double sigma)
{
    const double s2 = sigma * sigma;
    const double from = std::max(0.0, r - 7 * sigma);
    const double to = std::min(radius, r + 7 * sigma);
    if (from >= to)
        return 0;
    auto integrand = [&](double rho) { return rho / s2 * std::exp(-(r - rho) * (r - rho) / (2 * s2)) * besselI0Scaled(r * rho / s2); };
    const int steps = 160;
    const double h = (to - from) / steps;
    double sum = integrand(from) + integrand(to);
    for (int i = 1; i < steps; ++i)
        sum += integrand(from + i * h) * (i % 2 ? 4 : 2);
    return std::clamp(sum * h / 3, 0.0, 1.0);
}

} // namespace

BackdropGeometry BackdropGeometry::at(const QSizeF& size, double t)
{
    const double w = size.width();
    const double h = size.height();
    auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    BackdropGeometry g;
    g.centre = QPointF(w / 2, h / 2);
    g.baseEndRadius = 0.8 * std::max(w, h);
    g.vignetteStart = 0.18 * std::min(w, h);
    g.vignetteEnd = 0.72 * std::max(w, h);
    g.blobs = { {
        { QPointF(0.30 * w, lerp(0.42, 0.34) * h), 1.15 * w / 2, Brand::cyan(), 0.16 },
        { QPointF(0.72 * w, lerp(0.44, 0.52) * h), 1.05 * w / 2, Brand::mint(), 0.15 },
        { QPointF(lerp(0.46, 0.54) * w, 0.80 * h), 0.85 * w / 2, QColor::fromRgbF(0.18f, 0.9f, 0.69f), 0.11 },
    } };
    return g;
}

BlurredDiscProfile::BlurredDiscProfile(double radius, double sigma)
    : m_radius(radius)
{
    const int entries = 1024;
    const double range = radius + 6 * sigma;
    m_step = range / (entries - 1);
    m_table.resize(entries);
    for (int i = 0; i < entries; ++i)
        m_table[size_t(i)] = float(sigma > 0 ? blurredDiscAt(i * m_step, radius, sigma) : (i * m_step <= radius ? 1 : 0));
    // Sampled by squared distance for the per-pixel loop; fine enough where
    // the profile falls (about a fifth of a point around the disc's edge).
    const double squaredStep = range * range / (kProfileEntries - 1);
    m_squaredScale = float(1 / squaredStep);
    m_squaredTable.resize(kProfileEntries);
    for (int i = 0; i < kProfileEntries; ++i)
        m_squaredTable[size_t(i)] = float(at(std::sqrt(i * squaredStep)));
}

float BlurredDiscProfile::atSquared(float r2) const
{
    const auto index = size_t(r2 * m_squaredScale);
    return index < m_squaredTable.size() ? m_squaredTable[index] : 0.0f;
}

double BlurredDiscProfile::at(double r) const
{
    if (m_table.empty())
        return 0;
    const double position = r / m_step;
    const auto index = size_t(position);
    if (index + 1 >= m_table.size())
        return 0;
    const double fraction = position - double(index);
    return m_table[index] + (m_table[index + 1] - m_table[index]) * fraction;
}

void BackdropRenderer::prepare(const QSize& size)
{
    if (size == m_size)
        return;
    m_size = size;
    const BackdropGeometry g = BackdropGeometry::at(size, 0);
    for (size_t i = 0; i < m_profiles.size(); ++i)
        m_profiles[i] = BlurredDiscProfile(g.blobs[i].radius, kBlurSigma);
    m_image = QImage((size.width() + kScaleDown - 1) / kScaleDown, (size.height() + kScaleDown - 1) / kScaleDown,
                     QImage::Format_RGB32);

    const Rgb stops[3] = { { 0.07f, 0.11f, 0.18f }, rgbOf(Brand::night()), rgbOf(Brand::abyss()) };
    m_base.resize(size_t(m_image.width()) * size_t(m_image.height()));
    m_vignette.resize(m_base.size());
    size_t at = 0;
    for (int row = 0; row < m_image.height(); ++row) {
        const double y = (row + 0.5) * kScaleDown;
        for (int column = 0; column < m_image.width(); ++column, ++at) {
            const double x = (column + 0.5) * kScaleDown;
            const double d = std::hypot(x - g.centre.x(), y - g.centre.y());
            const float base = float(std::clamp((d - 1) / (g.baseEndRadius - 1), 0.0, 1.0));
            const Rgb colour = base < 0.5f ? mix(stops[0], stops[1], base * 2) : mix(stops[1], stops[2], base * 2 - 1);
            m_base[at] = { colour.r, colour.g, colour.b };
            // Transparent up to the middle of the vignette's span, then
            // darkening to 60 % abyss at its end.
            const double v = std::clamp((d - g.vignetteStart) / (g.vignetteEnd - g.vignetteStart), 0.0, 1.0);
            m_vignette[at] = v > 0.5 ? float((v - 0.5) * 2 * 0.6) : 0.0f;
        }
    }
}

const QImage& BackdropRenderer::render(const QSize& size, double t)
{
    prepare(size);
    if (m_image.isNull())
        return m_image;
    const BackdropGeometry g = BackdropGeometry::at(size, t);
    const Rgb abyss = rgbOf(Brand::abyss());
    std::array<Rgb, 3> colours;
    std::array<float, 3> opacities;
    for (size_t i = 0; i < 3; ++i) {
        colours[i] = rgbOf(g.blobs[i].colour);
        opacities[i] = float(g.blobs[i].opacity);
    }

    std::array<float, 3> centreX;
    for (size_t i = 0; i < 3; ++i)
        centreX[i] = float(g.blobs[i].centre.x());
    size_t at = 0;
    for (int row = 0; row < m_image.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(row));
        const double y = (row + 0.5) * kScaleDown;
        std::array<float, 3> dy2;
        for (size_t i = 0; i < 3; ++i)
            dy2[i] = float((y - g.blobs[i].centre.y()) * (y - g.blobs[i].centre.y()));
        for (int column = 0; column < m_image.width(); ++column, ++at) {
            const float x = (float(column) + 0.5f) * kScaleDown;
            Rgb colour = m_base[at];
            for (size_t i = 0; i < 3; ++i) {
                const float dx = x - centreX[i];
                const float coverage = m_profiles[i].atSquared(dx * dx + dy2[i]);
                if (coverage > 0)
                    colour = mix(colour, colours[i], opacities[i] * coverage);
            }
            colour = mix(colour, abyss, m_vignette[at]);
            line[column] = qRgb(int(colour.r * 255 + 0.5f), int(colour.g * 255 + 0.5f), int(colour.b * 255 + 0.5f));
        }
    }
    return m_image;
}

void BackdropRenderer::draw(QPainter& painter, const QRectF& target) const
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(target.topLeft(), QSizeF(m_image.size()) * kScaleDown), m_image);
    painter.restore();
}

QImage renderBackdropByBlurring(const QSize& size, double t)
{
    const BackdropGeometry g = BackdropGeometry::at(size, t);
    QImage base(size, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&base);
        QRadialGradient gradient(g.centre, g.baseEndRadius);
        gradient.setColorAt(0, QColor::fromRgbF(0.07f, 0.11f, 0.18f));
        gradient.setColorAt(0.5, Brand::night());
        gradient.setColorAt(1, Brand::abyss());
        painter.fillRect(base.rect(), gradient);
    }
    QPainter painter(&base);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& blob : g.blobs) {
        QImage layer(size, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        QPainter disc(&layer);
        disc.setRenderHint(QPainter::Antialiasing);
        disc.setPen(Qt::NoPen);
        disc.setBrush(Brand::withAlpha(blob.colour, blob.opacity));
        disc.drawEllipse(blob.centre, blob.radius, blob.radius);
        disc.end();
        paint::gaussianBlur(layer, BackdropRenderer::kBlurSigma);
        painter.drawImage(0, 0, layer);
    }
    QRadialGradient vignette(g.centre, g.vignetteEnd);
    const double start = g.vignetteStart / g.vignetteEnd;
    vignette.setColorAt(0, Qt::transparent);
    vignette.setColorAt(start + (1 - start) / 2, Qt::transparent);
    vignette.setColorAt(1, Brand::withAlpha(Brand::abyss(), 0.6));
    painter.fillRect(base.rect(), vignette);
    return base;
}

} // namespace tellwick
