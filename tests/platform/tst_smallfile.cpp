#include "platform/SmallFile.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

namespace {

// Limits how large a file this process may write, so that a write fails the
// way it does on a full disk: a short write, then an error.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved {};
    void (*m_oldHandler)(int) = nullptr;
};

mode_t modeOf(const QString& path)
{
    struct stat info {};
    ::stat(qPrintable(path), &info);
    return info.st_mode & 07777;
}

class Umask {
public:
    explicit Umask(mode_t mask) : m_saved(::umask(mask)) { }
    ~Umask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

} // namespace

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

    // A write that fails part-way (a full disk) must leave the old file as it
    // was and no temporary file behind, and say that it failed.
    void keepsTheOldFileWhenAWriteFails_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("nothing fits") << 0;
        QTest::newRow("part fits") << 4;
    }

    void keepsTheOldFileWhenAWriteFails()
    {
        QFETCH(int, limit);
        testing::TestHome home;
        const QString path = home.write("marker", "good old content");
        bool written = true;
        {
            FileSizeLimit full(rlim_t(limit > 0 ? limit : 0));
            written = platform::writeFileAtomically(path, QByteArray(100, 'n'));
        }
        QVERIFY(!written);
        QCOMPARE(home.read("marker"), QByteArray("good old content"));
        QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // A link planted where a marker goes is replaced by the marker; the file
    // it points to is never written.
    void replacesALinkInsteadOfWritingThroughIt()
    {
        testing::TestHome home;
        const QString outside = home.write("outside/precious", "keep me");
        QDir().mkpath(home.file("folder"));
        QVERIFY(QFile::link(outside, home.file("folder/listen_clear")));
        QVERIFY(platform::writeFileAtomically(home.file("folder/listen_clear"), "cleared"));
        QCOMPARE(home.read("outside/precious"), QByteArray("keep me"));
        QVERIFY(!QFileInfo(home.file("folder/listen_clear")).isSymLink());
        QCOMPARE(home.read("folder/listen_clear"), QByteArray("cleared"));
    }

    void makesPrivateFoldersWhateverTheUmask()
    {
        testing::TestHome home;
        Umask open(0);
        QVERIFY(platform::makePrivateFolder(home.file("new/deeper")));
        QCOMPARE(modeOf(home.file("new")), mode_t(0700));
        QCOMPARE(modeOf(home.file("new/deeper")), mode_t(0700));

        // An existing folder others may write into loses that, and only that;
        // the folders above it are not touched.
        QDir().mkpath(home.file("shared/open"));
        ::chmod(qPrintable(home.file("shared")), 0777);
        ::chmod(qPrintable(home.file("shared/open")), 0777);
        QVERIFY(platform::makePrivateFolder(home.file("shared/open")));
        QCOMPARE(modeOf(home.file("shared/open")), mode_t(0755));
        QCOMPARE(modeOf(home.file("shared")), mode_t(0777));

        QVERIFY(!platform::makePrivateFolder(home.write("a-file", "x")));
        QVERIFY(!platform::makePrivateFolder(QString()));
    }

    // A file that decides what runs is read only when it is the user's own.
    void readsOnlyTheUsersOwnFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("private") << 0600 << false << true;
        QTest::newRow("readable by all") << 0644 << false << true;
        QTest::newRow("writable by the group") << 0660 << false << false;
        QTest::newRow("writable by all") << 0666 << false << false;
        QTest::newRow("another user's") << 0644 << true << false;
    }

    void readsOnlyTheUsersOwnFile()
    {
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        QFETCH(bool, accepted);
        testing::TestHome home;
        const QString path = home.write("INSTALLED.json", "{}");
        ::chmod(qPrintable(path), mode_t(mode));
        if (otherOwner) {
            if (::geteuid() != 0)
                QSKIP("only root can give a file to another user");
            QVERIFY(::chown(qPrintable(path), 65534, 65534) == 0);
        }
        QCOMPARE(platform::readOwnSmallFile(path, 16).has_value(), accepted);
        QVERIFY(platform::readSmallFile(path, 16).has_value());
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
