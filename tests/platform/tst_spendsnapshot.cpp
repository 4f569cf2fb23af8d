#include "platform/SpendSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using tellwick::SpendSnapshot;

namespace {

QJsonObject complete()
{
    return QJsonDocument::fromJson(R"({
        "total": 2054.62, "month": 211, "month_key": "2025-06", "today": 1.5, "turns": 7024,
        "live": {"active": true, "rate_per_min": 0.42},
        "by_model": {"alpha-2-5": {"cost": 109.9, "turns": 3652}, "beta": {"cost": 0, "turns": 1}},
        "history_day": {"2025-06-02": 11.1, "2025-06-01": 4.35, "2025-05-31": 9},
        "by_account": [{"flag": "work", "label": "Work", "cost": 150.5, "turns": 10, "current": true}],
        "extra": {"ignored": [1, 2, 3]}
    })").object();
}

QByteArray with(const QString& path, const QJsonValue& value)
{
    QJsonObject root = complete();
    const QStringList keys = path.split('.');
    if (keys.size() == 1) {
        if (value.isUndefined())
            root.remove(keys[0]);
        else
            root[keys[0]] = value;
    } else {
        QJsonObject inner = root[keys[0]].toObject();
        if (value.isUndefined())
            inner.remove(keys[1]);
        else
            inner[keys[1]] = value;
        root[keys[0]] = inner;
    }
    return QJsonDocument(root).toJson();
}

} // namespace

class SpendSnapshotTest : public QObject {
    Q_OBJECT

private slots:
    void decodesACompleteDocument()
    {
        const auto snap = SpendSnapshot::decode(QJsonDocument(complete()).toJson());
        QVERIFY(snap);
        QCOMPARE(snap->total, 2054.62);
        QCOMPARE(snap->month, 211.0);
        QCOMPARE(snap->monthKey, QStringLiteral("2025-06"));
        QCOMPARE(snap->turns, qint64(7024));
        QCOMPARE(snap->live, (tellwick::LiveStat { true, 0.42 }));
        QCOMPARE(snap->byModel.value("alpha-2-5"), (tellwick::ModelStat { 109.9, 3652 }));
        QCOMPARE(snap->historyDay.keys(), (QStringList { "2025-05-31", "2025-06-01", "2025-06-02" }));
        QVERIFY(snap->byAccount);
        QCOMPARE(snap->byAccount->size(), 1);
        QCOMPARE(snap->byAccount->first().label, QStringLiteral("Work"));
        QVERIFY(snap->byAccount->first().current);
    }

    void decodesOrDrops_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("kept");

