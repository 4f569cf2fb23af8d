// What the spend home costs to paint in software: one full frame at
// 2560x1440, and one clock second, the frames of a flip (one card, and all
// six at the turn of the hour) painted one after another as the animation
// clock steps through them.

#include "BenchStats.h"
#include "Tellwick/spend/FlipClock.h"
#include "Tellwick/spend/SpendHomeView.h"
#include "paint/Animation.h"
#include "paint/Fonts.h"
#include "support/HttpFixture.h"
#include "support/ModelHarness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>

#include <cstdio>

namespace {

const QByteArray kReading = R"({"total": 2054.62, "month": 1234.567, "month_key": "2025-06", "today": 18.5, "turns": 25000,
    "live": {"active": true, "rate_per_min": 0.42},
    "by_model": {"claude-opus-4-5": {"cost": 700, "turns": 1}, "claude-sonnet-4-5": {"cost": 400, "turns": 1},
                 "claude-haiku-4-5": {"cost": 100, "turns": 1}, "unknown": {"cost": 34.5, "turns": 1}},
    "history_day": {"2025-06-01": 30.5, "2025-06-02": 44, "2025-06-03": 12, "2025-06-04": 51.25, "2025-06-05": 38},
    "by_account": [{"flag": "work", "label": "Work", "cost": 900.25, "turns": 1, "current": true}]})";

double now = 1000;

// Paints the clock through one second that changes the digits as given.
double clockSecond(tellwick::FlipClock& clock, const QTime& from, const QTime& to)
{
    clock.setDate(QDateTime(QDate(2025, 6, 3), from));
    now += 5;
    QImage target(clock.size() * clock.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    clock.setDate(QDateTime(QDate(2025, 6, 3), to));
    QElapsedTimer timer;
    timer.start();
    for (int frame = 0; frame <= 20; ++frame) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        clock.render(&painter);
        now += 0.016;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    paint::loadFonts();
    paint::AnimationClock::setManualTime([] { return now; });

    testing::HttpFixture meter;
    meter.setDefault({ 200, kReading });
    testing::ModelHarness harness;
    harness.tokensUrl = meter.url().toString();
    harness.model().fetchSpend();
    if (!QTest::qWaitFor([&] { return harness.model().spendReady(); }, 5000))
        return 1;

    tellwick::SpendHomeView view(harness.model());
    view.resize(2560, 1440);
    view.show();
    QTest::qWait(50);
    std::vector<double> frames;
    QImage target(view.size(), QImage::Format_RGB32);
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&target);
        view.render(&painter);
        painter.end();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
        now += 0.016;
    }
    std::printf("full spend-home frame at 2560x1440: %s\n", qPrintable(BenchStats::of(frames).describe("ms")));

    for (double card : { 62.4, 104.0 }) {
        tellwick::FlipClock clock;
        clock.setCard(card);
        clock.resize(clock.sizeHint());
        clock.show();
        std::vector<double> one, all;
        for (int i = 0; i < 15; ++i) {
            one.push_back(clockSecond(clock, QTime(10, 0, 0), QTime(10, 0, 1)));
            all.push_back(clockSecond(clock, QTime(9, 59, 59), QTime(10, 0, 0)));
        }
        std::printf("clock card %.1f, one second with one card flipping (21 frames): %s\n", card,
                    qPrintable(BenchStats::of(one).describe("ms")));
        std::printf("clock card %.1f, one second with all six flipping (21 frames): %s\n", card,
                    qPrintable(BenchStats::of(all).describe("ms")));
    }
    return 0;
}
