#include "Tellwick/updates/UpdateOutput.h"
#include "Tellwick/common/ToolText.h"
#include "platform/ChildProcess.h"
#include "platform/MainThread.h"
#include "platform/PackageInstaller.h"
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

    // A verified package goes to the desktop's installer where there is one;
    // where there is none, the user is told the one command that installs it,
    // and nothing is opened. Files other than packages open as before.
    void opensThePackageOrTellsTheCommand_data()
    {
        QTest::addColumn<bool>("installer");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("command"); // with PATH for the file's path

        QTest::newRow("installer") << true << "Downloads/tellwick_2.0.0_amd64.deb" << true << "";
        QTest::newRow("no installer")
            << false << "Downloads/tellwick_2.0.0_amd64.deb" << false << "sudo apt-get install 'PATH'";
        QTest::newRow("no installer, a quote in the path")
            << false << "Ada's files/tellwick_2.0.0_amd64.deb" << false << "sudo apt-get install 'PATH'";
        QTest::newRow("not a package") << false << "Downloads/Tellwick-2.0.0-update.txt" << true << "";
    }

    void opensThePackageOrTellsTheCommand()
    {
        QFETCH(bool, installer);
        QFETCH(QString, file);
        QFETCH(bool, opened);
        QFETCH(QString, command);
        testing::ModelHarness harness;
        harness.packageInstaller = installer;
        const QString package = harness.home.write(file, "x");
        script(harness, {}, "Verified update at: " + package.toUtf8() + "\n");
        command.replace("PATH", QString(package).replace("'", R"('\'')"));
        AppModel& model = harness.model();

        model.downloadUpdate();
        QTRY_VERIFY(!model.updating());
        QCOMPARE(harness.desktop.opened, opened ? QStringList { package } : QStringList());
        QCOMPARE(model.updateInstallCommand(), command);
        QCOMPARE(model.updateLine(), command.isEmpty() ? QStringLiteral("Verified. Opening the installer to finish.")
                                                       : "Verified. To install it, run: " + command);

        // The next download starts without the last one's command.
        harness.home.write("resources/fetch.out", "signature mismatch\n");
        model.downloadUpdate();
        QCOMPARE(model.updateInstallCommand(), QString());
        QTRY_VERIFY(!model.updating());
        QCOMPARE(model.updateInstallCommand(), QString());
    }

    // The command is pasted into a shell: whatever the path holds, the shell
    // must hand apt-get that path, whole and unchanged.
    void quotesTheInstallCommandForTheShell_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/home/ada/Downloads/tellwick_2.0.0_amd64.deb";
        QTest::newRow("spaces") << "/home/ada/My Downloads/tellwick_2.0.0_amd64.deb";
        QTest::newRow("quotes") << R"(/home/ada/it's "here"/tellwick.deb)";
        QTest::newRow("shell words") << "/home/ada/$(reboot)/`id`/a;b&c|d*.deb";
        QTest::newRow("backslashes") << R"(/home/ada/a\'b\/tellwick.deb)";
    }

    void quotesTheInstallCommandForTheShell()
    {
        QFETCH(QString, path);
        const QString command = platform::PackageInstaller::installCommand(path);
        const QString prefix = QStringLiteral("sudo apt-get install ");
        QVERIFY(command.startsWith(prefix));
        // The same words, given to printf instead of apt-get.
        const platform::RunResult shell = platform::runToCompletion(
            "/bin/sh", { "-c", "printf '%s' " + command.mid(prefix.size()) }, {});
        QCOMPARE(shell.exitCode, 0);
        QCOMPARE(QString::fromUtf8(shell.output), path);
    }

    // What xdg-mime names as the default for Debian packages decides whether
    // the desktop can install one: an installed, visible entry that is not an
    // archive viewer.
    void findsTheDesktopsPackageInstaller_data()
    {
        QTest::addColumn<QByteArray>("answer"); // what xdg-mime prints
        QTest::addColumn<int>("status");        // and its exit status
        QTest::addColumn<QString>("entry");     // the entry's file under applications/, or empty
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("found");     // the entry found, or empty

        const QByteArray software = "[Desktop Entry]\nName=Software\nCategories=GNOME;GTK;System;PackageManager;\n";
        QTest::newRow("software centre") << QByteArray("org.gnome.Software.desktop\n") << 0
                                         << "org.gnome.Software.desktop" << software << "org.gnome.Software.desktop";
        QTest::newRow("entry in a subfolder") << QByteArray("kde4-apper.desktop\n") << 0 << "kde4/apper.desktop"
                                              << software << "kde4/apper.desktop";
        QTest::newRow("complaint before the answer")
            << QByteArray("xdg-mime: no method available\ngdebi.desktop\n") << 0 << "gdebi.desktop" << software
            << "gdebi.desktop";
        QTest::newRow("archive viewer")
            << QByteArray("org.gnome.FileRoller.desktop\n") << 0 << "org.gnome.FileRoller.desktop"
            << QByteArray("[Desktop Entry]\nName=Archive Manager\nCategories=GTK;GNOME;Utility;Archiving;Compression;\n")
            << "";
        QTest::newRow("archive category in another group")
            << QByteArray("gdebi.desktop\n") << 0 << "gdebi.desktop"
            << QByteArray("[Desktop Entry]\nCategories=System;\n[Desktop Action x]\nCategories=Archiving;\n")
            << "gdebi.desktop";
        QTest::newRow("hidden entry") << QByteArray("gdebi.desktop\n") << 0 << "gdebi.desktop"
                                      << QByteArray("[Desktop Entry]\nHidden=true\n") << "";
        QTest::newRow("entry not installed") << QByteArray("gdebi.desktop\n") << 0 << "" << QByteArray() << "";
        QTest::newRow("no default") << QByteArray() << 0 << "gdebi.desktop" << software << "";
        QTest::newRow("xdg-mime fails") << QByteArray("gdebi.desktop\n") << 1 << "gdebi.desktop" << software << "";
        QTest::newRow("a path for an answer")
            << QByteArray("../../gdebi.desktop\n") << 0 << "gdebi.desktop" << software << "";
        QTest::newRow("binary answer") << QByteArray("\xff\xfe gdebi.desktop\n") << 0 << "gdebi.desktop"
                                       << software << "";
    }

    void findsTheDesktopsPackageInstaller()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, entry);
        QFETCH(QByteArray, content);
        QFETCH(QString, found);
        testing::TestHome home;
        home.write("answer", answer);
        // Answers only the question the console asks.
        const QString xdgMime = home.writeExecutable(
            "bin/xdg-mime",
            "#!/bin/sh\n[ \"$*\" = 'query default application/vnd.debian.binary-package' ] || exit 3\n"
            "cat \"$(dirname \"$0\")/../answer\"\nexit " + QByteArray::number(status) + "\n");
        if (!entry.isEmpty())
            home.write("share/applications/" + entry, content);
        const QStringList folders { home.file("local/applications"), home.file("share/applications") };

        const auto installer = platform::PackageInstaller(xdgMime, folders).installer();
        QCOMPARE(installer.value_or(QString()), found.isEmpty() ? QString() : home.file("share/applications/" + found));
    }

    void noXdgMimeMeansNoInstaller()
    {
        testing::TestHome home;
        QCOMPARE(platform::PackageInstaller(QString(), { home.path() }).installer(), std::nullopt);
        QCOMPARE(platform::PackageInstaller(home.file("missing/xdg-mime"), { home.path() }).installer(), std::nullopt);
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
