#include "platform/SingleInstance.h"
#include "support/TestHome.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    // A second start for the same home asks the first to show itself and is
    // told to exit; another home is another instance.
    void theSecondCopyWakesTheFirst()
    {
        testing::TestHome home;
        testing::TestHome otherHome;
        platform::SingleInstance first(QStringLiteral("Probe"), home.path());
        QVERIFY(first.claim());
        QSignalSpy shown(&first, &platform::SingleInstance::showRequested);

        platform::SingleInstance second(QStringLiteral("Probe"), home.path());
        QVERIFY(!second.claim());
        QTRY_COMPARE(shown.size(), 1);

        platform::SingleInstance elsewhere(QStringLiteral("Probe"), otherHome.path());
        QVERIFY(elsewhere.claim());
        QCOMPARE(shown.size(), 1);
    }

    // Anything but the one request on the socket changes nothing.
    void ignoresOtherTalk_data()
    {
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("garbage") << QByteArray("\x01\x02 hello\n");
        QTest::newRow("another line") << QByteArray("quit\n");
        QTest::newRow("flood") << QByteArray(1 << 20, 's');
    }

    void ignoresOtherTalk()
    {
        QFETCH(QByteArray, said);
        testing::TestHome home;
        platform::SingleInstance first(QStringLiteral("Probe"), home.path());
        QVERIFY(first.claim());
        QSignalSpy shown(&first, &platform::SingleInstance::showRequested);
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        QVERIFY(socket.waitForConnected(1000));
        socket.write(said);
        socket.flush();
        // The first copy hangs up on it, and does not show itself.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(shown.size(), 0);
    }

    // A copy that died leaves its lock and socket behind: the next start is
    // the first copy again.
    void takesOverFromADeadCopy()
    {
        testing::TestHome home;
        auto dead = std::make_unique<platform::SingleInstance>(QStringLiteral("Probe"), home.path());
        const QString lock = dead->socketPath() + QStringLiteral(".lock");
        // A lock file naming a process that does not exist.
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("999999999\nProbe\n\n");
        file.close();
        platform::SingleInstance next(QStringLiteral("Probe"), home.path());
        QVERIFY(next.claim());
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
