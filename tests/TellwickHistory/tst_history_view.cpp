#include "TellwickHistory/HistoryActions.h"
#include "TellwickHistory/HistoryApp.h"
#include "TellwickHistory/HistoryListModel.h"
#include "TellwickHistory/HistoryModel.h"
#include "TellwickHistory/HistoryView.h"
#include "TellwickHistory/Row.h"
#include "TellwickHistory/RowDelegate.h"
#include "paint/Fonts.h"
#include "support/PixelProbe.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QListView>
#include <QScrollBar>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>


using history::HistoryApp;
using history::Row;
using history::Utterance;
using testing::boundsOf;
using testing::countPixels;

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

// The colours the tests look for in pictures of the list. The accent is the
// palette's highlight blue, strongly saturated (a selected row's pale fill is
// not); the unheard marker is a bright green.
bool isAccent(const QColor& c)
{
    return c.hsvHue() >= 190 && c.hsvHue() <= 250 && c.hsvSaturation() > 150 && c.value() > 90;
}

bool isUnheardGreen(const QColor& c)
{
    return c.hsvHue() >= 120 && c.hsvHue() <= 160 && c.hsvSaturation() > 150 && c.value() > 150;
}

// The symbols drawn in an area of a picture, found from the pixels alone:
// runs of columns holding the accent, split by clear columns, leftmost
// first. In a row the last is the reply symbol and the one before it, when
// there are two, the play symbol.
QList<QRect> accentRuns(const QImage& image, const QRect& area)
{
    QList<QRect> runs;
    const QRect inside = area & image.rect();
    for (int x = inside.left(); x <= inside.right(); ++x) {
        const QRect column = boundsOf(image, QRect(x, inside.top(), 1, inside.height()), isAccent);
        if (column.isNull())
            continue;
        if (!runs.isEmpty() && runs.last().right() >= x - 2)
            runs.last() |= column;
        else
            runs.append(column);
    }
    return runs;
}

// The symbols of one row of the list as it is painted now.
QList<QRect> drawnSymbols(QListView* list, int row)
{
    const QImage image = list->viewport()->grab().toImage();
    return accentRuns(image, list->visualRect(list->model()->index(row, 0)));
}

// Where to point at a row's reply symbol, from the painted list.
QPoint replySymbolOf(QListView* list, int row)
{
    const QList<QRect> symbols = drawnSymbols(list, row);
    if (symbols.isEmpty())
        qFatal("row %d shows no reply symbol", row);
    return symbols.last().center();
}

