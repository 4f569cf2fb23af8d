#include "Tellwick/spend/SpendMeter.h"
#include "support/HttpFixture.h"
#include "support/ModelHarness.h"
#include "support/TestHome.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using tellwick::AppModel;
using tellwick::SpendMeter;
using Answer = testing::HttpFixture::Answer;

namespace {

QByteArray snapshot(double month, bool active = true)
{
    return QByteArray(R"({"total": 10, "month": )") + QByteArray::number(month, 'f', 2)
        + R"(, "month_key": "2025-06", "today": 1, "turns": 3, "live": {"active": )" + (active ? "true" : "false")
        + R"(, "rate_per_min": 0.5}, "by_model": {}, "history_day": {}})";
}

// The meter's requests on the network that have not finished: a request is
// underway from the moment a fetch is asked for.
int fetchesUnderway(const SpendMeter& meter)
{
    const QList<QNetworkReply*> replies = meter.findChildren<QNetworkReply*>();
    return int(std::count_if(replies.begin(), replies.end(), [](QNetworkReply* reply) { return reply->isRunning(); }));
}

} // namespace

Q_DECLARE_METATYPE(testing::HttpFixture::Answer)

class SpendMeterTest : public QObject {
    Q_OBJECT

private slots:
    void choosesTheAddress_data()
    {
        QTest::addColumn<QString>("variable"); // "<unset>" for none
        QTest::addColumn<QString>("url");
        const QString fallback = "http://127.0.0.1:8799/";
        QTest::newRow("unset") << "<unset>" << fallback;
        QTest::newRow("taken as it is") << "http://127.0.0.1:9000/tokens?x=1" << "http://127.0.0.1:9000/tokens?x=1";
        QTest::newRow("https") << "https://meter.local/" << "https://meter.local/";
        QTest::newRow("no path added") << "http://localhost:9000" << "http://localhost:9000";
        QTest::newRow("empty") << "" << fallback;
        QTest::newRow("spaces") << "   " << fallback;
        QTest::newRow("no scheme") << "127.0.0.1:9000" << fallback;
        QTest::newRow("other scheme") << "file:///etc/passwd" << fallback;
        QTest::newRow("no host") << "http://" << fallback;
        QTest::newRow("garbage") << "ht!tp://[::1" << fallback;
    }

    void choosesTheAddress()
    {
        QFETCH(QString, variable);
        QFETCH(QString, url);
        const auto value = variable == "<unset>" ? std::nullopt : std::optional<QString>(variable);
        QCOMPARE(SpendMeter::chooseUrl(value).toString(), url);
    }

    void asksExactlyThatUrlWithoutCache()
    {
        testing::HttpFixture server;
        server.setDefault({ 200, snapshot(1) });
        QUrl url = server.url();
        url.setPath("/spend");
        url.setQuery("k=v");
        SpendMeter meter(url);
        QSignalSpy arrived(&meter, &SpendMeter::snapshotArrived);
        meter.fetch();
        QTRY_COMPARE(arrived.size(), 1);
        meter.fetch();
        QTRY_COMPARE(arrived.size(), 2);
        for (const QByteArray& head : server.requestHeads())
            QVERIFY2(head.startsWith("GET /spend?k=v HTTP/1.1"), head.constData());
    }

