#include "Tellwick/core/AppModel.h"
#include "support/HttpFixture.h"
#include "support/ModelHarness.h"

#include <QDir>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

using tellwick::AppModel;
using Stage = tellwick::AppModel::Stage;
using Field = tellwick::AppModel::Field;

class AppModelTest : public QObject {
    Q_OBJECT

private slots:
    void createsWithTheInitialValues()
    {
        testing::ModelHarness harness;
        harness.version.clear();
        AppModel& model = harness.model();
        QCOMPARE(model.stage(), Stage::Onboarding);
        QCOMPARE(model.floorLine(), QStringLiteral("Starting the voice…"));
        QCOMPARE(model.version(), QStringLiteral("0.1.0"));
        QCOMPARE(model.homeTab(), AppModel::HomeTab::Spend);
        QCOMPARE(model.clock(), harness.now);
        QVERIFY(!model.spend() && !model.spendReady() && !model.online() && model.lines().isEmpty());
        QVERIFY(!model.supervisor() && !model.isPolling() && !model.isSpendMeterRunning());
        // Creation starts nothing and touches no file.
        QVERIFY(harness.changes.isEmpty());
        QVERIFY(!QFileInfo::exists(harness.home.file(".tellwick")));
    }

    void choosesTheFirstStage_data()
    {
        QTest::addColumn<QByteArray>("onboarded");   // "-" for missing, "/" for a folder
        QTest::addColumn<QByteArray>("lastVersion"); // "-" for missing, "/" for a folder
        QTest::addColumn<Stage>("expected");

        QTest::newRow("first run") << QByteArray("-") << QByteArray("-") << Stage::Onboarding;
        QTest::newRow("first run, stray version") << QByteArray("-") << QByteArray("1.2.3") << Stage::Onboarding;
        QTest::newRow("same build") << QByteArray("onboarded") << QByteArray("1.2.3") << Stage::Revealed;
        QTest::newRow("same build, newline") << QByteArray("onboarded") << QByteArray("1.2.3\n") << Stage::Revealed;
        QTest::newRow("same build, padded") << QByteArray("") << QByteArray(" \t1.2.3\r\n") << Stage::Revealed;
        QTest::newRow("empty onboarded counts") << QByteArray("") << QByteArray("1.2.3") << Stage::Revealed;
        QTest::newRow("onboarded is a folder") << QByteArray("/") << QByteArray("1.2.3") << Stage::Revealed;
        QTest::newRow("no last version") << QByteArray("onboarded") << QByteArray("-") << Stage::WhatsNew;
        QTest::newRow("other build") << QByteArray("onboarded") << QByteArray("1.2.2") << Stage::WhatsNew;
        QTest::newRow("letter case differs") << QByteArray("onboarded") << QByteArray("1.2.3-RC") << Stage::WhatsNew;
        QTest::newRow("not utf-8") << QByteArray("onboarded") << QByteArray("1.2.3\xff") << Stage::WhatsNew;
        QTest::newRow("last version is a folder") << QByteArray("onboarded") << QByteArray("/") << Stage::WhatsNew;
        QTest::newRow("last version is huge") << QByteArray("onboarded") << QByteArray(200000, ' ') + "1.2.3" << Stage::WhatsNew;
    }

    void choosesTheFirstStage()
    {
        QFETCH(QByteArray, onboarded);
        QFETCH(QByteArray, lastVersion);
        QFETCH(Stage, expected);

        testing::ModelHarness harness;
        auto place = [&](const QString& name, const QByteArray& content) {
            if (content == "/")
                QDir().mkpath(harness.home.file(".tellwick/" + name));
            else if (content != "-")
                harness.home.write(".tellwick/" + name, content);
        };
        place(".onboarded", onboarded);
        place(".lastversion", lastVersion);
        harness.model().start();
        QCOMPARE(harness.model().stage(), expected);
    }

    // A second start would launch a second supervisor; it does nothing.
    void startsOnce()
    {
        testing::ModelHarness harness;
        harness.home.installFixture("print-args.sh", "resources/launch-voice.sh");
        harness.home.write(".tellwick/.onboarded", "onboarded");
        harness.model().start();
        const auto first = harness.model().supervisor();
        QVERIFY(first && first->pid);
        harness.model().start();
        QCOMPARE(harness.model().supervisor()->pid, first->pid);
        QCOMPARE(harness.changes.count(Field::Stage), 1);
    }

