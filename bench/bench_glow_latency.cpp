// From the floor server's change to the overlay's panels on screen: the
// server starts saying "held", and the clock runs until the glow panel has
// painted its first frame on the display. Runs on the X display of the
// calling session (scripts/bench.sh gives it one).

#include "BenchStats.h"

#include "glow/GlowApp.h"
#include "glow/OverlayPanel.h"
#include "support/FloorServerFixture.h"
#include "support/TestHome.h"

#include "paint/Fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include <cstdio>

namespace {

// Notes when the watched widget paints.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted)
            painted = true;
        return false;
    }
    bool painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    paint::loadFonts();
    testing::TestHome home;
    qputenv("TELLWICK_HOME", home.path().toUtf8());
    testing::FloorServerFixture server(home.file("floor.sock"));
    server.replyWith("{\"status\":{\"state\":\"free\"}}\n");
    glow::GlowApp overlay(server.path(), home.file("bin"));
    overlay.start();
    QTest::qWait(500);

    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    std::vector<double> latencies;
    for (int round = 0; round < rounds; ++round) {
        QWidget* glowView = overlay.glowPanels().front()->content();
        PaintWatch watch;
        glowView->installEventFilter(&watch);
        // Changes land anywhere in the poll's period, as they do in use.
        QTest::qWait(137 + 29 * (round % 7));
        QElapsedTimer clock;
        clock.start();
        server.replyWith("{\"status\":{\"state\":\"held\",\"holder\":\"a1\"}}\n");
        while (!watch.painted && clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
        glowView->removeEventFilter(&watch);
        server.replyWith("{\"status\":{\"state\":\"free\"}}\n");
        QTest::qWait(400);
    }
    std::printf("floor change to glow painted: %s\n", qPrintable(BenchStats::of(latencies).describe("ms")));
    std::printf("goal: at most one poll period (130 ms) plus one frame (16.7 ms)\n");
    return 0;
}
