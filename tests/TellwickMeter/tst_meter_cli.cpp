// The built program: --json read back by the console's own decoder, the
// command line's mistakes, a port already taken, and serving live.
#include "platform/SpendSnapshot.h"
#include "support/TestHome.h"

#include <QDateTime>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

const QString kMeter = QStringLiteral(TELLWICK_BIN "/TellwickMeter");

QByteArray turn(const QByteArray& id, const QByteArray& model, const QByteArray& when, int input, int output)
{
    return R"({"type":"assistant","timestamp":")" + when + R"(","requestId":"r)" + id + R"(","message":{"id":")" + id
        + R"(","model":")" + model + R"(","usage":{"input_tokens":)" + QByteArray::number(input)
        + R"(,"output_tokens":)" + QByteArray::number(output) + R"(,"cache_creation_input_tokens":0,"cache_read_input_tokens":0}}})"
        + "\n";
}

QProcessEnvironment environmentFor(const testing::TestHome& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TELLWICK_HOME"), home.path());
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    environment.remove(QStringLiteral("CLAUDE_CONFIG_DIR"));
    return environment;
}

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const testing::TestHome& home, const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(environmentFor(home));
    process.start(kMeter, arguments);
    Run result;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray get(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(1000))
        return {};
    socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(2000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer;
}

} // namespace

class MeterCliTest : public QObject {
    Q_OBJECT

private slots:
    void printsOneSnapshotTheConsoleReads()
    {
        testing::TestHome home;
        const QByteArray month = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM")).toLatin1();
        const QByteArray now = QDateTime::currentDateTimeUtc().addSecs(-20).toString(Qt::ISODate).toLatin1();
        // 1000 in and 100 out on Opus 4.1 is 0.015 + 0.0075; on Haiku 4.5,
        // 0.001 + 0.0005. A turn of last year counts in the total only.
        home.write(".claude/projects/-home-u-app/s.jsonl",
                   turn("a", "claude-opus-4-1-20250805", now, 1000, 100) + "{broken\n"
                       + turn("b", "claude-haiku-4-5-20251001", now, 1000, 100)
                       + turn("c", "claude-haiku-4-5-20251001", "2024-07-01T10:00:00Z", 1000, 100));
        home.write(".config/tellwick/accounts.json", R"({"~/.claude": "Work"})");

        const Run result = run(home, { QStringLiteral("--json") });
        QCOMPARE(result.code, 0);
        const auto snap = tellwick::SpendSnapshot::decode(result.out);
        QVERIFY2(snap, result.out.constData());
        QCOMPARE(snap->monthKey, QString::fromLatin1(month));
        QCOMPARE(snap->total, 0.0225 + 0.0015 + 0.0015);
        QCOMPARE(snap->month, 0.0225 + 0.0015);
        QCOMPARE(snap->today, 0.0225 + 0.0015);
        QCOMPARE(snap->turns, 3);
        QVERIFY(snap->live.active);
        QCOMPARE(snap->byModel.keys(), (QStringList { "haiku-4-5", "opus-4-1" }));
        QCOMPARE(snap->byModel.value("opus-4-1").cost, 0.0225);
        QCOMPARE(snap->historyDay.value(QStringLiteral("2024-07-01")), 0.0015);
        QVERIFY(snap->byAccount);
        QCOMPARE(snap->byAccount->size(), 1);
        QCOMPARE(snap->byAccount->first().label, QStringLiteral("Work"));
        QVERIFY(snap->byAccount->first().current);
    }

    void printsAnEmptySnapshotWithoutLogs()
    {
        testing::TestHome home;
        const Run result = run(home, { QStringLiteral("--json") });
        QCOMPARE(result.code, 0);
        const auto snap = tellwick::SpendSnapshot::decode(result.out);
        QVERIFY(snap);
        QCOMPARE(snap->total, 0.0);
        QVERIFY(snap->byAccount && snap->byAccount->isEmpty());
    }

    void explainsItselfAndRefusesWhatItDoesNotKnow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");

        QTest::newRow("help") << QStringList { "--help" } << 0;
        QTest::newRow("version") << QStringList { "--version" } << 0;
        QTest::newRow("port without number") << QStringList { "--port" } << 2;
        QTest::newRow("port zero") << QStringList { "--port", "0" } << 2;
        QTest::newRow("port too large") << QStringList { "--port=65536" } << 2;
        QTest::newRow("port as word") << QStringList { "--port", "http" } << 2;
        QTest::newRow("port negative") << QStringList { "--port", "-1" } << 2;
        QTest::newRow("unknown option") << QStringList { "--jsno" } << 2;
        QTest::newRow("stray word") << QStringList { "serve" } << 2;
    }

    void explainsItselfAndRefusesWhatItDoesNotKnow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        testing::TestHome home;
        const Run result = run(home, arguments);
        QCOMPARE(result.code, code);
        if (code == 0)
            QVERIFY(!result.out.isEmpty());
        else
            QVERIFY(result.err.startsWith("TellwickMeter: "));
        if (arguments.first() == QLatin1String("--help"))
            QVERIFY(result.out.contains("--port") && result.out.contains("--json") && result.out.contains("CLAUDE_CONFIG_DIR"));
    }

    void saysSoWhenThePortIsTaken()
    {
        testing::TestHome home;
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        const Run result = run(home, { QStringLiteral("--port"), QString::number(taken.serverPort()) });
        QCOMPARE(result.code, 1);
        QVERIFY(result.err.contains("cannot listen"));
    }

    void servesAndFollowsTheLogs()
    {
        testing::TestHome home;
        const QByteArray now = QDateTime::currentDateTimeUtc().addSecs(-5).toString(Qt::ISODate).toLatin1();
        const QString log = home.write(".claude/projects/p/s.jsonl", turn("a", "claude-opus-4-1-20250805", now, 1000, 100));
        const quint16 port = freePort();
        QProcess meter;
        meter.setProcessEnvironment(environmentFor(home));
        meter.start(kMeter, { QStringLiteral("--port"), QString::number(port) });
        QVERIFY(meter.waitForStarted());
        auto total = [&] {
            const QByteArray answer = get(port);
            const auto snap = tellwick::SpendSnapshot::decode(answer.mid(answer.indexOf("\r\n\r\n") + 4));
            return snap ? snap->total : -1.0;
        };
        QTRY_COMPARE(total(), 0.0225);
        QFile file(log);
        QVERIFY(file.open(QIODevice::Append));
        file.write(turn("b", "claude-opus-4-1-20250805", now, 2000, 200));
        file.close();
        QTRY_COMPARE(total(), 0.0675);
        meter.terminate();
        QVERIFY(meter.waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(MeterCliTest)
#include "tst_meter_cli.moc"