        QTest::newRow("no accounts") << with("by_account", QJsonValue::Undefined) << true;
        QTest::newRow("null accounts") << with("by_account", QJsonValue::Null) << true;
        QTest::newRow("empty accounts") << with("by_account", QJsonArray()) << true;
        QTest::newRow("empty maps and key") << QByteArray(R"({"total":0,"month":0,"month_key":"","today":0,"turns":0,
            "live":{"active":false,"rate_per_min":0},"by_model":{},"history_day":{}})") << true;
        QTest::newRow("negative amounts") << with("month", -5.5) << true;
        QTest::newRow("whole float turns") << QByteArray(with("turns", 0).replace("\"turns\": 0", "\"turns\": 12.0")) << true;
        QTest::newRow("large turns") << QByteArray(with("turns", 0).replace("\"turns\": 0", "\"turns\": 9223372036854775807")) << true;

        QTest::newRow("missing live") << with("live", QJsonValue::Undefined) << false;
        QTest::newRow("missing month_key") << with("month_key", QJsonValue::Undefined) << false;
        QTest::newRow("null turns") << with("turns", QJsonValue::Null) << false;
        QTest::newRow("fractional turns") << with("turns", 1.5) << false;
        QTest::newRow("turns too large") << QByteArray(with("turns", 0).replace("\"turns\": 0", "\"turns\": 9223372036854775808")) << false;
        QTest::newRow("turns as text") << with("turns", "7") << false;
        QTest::newRow("month as text") << with("month", "211") << false;
        QTest::newRow("month as bool") << with("month", true) << false;
        QTest::newRow("month_key as number") << with("month_key", 202506) << false;
        QTest::newRow("active as number") << with("live.active", 1) << false;
        QTest::newRow("rate missing") << with("live.rate_per_min", QJsonValue::Undefined) << false;
        QTest::newRow("model not an object") << with("by_model", QJsonObject { { "m", 3 } }) << false;
        QTest::newRow("model without turns") << with("by_model", QJsonObject { { "m", QJsonObject { { "cost", 1 } } } }) << false;
        QTest::newRow("day as text") << with("history_day", QJsonObject { { "2025-06-01", "4" } }) << false;
        QTest::newRow("accounts as object") << with("by_account", QJsonObject()) << false;
        QTest::newRow("account without flag") << with("by_account", QJsonArray { QJsonObject { { "label", "x" }, { "cost", 1 }, { "turns", 1 }, { "current", false } } }) << false;
        QTest::newRow("huge exponent") << QByteArray(with("month", 0).replace("\"month\": 0", "\"month\": 1e400")) << false;
        QTest::newRow("top-level array") << QByteArray("[]") << false;
        QTest::newRow("not json") << QByteArray("<html>502 Bad Gateway</html>") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("truncated") << with("month", 1).left(40) << false;
        QTest::newRow("not utf-8") << QByteArray("{\"month_key\": \"\xff\"}") << false;
        QTest::newRow("deep nesting") << QByteArray(100000, '[') << false;
    }

    void decodesOrDrops()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, kept);
        QCOMPARE(SpendSnapshot::decode(json).has_value(), kept);
    }

    void encodeIsReadBackEqual_data()
    {
        QTest::addColumn<SpendSnapshot>("snapshot");

        SpendSnapshot full = *SpendSnapshot::decode(QJsonDocument(complete()).toJson());
        QTest::newRow("complete") << full;

        SpendSnapshot bare;
        QTest::newRow("empty maps, no accounts") << bare;

        SpendSnapshot noAccounts = full;
        noAccounts.byAccount.reset();
        QTest::newRow("accounts absent") << noAccounts;

        SpendSnapshot emptyAccounts = full;
        emptyAccounts.byAccount = QList<tellwick::AccountStat> {};
        QTest::newRow("accounts empty") << emptyAccounts;

        // Amounts that a short float format would round, counts beyond 2^53,
        // and text that needs escaping.
        SpendSnapshot awkward = full;
        awkward.total = 0.1 + 0.2;
        awkward.month = 1e-300;
        awkward.today = -2.5e7;
        awkward.turns = std::numeric_limits<qint64>::max();
        awkward.live.ratePerMin = 123456789.123456789;
        awkward.byModel.insert(QStringLiteral("we\"ird\n-model"), tellwick::ModelStat { 1.0 / 3.0, (qint64(1) << 53) + 1 });
        awkward.historyDay.insert(QStringLiteral("2025-07-01"), 2.0 / 3.0);
        awkward.byAccount->append(tellwick::AccountStat { QStringLiteral("é"), QStringLiteral("Perso · 😀"), 0.01, -1, false });
        QTest::newRow("awkward values") << awkward;
    }

    void encodeIsReadBackEqual()
    {
        QFETCH(SpendSnapshot, snapshot);
        const auto decoded = SpendSnapshot::decode(snapshot.encode());
        QVERIFY(decoded);
        QCOMPARE(*decoded, snapshot);
    }

    void encodeLeavesOutAnAbsentAccountListAndWritesNonFiniteAsZero()
    {
        SpendSnapshot snapshot;
        snapshot.total = std::numeric_limits<double>::infinity();
        snapshot.live.ratePerMin = std::numeric_limits<double>::quiet_NaN();
        const QByteArray json = snapshot.encode();
        QVERIFY2(!json.contains("by_account"), json.constData());
        const auto decoded = SpendSnapshot::decode(json);
        QVERIFY2(decoded, json.constData());
        QCOMPARE(decoded->total, 0.0);
        QCOMPARE(decoded->live.ratePerMin, 0.0);
    }

    void keepsTheLargestTurnsExactly()
    {
        const auto snap = SpendSnapshot::decode(with("turns", 0).replace("\"turns\": 0", "\"turns\": 9223372036854775807"));
        QVERIFY(snap);
        QCOMPARE(snap->turns, std::numeric_limits<qint64>::max());
    }
};

QTEST_GUILESS_MAIN(SpendSnapshotTest)
#include "tst_spendsnapshot.moc"
