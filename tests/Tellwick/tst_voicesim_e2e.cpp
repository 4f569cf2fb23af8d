#include "support/ModelHarness.h"

#include <QTcpServer>
#include <QTest>

#include <signal.h>

using tellwick::AppModel;
using Stage = tellwick::AppModel::Stage;

namespace {

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// The console's model against the simulated voice stack, exactly as the
// console runs it: start() launches the supervisor from the resources
// folder, the supervisor brings up the rest, the model talks to the tool,
// the update script and the meter.
class VoiceSimTest : public QObject {
    Q_OBJECT

private slots:
    void runsAgainstTheSimulatedStack()
    {
        testing::ModelHarness harness;
        const int port = freePort();
        qputenv("TELLWICK_HOME", harness.home.path().toUtf8());
        qputenv("TW_SIM_METER_PORT", QByteArray::number(port));
        qputenv("TELLWICK_SIM_LIFETIME", "90");
        harness.tokensUrl = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        tellwick::AppContext context = harness.context();
        context.resources = QStringLiteral(TELLWICK_SHARE);
        AppModel model(context);

        // Two things said before, and a floor nobody takes: nothing more gets
        // said, so the history stays as it is however slowly the machine runs
        // (and the supervisor, finding a history, seeds none of its own).
        const auto tool = [](const QStringList& arguments) {
            QProcess process;
            process.start(QStringLiteral(TELLWICK_SHARE) + "/skill/bin/tellwick", arguments);
            return process.waitForFinished(10000) && process.exitCode() == 0;
        };
        QVERIFY(tool({ "sim", "seed-history", "2" }));
        QVERIFY(tool({ "sim", "scene", "free" }));

        model.start();
        QVERIFY(model.supervisor() && model.supervisor()->pid);
        QCOMPARE(model.supervisor()->program, QStringLiteral("/usr/bin/python3"));
        auto cleanup = qScopeGuard([&] { ::kill(pid_t(*model.supervisor()->pid), SIGTERM); });
        QCOMPARE(model.stage(), Stage::Onboarding);

        // The silent update check finds the next build and says so once.
        QTRY_VERIFY_WITH_TIMEOUT(model.updateAvailable(), 10000);
        QCOMPARE(model.updateVersionAvailable(), QStringLiteral("1.3.0"));
        QCOMPARE(harness.desktop.notices.size(), 1);

        model.startPolling();
        QTRY_VERIFY_WITH_TIMEOUT(model.online(), 15000);
        QCOMPARE(model.floorLine(), QStringLiteral("Voice is live. The floor is free."));
        QVERIFY(!model.present().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(model.historyLine().startsWith(QStringLiteral("2 utterances from ")), 10000);
        QVERIFY2(model.historyLine().endsWith(QStringLiteral(", 2 unheard")), qPrintable(model.historyLine()));

        model.toggleHush();
        QTRY_VERIFY_WITH_TIMEOUT(model.hushed(), 5000);
        model.toggleHush();
        QTRY_VERIFY_WITH_TIMEOUT(!model.hushed(), 5000);
        model.stopPolling();

        // Before the agent wires itself, the audit fails on the first lines.
        model.startAudit();
        QTRY_VERIFY_WITH_TIMEOUT(!model.auditing(), 15000);
        QVERIFY(!model.passed());
        QCOMPARE(model.lines()[0].ok, false);
        QCOMPARE(model.lines()[2].ok, true);

        // What the user's agent does, then the audit passes.
        QVERIFY(tool({ "wire" }));
        model.setStage(Stage::Onboarding);
        model.startAudit();
        QTRY_VERIFY_WITH_TIMEOUT(!model.auditing(), 15000);
        QVERIFY(model.passed());
        QTRY_COMPARE(model.stage(), Stage::Revealed);

        // The meter answers with this month's figures.
        model.startSpendMeter();
        QTRY_VERIFY_WITH_TIMEOUT(model.spendReady(), 10000);
        QCOMPARE(model.spend()->monthKey, QDate::currentDate().toString("yyyy-MM"));
        QVERIFY(model.spend()->month > 0);
        model.stopSpendMeter();

        qunsetenv("TELLWICK_HOME");
    }
};

QTEST_GUILESS_MAIN(VoiceSimTest)
#include "tst_voicesim_e2e.moc"
