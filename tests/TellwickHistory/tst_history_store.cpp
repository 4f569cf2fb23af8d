#include "TellwickHistory/AgentGroup.h"
#include "TellwickHistory/HistoryLineParser.h"
#include "TellwickHistory/HistoryModel.h"
#include "TellwickHistory/HistoryStore.h"
#include "support/TestHome.h"

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>

using history::HistoryPaths;
using history::HistoryStore::load;
using history::HistoryStore::parseHistory;
using history::Utterance;

namespace {

QString fixtures()
{
    return QStringLiteral(TELLWICK_HISTORY_FIXTURES);
}

QStringList ids(const QList<Utterance>& items)
{
    QStringList list;
    for (const Utterance& u : items)
        list.append(u.id);
    return list;
}

// Six lines in time order, the third of them long, each id and text of the
// same length so that another generation of them has the same line lengths.
QByteArray sixLines(char generation)
{
    QByteArray lines;
    for (int i = 1; i <= 6; ++i) {
        const QByteArray text = i == 3 ? QByteArray(5000, 'w') : "said " + QByteArray::number(i);
        lines += "{\"id\":\"" + QByteArray(1, generation) + QByteArray::number(i) + "\",\"ts\":" + QByteArray::number(i)
            + ",\"agent_id\":\"agent\",\"text\":\"" + text + "\",\"clips\":[\"/c" + QByteArray::number(i) + ".wav\"]}\n";
    }
    return lines;
}

} // namespace

class HistoryStoreTest : public QObject {
    Q_OBJECT

private slots:
    // One mixed file: bad lines skipped, fallbacks, heard ids, newest first
    // with equal times in file order, a last line without a line feed.
    void loadsAMixedHistory()
    {
        const QList<Utterance> items = load(HistoryPaths({ "viewer", fixtures() }));
        QCOMPARE(ids(items), (QStringList { "a5", "a3", "a4", "a1", "a2" }));

        const Utterance& a1 = items[3];
        QCOMPARE(a1.ts, 1750000000.5);
        QCOMPARE(a1.agentId, QStringLiteral("agent-1"));
        QCOMPARE(a1.label, QStringLiteral("Claude (api-refactor)"));
        QCOMPARE(a1.workingOn, QStringLiteral("PAY-12"));
        QCOMPARE(a1.session, QStringLiteral("api"));
        QCOMPARE(a1.clips, QStringList { "/tmp/a1.wav" });
        QVERIFY(a1.heard);

        const Utterance& a2 = items[4];
        QCOMPARE(a2.ts, 0.0);                // "ts" as a string
        QVERIFY(a2.clips.isEmpty());         // one element not a string
        QVERIFY(!a2.heard);
        QCOMPARE(items[2].label, QString()); // label of another type
        QCOMPARE(items[2].session, QString());
        QVERIFY(items[2].heard);
        QCOMPARE(items[0].text, QStringLiteral("unfinished line without a line feed"));
    }

