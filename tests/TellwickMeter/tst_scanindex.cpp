// The index on disk: a restart reads only what is new and counts the same;
// an index that is corrupt, made under other prices or zone, or that no
// longer fits a log, is not trusted.
#include "TellwickMeter/AgentFolders.h"
#include "TellwickMeter/LogScanner.h"
#include "TellwickMeter/ScanIndex.h"
#include "support/TestHome.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

using meter::LogScanner;
using meter::ScanIndex;
using meter::SpendBook;

namespace {

QByteArray prices(int dollarsPerToken)
{
    return R"({"models": {"opus-4-1": {"input": )" + QByteArray::number(dollarsPerToken * 1000000)
        + R"(, "output": 0, "cache_write_5m": 0, "cache_write_1h": 0, "cache_read": 0}}})";
}

QByteArray turn(const QByteArray& id, int tokens, const QByteArray& day = "2025-06-02")
{
    return R"({"type":"assistant","timestamp":")" + day + R"(T10:00:00Z","requestId":"r)" + id + R"(","message":{"id":")" + id
        + R"(","model":"claude-opus-4-1-20250805","usage":{"input_tokens":)" + QByteArray::number(tokens)
        + R"(,"output_tokens":0}}})" + "\n";
}

// A meter as one run of the program has it.
struct Run {
    Run(const testing::TestHome& home, int dollarsPerToken = 1, const char* zone = "UTC")
        : book(*meter::PriceTable::fromJson(prices(dollarsPerToken)), QTimeZone(zone), [] { return QDateTime::currentMSecsSinceEpoch(); })
        , scanner(book, meter::agentFolders(home.path(), QString()))
        , index(ScanIndex::defaultPath(home.path()))
    {
    }
    tellwick::SpendSnapshot snapshot() const { return book.snapshot(); }
    SpendBook book;
    LogScanner scanner;
    ScanIndex index;
};

void append(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(bytes);
}

// A log longer than the 4 KiB of first bytes the scanner fingerprints.
QByteArray longLog()
{
    QByteArray log;
    for (int i = 0; i < 100; ++i)
        log += turn("m" + QByteArray::number(i), 1);
    return log;
}

} // namespace

class ScanIndexTest : public QObject {
    Q_OBJECT

private slots:
    void aRestartReadsOnlyWhatIsNewAndCountsTheSame()
    {
        testing::TestHome home;
        const QString a = home.write(".claude/projects/p/a.jsonl", longLog());
        const QString b = home.write(".config/claude/projects/q/b.jsonl", turn("x1", 7, "2025-05-30"));
        {
            Run first(home);
            first.scanner.scanAll();
            QVERIFY(first.index.save(first.book, first.scanner));
        }
        append(a, turn("m100", 10));
        // A turn already counted, logged again in another file.
        append(b, turn("m5", 1) + turn("x2", 20));

        Run second(home);
        QVERIFY(second.index.load(second.book, second.scanner));
        second.scanner.scanAll();
        QCOMPARE(second.scanner.stats().bytesRead, qint64(turn("m100", 10).size() + turn("m5", 1).size() + turn("x2", 20).size()));

        Run fresh(home);
        fresh.scanner.scanAll();
        QCOMPARE(second.snapshot(), fresh.snapshot());
        QCOMPARE(second.snapshot().total, 137.0);
        QCOMPARE(second.snapshot().turns, 103);
    }

    void aLogThatNoLongerFitsIsReadAgain_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("last line rewritten in place") << 0;
        QTest::newRow("first line rewritten in place") << 1;
        QTest::newRow("cut short") << 2;
        QTest::newRow("deleted") << 3;
    }

    void aLogThatNoLongerFitsIsReadAgain()
    {
        QFETCH(int, change);
        testing::TestHome home;
        const QString a = home.write(".claude/projects/p/a.jsonl", longLog());
        {
            Run first(home);
            first.scanner.scanAll();
            QVERIFY(first.index.save(first.book, first.scanner));
        }
        // Same length, same inode: only the bytes tell.
        QByteArray log = longLog();
        if (change == 0)
            log.replace(log.lastIndexOf(R"("input_tokens":1)"), 16, R"("input_tokens":9)");
        else if (change == 1)
            log.replace(log.indexOf(R"("input_tokens":1)"), 16, R"("input_tokens":9)");
        else if (change == 2)
            log = log.left(log.size() / 2 - log.size() / 2 % turn("m0", 1).size());
        if (change == 3) {
            QVERIFY(QFile::remove(a));
        } else {
            QFile file(a);
            QVERIFY(file.open(QIODevice::ReadWrite)); // no truncation: the inode stays
            file.write(log);
            QVERIFY(file.resize(log.size()));
        }

        Run second(home);
        QVERIFY(second.index.load(second.book, second.scanner));
        second.scanner.scanAll();
        Run fresh(home);
        fresh.scanner.scanAll();
        QCOMPARE(second.snapshot().total, fresh.snapshot().total);
        QCOMPARE(second.snapshot().turns, fresh.snapshot().turns);
    }

    void aDamagedOrForeignIndexIsNotTrusted_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("one byte flipped") << 0;
        QTest::newRow("cut short") << 1;
        QTest::newRow("empty") << 2;
        QTest::newRow("other prices") << 3;
        QTest::newRow("other zone") << 4;
        QTest::newRow("garbage") << 5;
    }

    void aDamagedOrForeignIndexIsNotTrusted()
    {
        QFETCH(int, damage);
        testing::TestHome home;
        home.write(".claude/projects/p/a.jsonl", longLog());
        {
            Run first(home);
            first.scanner.scanAll();
            QVERIFY(first.index.save(first.book, first.scanner));
        }
        const QString path = ScanIndex::defaultPath(home.path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        if (damage == 0)
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x10);
        else if (damage == 1)
            bytes.chop(40);
        else if (damage == 2)
            bytes.clear();
        else if (damage == 5)
            bytes = QByteArray(4096, '\x7f');
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        Run second(home, damage == 3 ? 2 : 1, damage == 4 ? "Asia/Tokyo" : "UTC");
        QVERIFY(!second.index.load(second.book, second.scanner));
        QCOMPARE(second.snapshot().turns, 0);
        second.scanner.scanAll();
        QCOMPARE(second.snapshot().total, damage == 3 ? 200.0 : 100.0);
    }
};

QTEST_GUILESS_MAIN(ScanIndexTest)
#include "tst_scanindex.moc"
