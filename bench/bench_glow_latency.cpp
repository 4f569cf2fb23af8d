// From the floor server's change to the glow on screen: the server starts
// saying "held", and the clock runs until the screen itself shows the glow's
// line at the left edge, read back from the X server after the overlay drew,
// flushed and the compositor composed the frame. The overlay is the real
// program in a process of its own; scripts/bench.sh gives it a display with
// a compositor, as on a desktop.
//
//   bench_glow_latency OVERLAY [ROUNDS]

#include "BenchStats.h"
#include "ScreenProbe.h"

#include "support/FloorServerFixture.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cstdio>

namespace {

// The glow is cyan (51, 204, 255), and it breathes in from nothing: the
// first frame that shows it at all is what the user sees first. A strip
// across the left edge at mid-height, where the line runs, counts as lit as
// soon as any pixel has turned bluer than the desktop behind it was.
int blueness(QRgb p)
{
    return qBlue(p) - qRed(p);
}

bool showsTheLine(const QImage& strip, const QImage& desktop)
{
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x) {
            if (blueness(strip.pixel(x, y)) > blueness(desktop.pixel(x, y)) + 24)
                return true;
        }
    }
    return false;
}

// Runs the event loop (the fixture answers on it) until the probe sees the
// wanted state or the deadline passes; returns the milliseconds it took.
template <typename Seen>
double until(Seen seen, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!seen() && clock.elapsed() < deadlineMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_glow_latency OVERLAY [ROUNDS]\n");
        return 2;
    }
    ScreenProbe screen;
    if (!screen.connected()) {
        std::fprintf(stderr, "bench_glow_latency: no X display\n");
        return 1;
    }
    const QSize size = screen.screenSize();
    const QRect strip(0, size.height() / 2, 32, 4);

    testing::TestHome home;
    testing::FloorServerFixture server(home.file("floor.sock"));
    const QByteArray free = "{\"status\":{\"state\":\"free\"}}\n";
    server.replyWith(free);
    QProcess overlay;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TELLWICK_HOME"), home.path());
    overlay.setProcessEnvironment(environment);
    overlay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    overlay.start(QString::fromLocal8Bit(argv[1]), { server.path() });
    if (!overlay.waitForStarted()) {
        std::fprintf(stderr, "bench_glow_latency: cannot start %s\n", argv[1]);
        return 1;
    }
    QTest::qWait(1500); // started, polling, panels built
    const QImage desktop = screen.grab(strip);

    const int rounds = argc > 2 ? std::atoi(argv[2]) : 30;
    std::vector<double> latencies;
    int missed = 0;
    for (int round = 0; round < rounds; ++round) {
        until([&] { return !showsTheLine(screen.grab(strip), desktop); }, 3000);
        // Changes land anywhere in the poll's period, as they do in use.
        QTest::qWait(137 + 29 * (round % 7));
        server.replyWith("{\"status\":{\"state\":\"held\",\"holder\":\"a1\"}}\n");
        const double took = until([&] { return showsTheLine(screen.grab(strip), desktop); }, 3000);
        if (took >= 3000)
            ++missed;
        else
            latencies.push_back(took);
        server.replyWith(free);
    }
    overlay.terminate();
    overlay.waitForFinished();
    std::printf("floor change to the glow on screen: %s; %d of %d never seen\n",
                qPrintable(BenchStats::of(latencies).describe("ms")), missed, rounds);
    std::printf("goal: at most one poll period (130 ms) plus one frame (16.7 ms)\n");
    return 0;
}
