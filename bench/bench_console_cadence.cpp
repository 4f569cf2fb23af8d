// How often the console's model acts on its own while the spend home is
// shown: the meter is asked every 2.5 s and the clock moves every second.
// The tests step these timers instead of waiting for them, so the intervals
// themselves are measured here, on the real clock, against a meter on
// loopback that answers at once. Then the window is hidden for a while: no
// request may go out and the clock must stand still.

#include "BenchStats.h"
#include "Tellwick/spend/SpendMeter.h"
#include "support/HttpFixture.h"
#include "support/ModelHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const QByteArray kReading = R"({"total": 10, "month": 5, "month_key": "2025-06", "today": 1, "turns": 3,
    "live": {"active": true, "rate_per_min": 0.5}, "by_model": {}, "history_day": {}})";

// The gaps between successive moments, in milliseconds.
std::vector<double> gaps(const std::vector<qint64>& moments)
{
    std::vector<double> between;
    for (std::size_t i = 1; i < moments.size(); ++i)
        between.push_back(double(moments[i] - moments[i - 1]));
    return between;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(6, std::atoi(argv[1])) : 20;

    testing::HttpFixture meter;
    meter.setDefault({ 200, kReading });
    testing::ModelHarness harness;
    harness.tokensUrl = meter.url().toString();
    tellwick::AppModel& model = harness.model();

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> fetches;
    std::vector<qint64> ticks;
    QObject::connect(model.spendMeter(), &tellwick::SpendMeter::fetchEnded, [&](bool) { fetches.push_back(clock.elapsed()); });
    QObject::connect(&model, &tellwick::AppModel::changed, [&](tellwick::AppModel::Field field) {
        if (field == tellwick::AppModel::Field::Clock)
            ticks.push_back(clock.elapsed());
    });

    model.start();
    model.startSpendMeter();
    QTest::qWait(seconds * 1000);
    std::printf("meter asked every:  %s (goal: 2500 ms)\n", qPrintable(BenchStats::of(gaps(fetches)).describe("ms")));
    std::printf("clock moved every:  %s (goal: 1000 ms)\n", qPrintable(BenchStats::of(gaps(ticks)).describe("ms")));

    // Hidden: whatever was on its way lands, then nothing more.
    model.windowVisibilityChanged(false);
    QTest::qWait(500);
    const std::size_t fetchesBefore = fetches.size();
    const std::size_t ticksBefore = ticks.size();
    QTest::qWait(6000);
    std::printf("hidden for 6 s:     %zu requests, %zu clock moves (goal: 0 and 0)\n", fetches.size() - fetchesBefore,
                ticks.size() - ticksBefore);
    model.stopSpendMeter();
    return 0;
}