// Waits until the list has laid out its rows.
bool rowsLaidOut(QListView* list)
{
    return QTest::qWaitFor([list] { return list->visualRect(list->model()->index(1, 0)).height() > 0; }, 5000);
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
        const QImage shown = app.window()->grab().toImage();
        shown.save(shotsDir() + "/empty.png");
        // The words in grey on the window's grey, and no card anywhere.
        const QLabel* empty = app.view()->emptyLabel();
        const QRect words(empty->mapTo(app.window(), QPoint(0, 0)), empty->size());
        const auto isInk = [](const QColor& c) { return c.value() < 160; };
        QVERIFY(countPixels(shown, words, isInk) > 30);
        const QRect ink = boundsOf(shown, words, isInk);
        QVERIFY2(std::abs(ink.center().x() - shown.width() / 2) < 10, "the words are centred");
        QCOMPARE(shown.pixelColor(ink.center().x(), ink.top() - 20), QColor(239, 239, 239));
        QCOMPARE(countPixels(shown, shown.rect(), [](const QColor& c) { return c == QColor(Qt::white); }), 0);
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

        QCOMPARE(shownTooltip(history::RowDelegate::replyTooltip("Claude (docs)")), QStringLiteral("Reply to Claude (docs) by voice"));

        // What the list shows, read from its pixels: a play symbol only where
        // there are clips and a reply symbol on every row; the green marker
        // on unheard rows only; "N new" in blue beside the headings that
        // have unheard rows; dark text in every heading.
        QListView* list = app.view()->list();
        QVERIFY(rowsLaidOut(list));
        const QImage shown = list->viewport()->grab().toImage();
        app.window()->grab().save(shotsDir() + "/full.png");
        const auto rowRect = [&](int row) { return list->visualRect(model.index(row)); };
        const auto isDark = [](const QColor& c) { return c.value() < 90; };
        for (int row : { 1, 3, 4, 6 }) {
            const bool clips = row == 3 || row == 4;
            const bool unheard = row != 1;
            const QRect rect = rowRect(row);
            const QList<QRect> symbols = accentRuns(shown, rect);
            QVERIFY2(symbols.size() == (clips ? 2 : 1), qPrintable(QStringLiteral("row %1: %2 symbols").arg(row).arg(symbols.size())));
            // Both at the row's trailing end, the reply symbol last.
            QVERIFY(symbols.first().left() > rect.left() + rect.width() * 3 / 4);
            // The marker sits before the text, at the row's leading end.
            const QRect lead(rect.left(), rect.top(), 40, rect.height());
            QCOMPARE(countPixels(shown, lead, isUnheardGreen) > 10, unheard);
            QVERIFY2(countPixels(shown, QRect(lead.right() + 1, rect.top(), rect.width() / 2, rect.height()), isDark) > 20,
                     "the row's text is drawn");
        }
        // A heard row keeps a muted dot: grey, darker than its card.
        QVERIFY(countPixels(shown, QRect(rowRect(1).topLeft(), QSize(40, 24)),
                            [](const QColor& c) { return c.hsvSaturation() < 30 && c.value() < 200; })
                > 10);
        for (int heading : { 0, 2, 5 }) {
            const QRect rect = rowRect(heading);
            QVERIFY(countPixels(shown, rect, isDark) > 20);
            const int blue = countPixels(shown, rect, [](const QColor& c) {
                return c.hsvHue() >= 190 && c.hsvHue() <= 210 && c.hsvSaturation() > 120;
            });
            QCOMPARE(blue > 10, heading != 0);
        }
        // The window's grey between the groups, the cards white.
        const QRect firstCard = rowRect(1);
        QCOMPARE(shown.pixelColor(firstCard.left() + 4, firstCard.center().y()), QColor(239, 239, 239));
        QCOMPARE(shown.pixelColor(firstCard.center().x(), firstCard.bottom() - 2), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(firstCard.center().x(), rowRect(2).top() + 2), QColor(239, 239, 239));

        // Three lines at most.
        QVERIFY(history::Row::lineCount(150, model.utterance(4)->text) == 3);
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

        QVERIFY(Row::textLines(text, Row::layout(row, u).text.width()).size() <= Row::kMaxLines);

        // The card, the symbols and the time below the text, all found in
        // the picture: the card is what is white, the symbols what is blue,
        // the time the grey between the card's sides. The text may reach
        // neither past the card nor into the symbols or the time.
        const auto isRed = [](const QColor& c) { return c.red() > c.green() + 60 && c.red() > c.blue() + 60; };
        const QRect card = boundsOf(image, image.rect(), [](const QColor& c) {
            return c.red() > 200 && c.green() > 200 && c.blue() > 200;
        });
        QVERIFY(!card.isNull());
        const QList<QRect> symbols = accentRuns(image, card);
        QCOMPARE(symbols.size(), 2);
        const QRect time = boundsOf(image, QRect(card.left() + 16, card.top() + 1, symbols.first().left() - card.left() - 20,
                                                 card.height() - 2),
                                    [](const QColor& c) {
                                        return std::abs(c.red() - c.blue()) < 12 && std::abs(c.green() - c.blue()) < 12
                                            && c.value() > 90 && c.value() < 200;
                                    });
        QVERIFY(!time.isNull());
        const QRect allowed(card.left(), card.top(), symbols.first().left() - 1 - card.left(), time.top() - card.top());
        QVERIFY(countPixels(image, image.rect(), isRed) > 0);
        const QRect drawn = boundsOf(image, image.rect(), isRed);
        QVERIFY2(allowed.contains(drawn),
                 qPrintable(QStringLiteral("text drawn over %1,%2 %3x%4, allowed %5,%6 %7x%8")
                                .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
                                .arg(allowed.x()).arg(allowed.y()).arg(allowed.width()).arg(allowed.height())));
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
                 QString(8191, u'w') + QChar(0x2026) + ", 1 new");
        const QPoint at = replySymbolOf(list, 1);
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
        QVERIFY(rowsLaidOut(list));
        auto clickOn = [&](int row, bool play) {
            const QList<QRect> symbols = drawnSymbols(list, row);
            QCOMPARE(symbols.size(), 2);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, (play ? symbols.first() : symbols.last()).center());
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
        QVERIFY(rowsLaidOut(list));
        const QPoint at = replySymbolOf(list, 1);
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
        QVERIFY(rowsLaidOut(list));
        // Inside the reply symbol's disc, clear of its icon.
        const QRect reply = drawnSymbols(list, 3).last();
        const QPoint probe(reply.left() + 3, reply.center().y());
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

    // Only the rows shown have their height worked out, so that a long
    // history opens at once; wherever the list is scrolled to, each row shown
    // has the height its text needs.
    void measuresOnlyTheRowsShown()
    {
        testing::TestHome home;
        QByteArray lines;
        for (int i = 0; i < 20000; ++i) {
            const QString text = i % 3 == 0 ? QStringLiteral("Short.") : QStringLiteral("A longer answer ").repeated(1 + i % 7);
            lines += line("u" + QString::number(i), 1750000000 + i, "agent-" + QString::number(i % 2), "", "", text);
        }
        home.write("h/history.jsonl", lines);
        HistoryApp app({ "viewer", home.file("h") });
        app.start();
        QListView* list = app.view()->list();
        const auto* delegate = static_cast<const history::RowDelegate*>(list->itemDelegate());
        const history::HistoryListModel& model = *app.view()->listModel();
        QCOMPARE(model.rowCount(), 20002);

        const auto wrongRows = [&] {
            list->viewport()->grab();
            list->viewport()->grab();
            QStringList wrong;
            const int width = list->viewport()->width();
            for (int row = list->indexAt(QPoint(0, 0)).row(); row >= 0 && row < model.rowCount(); ++row) {
                const QRect rect = list->visualRect(model.index(row));
                if (rect.top() >= list->viewport()->height())
                    break;
                const int needed = model.isHeading(row) ? int(Row::headingHeight()) : int(Row::height(width, model.shown(row)));
                if (rect.height() != needed)
                    wrong.append(QStringLiteral("row %1: %2, needs %3").arg(row).arg(rect.height()).arg(needed));
            }
            return wrong;
        };
        QCOMPARE(wrongRows().join("; "), QString());
        QVERIFY2(delegate->measuredRows() < 60, qPrintable(QString::number(delegate->measuredRows())));
        QScrollBar* bar = list->verticalScrollBar();
        for (int value : { bar->maximum() / 2, bar->maximum() / 3, bar->maximum() }) {
            bar->setValue(value);
            QCOMPARE(wrongRows().join("; "), QString());
        }
        list->scrollToBottom();
        QCOMPARE(wrongRows().join("; "), QString());
        QCOMPARE(list->indexAt(QPoint(0, list->viewport()->height() - 2)).row(), model.rowCount() - 1);
        QVERIFY2(delegate->measuredRows() < 300, qPrintable(QString::number(delegate->measuredRows())));
    }

    // The rows are read back from the history file when needed. A row whose
    // line the file no longer holds neither plays nor replies, since its id
    // may now be another utterance's: the viewer reads the history again,
    // and replies go to what the file holds now.
    void repliesOnlyToWhatTheFileHolds()
    {
        testing::TestHome home;
        writeHistory(home);
        home.writeExecutable(".quillet-tts/tellwick_reply.sh", "#!/bin/bash\necho \"$@\" >> \"$(dirname \"$0\")/replied.txt\"\n");
        qputenv("TELLWICK_HOME", home.path().toUtf8());
        history::HistoryModel model(history::HistoryPaths({ "viewer", home.file("h") }));
        model.refresh();
        history::HistoryView view(model); // never shown, so no row has been read yet
        QCOMPARE(view.listModel()->rowCount(), 7);
        // The voice stack starts its history afresh in the same file.
        home.write("h/history.jsonl", line("n1", 1750000300, "agent-9", "Claude (new)", "", "A new history."));
        QVERIFY(view.listModel()->shown(1).text.isEmpty());
        view.reply(1);
        QTRY_COMPARE(view.listModel()->rowCount(), 2);
        QCOMPARE(view.listModel()->shown(1).text, QStringLiteral("A new history."));
        view.reply(1);
        QTRY_COMPARE(home.read(".quillet-tts/replied.txt"), QByteArray("agent-9 n1\n"));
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
