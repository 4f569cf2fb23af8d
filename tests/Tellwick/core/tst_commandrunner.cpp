#include "Tellwick/core/CommandRunner.h"
#include "Tellwick/common/UserFiles.h"
#include "support/TestHome.h"

#include <QTest>

#include <sys/stat.h>

using namespace std::chrono_literals;
using testing::fixturePath;

class CommandRunnerTest : public QObject {
    Q_OBJECT

private slots:
    void locatesTheTool_data()
    {
        QTest::addColumn<QByteArray>("record");   // INSTALLED.json; "-" for none
        QTest::addColumn<bool>("bundled");        // the resources hold an executable tool
        QTest::addColumn<QString>("expected");    // "record", "bundled" or "env"

        const QByteArray good = R"({"cli": "@TOOL@", "version": "1"})";
        QTest::newRow("record names an executable") << good << true << "record";
        QTest::newRow("record only") << good << false << "record";
        QTest::newRow("record names a missing file") << QByteArray(R"({"cli": "/nonexistent/tellwick"})") << true << "bundled";
        QTest::newRow("record names a plain file") << QByteArray(R"({"cli": "@PLAIN@"})") << true << "bundled";
        QTest::newRow("record names a folder") << QByteArray(R"({"cli": "@HOME@"})") << true << "bundled";
        QTest::newRow("cli is not a string") << QByteArray(R"({"cli": 42})") << true << "bundled";
        QTest::newRow("no cli") << QByteArray(R"({"path": "@TOOL@"})") << true << "bundled";
        QTest::newRow("top level array") << QByteArray(R"(["@TOOL@"])") << true << "bundled";
        QTest::newRow("not json") << QByteArray("cli=@TOOL@") << true << "bundled";
        QTest::newRow("not utf-8") << QByteArray("{\"cli\": \"\xff\"}") << true << "bundled";
        QTest::newRow("empty record") << QByteArray("") << false << "env";
        QTest::newRow("nothing at all") << QByteArray("-") << false << "env";
    }

    void locatesTheTool()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, bundled);
        QFETCH(QString, expected);

        testing::TestHome home;
        const QString tool = home.writeExecutable("elsewhere/tellwick", "#!/bin/sh\n");
        const QString plain = home.write("elsewhere/plain", "x");
        const QString bundledTool = home.resources() + "/skill/bin/tellwick";
        if (bundled)
            home.writeExecutable("resources/skill/bin/tellwick", "#!/bin/sh\n");
        if (record != "-") {
            record.replace("@TOOL@", tool.toUtf8()).replace("@PLAIN@", plain.toUtf8()).replace("@HOME@", home.path().toUtf8());
            home.write(".tellwick/INSTALLED.json", record);
        }

        const tellwick::UserFiles files(home.path(), home.resources());
        const QString want = expected == "record" ? tool : expected == "bundled" ? bundledTool : tellwick::kEnvTool;
        QCOMPARE(tellwick::locateCli(files), want);
    }

    void withoutResourcesFallsBackToEnv()
    {
        testing::TestHome home;
        QCOMPARE(tellwick::locateCli(tellwick::UserFiles(home.path(), QString())), tellwick::kEnvTool);
    }

    // Under umask 000 another user could have written the record and made the
    // console run their program.
    void refusesARecordOthersCanWrite()
    {
        testing::TestHome home;
        const QString tool = home.writeExecutable("elsewhere/tellwick", "#!/bin/sh\n");
        const QString record = home.write(".tellwick/INSTALLED.json", "{\"cli\": \"" + tool.toUtf8() + "\"}");
        const tellwick::UserFiles files(home.path(), QString());
        QCOMPARE(tellwick::locateCli(files), tool);
        QVERIFY(QFile::setPermissions(record, QFile::permissions(record) | QFileDevice::WriteOther));
        QCOMPARE(tellwick::locateCli(files), tellwick::kEnvTool);
    }

    void installRecordIsAFifo()
    {
        testing::TestHome home;
        QDir().mkpath(home.file(".tellwick"));
        QCOMPARE(::mkfifo(qPrintable(home.file(".tellwick/INSTALLED.json")), 0600), 0);
        // Must not block waiting for a writer.
        QCOMPARE(tellwick::locateCli(tellwick::UserFiles(home.path(), QString())), tellwick::kEnvTool);
    }

    void returnsOutputAsText_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both streams") << "interleaved.sh" << "one\ntwo\nthree\n";
        QTest::newRow("error stream only") << "stderr-only.sh" << "only on the error stream\n";
        QTest::newRow("invalid utf-8") << "invalid-utf8.sh" << QStringLiteral("ok\uFFFDend\n");
        QTest::newRow("cannot start") << "no-such-fixture.sh" << "";
    }

    void returnsOutputAsText()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, expected);
        QCOMPARE(tellwick::runCommand(fixturePath(fixture), {}, 5s), expected);
    }

    void timesOutWithWhatWasPrinted()
    {
        QCOMPARE(tellwick::runCommand(fixturePath("never-ends.sh"), {}, 300ms), QStringLiteral("started\n"));
    }

    // With env as the tool, the verb goes to "tellwick" looked up on PATH.
    void envLooksTheToolUpByName()
    {
        testing::TestHome home;
        home.installFixture("print-args.sh", "bin/tellwick");
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", home.file("bin").toUtf8() + ":" + path);
        const QString output = tellwick::runCommand(tellwick::kEnvTool, { "status" }, 5s);
        qputenv("PATH", path);
        QVERIFY2(output.startsWith("arg:status\n"), qPrintable(output));
    }

    // env's own complaint is not the tool talking: the same as no tool at all.
    void envWithoutAToolIsSilent()
    {
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        const QString output = tellwick::runCommand(tellwick::kEnvTool, { "status" }, 5s);
        qputenv("PATH", path);
        QCOMPARE(output, QString());
    }
};

QTEST_GUILESS_MAIN(CommandRunnerTest)
#include "tst_commandrunner.moc"
