#include "platform/SmallFile.h"
#include "support/TestHome.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>

class SmallFileTest : public QObject {
    Q_OBJECT

private slots:
    void readsWhatIsThere()
    {
        testing::TestHome home;
        QCOMPARE(platform::readSmallFile(home.write("a", "hello"), 16), QByteArray("hello"));
        QCOMPARE(platform::readSmallFile(home.write("empty", ""), 16), QByteArray());
    }

    // None of these may block, crash or hand back a partial read.
    void refusesWhatIsNotASmallFile()
    {
        testing::TestHome home;
        QDir().mkpath(home.file("folder"));
        ::mkfifo(qPrintable(home.file("fifo")), 0600);
        home.write("big", QByteArray(17, 'x'));
        QVERIFY(!platform::readSmallFile(home.file("missing"), 16));
        QVERIFY(!platform::readSmallFile(home.file("folder"), 16));
        QVERIFY(!platform::readSmallFile(home.file("fifo"), 16));
        QVERIFY(!platform::readSmallFile(home.file("big"), 16));
        QVERIFY(!platform::readSmallFile(QStringLiteral("/dev/zero"), 16));
        QVERIFY(!platform::readSmallFile(QString(), 16));
    }

    void refusesAnUnreadableFile()
    {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        testing::TestHome home;
        const QString path = home.write("secret", "x");
        QFile::setPermissions(path, QFileDevice::WriteOwner);
        QVERIFY(!platform::readSmallFile(path, 16));
    }

    void decodesStrictUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("1.2.3") << true;
        QTest::newRow("accents") << QByteArray("ünï") << true;
        QTest::newRow("lone continuation") << QByteArray("1.2\x80") << false;
        QTest::newRow("truncated sequence") << QByteArray("1.2\xc3") << false;
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
    }

    void decodesStrictUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(platform::decodeUtf8(bytes).has_value(), valid);
    }

    void replacesInvalidSequences()
    {
        QCOMPARE(platform::decodeUtf8Lossy("ok\xff" "end"), QStringLiteral("ok\uFFFDend"));
    }

    void writesWholeAndReplaces()
    {
        testing::TestHome home;
        const QString path = home.file("marker");
        QVERIFY(platform::writeFileAtomically(path, "first version"));
        QVERIFY(platform::writeFileAtomically(path, "second"));
        QCOMPARE(home.read("marker"), QByteArray("second"));
        QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void failsToWriteOverAFolder()
    {
        testing::TestHome home;
        QDir().mkpath(home.file("taken"));
        QVERIFY(!platform::writeFileAtomically(home.file("taken"), "x"));
        QVERIFY(!platform::writeFileAtomically(home.file("no/such/folder/x"), "x"));
    }

    void testsExecutables()
    {
        testing::TestHome home;
        QVERIFY(platform::isExecutableFile(home.writeExecutable("tool", "#!/bin/sh\n")));
        QVERIFY(!platform::isExecutableFile(home.write("plain", "x")));
        QVERIFY(!platform::isExecutableFile(home.path()));
        QVERIFY(!platform::isExecutableFile(home.file("missing")));
        QVERIFY(platform::pathExists(home.path()));
        QVERIFY(!platform::pathExists(QString()));
    }
};

QTEST_GUILESS_MAIN(SmallFileTest)
#include "tst_smallfile.moc"