    void marksOnboardedThenTheVersion()
    {
        testing::ModelHarness harness;
        harness.model().markOnboarded();
        QCOMPARE(harness.home.read(".tellwick/.onboarded"), QByteArray("onboarded"));
        QCOMPARE(harness.home.read(".tellwick/.lastversion"), QByteArray("1.2.3"));
        // Written again, replaced, not appended.
        harness.model().recordVersion();
        QCOMPARE(harness.home.read(".tellwick/.lastversion"), QByteArray("1.2.3"));
    }

    void finishesWhatsNew()
    {
        testing::ModelHarness harness;
        harness.home.write(".tellwick/.onboarded", "onboarded");
        harness.home.write(".tellwick/.lastversion", "1.0.0");
        harness.model().start();
        QCOMPARE(harness.model().stage(), Stage::WhatsNew);
        harness.model().finishWhatsNew();
        QCOMPARE(harness.clicks, 1);
        QCOMPARE(harness.model().stage(), Stage::Revealed);
        QCOMPARE(harness.home.read(".tellwick/.lastversion"), QByteArray("1.2.3"));

        testing::ModelHarness next;
        next.home.write(".tellwick/.onboarded", "onboarded");
        next.home.write(".tellwick/.lastversion", harness.home.read(".tellwick/.lastversion"));
        next.model().start();
        QCOMPARE(next.model().stage(), Stage::Revealed);
    }

    // A home that cannot be written loses the markers, nothing else.
    void survivesAnUnwritableHome()
    {
        testing::ModelHarness harness;
        harness.home.write("not-a-folder", "x");
        tellwick::AppContext context = harness.context();
        context.home = harness.home.file("not-a-folder/home");
        AppModel model(context);
        model.start();
        model.markOnboarded();
        model.finishWhatsNew();
        QCOMPARE(model.stage(), Stage::Revealed);
        QCOMPARE(model.readNotifiedVersion(), QString());
    }

    void writesStageAndTabWithNotification()
    {
        testing::ModelHarness harness;
        harness.model().setHomeTab(AppModel::HomeTab::Console);
        harness.model().setHomeTab(AppModel::HomeTab::Console);
        harness.model().setStage(Stage::Onboarding);
        QCOMPARE(harness.changes, (QList<Field> { Field::HomeTab, Field::HomeTab, Field::Stage }));
    }

    void revealsTheHistoryFolder()
    {
        testing::ModelHarness harness;
        harness.model().revealHistory();
        QCOMPARE(harness.desktop.shown, QStringList { harness.home.file(".config/quillet/history") });
    }

    // Visibility is followed from start() on: hidden pauses, visible again
    // moves the clock to now and asks the meter at once.
    void followsWindowVisibility()
    {
        testing::HttpFixture meter;
        testing::ModelHarness harness;
        harness.tokensUrl = meter.url().toString();
        AppModel& model = harness.model();

        model.windowVisibilityChanged(false);
        QVERIFY(!model.spendPaused());

        model.start();
        model.windowVisibilityChanged(false);
        QVERIFY(model.spendPaused());
        QVERIFY(harness.changes.isEmpty() || !harness.changes.contains(Field::Clock));

        harness.now = harness.now.addSecs(3600);
        model.windowVisibilityChanged(true);
        QVERIFY(!model.spendPaused());
        QCOMPARE(model.clock(), harness.now);
        QTRY_COMPARE(meter.requests(), 1);
    }

    void armsOneTimerOfEachKind()
    {
        testing::ModelHarness harness;
        AppModel& model = harness.model();
        model.startSpendMeter();
        model.stopSpendMeter();
        model.startSpendMeter();
        model.startSpendMeter();
        QCOMPARE(model.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
        model.startPolling();
        model.startPolling();
        QCOMPARE(model.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
        model.stopPolling();
        model.stopSpendMeter();
        QVERIFY(model.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        QVERIFY(!model.isPolling() && !model.isSpendMeterRunning());
    }

    // Each tick of the clock's timer moves the clock to now while the window
    // is visible; hidden, the ticks leave it standing. The ticks are stepped:
    // that they come once a second is timing, measured by
    // bench_console_cadence rather than here.
    void ticksTheClockUnlessPaused()
    {
        testing::ModelHarness harness;
        AppModel& model = harness.model();
        model.start();
        model.startSpendMeter();
        harness.now = harness.now.addSecs(1);
        harness.stepTimers();
        QCOMPARE(model.clock(), harness.now);

        model.windowVisibilityChanged(false);
        const QDateTime frozen = model.clock();
        harness.now = harness.now.addSecs(10);
        harness.stepTimers();
        harness.stepTimers();
        QCOMPARE(model.clock(), frozen);
        model.stopSpendMeter();
    }
};

QTEST_GUILESS_MAIN(AppModelTest)
#include "tst_appmodel.moc"
