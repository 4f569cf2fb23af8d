// What a turn costs: the shipped price list's shape, the user's own list,
// cache writes by lifetime, the long-context tier and the agent's own cost.
#include "TellwickMeter/PriceTable.h"
#include "support/TestHome.h"

#include <QFile>
#include <QTest>

using meter::PriceTable;
using meter::UsageRecord;

namespace {

const QByteArray kPrices = R"({"models": {
    "claude-opus-4-1-20250805": {"input": 15, "output": 75, "cache_write_5m": 18.75, "cache_write_1h": 30, "cache_read": 1.5},
    "sonnet-4-5": {"input": 3, "output": 15, "cache_write_5m": 3.75, "cache_write_1h": 6, "cache_read": 0.3,
        "long_context": {"above_input_tokens": 200000, "input": 6, "output": 22.5, "cache_write_5m": 7.5, "cache_write_1h": 12, "cache_read": 0.6}}
}})";

UsageRecord turn(qint64 input, qint64 output, qint64 write, qint64 read)
{
    UsageRecord record;
    record.inputTokens = input;
    record.outputTokens = output;
    record.cacheWriteTokens = write;
    record.cacheReadTokens = read;
    return record;
}

UsageRecord split(UsageRecord record, qint64 write5m, qint64 write1h)
{
    record.hasCacheSplit = true;
    record.cacheWrite5m = write5m;
    record.cacheWrite1h = write1h;
    return record;
}

} // namespace

Q_DECLARE_METATYPE(meter::UsageRecord)

class MeterPricingTest : public QObject {
    Q_OBJECT

private slots:
    void chargesTurns_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<UsageRecord>("record");
        QTest::addColumn<double>("dollars");

