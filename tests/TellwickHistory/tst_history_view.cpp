#include "TellwickHistory/HistoryActions.h"
#include "TellwickHistory/HistoryApp.h"
#include "TellwickHistory/HistoryListModel.h"
#include "TellwickHistory/HistoryView.h"
#include "TellwickHistory/Row.h"
#include "TellwickHistory/RowDelegate.h"
#include "TellwickHistory/ShownText.h"
#include "paint/Fonts.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QListView>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>

using history::HistoryApp;
using history::Row;
using history::Utterance;

namespace {

QString shotsDir()
{
    return testing::screenshotsDir(QStringLiteral("history"));
}

// One line of the history file.
QByteArray line(const QString& id, double ts, const QString& agent, const QString& label, const QString& session,
                const QString& text, const QStringList& clips = {})
{
    QJsonObject object { { "id", id }, { "ts", ts }, { "agent_id", agent }, { "label", label }, { "session", session },
                         { "text", text } };
    if (!clips.isEmpty())
        object.insert("clips", QJsonArray::fromStringList(clips));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n";
}

// A history of three agents; a1 and a3 have clips on disk.
void writeHistory(const testing::TestHome& home)
{
    const QString clip1 = home.write("h/clips/a1.wav", "RIFF");
    const QString clip3 = home.write("h/clips/a3.wav", "RIFF");
    const QString api = QStringLiteral("Claude (api-refactor)");
    home.write("h/history.jsonl",
               line("a1", 1750000000, "agent-1", api, "api",
                    "The refactor is done and every test passes. I moved the parser into its own module and updated "
                    "the docs, so the next change is a small one.",
                    { clip1 })
                   + line("a2", 1750000060, "agent-2", "", "", "Short one.")
                   + line("a3", 1750000120, "agent-1", api, "api", "Ready for review.", { clip3 })
                   + line("a4", 1750000180, "agent-3", "Claude (docs)", "docs-long-session-name",
                          "I rewrote the getting started guide."));
    home.write("h/heard.json", "[\"a4\"]");
}

// What a tooltip's label shows of a tooltip text: Qt reads it as rich text
// when it looks like markup.
QString shownTooltip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

class HistoryViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        paint::loadFonts();
    }

    void showsNothingSaidYet()
    {
        testing::TestHome home;
        HistoryApp app({ "viewer", home.file("none") });
        app.start();
        QVERIFY(app.view()->showsEmpty());
        QCOMPARE(app.view()->emptyLabel()->text(), QStringLiteral("Nothing said yet."));
        QCOMPARE(app.window()->windowTitle(), QStringLiteral("Tellwick"));
        QCOMPARE(app.window()->size(), QSize(420, 520));
        app.window()->grab().save(shotsDir() + "/empty.png");
        // No smaller than 380 by 460 of content.
        app.window()->resize(200, 200);
        QVERIFY(app.window()->width() >= 380 && app.window()->height() >= 460);
    }

    void listsByAgentNewestFirst()
    {
        testing::TestHome home;
        writeHistory(home);
        HistoryApp app({ "viewer", home.file("h") });
        app.start();
        QVERIFY(!app.view()->showsEmpty());
        const history::HistoryListModel& model = *app.view()->listModel();
        QStringList rows;
        for (int i = 0; i < model.rowCount(); ++i)
            rows.append(model.data(model.index(i), Qt::DisplayRole).toString().left(16));
        QCOMPARE(rows, (QStringList { "Claude (docs)", "I rewrote the ge", "Claude (api-refa", "Ready for review",
                                      "The refactor is ", "agent-2, 1 new", "Short one." }));
        QCOMPARE(model.data(model.index(2), Qt::DisplayRole).toString(), QStringLiteral("Claude (api-refactor), 2 new"));
        QCOMPARE(history::HistoryListModel::unheardText(model.section(0).unheard), QString());

        // Play only where there are clips; reply everywhere.
        const QRectF row(0, 0, 420, 60);
        QVERIFY(history::Row::layout(row, model.utterance(1)).play.isEmpty());
        QVERIFY(!history::Row::layout(row, model.utterance(3)).play.isEmpty());
        QVERIFY(!history::Row::layout(row, model.utterance(6)).reply.isEmpty());
        QCOMPARE(shownTooltip(history::RowDelegate::replyTooltip("Claude (docs)")), QStringLiteral("Reply to Claude (docs) by voice"));
        QTest::qWait(50);
        app.window()->grab().save(shotsDir() + "/full.png");
        // Three lines at most.
        QVERIFY(history::Row::lineCount(150, model.utterance(4).text) == 3);
        QVERIFY(history::Row::lineCount(300, "Short one.") == 1);
    }

    // A line feed breaks the line, within the three lines a row shows.
    void breaksLinesAtLineFeeds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("line feed") << "text with\nnewline" << QStringList { "text with", "newline" };
        QTest::newRow("carriage return and line feed") << "one\r\ntwo" << QStringList { "one", "two" };
        QTest::newRow("empty line") << "one\n\nthree" << QStringList { "one", "", "three" };
        QTest::newRow("more than three") << "one\ntwo\nthree\nfour" << QStringList { "one", "two", "three four" };
        QTest::newRow("at the ends") << "\none\n" << QStringList { "one" };
    }

    void breaksLinesAtLineFeeds()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(Row::textLines(text, 300), lines);
        QCOMPARE(Row::lineCount(300, text), lines.size());
    }

    // A text of megabytes reaches layout clipped: sizing and painting its row
    // take a moment, and every pixel of the text lies inside the row's card.
    void drawsAHugeTextQuicklyInsideItsCard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one word") << QString(16 << 20, u'x');
        QTest::newRow("words") << QStringLiteral("lorem ipsum ").repeated(200000);
        QTest::newRow("line feeds") << QStringLiteral("line\n").repeated(500000);
        QTest::newRow("combining marks") << "a" + QString(2 << 20, QChar(0x0301));
        QTest::newRow("emoji") << QStringLiteral("\U0001F600").repeated(1 << 20);
    }

    void drawsAHugeTextQuicklyInsideItsCard()
    {
        QFETCH(QString, text);
        Utterance u;
        u.id = "x";
        u.text = text;
        u.clips = QStringList { "/clip.wav" };
        // Red only for the text; the card white on black.
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::black);
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::red);
        palette.setColor(QPalette::Highlight, Qt::blue);
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::PlaceholderText, Qt::gray);

        QElapsedTimer timer;
        timer.start();
        const QRectF row(0, 20, 420, Row::height(420, u));
        QImage image(420, int(row.bottom()) + 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            Row::paint(painter, row, u, palette, false, true, true);
        }
        // Only a runaway fails: a clipped text takes milliseconds.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed()) + " ms"));

        const Row::Geometry g = Row::layout(row, u);
        QVERIFY(g.card.contains(g.text));
        QVERIFY(Row::textLines(text, g.text.width()).size() <= Row::kMaxLines);
        const QRectF box = g.text.adjusted(-1, -1, 1, 1);
        int red = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > c.green() + 60 && c.red() > c.blue() + 60) {
                    ++red;
                    QVERIFY2(box.contains(QPointF(x + 0.5, y + 0.5)),
                             qPrintable(QStringLiteral("text drawn at %1,%2 outside %3,%4 %5x%6").arg(x).arg(y)
                                            .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
                }
            }
        }
        QVERIFY(red > 0);
    }

    // The viewer with a text of 16 MB, and a label, a session and an agent id
    // of megabytes, beside a text of two lines: it opens, resizes and paints
    // at once, and the long label's tooltip stays a line or two.
    void showsHugeTextsAtOnce()
    {
        testing::TestHome home;
        const QString big(4 << 20, u'w');
        home.write("h/history.jsonl",
                   line("n", 1750000000, "agent-1", "Claude (docs)", "docs", "text with\nnewline")
                       + line("h", 1750000060, "agent-2", "Claude (huge)", "", "start " + QString(16 << 20, u'x'))
                       + line("a", 1750000120, big, "", "", "Headed by a long agent id.")
                       + line("l", 1750000180, "agent-4", big, big, "A long label and session."));
        QElapsedTimer timer;
        timer.start();
        HistoryApp app({ "viewer", home.file("h") });
        app.start();
        QImage shot;
        for (int width : { 700, 380, 420 }) {
            app.window()->resize(width, 520);
            shot = app.window()->grab().toImage();
        }
        // Only a runaway fails: this takes a fraction of a second.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed()) + " ms"));
        shot.save(shotsDir() + "/huge-and-newline.png");

        QListView* list = app.view()->list();
        const history::HistoryListModel& model = *app.view()->listModel();
        // What screen readers read of the heading that is the long agent id.
        QCOMPARE(model.data(model.index(2), Qt::AccessibleTextRole).toString(),
                 history::ShownText::clipped(big) + ", 1 new");
        const QRect rect = list->visualRect(model.index(1));
        const QPoint at = Row::layout(rect, model.utterance(1)).reply.center().toPoint();
        QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(shownTooltip(QToolTip::text()).size() < 300);
        QToolTip::hideText();
    }

    // The play symbol starts the first installed player, detached; the reply
    // symbol hands the row to the reply script and closes the window.
    void playsAndReplies()
    {
        testing::TestHome home;
        writeHistory(home);
        home.writeExecutable("bin/pw-play", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/../played.txt\"\n");
        home.writeExecutable(".quillet-tts/tellwick_reply.sh", "#!/bin/bash\necho \"$@\" > \"$(dirname \"$0\")/replied.txt\"\n");
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", home.file("bin").toUtf8() + ":" + path);
        qputenv("TELLWICK_HOME", home.path().toUtf8());

        HistoryApp app({ "viewer", home.file("h") });
        app.start();
        QListView* list = app.view()->list();
        QTest::qWait(50);
        auto clickOn = [&](int row, bool play) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            const auto g = history::Row::layout(rect, app.view()->listModel()->utterance(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, (play ? g.play : g.reply).center().toPoint());
        };
        clickOn(3, true);
        QTRY_COMPARE(home.read("played.txt"), "-- " + home.file("h/clips/a3.wav").toUtf8() + "\n");
        clickOn(3, false);
        QTRY_COMPARE(home.read(".quillet-tts/replied.txt"), QByteArray("agent-1 a3\n"));
        QTRY_VERIFY(!app.window()->isVisible());

        qputenv("PATH", path);
        qunsetenv("TELLWICK_HOME");
    }

    // A clip is played by its absolute path only, after "--" where the
    // player takes it: no clip path can pass for one of the player's options.
    void playsClipsByTheirAbsolutePath_data()
    {
        QTest::addColumn<QString>("player");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QStringList>("arguments"); // empty when nothing may play
        const QString clip = QStringLiteral("HOME/abs/clip.wav");
        QTest::newRow("pw-play") << "pw-play" << clip << QStringList { "--", clip };
        QTest::newRow("paplay") << "paplay" << clip << QStringList { "--", clip };
        QTest::newRow("ffplay") << "ffplay" << clip << QStringList { "-nodisp", "-autoexit", "-loglevel", "quiet", clip };
        QTest::newRow("gst-play-1.0") << "gst-play-1.0" << clip << QStringList { "--quiet", "--", clip };
        QTest::newRow("aplay") << "aplay" << clip << QStringList { "-q", "--", clip };
        for (const char* player : { "pw-play", "ffplay" }) {
            for (const char* relative : { "-x", "--help", "rel/clip.wav", ":/clip.wav" })
                QTest::addRow("%s %s", player, relative) << player << relative << QStringList {};
        }
    }

    void playsClipsByTheirAbsolutePath()
    {
        QFETCH(QString, player);
        QFETCH(QString, clip);
        QFETCH(QStringList, arguments);
        testing::TestHome home;
        // Every clip exists seen from the working folder, so that only the
        // form of its path can keep it from playing.
        for (const char* name : { "-x", "--help", "rel/clip.wav", ":/clip.wav", "abs/clip.wav" })
            home.write(name, "RIFF");
        home.writeExecutable("bin/" + player, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"${0%/*}/../played.txt\"\n");
        const QString folder = QDir::currentPath();
        QDir::setCurrent(home.path());
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", home.file("bin").toUtf8());
        clip.replace("HOME", home.path());
        const bool started = history::HistoryActions::playClip(clip);
        qputenv("PATH", path);
        QDir::setCurrent(folder);

        QCOMPARE(started, !arguments.isEmpty());
        if (started) {
            arguments.replaceInStrings("HOME", home.path());
            QTRY_COMPARE(home.read("played.txt"), (arguments.join('\n') + '\n').toUtf8());
        }
    }

    // A label from the history is plain text in the reply tooltip: its
    // markup shows as written, and nothing it names is loaded.
    void showsLabelsAsPlainText_data()
    {
        QTest::addColumn<QString>("label");
        QTest::newRow("markup") << "<i>Markup</i> & co";
        QTest::newRow("local image") << "<img src=\"HOME/picture.png\">";
        QTest::newRow("entities") << "&lt;b&gt; &amp; &#65;";
        QTest::newRow("document") << "<!DOCTYPE html><html><body><h1>Big</h1></body></html>";
        QTest::newRow("plain") << "Claude (docs)";
    }

    void showsLabelsAsPlainText()
    {
        QFETCH(QString, label);
        testing::TestHome home;
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(home.file("picture.png"));
        label.replace("HOME", home.path());
        home.write("h/history.jsonl", line("a1", 1750000000, "agent-1", label, "", "Hello."));
        HistoryApp app({ "viewer", home.file("h") });
        app.start();
        QListView* list = app.view()->list();
        QTRY_VERIFY(list->visualRect(list->model()->index(1, 0)).height() > 0);
        const QRect rect = list->visualRect(list->model()->index(1, 0));
        const QPoint at = history::Row::layout(rect, app.view()->listModel()->utterance(1)).reply.center().toPoint();
        QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &hover);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(shownTooltip(QToolTip::text()), "Reply to " + label + " by voice");
        QToolTip::hideText();
    }

    // A reply cannot be taken back, so no single key sends one: only Ctrl+R
    // does, with the row's reply symbol drawn pressed while it acts.
    void repliesOnlyWithControlR_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("replies");
        QTest::newRow("R") << int(Qt::NoModifier) << false;
        QTest::newRow("Shift+R") << int(Qt::ShiftModifier) << false;
        QTest::newRow("Alt+R") << int(Qt::AltModifier) << false;
        QTest::newRow("Ctrl+Shift+R") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+R") << int(Qt::ControlModifier) << true;
    }

    void repliesOnlyWithControlR()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, replies);
        testing::TestHome home;
        writeHistory(home);
        home.writeExecutable(".quillet-tts/tellwick_reply.sh", "#!/bin/bash\necho \"$@\" >> \"$(dirname \"$0\")/replied.txt\"\n");
        qputenv("TELLWICK_HOME", home.path().toUtf8());
        HistoryApp app({ "viewer", home.file("h") });
        app.start();
        QListView* list = app.view()->list();
        const QModelIndex row = list->model()->index(3, 0);
        list->setCurrentIndex(row);
        list->setFocus();
        QTRY_VERIFY(list->visualRect(row).height() > 0);
        // Inside the reply symbol's disc, clear of its icon.
        const QRectF reply = history::Row::layout(list->visualRect(row), app.view()->listModel()->utterance(3)).reply;
        const QPoint probe(int(reply.left() + 4), int(reply.center().y()));
        const QColor before = list->viewport()->grab().toImage().pixelColor(probe);

        QTest::keyClick(list, Qt::Key_R, Qt::KeyboardModifiers(modifiers));
        if (replies) {
            QVERIFY(list->viewport()->grab().toImage().pixelColor(probe) != before);
            QTRY_COMPARE(home.read(".quillet-tts/replied.txt"), QByteArray("agent-1 a3\n"));
            QTRY_VERIFY(!app.window()->isVisible());
        } else {
            QVERIFY(app.window()->isVisible());
            QCOMPARE(list->viewport()->grab().toImage().pixelColor(probe), before);
            // A Ctrl+R after it replies once: the key before it sent nothing.
            list->setCurrentIndex(row);
            QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);
            QTRY_VERIFY(!app.window()->isVisible());
            QTRY_COMPARE(home.read(".quillet-tts/replied.txt"), QByteArray("agent-1 a3\n"));
        }
        qunsetenv("TELLWICK_HOME");
    }

    void refreshesOnRequest()
    {
        testing::TestHome home;
        HistoryApp app({ "viewer", home.file("h") });
        app.start();
        QVERIFY(app.view()->showsEmpty());
        writeHistory(home);
        QTest::mouseClick(app.view()->refreshButton(), Qt::LeftButton);
        QVERIFY(!app.view()->showsEmpty());
        QCOMPARE(app.view()->refreshButton()->toolTip(), QStringLiteral("Refresh"));
    }
};

QTEST_MAIN(HistoryViewTest)
#include "tst_history_view.moc"
