#include "Tellwick/voice/SetupAudit.h"
#include "support/FixtureTool.h"
#include "support/ModelHarness.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using tellwick::AppModel;
using tellwick::AuditFacts;
using Stage = tellwick::AppModel::Stage;
using Field = tellwick::AppModel::Field;

namespace {

const QByteArray kGoodCheck = "[READY]\nfloor: up\nvoice: system\nmic: ready\n";
const QByteArray kGoodProbe = "floorcheck: PASS\n";

// ok of lines 0..5 as a string like "++-+++", '?' while undecided.
QString verdicts(const QList<tellwick::AuditLine>& lines)
{
    QString out;
    for (const auto& line : lines)
        out += !line.ok ? QLatin1Char('?') : *line.ok ? QLatin1Char('+') : QLatin1Char('-');
    return out;
}

} // namespace

class SetupAuditTest : public QObject {
    Q_OBJECT

private slots:
    void decidesTheLines_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<bool>("record");
        QTest::addColumn<bool>("skill");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("detail2");

        const QString good = kGoodCheck;
        QTest::newRow("everything") << good << "floorcheck: PASS" << true << true << "++++++" << "floor up, voice ready, mic ready";
        QTest::newRow("neural, three spaces")
            << "[READY] floor: up voice: neural mic:   ready" << "floorcheck: PASS" << true << true << "++++++"
            << "floor up, voice ready, mic ready";
        QTest::newRow("other voice") << "[READY]\nfloor: up\nvoice: robot\nmic: ready" << "floorcheck: PASS" << true << true
                                     << "++-+++" << "voice not available yet";
        QTest::newRow("no mic") << "[READY]\nfloor: up\nvoice: system\n" << "floorcheck: PASS" << true << true << "++-+++"
                                << "mic not ready: ffmpeg not found";
        QTest::newRow("not ready") << "floor: up\nvoice: system\nmic: ready" << "floorcheck: PASS" << true << true << "++-+++"
                                   << "voice not available yet";
        QTest::newRow("probe failed") << good << "floorcheck: FAIL" << true << true << "+++++-" << "floor up, voice ready, mic ready";
        QTest::newRow("probe case") << good << "FloorCheck: pass" << true << true << "+++++-" << "floor up, voice ready, mic ready";
        QTest::newRow("no record") << good << "floorcheck: PASS" << false << true << "--++++" << "floor up, voice ready, mic ready";
        QTest::newRow("no skill") << good << "floorcheck: PASS" << true << false << "+-++++" << "floor up, voice ready, mic ready";
        QTest::newRow("silent tool") << "" << "" << true << true << "++---" "-" << "mic not ready: ffmpeg not found";
    }

    void decidesTheLines()
    {
        QFETCH(QString, check);
        QFETCH(QString, probe);
        QFETCH(bool, record);
        QFETCH(bool, skill);
        QFETCH(QString, expected);
        QFETCH(QString, detail2);

        QList<tellwick::AuditLine> lines = tellwick::SetupAudit::pendingLines();
        tellwick::SetupAudit::decide(lines, AuditFacts::fromOutputs(check, probe, record, skill));
        QCOMPARE(verdicts(lines), expected);
        QCOMPARE(lines[2].detail, detail2);
        QCOMPARE(lines[1].detail, skill ? "the public skill is installed for your agent" : "run: tellwick wire");
        QCOMPARE(lines[5].detail, probe.contains("floorcheck: PASS")
                     ? "verified live: an agent took the mic, held it alone, then released it (no overlap)"
                     : "the live reserved-mic probe did not pass just now");
        QCOMPARE(tellwick::SetupAudit::passed(lines), expected == "++++++");
    }

    void passedIgnoresOnlyTheRoutingLine()
    {
        QList<tellwick::AuditLine> lines = tellwick::SetupAudit::pendingLines();
        tellwick::SetupAudit::decide(lines, AuditFacts::fromOutputs(QString(kGoodCheck), "floorcheck: PASS", true, true));
        lines[4].ok = false;
        QVERIFY(tellwick::SetupAudit::passed(lines));
        lines[3].ok = false;
        QVERIFY(!tellwick::SetupAudit::passed(lines));
        QVERIFY(!tellwick::SetupAudit::passed({}));
    }

    // A full audit against a real tool: pending lines first, all decided at
    // once, markers written, the home screens 0.9 s later.
    void passingAuditRevealsTheHome()
    {
        testing::ModelHarness harness;
        testing::FixtureTool tool(harness.home.resources() + "/skill/bin");
        tool.answer("check", kGoodCheck);
        tool.answer("floorcheck", kGoodProbe);
        tool.delay("floorcheck", 0.2);
        harness.home.write(".tellwick/INSTALLED.json", "{}");
        harness.home.write(".claude/skills/tellwick/SKILL.md", "# skill");
        AppModel& model = harness.model();

        model.startAudit();
        model.startAudit();
        QCOMPARE(harness.clicks, 2);
        QCOMPARE(model.stage(), Stage::Auditing);
        QVERIFY(model.auditing() && !model.passed());
        QCOMPARE(verdicts(model.lines()), QStringLiteral("??????"));
        QCOMPARE(model.lines()[0].label, QStringLiteral("Tellwick installed and discoverable"));

        QTRY_VERIFY(!model.auditing());
        QElapsedTimer sinceDecided;
        sinceDecided.start();
        QCOMPARE(verdicts(model.lines()), QStringLiteral("++++++"));
        QVERIFY(model.passed());
        QCOMPARE(tool.calls(), (QStringList { "check", "floorcheck" }));
        QCOMPARE(harness.home.read(".tellwick/.onboarded"), QByteArray("onboarded"));
        QCOMPARE(harness.home.read(".tellwick/.lastversion"), QByteArray("1.2.3"));
        QCOMPARE(model.stage(), Stage::Auditing);
        QTRY_COMPARE(model.stage(), Stage::Revealed);
        QVERIFY2(sinceDecided.elapsed() >= 850, qPrintable(QString::number(sinceDecided.elapsed())));

        const QList<Field> expectedOrder { Field::Auditing, Field::Passed, Field::Stage, Field::Lines,
                                           Field::Lines, Field::Passed, Field::Auditing, Field::Stage };
        QCOMPARE(harness.changes, expectedOrder);
    }

    void failingAuditStaysAndCanRunAgain()
    {
        testing::ModelHarness harness;
        testing::FixtureTool tool(harness.home.resources() + "/skill/bin");
        tool.answer("check", kGoodCheck);
        tool.answer("floorcheck", "floorcheck: FAIL\n");
        AppModel& model = harness.model();

        model.startAudit();
        QTRY_VERIFY(!model.auditing());
        QCOMPARE(verdicts(model.lines()), QStringLiteral("--+++-"));
        const QUuid firstId = model.lines()[0].id;
        // A passed audit moves on 0.9 s after its lines land. A precise timer
        // armed now, after the lines landed, for longer than that fires
        // strictly after the move would have come.
        bool past = false;
        QTimer::singleShot(1000, Qt::PreciseTimer, this, [&past] { past = true; });
        QTRY_VERIFY(past);
        QCOMPARE(model.stage(), Stage::Auditing);
        QVERIFY(!QFileInfo::exists(harness.home.file(".tellwick/.onboarded")));

        model.setStage(Stage::Onboarding);
        model.startAudit();
        QVERIFY(model.lines()[0].id != firstId);
        QTRY_VERIFY(!model.auditing());
    }

    // A probe that never ends is cut off, so the audit always finishes.
    void hangingProbeStillFinishes()
    {
        testing::ModelHarness harness;
        harness.timeouts.floorcheck = std::chrono::milliseconds(500);
        testing::FixtureTool tool(harness.home.resources() + "/skill/bin");
        tool.answer("check", kGoodCheck);
        tool.delay("floorcheck", 60);
        harness.model().startAudit();
        QTRY_VERIFY_WITH_TIMEOUT(!harness.model().auditing(), 5000);
        QCOMPARE(verdicts(harness.model().lines()), QStringLiteral("--+++-"));
    }
};

QTEST_GUILESS_MAIN(SetupAuditTest)
#include "tst_setupaudit.moc"
