// Shows that the console's main thread never waits on a child process: runs
// the model's operations against a tool that takes 2 s per verb and records
// the longest gap between the firings of a 1 ms timer on the main loop,
// beside the same loop left idle.

#include "BenchStats.h"
#include "Tellwick/core/AppModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Gaps between the firings of a 1 ms timer while `work` runs, until `done`.
std::vector<double> loopGaps(const std::function<void()>& work, const std::function<bool()>& done, int minimumMs)
{
    std::vector<double> gaps;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QEventLoop loop;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(double(now - last) / 1e6);
        last = now;
        if (clock.elapsed() >= minimumMs && done())
            loop.quit();
    });
    probe.start();
    QTimer::singleShot(0, work);
    loop.exec();
    return gaps;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    const QString tool = home.path() + "/resources/skill/bin/tellwick";
    QDir().mkpath(QFileInfo(tool).absolutePath());
    QFile script(tool);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nsleep 2\necho 'floor: holder: Ada'\necho '[READY] floor: up voice: neural mic: ready'\n"
                 "echo 'floorcheck: PASS'\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    tellwick::AppContext context;
    context.home = home.path();
    context.resources = home.path() + "/resources";
    context.version = "1.0.0";
    context.tokensUrl = "http://127.0.0.1:9/";
    context.now = [] { return QDateTime::currentDateTime(); };
    context.playClick = [] {};
    tellwick::AppModel model(context);

    int statusResults = 0;
    QObject::connect(&model, &tellwick::AppModel::changed, [&](tellwick::AppModel::Field field) {
        if (field == tellwick::AppModel::Field::Hushed)
            ++statusResults;
    });

    const auto idle = loopGaps([] {}, [] { return true; }, 3000);

    // Five status polls 0.5 s apart, the audit (two 2 s verbs) and the sample
    // sentence, all against the slow tool, until every result has landed.
    const auto busy = loopGaps(
        [&] {
            for (int i = 0; i < 5; ++i)
                QTimer::singleShot(i * 500, &model, &tellwick::AppModel::refreshStatus);
            model.startAudit();
            model.speakSample();
        },
        [&] { return statusResults >= 6 && !model.auditing() && !model.speaking(); }, 3000);

    std::printf("main loop, idle for 3 s:          %s\n", qPrintable(BenchStats::of(idle).describe("ms")));
    std::printf("main loop, with 2 s commands:      %s\n", qPrintable(BenchStats::of(busy).describe("ms")));
    std::printf("longest stall beyond the 1 ms tick: idle %.3f ms, busy %.3f ms (goal: under 5 ms)\n",
                BenchStats::of(idle).max - 1.0, BenchStats::of(busy).max - 1.0);
    return 0;
}
