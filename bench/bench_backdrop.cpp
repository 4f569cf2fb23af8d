// What one frame of the drifting backdrop costs in software rendering, at
// 1320x860 and at 2560x1440, ours beside the simple ways to draw it, so that
// each of our tricks shows what it buys on its own:
//   blur every frame     paint the three blobs and blur them, every frame
//   sprites              blur each blob once into a sprite, then each frame
//                        draw the still base, the sprites where the blobs
//                        have drifted to, and the vignette (what a competent
//                        engineer would write first)
//   sprites, quarter     the same at a quarter of the resolution, scaled up
//   ours                 no blur at all: each pixel of the quarter-size
//                        picture computed from the blobs' blurred profiles,
//                        then scaled up
// Ours also redraws only when the blobs have moved 1.5 points or more, which
// the console's CPU figures (console_cpu.py) include and these do not.

#include "BenchStats.h"
#include "Tellwick/screens/BackdropRenderer.h"
#include "paint/Brand.h"
#include "paint/GaussianBlur.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

std::vector<double> computedFrames(const QSize& size, int frames)
{
    tellwick::BackdropRenderer renderer;
    renderer.render(size, 0); // the profiles are built once per window size
    QImage window(size, QImage::Format_RGB32);
    std::vector<double> costs;
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer clock;
        clock.start();
        renderer.render(size, double(i % 100) / 100);
        QPainter painter(&window);
        renderer.draw(painter, QRectF(QPointF(0, 0), size));
        painter.end();
        costs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return costs;
}

std::vector<double> naiveFrames(const QSize& size, int frames)
{
    QImage window(size, QImage::Format_RGB32);
    std::vector<double> costs;
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QImage frame = tellwick::renderBackdropByBlurring(size, double(i % 100) / 100);
        QPainter painter(&window);
        painter.drawImage(0, 0, frame);
        painter.end();
        costs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return costs;
}

// The sprites way: everything that can be blurred or drawn once is, at
// 1/scale of the resolution; a frame composes the pieces where they are now.
class Sprites {
public:
    Sprites(const QSize& size, int scale)
        : m_size(size)
        , m_scale(scale)
    {
        const QSize small(size.width() / scale, size.height() / scale);
        const tellwick::BackdropGeometry g = tellwick::BackdropGeometry::at(size, 0);
        m_base = QImage(small, QImage::Format_ARGB32_Premultiplied);
        QPainter base(&m_base);
        base.scale(1.0 / scale, 1.0 / scale);
        QRadialGradient gradient(g.centre, g.baseEndRadius);
        gradient.setColorAt(0, QColor::fromRgbF(0.07f, 0.11f, 0.18f));
        gradient.setColorAt(0.5, tellwick::Brand::night());
        gradient.setColorAt(1, tellwick::Brand::abyss());
        base.fillRect(QRectF(QPointF(0, 0), size), gradient);
        base.end();
        m_vignette = QImage(small, QImage::Format_ARGB32_Premultiplied);
        m_vignette.fill(Qt::transparent);
        QPainter vignette(&m_vignette);
        vignette.scale(1.0 / scale, 1.0 / scale);
        QRadialGradient fade(g.centre, g.vignetteEnd);
        const double start = g.vignetteStart / g.vignetteEnd;
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(start + (1 - start) / 2, Qt::transparent);
        fade.setColorAt(1, tellwick::Brand::withAlpha(tellwick::Brand::abyss(), 0.6));
        vignette.fillRect(QRectF(QPointF(0, 0), size), fade);
        vignette.end();
        const double sigma = tellwick::BackdropRenderer::kBlurSigma / scale;
        for (const auto& blob : g.blobs) {
            const double reach = blob.radius / scale + 3 * sigma;
            QImage sprite(QSize(int(2 * reach) + 1, int(2 * reach) + 1), QImage::Format_ARGB32_Premultiplied);
            sprite.fill(Qt::transparent);
            QPainter disc(&sprite);
            disc.setRenderHint(QPainter::Antialiasing);
            disc.setPen(Qt::NoPen);
            disc.setBrush(tellwick::Brand::withAlpha(blob.colour, blob.opacity));
            disc.drawEllipse(QPointF(reach, reach), blob.radius / scale, blob.radius / scale);
            disc.end();
            paint::gaussianBlur(sprite, sigma);
            m_sprites.push_back({ std::move(sprite), reach });
        }
        m_frame = QImage(small, QImage::Format_ARGB32_Premultiplied);
    }

    void draw(QPainter& window, double t)
    {
        const tellwick::BackdropGeometry g = tellwick::BackdropGeometry::at(m_size, t);
        QPainter frame(&m_frame);
        frame.drawImage(0, 0, m_base);
        for (size_t i = 0; i < m_sprites.size(); ++i) {
            const QPointF centre = g.blobs[i].centre / m_scale;
            frame.drawImage(centre - QPointF(m_sprites[i].reach, m_sprites[i].reach), m_sprites[i].image);
        }
        frame.drawImage(0, 0, m_vignette);
        frame.end();
        window.setRenderHint(QPainter::SmoothPixmapTransform, m_scale > 1);
        window.drawImage(QRectF(QPointF(0, 0), m_size), m_frame);
    }

private:
    struct Sprite {
        QImage image;
        double reach;
    };
    QSize m_size;
    int m_scale;
    QImage m_base;
    QImage m_vignette;
    QImage m_frame;
    std::vector<Sprite> m_sprites;
};

std::vector<double> spriteFrames(const QSize& size, int scale, int frames)
{
    Sprites sprites(size, scale);
    QImage window(size, QImage::Format_RGB32);
    std::vector<double> costs;
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer clock;
        clock.start();
        QPainter painter(&window);
        sprites.draw(painter, double(i % 100) / 100);
        painter.end();
        costs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return costs;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    for (const QSize size : { QSize(1320, 860), QSize(2560, 1440) }) {
        const BenchStats computed = BenchStats::of(computedFrames(size, 200));
        const BenchStats sprites = BenchStats::of(spriteFrames(size, 1, 100));
        const BenchStats quarter = BenchStats::of(spriteFrames(size, tellwick::BackdropRenderer::kScaleDown, 200));
        const BenchStats naive = BenchStats::of(naiveFrames(size, 6));
        std::printf("%dx%d, one frame, medians with their spread:\n", size.width(), size.height());
        const auto row = [&](const char* name, const BenchStats& stats) {
            std::printf("  %-22s %s  (%.1fx ours)\n", name, qPrintable(stats.describe("ms")), stats.median / computed.median);
        };
        row("blur every frame", naive);
        row("sprites", sprites);
        row("sprites, quarter", quarter);
        row("ours", computed);
    }
    return 0;
}
