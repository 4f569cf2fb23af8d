#include "glow/HistoryLauncher.h"
#include "support/TestHome.h"

#include <QTest>

#include <csignal>

// "Voice history" starts the viewer beside the overlay once, not twice.
class HistoryLauncherTest : public QObject {
    Q_OBJECT

private slots:
    void startsTheViewerOnce()
    {
        testing::TestHome home;
        // A stand-in viewer: counts its starts and says who it is, then stays
        // up a while, or until told to end.
        home.writeExecutable("bin/TellwickHistory", "#!/bin/bash\n"
                                                    "echo started >> \"$(dirname \"$0\")/starts.log\"\n"
                                                    "echo $$ > \"$(dirname \"$0\")/viewer.pid\"\n"
                                                    "sleep 20 &\n"
                                                    "trap 'kill $!' TERM\n"
                                                    "wait\n");
        glow::HistoryLauncher launcher(home.file("bin"));
        QVERIFY(!glow::HistoryLauncher::viewerRunning());
        QVERIFY(launcher.open());
        QTRY_VERIFY(glow::HistoryLauncher::viewerRunning());
        QVERIFY(!launcher.open());
        QTest::qWait(300);
        QCOMPARE(home.read("bin/starts.log"), QByteArray("started\n"));
        // Ended by its own process id: another viewer on this machine is not
        // this test's to end.
        QTRY_VERIFY(!home.read("bin/viewer.pid").trimmed().isEmpty());
        QCOMPARE(::kill(home.read("bin/viewer.pid").trimmed().toInt(), SIGTERM), 0);
        QTRY_VERIFY(!glow::HistoryLauncher::viewerRunning());
    }

    void doesNothingWithoutAViewer()
    {
        testing::TestHome home;
        home.write("bin/TellwickHistory", "not executable");
        QVERIFY(!glow::HistoryLauncher(home.file("bin")).open());
        QVERIFY(!glow::HistoryLauncher(home.file("nowhere")).open());
    }
};

QTEST_GUILESS_MAIN(HistoryLauncherTest)
#include "tst_history_launcher.moc"
