// The usage-log line reader, the timestamp reader and model keys, on
// literal lines of the kind the agent writes and the ways they go wrong.
#include "TellwickMeter/ModelKey.h"
#include "TellwickMeter/UsageLine.h"

#include <QTest>

using meter::LineVerdict;
using meter::UsageRecord;

Q_DECLARE_METATYPE(meter::LineVerdict)

namespace {

// An assistant line as the agent writes it, trimmed of its content. (moc
// misreads a backslash before a quote inside a raw string, so escapes are
// spelled out in ordinary literals below.)
const QByteArray kGood = R"({"parentUuid":"a1","isSidechain":false,"type":"assistant","timestamp":"2025-08-05T17:01:02.345Z","requestId":"req_011CRm","message":{"id":"msg_01ABC","type":"message","role":"assistant","model":"claude-opus-4-1-20250805","content":[{"type":"text","text":"Done: usage fixed."}],"stop_reason":null,"usage":{"input_tokens":4,"cache_creation_input_tokens":1858,"cache_read_input_tokens":13845,"cache_creation":{"ephemeral_5m_input_tokens":1000,"ephemeral_1h_input_tokens":858},"output_tokens":212,"service_tier":"standard"}},"uuid":"b2"})";

QByteArray replaced(const char* from, const char* to)
{
    QByteArray line = kGood;
    Q_ASSERT(line.contains(from));
    return line.replace(from, to);
}

} // namespace

class UsageLineTest : public QObject {
    Q_OBJECT

private slots:
    void readsEveryFieldOfAnAssistantLine()
    {
        UsageRecord record;
        QCOMPARE(meter::parseUsageLine(kGood.toStdString(), record), LineVerdict::Counted);
        QCOMPARE(record.timeMs, Q_INT64_C(1754413262345));
        QCOMPARE(QByteArray::fromStdString(record.model), QByteArray("claude-opus-4-1-20250805"));
        QCOMPARE(QByteArray::fromStdString(record.messageId), QByteArray("msg_01ABC"));
        QCOMPARE(QByteArray::fromStdString(record.requestId), QByteArray("req_011CRm"));
        QCOMPARE(record.inputTokens, 4);
        QCOMPARE(record.outputTokens, 212);
        QCOMPARE(record.cacheWriteTokens, 1858);
        QVERIFY(record.hasCacheSplit);
        QCOMPARE(record.cacheWrite5m, 1000);
        QCOMPARE(record.cacheWrite1h, 858);
        QCOMPARE(record.cacheReadTokens, 13845);
        QVERIFY(!record.costUsd);
    }

    void sortsLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<LineVerdict>("verdict");

        // Counted, with variations the format allows.
        QTest::newRow("spaces around") << QByteArray(" \t" + kGood + " \r") << LineVerdict::Counted;
        QTest::newRow("no cache fields") << QByteArray(R"({"type":"assistant","timestamp":"2025-08-05T17:01:02Z","message":{"model":"m","usage":{"input_tokens":1,"output_tokens":2}}})") << LineVerdict::Counted;
        QTest::newRow("split null") << replaced(R"("cache_creation":{"ephemeral_5m_input_tokens":1000,"ephemeral_1h_input_tokens":858})", R"("cache_creation":null)") << LineVerdict::Counted;
        QTest::newRow("costUSD null") << replaced(R"("uuid":"b2")", R"("uuid":"b2","costUSD":null)") << LineVerdict::Counted;
        QTest::newRow("costUSD zero") << replaced(R"("uuid":"b2")", R"("uuid":"b2","costUSD":0)") << LineVerdict::Counted;
        QTest::newRow("id as number") << replaced(R"("id":"msg_01ABC")", R"("id":17)") << LineVerdict::Counted;
        QTest::newRow("offset zone") << replaced("17:01:02.345Z", "19:01:02+02:00") << LineVerdict::Counted;
        QTest::newRow("escaped key elsewhere") << replaced(R"("uuid":"b2")", R"("u\u0075id":"b2")") << LineVerdict::Counted;
        QTest::newRow("quoted usage in the text") << replaced("Done: usage fixed.", "Done: \\\"usage\\\":{} fixed.\\n") << LineVerdict::Counted;
        QTest::newRow("deep content") << replaced(R"("content":[)", R"("content":[[[[[[[[[[]]]]]]]]],)") << LineVerdict::Counted;