    // Whatever the meter does wrong, the last good snapshot stays.
    void keepsTheLastGoodSnapshot_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("server error with garbage") << Answer { 500, "Internal Server Error" };
        QTest::newRow("not json") << Answer { 200, "<html>hello</html>" };
        QTest::newRow("missing key") << Answer { 200, R"({"total": 1})" };
        QTest::newRow("null in a required key") << Answer { 200, QByteArray(snapshot(9)).replace("\"turns\": 3", "\"turns\": null") };
        QTest::newRow("empty body") << Answer { 200, "" };
        QTest::newRow("hang up") << Answer { 200, {}, 0, true };
        QTest::newRow("raw garbage") << Answer { 0, {}, 0, false, false, "\x01\x02 not http at all\r\n\r\n" };
        QTest::newRow("never answers") << Answer { 200, snapshot(9), 600000 };
        QTest::newRow("trickles for ever") << Answer { 200, {}, 0, false, false, {}, 100 };
        QTest::newRow("endless body") << Answer { 200, {}, 0, false, true };
    }

    void keepsTheLastGoodSnapshot()
    {
        QFETCH(Answer, answer);
        testing::HttpFixture server;
        server.setDefault({ 200, snapshot(5) });
        testing::ModelHarness harness;
        harness.tokensUrl = server.url().toString();
        AppModel& model = harness.model();

        model.fetchSpend();
        QTRY_VERIFY(model.spendReady());
        QCOMPARE(model.spend()->month, 5.0);

        // Qt resends once when a kept-alive connection is closed under it, so
        // every request from now on gets the bad answer.
        server.setDefault(answer);
        QSignalSpy ended(model.spendMeter(), &SpendMeter::fetchEnded);
        QElapsedTimer clock;
        clock.start();
        model.fetchSpend();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
        QCOMPARE(ended.first().first().toBool(), false);
        QCOMPARE(model.spend()->month, 5.0);
        QVERIFY(model.spendReady());
        // The hard deadline ends even an answer that never comes.
        QVERIFY2(clock.elapsed() < SpendMeter::kTimeoutMs + 700, qPrintable(QString::number(clock.elapsed())));

        // The meter answers well again: the figures follow.
        server.setDefault({ 200, snapshot(7) });
        model.fetchSpend();
        QTRY_COMPARE(model.spend()->month, 7.0);
    }

    // The network layer reads ahead on its own thread: without a bounded
    // buffer it held well over a hundred megabytes of an endless body before
    // the size check on the main thread saw it. The server runs in a process
    // of its own, so that it can outpace the main thread as a real one does.
    void stopsReadingAnEndlessBodyAtTheLimit()
    {
        QProcess server;
        server.start(QStringLiteral("python3"), { testing::fixturePath(QStringLiteral("endless-http.py")) });
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY(server.canReadLine());
        const int port = server.readLine().trimmed().toInt();
        SpendMeter meter(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
        QSignalSpy arrived(&meter, &SpendMeter::snapshotArrived);
        meter.fetch();
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 10000);
        const qint64 sent = server.readLine().trimmed().toLongLong();
        qInfo("the server got %lld bytes out before the meter hung up", sent);
        QVERIFY(sent < 2 * SpendMeter::kBodyLimit + 16 * 1024 * 1024);
        QVERIFY(arrived.isEmpty());
        server.waitForFinished();
    }

    // An error status with a good body is still a reading.
    void decodesTheBodyOfAnErrorStatus()
    {
        testing::HttpFixture server;
        server.setDefault({ 503, snapshot(3) });
        SpendMeter meter(server.url());
        QSignalSpy arrived(&meter, &SpendMeter::snapshotArrived);
        meter.fetch();
        QTRY_COMPARE(arrived.size(), 1);
    }

    void refusedConnectionChangesNothing()
    {
        testing::ModelHarness harness;
        harness.tokensUrl = QStringLiteral("http://127.0.0.1:9/");
        QSignalSpy ended(harness.model().spendMeter(), &SpendMeter::fetchEnded);
        harness.model().fetchSpend();
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!harness.model().spendReady());
        QVERIFY(harness.changes.isEmpty());
    }

    // Appearing fetches at once and on every tick of the meter's timer;
    // hidden or stopped, a tick sends nothing. The ticks are stepped rather
    // than waited for, so that a fetch, or the lack of one, is seen the
    // moment the tick has run: a fetch puts its request on the network at
    // once. How far apart the ticks come is timing, measured by
    // bench_console_cadence rather than here.
    void pollsWhileShownAndVisible()
    {
        testing::HttpFixture server;
        server.setDefault({ 200, snapshot(5) });
        testing::ModelHarness harness;
        harness.tokensUrl = server.url().toString();
        AppModel& model = harness.model();
        model.start();
        SpendMeter& meter = *model.spendMeter();
        QSignalSpy ended(&meter, &SpendMeter::fetchEnded);

        model.startSpendMeter();
        QCOMPARE(fetchesUnderway(meter), 1);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(fetchesUnderway(meter), 0);
        harness.stepTimers();
        QCOMPARE(fetchesUnderway(meter), 1);
        QTRY_COMPARE(ended.size(), 2);
        QCOMPARE(server.requests(), 2);

        model.windowVisibilityChanged(false);
        QVERIFY(model.spendPaused());
        QVERIFY(model.isSpendMeterRunning());
        harness.stepTimers();
        harness.stepTimers();
        QCOMPARE(fetchesUnderway(meter), 0);

        model.windowVisibilityChanged(true);
        QCOMPARE(fetchesUnderway(meter), 1);
        QTRY_COMPARE(ended.size(), 3);

        model.stopSpendMeter();
        QVERIFY(!model.isSpendMeterRunning());
        harness.stepTimers();
        QCOMPARE(fetchesUnderway(meter), 0);
        QCOMPARE(server.requests(), 3);
        QCOMPARE(ended.size(), 3);
        QCOMPARE(model.spend()->month, 5.0);
    }
};

QTEST_GUILESS_MAIN(SpendMeterTest)
#include "tst_spendmeter.moc"
