#include "Tellwick/updates/UpdateOutput.h"
#include "Tellwick/common/ToolText.h"
#include "platform/MainThread.h"
#include "support/ModelHarness.h"

#include <QTest>
#include <QThreadPool>

using tellwick::AppModel;
using tellwick::extractQuotedValue;
using Field = tellwick::AppModel::Field;

class UpdatesTest : public QObject {
    Q_OBJECT

private:
    static void script(testing::ModelHarness& harness, const QByteArray& check, const QByteArray& fetch = {})
    {
        harness.home.installFixture("update-script.py", "resources/tw_update.py");
        harness.home.write("resources/check.out", check);
        harness.home.write("resources/fetch.out", fetch);
    }

private slots:
    void extractsQuotedValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // "<absent>" for none

        QTest::newRow("json") << R"({"available": true, "version": "2.0.1"})" << "version" << "2.0.1";
        QTest::newRow("no space") << R"({"version":"2.0.1"})" << "version" << "2.0.1";
        QTest::newRow("bare number takes the next quotes")
            << R"({"version": 2.0, "notes": "x"})" << "version" << "notes";
        QTest::newRow("first occurrence") << R"("version": "1", "version": "2")" << "version" << "1";
        QTest::newRow("no unescaping") << "\"version\": \"a\\\"b\"" << "version" << "a\\";
        QTest::newRow("kept as written") << R"("version": "  2.0 ")" << "version" << "  2.0 ";
        QTest::newRow("empty value") << R"("version": "")" << "version" << "";
        QTest::newRow("unquoted key") << R"(version: "2.0")" << "version" << "<absent>";
        QTest::newRow("no colon") << R"("version" "2.0")" << "version" << "<absent>";
        QTest::newRow("no opening quote") << R"("version": 2)" << "version" << "<absent>";
        QTest::newRow("no closing quote") << "\"version\": \"2.0" << "version" << "<absent>";
        QTest::newRow("empty text") << "" << "version" << "<absent>";
    }

    void extractsQuotedValues()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(extractQuotedValue(text, key).value_or("<absent>"), expected);
    }

    void findsTheVerifiedPath()
    {
        testing::TestHome home;
        const QString real = home.write("Tellwick.deb", "x");
        const auto exists = [](const QString& path) { return QFileInfo::exists(path); };
        const QString output = "Verified update at: /nonexistent/a.deb\nnoise\nVerified update at: \t " + real + "  \n";
        QCOMPARE(tellwick::verifiedUpdatePath(output, exists), real);
        QCOMPARE(tellwick::verifiedUpdatePath("Verified update at: /nonexistent\n", exists), std::nullopt);
        QCOMPARE(tellwick::verifiedUpdatePath("Verified update at:\n", exists), std::nullopt);
        QCOMPARE(tellwick::verifiedUpdatePath("", exists), std::nullopt);
    }

    void reportsTheUsersCheck_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("line");
        QTest::newRow("available") << QByteArray(R"({"available": true, "version": "2.0"})")
                                   << "An update is available. Open Preferences to install it.";
        QTest::newRow("both, available first")
            << QByteArray(R"("available": false "available": true)") << "An update is available. Open Preferences to install it.";
        QTest::newRow("latest") << QByteArray(R"({"available": false})") << "You are on the latest version (1.2.3).";
        QTest::newRow("no space after colon") << QByteArray(R"({"available":true})") << "Could not reach the update server.";
        QTest::newRow("nothing") << QByteArray() << "Could not reach the update server.";
    }

    void reportsTheUsersCheck()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, line);
        testing::ModelHarness harness;
        script(harness, output);
        AppModel& model = harness.model();
        model.checkForUpdates();
        QCOMPARE(model.updateLine(), QStringLiteral("Checking…"));
        QTRY_COMPARE(model.updateLine(), line);
        QVERIFY(!model.updateAvailable());
        QCOMPARE(harness.clicks, 0);
        QCOMPARE(harness.home.read("resources/calls.log"), QByteArray("check --current 1.2.3\n"));
    }

    void saysWhenThereIsNoScript()
    {
        testing::ModelHarness harness;
        harness.withResources = false;
        AppModel& model = harness.model();
        model.checkForUpdates();
        QTRY_COMPARE(model.updateLine(), QStringLiteral("Update check unavailable in this build."));
        model.downloadUpdate();
        QTRY_COMPARE(model.updateLine(), QStringLiteral("Update download is unavailable in this build."));
        QVERIFY(!model.updating());
    }

    // The silent check sets the banner fields and notifies once per version.
    void announcesOncePerVersion()
    {
        testing::ModelHarness harness;
        script(harness, R"({"available": true, "version": "2.0.0"})");
        AppModel& model = harness.model();
        model.checkForUpdatesAtStart();
        QTRY_VERIFY(model.updateAvailable());
        QCOMPARE(model.updateVersionAvailable(), QStringLiteral("2.0.0"));
        QCOMPARE(harness.desktop.notices.size(), 1);
        QCOMPARE(harness.desktop.notices[0].title, QStringLiteral("Tellwick"));
        QCOMPARE(harness.desktop.notices[0].subtitle, QStringLiteral("Update ready"));
        QCOMPARE(harness.desktop.notices[0].message, QStringLiteral("Tellwick 2.0.0 is available. Open Tellwick to install it."));
        QCOMPARE(harness.home.read(".tellwick/.update-notified"), QByteArray("2.0.0"));

        // The next start, the same version: no second notice.
        harness.home.write(".tellwick/.update-notified", "2.0.0\n");
        model.checkForUpdatesAtStart();
        QTRY_COMPARE(harness.changes.count(Field::UpdateAvailable), 2);
        QCOMPARE(harness.desktop.notices.size(), 1);

        // An even newer build: one more.
        harness.home.write("resources/check.out", R"({"available": true, "version": "2.1.0"})");
        model.checkForUpdatesAtStart();
        QTRY_COMPARE(harness.desktop.notices.size(), 2);
        QCOMPARE(harness.home.read(".tellwick/.update-notified"), QByteArray("2.1.0"));
    }

    // A version text too long for its marker was noticed again on every start,
    // and reached the banner whole. Padded ones were noticed again too.
    void announcesAnOddVersionOnce_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("longer than a marker holds") << QString(70 * 1024, QLatin1Char('9'));
        QTest::newRow("padded with spaces") << QStringLiteral(" 3.0.0 ");
    }

    void announcesAnOddVersionOnce()
    {
        QFETCH(QString, version);
        testing::ModelHarness harness;
        script(harness, "{\"available\": true, \"version\": \"" + version.toUtf8() + "\"}");
        AppModel& model = harness.model();
        model.checkForUpdatesAtStart();
        QTRY_COMPARE(harness.desktop.notices.size(), 1);
        QVERIFY(model.updateVersionAvailable().size() <= 300);
        model.checkForUpdatesAtStart();
        QTRY_COMPARE(harness.changes.count(Field::UpdateAvailable), 2);
        QCOMPARE(harness.desktop.notices.size(), 1);
    }

    void silentCheckWithoutAVersion()
    {
        testing::ModelHarness harness;
        script(harness, R"({"available": true})");
        harness.model().checkForUpdatesAtStart();
        QTRY_VERIFY(harness.model().updateAvailable());
        QCOMPARE(harness.model().updateVersionAvailable(), QString());
        // Missing marker reads as the empty text, which equals the version.
        QVERIFY(harness.desktop.notices.isEmpty());
        QVERIFY(!QFileInfo::exists(harness.home.file(".tellwick/.update-notified")));
    }

    void silentCheckStaysSilent_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("latest") << QByteArray(R"({"available": false})");
        QTest::newRow("garbage") << QByteArray("\xff\xfe not json at all");
        QTest::newRow("nothing") << QByteArray();
    }

    void silentCheckStaysSilent()
    {
        QFETCH(QByteArray, output);
        testing::ModelHarness harness;
        script(harness, output);
        harness.model().checkForUpdatesAtStart();
        // The check's work has ended and its result has been handed to the
        // model once the pool is idle and the queued hand-over has run.
        QVERIFY(platform::workerPool().waitForDone(20000));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(harness.home.read("resources/calls.log").count('\n'), 1);
        QVERIFY(harness.changes.isEmpty());
        QVERIFY(harness.desktop.notices.isEmpty());
    }

    void downloadsVerifiesAndOpens()
    {
        testing::ModelHarness harness;
        const QString installer = harness.home.write("Downloads/Tellwick-2.0.0.deb", "x");
        script(harness, {}, "Verified update at: /nonexistent.deb\nVerified update at:   " + installer.toUtf8() + "\n");
        harness.home.write("resources/fetch.sleep", "0.3");
        AppModel& model = harness.model();

        model.downloadUpdate();
        model.downloadUpdate();
        QCOMPARE(harness.clicks, 2);
        QVERIFY(model.updating());
        QCOMPARE(model.updateLine(), QStringLiteral("Downloading and verifying…"));
        QTRY_VERIFY(!model.updating());
        QCOMPARE(model.updateLine(), QStringLiteral("Verified. Opening the installer to finish."));
        QCOMPARE(harness.desktop.opened, QStringList { installer });
        QCOMPARE(harness.home.read("resources/calls.log"),
                 "fetch --current 1.2.3 --dest " + harness.home.file("Downloads").toUtf8() + "\n");
    }

    void discardsAnUnverifiedDownload()
    {
        testing::ModelHarness harness;
        script(harness, {}, "signature mismatch\n");
        harness.model().downloadUpdate();
        QTRY_VERIFY(!harness.model().updating());
        QCOMPARE(harness.model().updateLine(),
                 QStringLiteral("The download could not be verified and was discarded. Nothing was changed."));
        QVERIFY(harness.desktop.opened.isEmpty());
    }

    // A fetch that hangs is stopped at its time-out; updating comes back.
    void hangingFetchEnds()
    {
        testing::ModelHarness harness;
        harness.timeouts.updateFetch = std::chrono::milliseconds(500);
        script(harness, {}, "Verified update at: /tmp\n");
        harness.home.write("resources/fetch.sleep", "60");
        harness.model().downloadUpdate();
        QTRY_VERIFY_WITH_TIMEOUT(!harness.model().updating(), 5000);
        QCOMPARE(harness.model().updateLine(),
                 QStringLiteral("The download could not be verified and was discarded. Nothing was changed."));
    }
};

QTEST_GUILESS_MAIN(UpdatesTest)
#include "tst_updates.moc"
