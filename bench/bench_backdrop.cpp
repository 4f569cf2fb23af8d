// What one frame of the drifting backdrop costs in software rendering: the
// computed backdrop (rendered at a quarter of the resolution from the blobs'
// radial profiles, then scaled up) beside the naive way (paint the blobs and
// blur them), at 1320x860 and at 2560x1440.

#include "BenchStats.h"
#include "Tellwick/screens/BackdropRenderer.h"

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

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    for (const QSize size : { QSize(1320, 860), QSize(2560, 1440) }) {
        const BenchStats computed = BenchStats::of(computedFrames(size, 200));
        const BenchStats naive = BenchStats::of(naiveFrames(size, 6));
        std::printf("%dx%d computed: %s\n", size.width(), size.height(), qPrintable(computed.describe("ms")));
        std::printf("%dx%d naive blur: %s\n", size.width(), size.height(), qPrintable(naive.describe("ms")));
        std::printf("%dx%d ratio of medians: %.1f\n", size.width(), size.height(), naive.median / computed.median);
    }
    return 0;
}
