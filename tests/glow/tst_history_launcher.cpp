#include "glow/HistoryLauncher.h"
#include "support/TestHome.h"

#include <QProcess>
#include <QTest>

// "Voice history" starts the viewer beside the overlay once, not twice.
class HistoryLauncherTest : public QObject {
    Q_OBJECT

private slots:
    void startsTheViewerOnce()
    {
        testing::TestHome home;
        // A stand-in viewer: counts its starts, then stays up a while.
        home.writeExecutable("bin/TellwickHistory", "#!/bin/bash\necho started >> \"$(dirname \"$0\")/starts.log\"\nsleep 20\n");
        glow::HistoryLauncher launcher(home.file("bin"));
        QVERIFY(!glow::HistoryLauncher::viewerRunning());
        QVERIFY(launcher.open());
        QTRY_VERIFY(glow::HistoryLauncher::viewerRunning());
        QVERIFY(!launcher.open());
        QTest::qWait(300);
        QCOMPARE(home.read("bin/starts.log"), QByteArray("started\n"));
        QProcess::execute("pkill", { "-x", "TellwickHistory" });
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
