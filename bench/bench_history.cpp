// The history viewer with a long history: 100 000 utterances (about 45 MB).
// Loading and grouping them beside other readers of the same file in this
// process (Qt's JSON reader, RapidJSON, simdjson) and `jq -c .` as a process,
// alternating; then the time of each frame while scrolling through the list.
// (viewer_memory.py measures the built viewers as processes, on screen.)
//
//   bench_history [FOLDER]   (a folder with history.jsonl; made when missing)

#include "BenchStats.h"
#include "HistoryPeers.h"
#include "TellwickHistory/AgentGroup.h"
#include "TellwickHistory/HistoryApp.h"
#include "TellwickHistory/HistoryListModel.h"
#include "TellwickHistory/HistoryModel.h"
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
    // Every reader in turn, round after round, so that a busy moment of the
    // machine falls on all of them alike. Each gets what its viewer needs
    // before the first frame: ours an index of the file, grouped as the list
    // shows it; the others the same utterances parsed whole, grouped with the
    // viewer's own code.
    const std::vector<HistoryPeer> peers = historyPeers();
    std::vector<double> ours, jq;
    std::vector<std::vector<double>> peerTimes(peers.size());
    qsizetype count = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        history::HistoryModel model(paths);
        model.refresh();
        const history::HistoryListModel list(model);
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        count = model.history().size();
        const qsizetype groups = list.rowCount() - count;
        for (size_t p = 0; p < peers.size(); ++p) {
            timer.restart();
            const auto peerItems = peers[p].load(path);
            const auto peerGroups = history::AgentGroup::group(peerItems);
            peerTimes[p].push_back(double(timer.nsecsElapsed()) / 1e6);
            if (peerItems.size() != count || peerGroups.size() != groups)
                std::printf("  %s read %lld utterances in %lld groups, ours %lld in %lld\n", peers[p].name,
                            static_cast<long long>(peerItems.size()), static_cast<long long>(peerGroups.size()),
                            static_cast<long long>(count), static_cast<long long>(groups));
        }
        jq.push_back(jqMs(path));
    }
    const BenchStats load = BenchStats::of(ours);
    std::printf("load and group %lld utterances, five rounds, medians with their spread:\n", static_cast<long long>(count));
    std::printf("  %-40s %s\n", "ours (an index: two threads, strict parser)", qPrintable(load.describe("ms")));
    for (size_t p = 0; p < peers.size(); ++p) {
        const BenchStats peer = BenchStats::of(peerTimes[p]);
        std::printf("  %-40s %s  (%.2fx ours)\n", peers[p].name, qPrintable(peer.describe("ms")), peer.median / load.median);
    }
    const BenchStats other = BenchStats::of(jq);
    std::printf("  %-40s %s  (%.2fx ours; a process, parse and print only)\n", "jq -c . > /dev/null", qPrintable(other.describe("ms")),
                other.median / load.median);

    // Scrolling: the window as the viewer shows it, from its start to its
    // first painted list, then moved a screenful at a time through the whole
    // list, each frame painted at once.
    QElapsedTimer shown;
    shown.start();
    history::HistoryApp viewer({ QStringLiteral("bench"), folder });
    viewer.start();
    QListView* list = viewer.view()->list();
    if (!QTest::qWaitForWindowExposed(viewer.window()))
        std::printf("the viewer's window was never shown\n");
    list->viewport()->repaint();
    std::printf("viewer started and its list painted in %lld ms\n", static_cast<long long>(shown.elapsed()));
    QScrollBar* bar = list->verticalScrollBar();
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