    void readsLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QByteArray(R"({"id":"x","text":"hi"})") << true << "hi";
        QTest::newRow("spaces everywhere") << QByteArray(" { \"id\" : \"x\" , \"text\" : \"hi\" } ") << true << "hi";
        QTest::newRow("escapes") << QByteArray("{\"id\":\"x\",\"text\":\"a\\\"b\\\\c\\/d\\n\\u00e9\\ud83d\\ude00\"}") << true
                                 << QStringLiteral("a\"b\\c/d\né\U0001F600");
        QTest::newRow("lone surrogate") << QByteArray(R"({"id":"x","text":"\ud800!"})") << true << QStringLiteral("\uFFFD!");
        QTest::newRow("nested values skipped") << QByteArray(R"({"meta":{"a":[1,2,{"b":null}]},"id":"x","ok":true})") << true << "";
        QTest::newRow("integer id") << QByteArray(R"({"id":7})") << false << "";
        QTest::newRow("empty object") << QByteArray("{}") << false << "";
        QTest::newRow("top-level array") << QByteArray(R"(["id","x"])") << false << "";
        QTest::newRow("trailing garbage") << QByteArray(R"({"id":"x"} x)") << false << "";
        QTest::newRow("trailing comma") << QByteArray(R"({"id":"x",})") << false << "";
        QTest::newRow("single quotes") << QByteArray("{'id':'x'}") << false << "";
        QTest::newRow("raw control character") << QByteArray("{\"id\":\"x\",\"text\":\"a\tb\"}") << false << "";
        QTest::newRow("bad escape") << QByteArray(R"({"id":"x","text":"\q"})") << false << "";
        QTest::newRow("leading zero") << QByteArray(R"({"id":"x","ts":01})") << false << "";
        QTest::newRow("number beyond a double") << QByteArray(R"({"id":"x","ts":1e400})") << false << "";
        QTest::newRow("unterminated") << QByteArray("{\"id\":\"x\",\"text\":\"abc") << false << "";
        QTest::newRow("later id of another type") << QByteArray(R"({"id":"x","id":7})") << false << "";
        QTest::newRow("comma after last element") << QByteArray(R"({"id":"x","n":[1,]})") << false << "";
        QTest::newRow("missing comma in object") << QByteArray(R"({"id":"x" "text":"hi"})") << false << "";
        QTest::newRow("deep nesting") << QByteArray("{\"id\":\"x\",\"n\":") + QByteArray(100000, '[') << false << "";
        // Strings are scanned eight bytes at a time: what stops the scan
        // must be seen wherever it falls in a word.
        QTest::newRow("quote escaped past a word") << QByteArray("{\"id\":\"x\",\"text\":\"abcdefghij\\\"klmnopqrst\"}") << true
                                                   << "abcdefghij\"klmnopqrst";
        QTest::newRow("backslash at a word's start") << QByteArray(R"({"id":"x","text":"abcdefgh\\ij"})") << true << "abcdefgh\\ij";
        QTest::newRow("quote ends a word") << QByteArray(R"({"id":"x","text":"abcdefg"})") << true << "abcdefg";
        QTest::newRow("control character past a word") << QByteArray("{\"id\":\"x\",\"text\":\"abcdefghijk\x01lmnopqrstuvw\"}") << false << "";
        QTest::newRow("delete character kept") << QByteArray("{\"id\":\"x\",\"text\":\"abcdefghijk\x7flm\"}") << true
                                               << "abcdefghijk\x7flm";
        QTest::newRow("accents in a long text") << QByteArray(R"({"id":"x","text":"àéîõü àéîõü"})") << true
                                                << QStringLiteral("àéîõü àéîõü");
        // Member names are matched from their bytes, or decoded when escaped.
        QTest::newRow("escaped member name") << QByteArray(R"({"\u0069d":"x","te\u0078t":"hi"})") << true << "hi";
        QTest::newRow("name that only starts like a key") << QByteArray(R"({"id":"x","texts":"hi"})") << true << "";
        QTest::newRow("accented member name") << QByteArray(R"({"ïd":"x"})") << false << "";
        QTest::newRow("unterminated member name") << QByteArray("{\"id\":\"x\",\"text") << false << "";
    }

    void readsLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, kept);
        QFETCH(QString, text);
        const auto u = history::HistoryStore::parseLine(line, {});
        QCOMPARE(u.has_value(), kept);
        if (kept)
            QCOMPARE(u->text, text);
        // Indexing decodes less but keeps and refuses the very same lines.
        history::HistoryLineParser parser;
        Utterance indexed;
        QCOMPARE(parser.parse(line, indexed, history::HistoryLineParser::AgentId | history::HistoryLineParser::Label), kept);
        QVERIFY(indexed.text.isEmpty() && indexed.id.isEmpty());
    }

    void readsNumbers_data()
    {
        QTest::addColumn<QByteArray>("ts");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << QByteArray("1750000000") << 1750000000.0;
        QTest::newRow("fraction") << QByteArray("12.25") << 12.25;
        QTest::newRow("exponent") << QByteArray("-1.5e2") << -150.0;
        QTest::newRow("null") << QByteArray("null") << 0.0;
        QTest::newRow("object") << QByteArray("{}") << 0.0;
    }

    void readsNumbers()
    {
        QFETCH(QByteArray, ts);
        QFETCH(double, value);
        const auto u = history::HistoryStore::parseLine("{\"id\":\"x\",\"ts\":" + ts + "}", {});
        QVERIFY(u);
        QCOMPARE(u->ts, value);
    }

    void readsClips_data()
    {
        QTest::addColumn<QByteArray>("clips");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two") << QByteArray(R"([ "/a.wav" , "/b.wav" ])") << true << QStringList { "/a.wav", "/b.wav" };
        QTest::newRow("none") << QByteArray("[ ]") << true << QStringList {};
        QTest::newRow("one not a string") << QByteArray(R"(["/a.wav",{"b":[1]}])") << true << QStringList {};
        QTest::newRow("a string, not a list") << QByteArray(R"("/a.wav")") << true << QStringList {};
        QTest::newRow("comma after last") << QByteArray(R"(["/a.wav",])") << false << QStringList {};
        QTest::newRow("missing comma") << QByteArray(R"(["/a.wav" "/b.wav"])") << false << QStringList {};
        QTest::newRow("unclosed") << QByteArray(R"(["/a.wav")") << false << QStringList {};
    }

    // The last occurrence of "clips" counts; a list is kept only whole.
    void readsClips()
    {
        QFETCH(QByteArray, clips);
        QFETCH(bool, kept);
        QFETCH(QStringList, expected);
        const auto u = history::HistoryStore::parseLine(R"({"clips":["/old.wav"],"id":"x","clips":)" + clips + "}", {});
        QCOMPARE(u.has_value(), kept);
        if (kept)
            QCOMPARE(u->clips, expected);
    }

    // Texts are cut for display at a grapheme boundary, or inside a grapheme
    // too long to drop whole at a code point, and end in an ellipsis.
    // A line of megabytes keeps only what can be shown of its texts; its
    // ids stay whole, for the reply script.
    void keepsWhatCanBeShownOfAHugeLine()
    {
        const QString huge(4 << 20, u'x');
        const QByteArray hugeUtf8 = huge.toUtf8();
        const QByteArray line = "{\"id\":\"" + hugeUtf8 + "\",\"agent_id\":\"" + hugeUtf8 + "\",\"text\":\"" + hugeUtf8
            + "\",\"label\":\"" + hugeUtf8 + "\",\"session\":\"" + hugeUtf8 + "\",\"working_on\":\"" + hugeUtf8 + "\"}\n";
        testing::TestHome home;
        home.write("h/history.jsonl", line);
        const auto items = load(HistoryPaths({ "viewer", home.file("h") }));
        QCOMPARE(items.size(), 1);
        // 8192 code units at most: the text's first 8191 and an ellipsis.
        const QString clipped = QString(8191, u'x') + QChar(0x2026);
        for (const QString& shown : { items[0].text, items[0].label, items[0].session, items[0].workingOn })
            QCOMPARE(shown, clipped);
        QCOMPARE(items[0].id, huge);
        QCOMPARE(items[0].agentId, huge);
        QCOMPARE(parseHistory(line, {}), items);
    }

    // One bad byte anywhere refuses the whole history. ASCII is checked
    // eight bytes at a time, so each sequence is tried at every place in
    // such a word, with ASCII before and after it.
    void refusesAHistoryThatIsNotUtf8_data()
    {
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<bool>("loads");
        QTest::newRow("invalid byte") << QByteArray("\xff") << false;
        QTest::newRow("stray continuation byte") << QByteArray("\x80") << false;
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("sequence cut short") << QByteArray("\xe2\x82") << false;
        QTest::newRow("euro sign and emoji") << QByteArray("\xe2\x82\xac\xf0\x9f\x98\x80") << true;
    }

    void refusesAHistoryThatIsNotUtf8()
    {
        QFETCH(QByteArray, sequence);
        QFETCH(bool, loads);
        for (int before = 0; before < 8; ++before) {
            const QByteArray history = "{\"id\":\"ok\"}\n{\"id\":\"other\",\"text\":\"" + QByteArray(before, 'a') + sequence
                + "bcdefghijklmnopqr\"}\n";
            testing::TestHome home;
            home.write("h/history.jsonl", history);
            QCOMPARE(load(HistoryPaths({ "viewer", home.file("h") })).size(), loads ? 2 : 0);
            QCOMPARE(parseHistory(history, {}).size(), loads ? 2 : 0);
        }
    }

    // The heard file: the string elements of one JSON array, read strictly;
    // anything else marks nothing heard.
    void readsHeardIds_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("heard");
        const QStringList none;
        QTest::newRow("strings among other values") << QByteArray(R"(["a1", 3, {"x": "a9"}, ["a8"], null, "a4", "a1"])")
                                                    << QStringList { "a1", "a4" };
        QTest::newRow("escapes") << QByteArray(R"(["\u0061\u0062", "tab\there"])") << QStringList { "ab", "tab\there" };
        QTest::newRow("spaces around") << QByteArray(" [ \"a1\" ,\n\"a2\" ] \n") << QStringList { "a1", "a2" };
        QTest::newRow("empty array") << QByteArray("[]") << none;
        QTest::newRow("object") << QByteArray(R"({"a1": true})") << none;
        QTest::newRow("string") << QByteArray(R"("a1")") << none;
        QTest::newRow("unclosed") << QByteArray(R"(["a1", "a2")") << none;
        QTest::newRow("garbage after") << QByteArray(R"(["a1"] ["a2"])") << none;
        QTest::newRow("comma after last") << QByteArray(R"(["a1",])") << none;
        QTest::newRow("not UTF-8") << QByteArray("[\"a1\", \"\xff\"]") << none;
        QTest::newRow("empty") << QByteArray() << none;
    }

    void readsHeardIds()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, heard);
        const history::HeardIds ids = history::HistoryStore::parseHeard(json);
        QCOMPARE(ids.size(), heard.size());
        for (const QString& id : heard)
            QVERIFY2(ids.contains(id), qPrintable(id));
        for (const char* other : { "a9", "a8", "3", "a", "" })
            QVERIFY(!ids.contains(QString::fromLatin1(other)));
    }

    void handlesMissingAndOddFiles()
    {
        testing::TestHome home;
        QVERIFY(load(HistoryPaths({ "viewer", home.file("nowhere") })).isEmpty());
        home.write("h/history.jsonl", "{\"id\":\"x\"}\n");
        home.write("h/heard.json", R"({"x": true})");
        const auto items = load(HistoryPaths({ "viewer", home.file("h") }));
        QCOMPARE(items.size(), 1);
        QVERIFY(!items[0].heard); // a heard file holding an object marks nothing
        QDir().mkpath(home.file("d/history.jsonl"));
        QVERIFY(load(HistoryPaths({ "viewer", home.file("d") })).isEmpty());
    }

    // A byte-order mark is skipped at the very start of the file, and only there.
    void skipsALeadingByteOrderMark_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        const QByteArray bom("\xEF\xBB\xBF");
        const QByteArray a(R"({"id":"a","ts":1})"), b(R"({"id":"b","ts":2})");
        QTest::newRow("before the first line") << bom + a + "\n" + b + "\n" << QStringList { "b", "a" };
        QTest::newRow("before the only line") << bom + a << QStringList { "a" };
        QTest::newRow("alone") << bom << QStringList {};
        QTest::newRow("before a later line") << a + "\n" + bom + b + "\n" << QStringList { "a" };
        QTest::newRow("twice") << bom + bom + a + "\n" + b << QStringList { "b" };
    }

    void skipsALeadingByteOrderMark()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(parseHistory(bytes, {})), expected);
        testing::TestHome home;
        home.write("h/history.jsonl", bytes);
        QCOMPARE(ids(load(HistoryPaths({ "viewer", home.file("h") }))), expected);
    }

    // Neither file may block the viewer or fill its memory: what is not a
    // regular file reads as missing (an empty history, nothing heard), and
    // so does a heard file beyond its cap.
    void refusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        for (const char* name : { "history.jsonl", "heard.json" }) {
            for (const char* kind : { "fifo", "device", "folder" })
                QTest::addRow("%s %s", name, kind) << name << kind;
        }
        QTest::addRow("heard.json too large") << "heard.json" << "large";
    }

    void refusesWhatIsNotARegularFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        testing::TestHome home;
        home.write("h/history.jsonl", R"({"id":"x"})");
        home.write("h/heard.json", R"(["x"])");
        const QString path = home.file("h/" + name);
        QFile::remove(path);
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "device")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        else
            home.write("h/" + name, R"(["x",")" + QByteArray(17 << 20, 'p') + R"("])");

        const HistoryPaths paths({ "viewer", home.file("h") });
        auto loading = std::async(std::launch::async, [paths] { return load(paths); });
        const bool finished = QTest::qWaitFor(
            [&] { return loading.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
        if (!finished && kind == "fifo") {
            // Give the FIFO a writer, so that the blocked read ends with the test.
            ::close(::open(QFile::encodeName(path).constData(), O_WRONLY));
        }
        QVERIFY2(finished, "reading the files blocked");
        const QList<Utterance> items = loading.get();
        if (name == "history.jsonl") {
            QVERIFY(items.isEmpty());
        } else {
            QCOMPARE(ids(items), QStringList { "x" });
            QVERIFY(!items[0].heard);
        }
    }

    // Beyond its cap, the history is read from the first whole line within
    // the cap's distance of its end: the newest utterances.
    void readsTheNewestPartOfAHugeHistory_data()
    {
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<QStringList>("expected");
        const qint64 first = QByteArray(R"({"id":"u0","ts":0,"text":"ééé"})" "\n").size();
        const qint64 rest = 2 * QByteArray(R"({"id":"u1","ts":1})" "\n").size();
        QTest::newRow("everything") << first + rest << QStringList { "u2", "u1", "u0" };
        QTest::newRow("from a line start") << rest << QStringList { "u2", "u1" };
        QTest::newRow("from inside a character") << rest + 4 << QStringList { "u2", "u1" };
        QTest::newRow("inside the last line") << qint64(5) << QStringList {};
    }

    void readsTheNewestPartOfAHugeHistory()
    {
        QFETCH(qint64, maxBytes);
        QFETCH(QStringList, expected);
        testing::TestHome home;
        home.write("h/history.jsonl", R"({"id":"u0","ts":0,"text":"ééé"})" "\n"
                                      R"({"id":"u1","ts":1})" "\n"
                                      R"({"id":"u2","ts":2})" "\n");
        QCOMPARE(ids(load(HistoryPaths({ "viewer", home.file("h") }), maxBytes)), expected);
    }

    // Both halves of a large file are read side by side; the order holds.
    void keepsTheOrderOfALargeFile()
    {
        testing::TestHome home;
        QByteArray text;
        for (int i = 0; i < 40000; ++i)
            text += "{\"id\":\"u" + QByteArray::number(i) + "\",\"ts\":" + QByteArray::number(i / 3)
                + ",\"text\":\"" + QByteArray(100, 'x') + "\"}\n";
        home.write("h/history.jsonl", text);
        const auto items = load(HistoryPaths({ "viewer", home.file("h") }));
        QCOMPARE(items.size(), 40000);
        QCOMPARE(items.first().id, QStringLiteral("u39999"));
        // Equal times (three per second) keep their order in the file.
        QCOMPARE(ids(items.mid(1, 3)), (QStringList { "u39996", "u39997", "u39998" }));
    }

    // The index reads each utterance back from the file it keeps open. What
    // the voice stack does to the file meanwhile never shows another
    // utterance in a loaded one's place: a line is read back as it was
    // loaded, or not at all.
    void readsBackOnlyWhatWasLoaded_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("readable"); // of a1..a6
        const QStringList all { "a1", "a2", "a3", "a4", "a5", "a6" };
        QTest::newRow("appended") << "append" << all;
        QTest::newRow("replaced by a rename") << "rename" << all;
        QTest::newRow("deleted") << "delete" << all;
        QTest::newRow("emptied") << "empty" << QStringList {};
        QTest::newRow("cut inside the long line") << "cut" << QStringList { "a1", "a2" };
        QTest::newRow("one text changed in place") << "edit" << QStringList { "a1", "a2", "a3", "a5", "a6" };
        QTest::newRow("rotated in place, lines of the same lengths") << "rotate" << QStringList {};
    }

    void readsBackOnlyWhatWasLoaded()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, readable);
        testing::TestHome home;
        const QString path = home.write("h/history.jsonl", sixLines('a'));
        const history::HistoryIndex index = history::HistoryStore::index(HistoryPaths({ "viewer", home.file("h") }));
        QCOMPARE(index.size(), 6);
        const QList<Utterance> loaded = history::HistoryStore::utterancesOf(index);
        QCOMPARE(ids(loaded), (QStringList { "a6", "a5", "a4", "a3", "a2", "a1" }));

        if (change == "append") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write(sixLines('b'));
        } else if (change == "rename") {
            home.write("h/new.jsonl", sixLines('b'));
            QVERIFY(::rename(QFile::encodeName(home.file("h/new.jsonl")), QFile::encodeName(path)) == 0);
        } else if (change == "delete") {
            QVERIFY(QFile::remove(path));
        } else if (change == "empty") {
            home.write("h/history.jsonl", "");
        } else if (change == "cut") {
            QVERIFY(QFile::resize(path, sixLines('a').indexOf("wwww") + 100));
        } else if (change == "edit") {
            QByteArray edited = sixLines('a');
            edited.replace("said 4", "said X");
            home.write("h/history.jsonl", edited);
        } else {
            home.write("h/history.jsonl", sixLines('b'));
        }

        QStringList found;
        for (qsizetype i = 0; i < index.size(); ++i) {
            const std::optional<Utterance> u = index.read(i);
            if (!u)
                continue;
            QCOMPARE(*u, loaded[i]);
            QCOMPARE(index.utterance(i), u);
            found.prepend(u->id);
        }
        QCOMPARE(found, readable);
    }

    // When a line can no longer be read back, what is shown no longer
    // matches the file: the model reads the history again, once, when the
    // event loop next runs. A file replaced whole keeps its snapshot.
    void readsAgainWhatChangedUnderIt_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("rotated in place") << true;
        QTest::newRow("replaced by a rename") << false;
    }

    void readsAgainWhatChangedUnderIt()
    {
        QFETCH(bool, inPlace);
        testing::TestHome home;
        const QString path = home.write("h/history.jsonl", sixLines('a'));
        history::HistoryModel model(HistoryPaths({ "viewer", home.file("h") }));
        model.refresh();
        QSignalSpy changed(&model, &history::HistoryModel::changed);
        if (inPlace) {
            home.write("h/history.jsonl", sixLines('b'));
        } else {
            home.write("h/new.jsonl", sixLines('b'));
            QVERIFY(::rename(QFile::encodeName(home.file("h/new.jsonl")), QFile::encodeName(path)) == 0);
        }
        for (qsizetype i = 0; i < model.history().size(); ++i)
            QCOMPARE(model.utterance(i).has_value(), !inPlace);
        QCoreApplication::processEvents();
        QCOMPARE(changed.size(), inPlace ? 1 : 0);
        QCOMPARE(model.utterance(0)->id, inPlace ? QStringLiteral("b6") : QStringLiteral("a6"));
        QCOMPARE(model.history().size(), 6);
    }

    void findsItsFiles_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("historyDir");
        QTest::newRow("default") << "<unset>" << QStringList { "viewer" } << "HOME/.config/quillet/history";
        QTest::newRow("empty XDG_CONFIG_HOME") << "" << QStringList { "viewer" } << "HOME/.config/quillet/history";
        QTest::newRow("XDG_CONFIG_HOME as it is") << "/cfg/" << QStringList { "viewer" } << "/cfg//quillet/history";
        QTest::newRow("argument") << "/cfg" << QStringList { "viewer", "/data/h/" } << "/data/h/";
        QTest::newRow("empty argument") << "/cfg" << QStringList { "viewer", "" } << "/cfg/quillet/history";
    }

    void findsItsFiles()
    {
        QFETCH(QString, config);
        QFETCH(QStringList, arguments);
        QFETCH(QString, historyDir);
        testing::TestHome home;
        qputenv("TELLWICK_HOME", home.path().toUtf8());
        if (config == "<unset>")
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", config.toUtf8());
        const HistoryPaths paths(arguments);
        const QString expected = QString(historyDir).replace("HOME", home.path());
        QCOMPARE(paths.historyDir(), expected);
        QCOMPARE(paths.logPath(), expected + "/history.jsonl");
        QCOMPARE(paths.heardPath(), expected + "/heard.json");
        QCOMPARE(HistoryPaths::replyScript(), home.path() + "/.quillet-tts/tellwick_reply.sh");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("TELLWICK_HOME");
    }

    void showsTheLocalTime()
    {
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", "UTC-1"); // one hour east of UTC
        tzset();
        Utterance u;
        QCOMPARE(u.time(), QStringLiteral("01:00:00"));
        u.ts = 3600 * 13 + 5 * 60 + 7.9;
        QCOMPARE(u.time(), QStringLiteral("14:05:07"));
        qputenv("TZ", saved);
        tzset();
    }

    void groupsByAgent()
    {
        auto make = [](QString id, QString label, QString agent, bool heard) {
            Utterance u;
            u.id = id;
            u.label = label;
            u.agentId = agent;
            u.heard = heard;
            return u;
        };
        const QList<Utterance> items { make("1", "Docs", "a", false), make("2", "", "b", false),
                                       make("3", "Docs", "c", true), make("4", "", "", false),
                                       make("5", "", "b", false) };
        const auto groups = history::AgentGroup::group(items);
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].id, QStringLiteral("Docs"));     // two agents, one label: one group
        QCOMPARE(ids(groups[0].items), (QStringList { "1", "3" }));
        QCOMPARE(groups[0].unheard(), 1);
        QCOMPARE(groups[1].id, QStringLiteral("b"));        // headed by the agent id
        QCOMPARE(groups[2].id, QString());                  // neither label nor agent id
    }
};

QTEST_GUILESS_MAIN(HistoryStoreTest)
#include "tst_history_store.moc"
