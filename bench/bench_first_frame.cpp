// From starting the console to its first complete frame on screen: the
// process is started, and the clock runs until the X server shows its window
// with the onboarding screen drawn whole, the backdrop and the "All Done"
// button's cyan-to-mint fill, after Qt painted every widget and flushed.
// Beside it, the start-up trace the console writes when its backdrop paints,
// which comes before its children are drawn and before the flush.
//
//   bench_first_frame CONSOLE [ROUNDS]

#include "BenchStats.h"
#include "ScreenProbe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <ctime>

namespace {

// The primary button's fill: cyan (51, 204, 255) to mint (64, 242, 128).
int signalPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = line[x];
            count += qRed(p) < 110 && qGreen(p) > 170 && qBlue(p) > 100;
        }
    }
    return count;
}

qint64 realtimeNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Start {
    double onScreenMs = -1;
    double traceMs = -1;
};

Start startOnce(const QString& console, ScreenProbe& screen)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TELLWICK_HOME"), home.path());
    environment.insert(QStringLiteral("TELLWICK_TRACE_STARTUP"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TW_SIM_METER"), QStringLiteral("off"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    const qint64 startedNs = realtimeNs();
    QElapsedTimer clock;
    clock.start();
    process.start(console, {});
    Start result;
    if (!process.waitForStarted())
        return result;
    while (clock.elapsed() < 20000) {
        if (const auto window = screen.windowOf(process.processId(), QStringLiteral("Tellwick"))) {
            // A whole button's worth of its fill, sampled every other pixel.
            if (signalPixels(screen.grab(*window)) > 400) {
                result.onScreenMs = double(clock.nsecsElapsed()) / 1e6;
                break;
            }
        }
        QThread::msleep(2);
    }
    process.terminate();
    process.waitForFinished();
    // The simulated supervisor the console started writes into the home
    // until it sees the home go: remove until nothing is left.
    for (int tries = 0; tries < 50 && !home.remove(); ++tries)
        QThread::msleep(100);
    for (const QByteArray& line : process.readAllStandardError().split('\n')) {
        if (line.startsWith("tellwick-trace: first-frame "))
            result.traceMs = double(line.mid(28).toLongLong() - startedNs) / 1e6;
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_first_frame CONSOLE [ROUNDS]\n");
        return 2;
    }
    ScreenProbe screen;
    if (!screen.connected()) {
        std::fprintf(stderr, "bench_first_frame: no X display\n");
        return 1;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    std::vector<double> onScreen, trace;
    for (int round = 0; round < rounds; ++round) {
        const Start start = startOnce(QString::fromLocal8Bit(argv[1]), screen);
        if (start.onScreenMs >= 0)
            onScreen.push_back(start.onScreenMs);
        if (start.traceMs >= 0)
            trace.push_back(start.traceMs);
    }
    std::printf("console start to its first complete frame on screen: %s\n", qPrintable(BenchStats::of(onScreen).describe("ms")));
    std::printf("the same starts, to the backdrop's first paint call:  %s\n", qPrintable(BenchStats::of(trace).describe("ms")));
    return 0;
}