        // Valid JSON that is no assistant turn with usage and model.
        QTest::newRow("user line") << replaced(R"("type":"assistant","timestamp")", R"("type":"user","timestamp")") << LineVerdict::Ignored;
        QTest::newRow("summary") << QByteArray(R"({"type":"summary","summary":"Fix the usage bug","leafUuid":"x"})") << LineVerdict::Ignored;
        QTest::newRow("no model") << replaced(R"("model":"claude-opus-4-1-20250805",)", "") << LineVerdict::Ignored;
        QTest::newRow("model not text") << replaced(R"("model":"claude-opus-4-1-20250805")", R"("model":4)") << LineVerdict::Ignored;
        QTest::newRow("usage not object") << QByteArray(R"({"type":"assistant","timestamp":"2025-08-05T17:01:02Z","message":{"model":"m","usage":"none"}})") << LineVerdict::Ignored;
        QTest::newRow("usage at top level") << QByteArray(R"({"type":"assistant","timestamp":"2025-08-05T17:01:02Z","model":"m","usage":{"input_tokens":1,"output_tokens":2}})") << LineVerdict::Ignored;
        QTest::newRow("synthetic") << replaced("claude-opus-4-1-20250805", "<synthetic>") << LineVerdict::Ignored;
        QTest::newRow("type escaped") << replaced(R"("type":"assistant","timestamp")", R"("type":"assist\u0061nt","timestamp")") << LineVerdict::Ignored;

