#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <vector>

class QPainter;

namespace tellwick {

// Where everything of the backdrop lies for a rectangle of a given size at a
// given progress t between the blobs' first (0) and second (1) positions.
struct BackdropGeometry {
    struct Blob {
        QPointF centre;
        double radius;
        QColor colour;
        double opacity;
    };
    QPointF centre;
    double baseEndRadius;
    double vignetteStart;
    double vignetteEnd;
    std::array<Blob, 3> blobs;

    static BackdropGeometry at(const QSizeF& size, double t);
};

// How much of a disc of the given radius covers a point at distance r from
// its centre once blurred with a Gaussian of standard deviation sigma. The
// blur of a disc is a radial profile, so it is computed once into a table
// instead of blurring pixels.
class BlurredDiscProfile {
public:
    BlurredDiscProfile() = default;
    BlurredDiscProfile(double radius, double sigma);

    double at(double r) const;
    // The same, from the squared distance: no square root per pixel.
    float atSquared(float r2) const;
    double radius() const { return m_radius; }

private:
    double m_radius = 0;
    double m_step = 1;
    std::vector<float> m_table;
    float m_squaredScale = 1;
    std::vector<float> m_squaredTable;
};

// Draws the drifting backdrop: a radial base gradient, three soft blobs, a
// vignette. The whole picture is smooth, so it is computed at a quarter of
// the resolution, pixel by pixel from the geometry, and scaled up when drawn.
class BackdropRenderer {
public:
    // The blur's standard deviation in points (the design's blur radius of 110
    // points, taken as two standard deviations).
    static constexpr double kBlurSigma = 55.0;
    static constexpr int kScaleDown = 4;

    // Renders the picture for a rectangle of the given size at progress t.
    const QImage& render(const QSize& size, double t);
    // Draws the last render over the target, smoothly scaled.
    void draw(QPainter& painter, const QRectF& target) const;

    // A colour with float components, for the per-pixel work.
    struct Rgb {
        float r, g, b;
    };

private:
    void prepare(const QSize& size);

    QSize m_size;
    std::array<BlurredDiscProfile, 3> m_profiles;
    // What does not move, per pixel of the small picture: the base
    // gradient's colour and the vignette's opacity.
    std::vector<Rgb> m_base;
    std::vector<float> m_vignette;
    QImage m_image;
};

// The naive way, for comparison in benchmarks: paint the three discs at full
// resolution and blur them, every frame.
QImage renderBackdropByBlurring(const QSize& size, double t);

} // namespace tellwick