        // 4 x 15 + 212 x 75 + 1858 x 18.75 + 13845 x 1.5 = 71 565 per million.
        QTest::newRow("writes unsplit count as 5m") << QByteArray("opus-4-1") << turn(4, 212, 1858, 13845) << 0.071565;
        // 4 x 15 + 212 x 75 + 1000 x 18.75 + 858 x 30 + 13845 x 1.5 = 81 217.5.
        QTest::newRow("split 5m and 1h") << QByteArray("opus-4-1") << split(turn(4, 212, 1858, 13845), 1000, 858) << 0.0812175;
        // The 142 tokens the split does not explain are charged as 5m.
        QTest::newRow("split short of the total") << QByteArray("opus-4-1") << split(turn(0, 0, 2000, 0), 1000, 858) << 0.0471525;
        QTest::newRow("all 1h") << QByteArray("opus-4-1") << split(turn(0, 0, 1000000, 0), 0, 1000000) << 30.0;
        // The request's input is fresh + written + read: 200 000 exactly
        // stays in the base tier; one more moves every token up.
        QTest::newRow("at the long-context line") << QByteArray("sonnet-4-5") << turn(100000, 1000, 50000, 50000) << 0.5175;
        QTest::newRow("past the line, all tokens") << QByteArray("sonnet-4-5") << turn(100001, 1000, 50000, 50000) << 1.027506;
        QTest::newRow("past the line through reads") << QByteArray("sonnet-4-5") << turn(150000, 1000, 0, 100000) << 0.9825;
        QTest::newRow("1h write in long context") << QByteArray("sonnet-4-5") << split(turn(0, 0, 300000, 0), 0, 300000) << 3.6;
        QTest::newRow("nothing used") << QByteArray("sonnet-4-5") << turn(0, 0, 0, 0) << 0.0;
    }

    void chargesTurns()
    {
        QFETCH(QByteArray, model);
        QFETCH(UsageRecord, record);
        QFETCH(double, dollars);
        const auto table = PriceTable::fromJson(kPrices);
        QVERIFY(table);
        const meter::ModelPrice* price = table->find(model.toStdString());
        QVERIFY(price);
        QCOMPARE(PriceTable::cost(record, price), dollars);
    }

    void takesTheAgentsOwnCostAndChargesUnknownModelsNothing()
    {
        UsageRecord record = turn(1000000, 0, 0, 0);
        QCOMPARE(PriceTable::cost(record, nullptr), 0.0);
        record.costUsd = 0.25;
        QCOMPARE(PriceTable::cost(record, nullptr), 0.25);
        const auto table = PriceTable::fromJson(kPrices);
        QCOMPARE(PriceTable::cost(record, table->find("opus-4-1")), 0.25);
    }

    void refusesABrokenList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not json") << QByteArray("{\"models\": {");
        QTest::newRow("no models") << QByteArray(R"({"prices": {}})");
        QTest::newRow("models an array") << QByteArray(R"({"models": []})");
        QTest::newRow("entry not an object") << QByteArray(R"({"models": {"m": 3}})");
        QTest::newRow("price missing") << QByteArray(R"({"models": {"m": {"input": 1, "output": 1, "cache_write_5m": 1, "cache_read": 1}}})");
        QTest::newRow("price as text") << QByteArray(R"({"models": {"m": {"input": "1", "output": 1, "cache_write_5m": 1, "cache_write_1h": 1, "cache_read": 1}}})");
        QTest::newRow("price negative") << QByteArray(R"({"models": {"m": {"input": -1, "output": 1, "cache_write_5m": 1, "cache_write_1h": 1, "cache_read": 1}}})");
        QTest::newRow("tier without line") << QByteArray(R"({"models": {"m": {"input": 1, "output": 1, "cache_write_5m": 1, "cache_write_1h": 1, "cache_read": 1,
            "long_context": {"input": 1, "output": 1, "cache_write_5m": 1, "cache_write_1h": 1, "cache_read": 1}}}})");
        QTest::newRow("tier line fractional") << QByteArray(R"({"models": {"m": {"input": 1, "output": 1, "cache_write_5m": 1, "cache_write_1h": 1, "cache_read": 1,
            "long_context": {"above_input_tokens": 0.5, "input": 1, "output": 1, "cache_write_5m": 1, "cache_write_1h": 1, "cache_read": 1}}}})");
    }

    void refusesABrokenList()
    {
        QFETCH(QByteArray, json);
        QString reason;
        QVERIFY(!PriceTable::fromJson(json, &reason));
        QVERIFY(!reason.isEmpty());
    }

    void theUsersListReplacesTheShippedOneOnlyWhenItReadsWell()
    {
        testing::TestHome home;
        const QString resources = home.path() + QStringLiteral("/share");
        home.write(QStringLiteral("share/prices.json"), kPrices);

        QCOMPARE(PriceTable::load(resources, home.path()).size(), std::size_t(2));

        home.write(QStringLiteral(".config/tellwick/prices.json"),
                   R"({"models": {"haiku-4-5": {"input": 1, "output": 5, "cache_write_5m": 1.25, "cache_write_1h": 2, "cache_read": 0.1}}})");
        const PriceTable mine = PriceTable::load(resources, home.path());
        QCOMPARE(mine.size(), std::size_t(1));
        QVERIFY(mine.find("haiku-4-5"));
        QVERIFY(!mine.find("opus-4-1"));

        home.write(QStringLiteral(".config/tellwick/prices.json"), R"({"models": {"haiku-4-5": {"input": 1}}})");
        QCOMPARE(PriceTable::load(resources, home.path()).size(), std::size_t(2));

        QCOMPARE(PriceTable::load(QString(), home.path()).size(), std::size_t(0));
    }

    void theShippedListIsWhole()
    {
        QFile file(QStringLiteral(TELLWICK_SHARE "/prices.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString reason;
        const auto table = PriceTable::fromJson(file.readAll(), &reason);
        QVERIFY2(table, qPrintable(reason));
        for (const char* model : { "opus-4-5", "opus-4-1", "sonnet-4-5", "haiku-4-5", "haiku-3-5" })
            QVERIFY2(table->find(model), model);
        QVERIFY(table->find("sonnet-4-5")->longContext);
    }
};

QTEST_GUILESS_MAIN(MeterPricingTest)
#include "tst_meterpricing.moc"