        // Broken lines: skipped, never fatal.
        QTest::newRow("cut off") << kGood.left(kGood.size() / 2) << LineVerdict::Malformed;
        QTest::newRow("cut off at the end") << kGood.chopped(1) << LineVerdict::Malformed;
        QTest::newRow("trailing garbage") << QByteArray(kGood + "x") << LineVerdict::Malformed;
        QTest::newRow("two objects") << QByteArray(kGood + kGood) << LineVerdict::Malformed;
        QTest::newRow("empty") << QByteArray() << LineVerdict::Malformed;
        QTest::newRow("not json") << QByteArray("usage: 12 tokens") << LineVerdict::Malformed;
        QTest::newRow("array") << QByteArray(R"([{"usage":{}}])") << LineVerdict::Malformed;
        QTest::newRow("raw control in text") << replaced("Done:", "Do\x01ne:") << LineVerdict::Malformed;
        QTest::newRow("bad escape") << replaced("Done:", R"(Do\qne:)") << LineVerdict::Malformed;
        QTest::newRow("short unicode escape") << replaced("Done:", R"(Do\u12ne:)") << LineVerdict::Malformed;
        QTest::newRow("trailing comma") << replaced(R"("uuid":"b2"})", R"("uuid":"b2",})") << LineVerdict::Malformed;
        QTest::newRow("single quotes") << replaced(R"("uuid":"b2")", R"('uuid':'b2')") << LineVerdict::Malformed;
        QTest::newRow("leading zero number") << replaced(R"("isSidechain":false)", R"("isSidechain":012)") << LineVerdict::Malformed;
        QTest::newRow("nesting past the cap") << replaced(R"("content":[)", QByteArray(300, '[').append(QByteArray(300, ']')).prepend(R"("content":[)").append(",").constData()) << LineVerdict::Malformed;
        QTest::newRow("tokens as text") << replaced(R"("output_tokens":212)", R"("output_tokens":"212")") << LineVerdict::Malformed;
        QTest::newRow("tokens negative") << replaced(R"("output_tokens":212)", R"("output_tokens":-212)") << LineVerdict::Malformed;
        QTest::newRow("tokens fractional") << replaced(R"("output_tokens":212)", R"("output_tokens":212.5)") << LineVerdict::Malformed;
        QTest::newRow("tokens exponent") << replaced(R"("output_tokens":212)", R"("output_tokens":2e2)") << LineVerdict::Malformed;
        QTest::newRow("tokens past 2^53") << replaced(R"("output_tokens":212)", R"("output_tokens":9007199254740993)") << LineVerdict::Malformed;
        QTest::newRow("tokens null") << replaced(R"("output_tokens":212)", R"("output_tokens":null)") << LineVerdict::Malformed;
        QTest::newRow("output missing") << replaced(R"(,"output_tokens":212)", "") << LineVerdict::Malformed;
        QTest::newRow("cache read as bool") << replaced(R"("cache_read_input_tokens":13845)", R"("cache_read_input_tokens":true)") << LineVerdict::Malformed;
        QTest::newRow("split 1h as text") << replaced(R"("ephemeral_1h_input_tokens":858)", R"("ephemeral_1h_input_tokens":"858")") << LineVerdict::Malformed;
        QTest::newRow("split as array") << replaced(R"("cache_creation":{"ephemeral_5m_input_tokens":1000,"ephemeral_1h_input_tokens":858})", R"("cache_creation":[])") << LineVerdict::Malformed;
        QTest::newRow("costUSD negative") << replaced(R"("uuid":"b2")", R"("uuid":"b2","costUSD":-1)") << LineVerdict::Malformed;
        QTest::newRow("costUSD text") << replaced(R"("uuid":"b2")", R"("uuid":"b2","costUSD":"0.1")") << LineVerdict::Malformed;
        QTest::newRow("costUSD huge") << replaced(R"("uuid":"b2")", R"("uuid":"b2","costUSD":1e999)") << LineVerdict::Malformed;
        QTest::newRow("no timestamp") << replaced(R"("timestamp":"2025-08-05T17:01:02.345Z",)", "") << LineVerdict::Malformed;
        QTest::newRow("timestamp as number") << replaced(R"("2025-08-05T17:01:02.345Z")", "1754413262") << LineVerdict::Malformed;
        QTest::newRow("timestamp without zone") << replaced("17:01:02.345Z", "17:01:02.345") << LineVerdict::Malformed;
        QTest::newRow("timestamp impossible") << replaced("2025-08-05", "2025-02-30") << LineVerdict::Malformed;
    }

    void sortsLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(LineVerdict, verdict);
        UsageRecord record;
        QCOMPARE(meter::parseUsageLine(line.toStdString(), record), verdict);
    }

    void takesTheAgentsOwnCostAndDecodesEscapedIds()
    {
        UsageRecord record;
        const QByteArray line = replaced(R"("id":"msg_01ABC")", "\"id\":\"msg_\\u00e9\\ud83d\\ude00\\\"x\"")
                                    .replace(R"("uuid":"b2")", R"("uuid":"b2","costUSD":0.0123)");
        QCOMPARE(meter::parseUsageLine(line.toStdString(), record), LineVerdict::Counted);
        QCOMPARE(QString::fromStdString(record.messageId), QString::fromUtf8("msg_é😀\"x"));
        QVERIFY(record.costUsd);
        QCOMPARE(*record.costUsd, 0.0123);
    }

    void readsTimestamps_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("ms"); // -1: refused

        QTest::newRow("epoch") << QByteArray("1970-01-01T00:00:00Z") << Q_INT64_C(0);
        QTest::newRow("millis") << QByteArray("2025-08-05T17:01:02.345Z") << Q_INT64_C(1754413262345);
        QTest::newRow("micros cut to millis") << QByteArray("2025-08-05T17:01:02.345678Z") << Q_INT64_C(1754413262345);
        QTest::newRow("one digit fraction") << QByteArray("2025-08-05T17:01:02.3Z") << Q_INT64_C(1754413262300);
        QTest::newRow("east offset") << QByteArray("2025-08-05T19:01:02+02:00") << Q_INT64_C(1754413262000);
        QTest::newRow("west offset, no colon") << QByteArray("2025-08-05T12:31:02-0430") << Q_INT64_C(1754413262000);
        QTest::newRow("leap day") << QByteArray("2024-02-29T00:00:00Z") << Q_INT64_C(1709164800000);
        QTest::newRow("before 1970") << QByteArray("1969-12-31T23:59:59Z") << Q_INT64_C(-1000);
        QTest::newRow("no leap day") << QByteArray("2025-02-29T00:00:00Z") << Q_INT64_C(-1);
        QTest::newRow("month 13") << QByteArray("2025-13-01T00:00:00Z") << Q_INT64_C(-1);
        QTest::newRow("hour 24") << QByteArray("2025-01-01T24:00:00Z") << Q_INT64_C(-1);
        QTest::newRow("no zone") << QByteArray("2025-01-01T00:00:00") << Q_INT64_C(-1);
        QTest::newRow("empty fraction") << QByteArray("2025-01-01T00:00:00.Z") << Q_INT64_C(-1);
        QTest::newRow("date only") << QByteArray("2025-01-01") << Q_INT64_C(-1);
        QTest::newRow("words") << QByteArray("yesterday at noon, roughly") << Q_INT64_C(-1);
        QTest::newRow("offset hour 25") << QByteArray("2025-01-01T00:00:00+25:00") << Q_INT64_C(-1);
        QTest::newRow("junk after zone") << QByteArray("2025-01-01T00:00:00Zjunk") << Q_INT64_C(-1);
    }

    void readsTimestamps()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, ms);
        const auto parsed = meter::parseIsoTimestamp(text.toStdString());
        QCOMPARE(parsed.value_or(-1), ms);
    }

    void namesModels_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QByteArray>("key");

        QTest::newRow("dated") << QByteArray("claude-opus-4-1-20250805") << QByteArray("opus-4-1");
        QTest::newRow("undated") << QByteArray("claude-sonnet-4-5") << QByteArray("sonnet-4-5");
        QTest::newRow("one-million context") << QByteArray("claude-sonnet-4-5-20250929[1m]") << QByteArray("sonnet-4-5");
        QTest::newRow("cloud catalogue") << QByteArray("us.anthropic.claude-sonnet-4-5-20250929-v1:0") << QByteArray("sonnet-4-5");
        QTest::newRow("vertex") << QByteArray("claude-opus-4-5@20251101") << QByteArray("opus-4-5");
        QTest::newRow("version first") << QByteArray("claude-3-5-haiku-20241022") << QByteArray("haiku-3-5");
        QTest::newRow("one version first") << QByteArray("claude-3-opus-20240229") << QByteArray("opus-3");
        QTest::newRow("latest") << QByteArray("claude-3-7-sonnet-latest") << QByteArray("sonnet-3-7");
        QTest::newRow("upper case") << QByteArray("Claude-Haiku-4-5") << QByteArray("haiku-4-5");
        QTest::newRow("other vendor") << QByteArray("gpt-4o") << QByteArray("gpt-4o");
        QTest::newRow("empty") << QByteArray("") << QByteArray("unknown");
        QTest::newRow("only the family") << QByteArray("claude-") << QByteArray("unknown");
    }

    void namesModels()
    {
        QFETCH(QByteArray, model);
        QFETCH(QByteArray, key);
        QCOMPARE(QByteArray::fromStdString(meter::modelKey(model.toStdString())), key);
    }
};

QTEST_GUILESS_MAIN(UsageLineTest)
#include "tst_usageline.moc"
