#include "Tellwick/voice/FloorStatus.h"
#include "support/FixtureTool.h"
#include "support/ModelHarness.h"

#include <QTest>

using tellwick::AppModel;
using tellwick::FloorStatus;
using tellwick::parseStatus;
using Field = tellwick::AppModel::Field;

class FloorStatusTest : public QObject {
    Q_OBJECT

private slots:
    void parsesStatus_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("floorLine");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<bool>("hushed");

        const QString free = "Voice is live. The floor is free.";
        QTest::newRow("holder and present")
            << "floor: holder: Ada\npresent: Ada, Bob\n" << true << "Ada is speaking now." << QStringList { "Ada", "Bob" } << false;
        QTest::newRow("free") << "floor: free\n" << true << free << QStringList {} << false;
        QTest::newRow("neither holder nor free") << "floor: busy\n" << true << "Voice is live." << QStringList {} << false;
        QTest::newRow("holder with nothing after") << "floor: holder:   \t\n" << true << "An agent is speaking now." << QStringList {} << false;
        QTest::newRow("holder padded") << "floor: holder:\t Ada Lovelace  \n" << true << "Ada Lovelace is speaking now." << QStringList {} << false;
        QTest::newRow("holder wins over free") << "floor: free holder: Ada\n" << true << "Ada is speaking now." << QStringList {} << false;
        QTest::newRow("messy present list")
            << "present: , Ada ,, \tBob\t,  ,\n" << true << free << QStringList { "Ada", "Bob" } << false;
        QTest::newRow("present emptied by a later line")
            << "present: Ada\npresent:    \n" << true << free << QStringList {} << false;
        QTest::newRow("present keyword repeated") << "present: present:Ada" << true << free << QStringList { "Ada" } << false;
        QTest::newRow("hushed then free") << "voice is hushed\nfloor: free\n" << true << free << QStringList {} << true;
        QTest::newRow("hushed is case-sensitive") << "HUSHED\n" << true << free << QStringList {} << false;
        QTest::newRow("floor line with hushed is a floor line") << "floor: hushed\n" << true << "Voice is live." << QStringList {} << false;
        QTest::newRow("leading space is not a floor line") << " floor: holder: Ada\n" << true << free << QStringList {} << false;
        QTest::newRow("later floor line wins") << "floor: holder: Ada\nfloor: free\n" << true << free << QStringList {} << false;
        QTest::newRow("unknown lines only") << "error: cannot reach floor\n" << true << free << QStringList {} << false;
        QTest::newRow("blank output") << "  \n\n\t \n" << false << free << QStringList {} << false;
        QTest::newRow("empty") << "" << false << free << QStringList {} << false;
        QTest::newRow("carriage returns") << "floor: holder: Ada\r\n" << true << "Ada\r is speaking now." << QStringList {} << false;
        QTest::newRow("replacement characters")
            << QStringLiteral("floor: holder: A\uFFFDa\n") << true << QStringLiteral("A\uFFFDa is speaking now.") << QStringList {} << false;
    }

    void parsesStatus()
    {
        QFETCH(QString, output);
        QFETCH(bool, online);
        QFETCH(QString, floorLine);
        QFETCH(QStringList, present);
        QFETCH(bool, hushed);
        QCOMPARE(parseStatus(output), (FloorStatus { online, floorLine, present, hushed }));
    }

    // Megabytes of name once froze the console: every frame reshaped them.
    // What reaches a label is cut once, here, to what a label can show.
    void clipsHugeTextsAsTheyArrive()
    {
        const QString name(20 * 1024 * 1024, QLatin1Char('n'));
        QStringList many;
        for (int i = 0; i < 100000; ++i)
            many.append(QStringLiteral("agent-%1").arg(i));
        const FloorStatus status = parseStatus("floor: holder: " + name + "\npresent: " + name + ", " + many.join(", ")
                                               + "\nvoice history: " + name + "\n");
        QVERIFY(status.floorLine.size() < 400);
        QVERIFY(status.floorLine.startsWith("nnn"));
        QVERIFY(status.floorLine.endsWith(QStringLiteral("\u2026 is speaking now.")));
        QCOMPARE(status.present.size(), 25);
        QCOMPARE(status.present.first().size(), 300);
        QCOMPARE(status.present.at(1), QStringLiteral("agent-0"));
        QCOMPARE(status.present.last(), QStringLiteral("\u2026"));
        QCOMPARE(tellwick::parseHistorySummary("voice history: " + name).size(), 300);
    }

    void parsesTheHistorySummary_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("summary");
        QTest::newRow("one line") << "voice history:  12 utterances \n" << "12 utterances";
        QTest::newRow("last wins") << "voice history: old\nx voice history: new\n" << "new";
        QTest::newRow("none") << "nothing here\n" << "";
        QTest::newRow("empty value") << "voice history:\n" << "";
        QTest::newRow("first occurrence on the line") << "voice history: a voice history: b" << "a voice history: b";
    }

    void parsesTheHistorySummary()
    {
        QFETCH(QString, output);
        QFETCH(QString, summary);
        QCOMPARE(tellwick::parseHistorySummary(output), summary);
    }

    // The live path: a real tool process, its output parsed on a worker and
    // published on the main thread, every field written even when unchanged.
    void pollsTheTool()
    {
        testing::ModelHarness harness;
        testing::FixtureTool tool(harness.home.resources() + "/skill/bin");
        tool.answer("status", "floor: holder: Ada\npresent: Ada, Bob\nhushed\n");
        tool.answer("history", "voice history: 3 utterances\n");
        AppModel& model = harness.model();

        model.startPolling();
        QVERIFY(model.isPolling());
        QTRY_COMPARE(model.floorLine(), QStringLiteral("Ada is speaking now."));
        QCOMPARE(model.present(), (QStringList { "Ada", "Bob" }));
        QVERIFY(model.online() && model.hushed());
        QTRY_COMPARE(model.historyLine(), QStringLiteral("3 utterances"));
        // Both start at once, each in its own task.
        QStringList first = tool.calls().mid(0, 2);
        first.sort();
        QCOMPARE(first, (QStringList { "history show", "status" }));

        // The next tick comes 3 s later and refreshes the status only.
        tool.answer("status", "");
        QTRY_COMPARE_WITH_TIMEOUT(model.floorLine(), QStringLiteral("The voice stack is starting…"), 4500);
        QVERIFY(!model.online() && !model.hushed() && model.present().isEmpty());
        QCOMPARE(tool.calls().count("history show"), 1);
        model.stopPolling();

        const qsizetype statusWrites = harness.changes.count(Field::Online);
        model.refreshStatus();
        QTRY_COMPARE(harness.changes.count(Field::Online), statusWrites + 1);
        QCOMPARE(harness.changes.mid(harness.changes.size() - 4),
                 (QList<Field> { Field::Online, Field::FloorLine, Field::Present, Field::Hushed }));
    }

    void toolThatCannotStartReadsAsStarting()
    {
        testing::ModelHarness harness;
        harness.home.write("resources/skill/bin/tellwick", "not executable");
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        harness.model().refreshStatus();
        QTRY_VERIFY(harness.changes.contains(Field::FloorLine));
        qputenv("PATH", path);
        QCOMPARE(harness.model().floorLine(), QStringLiteral("The voice stack is starting…"));
        QVERIFY(!harness.model().online());
    }

    // A tool that hangs is cut off at the time-out, so speaking comes back.
    void speaksOneSampleAtATime()
    {
        testing::ModelHarness harness;
        harness.timeouts.say = std::chrono::milliseconds(1500);
        testing::FixtureTool tool(harness.home.resources() + "/skill/bin");
        tool.delay("say", 60);
        AppModel& model = harness.model();

        model.speakSample();
        model.speakSample();
        QVERIFY(model.speaking());
        QCOMPARE(harness.clicks, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!model.speaking(), 5000);
        QTRY_COMPARE(tool.calls().count("status"), 1);
        QCOMPARE(tool.calls().first(),
                 QStringLiteral("say --label Tellwick This is your agents' voice, running locally on your own machine."));
        QCOMPARE(tool.calls().count(tool.calls().first()), 1);
    }

    void hushesAndResumesByTheLastStatus()
    {
        testing::ModelHarness harness;
        testing::FixtureTool tool(harness.home.resources() + "/skill/bin");
        AppModel& model = harness.model();

        model.toggleHush();
        model.toggleHush();
        QTRY_COMPARE(tool.calls().count("status"), 2);
        QCOMPARE(tool.calls().count("hush"), 2);
        QVERIFY(!model.hushed());

        tool.answer("status", "hushed\n");
        model.refreshStatus();
        QTRY_VERIFY(model.hushed());
        model.toggleHush();
        QTRY_COMPARE(tool.calls().count("resume"), 1);
        QCOMPARE(harness.clicks, 3);
    }
};

QTEST_GUILESS_MAIN(FloorStatusTest)
#include "tst_floorstatus.moc"
