// The history viewer with a long history: 100 000 utterances (about 40 MB).
// Loading and grouping them beside `jq -c . history.jsonl > /dev/null` on
// the same file, alternating; then the time of each frame while scrolling
// through the whole list.
//
//   bench_history [FOLDER]   (a folder with history.jsonl; made when missing)

#include "BenchStats.h"
#include "TellwickHistory/AgentGroup.h"
#include "TellwickHistory/HistoryApp.h"
#include "TellwickHistory/HistoryStore.h"
#include "TellwickHistory/HistoryView.h"
#include "paint/Fonts.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QUuid>

#include <cstdio>

namespace {

void writeHistory(const QString& path, int count)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QRandomGenerator random(7);
    const char* words[] = { "the", "refactor", "is", "done", "and", "all", "tests", "pass", "I", "moved", "parser",
                            "into", "its", "own", "module", "updated", "docs", "fixed", "two", "flaky", "on", "CI",
                            "runner", "please", "review", "when", "you", "have", "a", "minute", "it", "needs", "migration" };
    const char* labels[] = { "Claude (api-refactor)", "Claude (docs)", "Claude (tests)", "Claude (infra)",
                             "Claude (frontend)", "Claude (billing)", "Claude (search)", "Claude (auth)" };
    for (int i = 0; i < count; ++i) {
        QByteArray text;
        const int length = 22 + int(random.bounded(37));
        for (int w = 0; w < length; ++w)
            text += QByteArray(w ? " " : "") + words[random.bounded(int(std::size(words)))];
        const int agent = int(random.bounded(8));
        file.write("{\"id\": \"" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "\", \"ts\": "
                   + QByteArray::number(1760000000 + i * 7.5, 'f', 1) + ", \"agent_id\": \"agent-" + QByteArray::number(agent)
                   + "\", \"label\": \"" + labels[agent] + "\", \"working_on\": \"ticket-" + QByteArray::number(100 + i % 900)
                   + "\", \"session\": \"session-" + QByteArray::number(agent % 5) + "\", \"text\": \"" + text
                   + "\", \"clips\": [\"/home/user/.config/quillet/history/clips/" + QByteArray::number(i) + ".wav\"]}\n");
    }
}

double jqMs(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QProcess jq;
    jq.setStandardOutputFile(QProcess::nullDevice());
    jq.start(QStringLiteral("jq"), { QStringLiteral("-c"), QStringLiteral("."), path });
    jq.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    paint::loadFonts();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + QStringLiteral("/tellwick-history-bench");
    const QString path = folder + QStringLiteral("/history.jsonl");
    if (!QFile::exists(path)) {
        QDir().mkpath(folder);
        writeHistory(path, 100000);
    }
    std::printf("history: %s, %.1f MB\n", qPrintable(path), double(QFileInfo(path).size()) / 1e6);

    const history::HistoryPaths paths({ QStringLiteral("bench"), folder });
    std::vector<double> ours, jq;
    qsizetype count = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        const auto items = history::HistoryStore::load(paths);
        const auto groups = history::AgentGroup::group(items);
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        count = items.size() + groups.size() * 0;
        jq.push_back(jqMs(path));
    }
    const BenchStats load = BenchStats::of(ours);
    const BenchStats other = BenchStats::of(jq);
    std::printf("load and group %lld utterances: %s\n", static_cast<long long>(count), qPrintable(load.describe("ms")));
    std::printf("jq -c . > /dev/null:           %s\n", qPrintable(other.describe("ms")));
    std::printf("jq / ours, medians: %.2f (goal: at least 2; ours under 500 ms)\n", other.median / load.median);

    // Scrolling: the window as the viewer shows it, moved a screenful at a
    // time through the whole list, each frame painted at once.
    history::HistoryApp viewer({ QStringLiteral("bench"), folder });
    viewer.start();
    QListView* list = viewer.view()->list();
    QElapsedTimer settle;
    settle.start();
    QScrollBar* bar = list->verticalScrollBar();
    int previous = -1;
    while (settle.elapsed() < 30000) {
        QTest::qWait(200);
        if (bar->maximum() == previous)
            break;
        previous = bar->maximum();
    }
    std::printf("list laid out in the background in %lld ms\n", static_cast<long long>(settle.elapsed()));
    std::vector<double> frames;
    const int step = list->viewport()->height() / 3;
    for (int value = 0; value <= bar->maximum() && frames.size() < 2000; value += std::max(1, bar->maximum() / 1999)) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(value);
        list->viewport()->repaint();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() - step);
        list->viewport()->repaint();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("scroll frames: %s (goal: under 16 ms)\n", qPrintable(BenchStats::of(frames).describe("ms")));
    return 0;
}
