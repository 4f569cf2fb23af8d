#include "platform/ChildProcess.h"
#include "support/TestHome.h"

#include <QElapsedTimer>
#include <QTest>

#include <signal.h>

using namespace std::chrono_literals;
using testing::fixturePath;

namespace {

// Gone, or dead and waiting to be reaped (a container's first process may
// never reap the orphans it inherits).
bool processGone(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

} // namespace

class ChildProcessTest : public QObject {
    Q_OBJECT

private slots:
    void mergesBothStreamsInOrder()
    {
        const auto run = platform::runToCompletion(fixturePath("interleaved.sh"), {}, {});
        QVERIFY(run.started);
        QCOMPARE(run.output, QByteArray("one\ntwo\nthree\n"));
        QCOMPARE(run.exitCode, 0);
    }

    void passesArgumentsUntouched()
    {
        const QStringList arguments { "two words", "", "quote\"s", "$HOME", "ünïcödé" };
        const auto run = platform::runToCompletion(fixturePath("print-args.sh"), arguments, {});
        const QString output = QString::fromUtf8(run.output);
        QVERIFY2(output.startsWith("arg:two words\narg:\narg:quote\"s\narg:$HOME\narg:ünïcödé\n"), qPrintable(output));
    }

    void reportsWhatCannotStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing") << "/nonexistent/tool";
        QTest::newRow("a folder") << "/tmp";
        QTest::newRow("not executable") << fixturePath("../CMakeLists.txt");
        QTest::newRow("empty") << QString();
    }

    void reportsWhatCannotStart()
    {
        QFETCH(QString, program);
        const auto run = platform::runToCompletion(program, {}, {});
        QVERIFY(!run.started);
        QVERIFY(run.output.isEmpty());
    }

    void keepsTheExitCodeOfAFailure()
    {
        const auto run = platform::runToCompletion(fixturePath("stderr-only.sh"), {}, {});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.output, QByteArray("only on the error stream\n"));
    }

    // A child that never ends is stopped at its deadline with what it printed,
    // and so is the child it started in its own process group.
    void stopsAChildThatNeverEnds()
    {
        testing::TestHome home;
        const QString pidFile = home.file("grandchild.pid");
        QElapsedTimer clock;
        clock.start();
        const auto run = platform::runToCompletion(fixturePath("never-ends.sh"), { pidFile }, { 400ms, 1024 });
        QVERIFY(run.timedOut);
        QCOMPARE(run.output, QByteArray("started\n"));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        // The child's own child is gone too: left alone it would sleep on.
        const pid_t grandchild = home.read("grandchild.pid").trimmed().toInt();
        QVERIFY(grandchild > 0);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(grandchild), 5000);
    }

    void stopsAChildThatClosesItsOutputButLingers()
    {
        QElapsedTimer clock;
        clock.start();
        const auto run = platform::runToCompletion(fixturePath("closes-then-lingers.sh"), {}, { 400ms, 1024 });
        QCOMPARE(run.output, QByteArray("bye\n"));
        QVERIFY(run.timedOut);
        QVERIFY(clock.elapsed() < 3000);
    }

    // Output past the limit is drained, not kept: the child is not blocked on
    // a full pipe, and memory stays bounded.
    void capsHugeOutput()
    {
        const auto run = platform::runToCompletion(fixturePath("huge-output.sh"), {}, { 20s, 1024 * 1024 });
        QVERIFY(!run.timedOut);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.truncated);
        QCOMPARE(run.output.size(), 1024 * 1024);
    }

    void meetsTheDeadlineOfAFlood()
    {
        QElapsedTimer clock;
        clock.start();
        const auto run = platform::runToCompletion(fixturePath("floods-for-ever.sh"), {}, { 500ms, 4096 });
        QVERIFY(run.timedOut);
        QCOMPARE(run.output.size(), 4096);
        QVERIFY(clock.elapsed() < 3000);
    }

    // The child starts with default signal handling even when we ignore SIGPIPE.
    void childGetsDefaultSignals()
    {
        const auto previous = ::signal(SIGPIPE, SIG_IGN);
        const auto run = platform::runToCompletion(QStringLiteral("/bin/bash"),
                                                   { "-c", "grep SigIgn /proc/self/status" }, {});
        ::signal(SIGPIPE, previous);
        const qsizetype at = run.output.indexOf("SigIgn:");
        QVERIFY(at >= 0);
        const qulonglong ignored = run.output.mid(at + 7).trimmed().left(16).toULongLong(nullptr, 16);
        QVERIFY2(!(ignored & (1ULL << (SIGPIPE - 1))), run.output.constData());
    }

    void startsDetachedAndForgets()
    {
        testing::TestHome home;
        const QString marker = home.file("detached.txt");
        const auto pid = platform::startDetached(QStringLiteral("/bin/bash"), { "-c", "echo here > \"$0\"", marker },
                                                 platform::ChildStreams::Null);
        QVERIFY(pid.has_value());
        QTRY_COMPARE(home.read("detached.txt"), QByteArray("here\n"));
        QVERIFY(!platform::startDetached(QStringLiteral("/nonexistent"), {}, platform::ChildStreams::Null));
    }
};

QTEST_GUILESS_MAIN(ChildProcessTest)
#include "tst_childprocess.moc"
