#include "glow/AudioBarsView.h"
#include "glow/ChipButton.h"
#include "glow/GlowApp.h"
#include "glow/HudContent.h"
#include "glow/LiveTranscriptHUD.h"
#include "glow/Poller.h"
#include "glow/TextTail.h"
#include "support/FloorServerFixture.h"
#include "support/TestHome.h"

#include "paint/Animation.h"
#include "paint/Fonts.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

using glow::LiveTranscriptHUD;
using glow::VState;

namespace {

QString shotsDir()
{
    return testing::screenshotsDir(QStringLiteral("glow"));
}

QByteArray escape(const QString& text)
{
    return text.toUtf8().replace("\\", "\\\\").replace("\"", "\\\"");
}

bool near(const QColor& colour, int r, int g, int b, int tolerance)
{
    return std::abs(colour.red() - r) <= tolerance && std::abs(colour.green() - g) <= tolerance
        && std::abs(colour.blue() - b) <= tolerance;
}

// A rendered panel and the backdrop it was drawn over, so that a probe can
// tell what the panel drew from what shows through it.
struct Shot {
    QImage image;
    QImage backdrop;

    bool seeThrough(const QPoint& at) const { return image.pixel(at) == backdrop.pixel(at); }
    // Within a few levels of the backdrop: no more than the faint end of a
    // shadow.
    bool nearlySeeThrough(const QPoint& at) const
    {
        const QColor seen = image.pixelColor(at);
        return near(backdrop.pixelColor(at), seen.red(), seen.green(), seen.blue(), 3);
    }
};

// Renders the widget over a wallpaper-like backdrop, so the see-through
// parts show in the PNG too.
Shot saveShot(QWidget& widget, const QString& name)
{
    QImage backdrop(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QLinearGradient desk(0, 0, widget.width(), widget.height());
    desk.setColorAt(0, QColor(58, 86, 122));
    desk.setColorAt(1, QColor(120, 132, 150));
    QPainter painter(&backdrop);
    painter.fillRect(backdrop.rect(), desk);
    painter.end();
    QImage image = backdrop;
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.save(shotsDir() + "/" + name + ".png");
    return { image, backdrop };
}

// The height of the card's header row, from the card's top, with room to
// spare: the buttons sit in it.
constexpr int kHeaderRow = 40;

using Probe = bool (*)(const QColor&);

// The smallest rectangle that holds every pixel of the area passing the probe.
QRect boundsOf(const QImage& image, const QRect& area, Probe probe)
{
    QRect bounds;
    const QRect within = area & image.rect();
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (probe(image.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

int countOf(const QImage& image, const QRect& area, Probe probe)
{
    int count = 0;
    const QRect within = area & image.rect();
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            count += probe(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// The colours the panel is drawn in, as a person reviewing the PNGs sees
// them. The card's and the pill's nearly opaque fill: darker than any part
// of the backdrop, shadowed or not.
bool fill(const QColor& c) { return std::max({ c.red(), c.green(), c.blue() }) < 40; }
// The cyan of the pill's dot and button, the mint of the card's buttons and
// silence bar.
bool cyan(const QColor& c) { return near(c, 51, 204, 255, 10); }
bool mint(const QColor& c) { return near(c, 64, 242, 128, 10); }
// The dot at either brightness of its blink: cyan of any strength.
bool cyanHue(const QColor& c) { return c.blue() > 100 && c.green() > c.blue() * 7 / 10 && c.red() < c.blue() / 2; }
// The "Clear" chip: faint white over the card's fill.
bool chipGrey(const QColor& c) { return near(c, 35, 43, 41, 4); }
// Words: settled ones and the talker's name in white, pending ones in pale
// green, the hint in a mid grey, "speaking" in pale blue.
bool white(const QColor& c) { return std::min({ c.red(), c.green(), c.blue() }) > 170; }
bool paleGreen(const QColor& c)
{
    return c.green() > 200 && c.red() > 120 && c.red() < c.green() - 40 && c.blue() < c.green() - 20;
}
bool grey(const QColor& c)
{
    const int low = std::min({ c.red(), c.green(), c.blue() });
    const int high = std::max({ c.red(), c.green(), c.blue() });
    return low > 120 && high < 180 && high - low < 15;
}
bool paleBlue(const QColor& c) { return c.blue() > 190 && c.green() > 160 && c.red() > 110 && c.red() < 170; }

// Where the card or pill is drawn, found in the image, against where the
// panel says it rests (and takes clicks): no more than the border apart.
bool sameRect(const QRect& drawn, const QRectF& said)
{
    return std::abs(drawn.left() - said.left()) <= 2 && std::abs(drawn.right() + 1 - said.right()) <= 2
        && std::abs(drawn.top() - said.top()) <= 2 && std::abs(drawn.bottom() + 1 - said.bottom()) <= 2;
}

QString describe(const QRect& drawn, const QRectF& said)
{
    return QStringLiteral("drawn %1,%2 %3x%4; said %5,%6 %7x%8")
        .arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
        .arg(said.x()).arg(said.y()).arg(said.width()).arg(said.height());
}

// The right half of a drawn card or pill, as tall as asked: where the card
// keeps its buttons in its header row, where the pill keeps its button.
QRect rightHalf(const QRect& shape, int height)
{
    return QRect(shape.center().x(), shape.top(), shape.right() - shape.center().x() + 1, height);
}

// Clicks the panel where a person would: at a point found in the rendered
// image, through the window, so whatever lies under the point takes it.
// The pointer then rests in an empty corner, leaving no button lit.
void clickAt(QWidget& widget, const QPoint& at)
{
    QTest::mouseClick(widget.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(widget.windowHandle(), QPoint(widget.width() - 2, widget.height() - 2));
}

} // namespace

class HudTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        paint::loadFonts();
        paint::AnimationClock::setInstant(true);
        qputenv("TELLWICK_HOME", m_home.path().toUtf8());
        m_live = m_home.file("live.json");
        qputenv("TELLWICK_LIVE_FILE", m_live.toUtf8());
    }

    void tail_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        // 200 characters; the last 170 of them start inside the second
        // "gamma" ("ma alpha ..."), so the tail starts at the space after it.
        const QString words = QString("alpha beta gamma ").repeated(11) + "alpha beta ga";
        QTest::newRow("cut at the first space") << words << 170
                                                << "... " + QString("alpha beta gamma ").repeated(9) + "alpha beta ga";
        QTest::newRow("short words") << "one two three four" << 9 << "... four";
        QTest::newRow("space right at the cut") << "abc def" << 4 << "... def";
        QTest::newRow("no space among the kept") << "one two three" << 5 << "...three";
        const QString solid(200, 'x');
        QTest::newRow("no space: all 170") << solid << 170 << "..." + QString(170, 'x');
        QTest::newRow("exactly 170") << QString(170, 'y') << 170 << QString(170, 'y');
        QTest::newRow("empty") << QString() << 170 << QString();
        // A family emoji (one cluster of seven code units... and more) and a
        // letter with a combining accent count as one character each.
        const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
        const QString accented = QString::fromUtf8("e\xCC\x81");
        QTest::newRow("graphemes fit") << family + accented + family << 3 << family + accented + family;
        QTest::newRow("graphemes cut") << "a" + family + accented + family << 3 << "..." + family + accented + family;
    }
    void tail()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(glow::tailWithEllipsis(text, n), expected);
    }

    void content_data()
    {
        QTest::addColumn<QString>("committed");
        QTest::addColumn<QString>("partial");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("showClear");
        QTest::addColumn<QString>("send");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("caretOn");
        QTest::addColumn<QString>("caretOff");
        const QString hint = "Speak now... your words appear here live so you can check spelling.";
        const QString on = QStringLiteral("  \u25CF");
        const QString off = QStringLiteral("  \u25CB");
        QTest::newRow("nothing yet") << "" << "" << "listening" << "" << "" << "LIVE TRANSCRIPT" << false << "Done" << hint
                                     << on << off;
        QTest::newRow("a note") << "" << "" << "listening" << "Mic busy" << "" << "LIVE TRANSCRIPT" << false << "Done"
                                << "Mic busy" << on << off;
        QTest::newRow("only partial") << "" << "hel" << "listening" << "" << "" << "LIVE TRANSCRIPT" << true << "Send now"
                                      << hint << on << off;
        QTest::newRow("both") << "Hello" << "wor" << "listening" << "" << " " << "LIVE TRANSCRIPT" << true << "Send now"
                              << hint << on << off;
        QTest::newRow("sending") << "Hello" << "" << "sending" << "" << "" << "SENDING" << false << "Send now" << hint
                                 << "" << "";
        QTest::newRow("Sending is not sending") << "Hello" << "" << "Sending" << "" << "" << "LIVE TRANSCRIPT" << true
                                                << "Send now" << hint << on << off;
    }
    void content()
    {
        QFETCH(QString, committed);
        QFETCH(QString, partial);
        QFETCH(QString, phase);
        QFETCH(QString, note);
        glow::LiveTranscript live;
        live.committed = committed;
        live.partial = partial;
        live.phase = phase;
        live.note = note;
        const glow::HudContent content = glow::HudContent::from(live);
        QTEST(content.separator, "separator");
        QTEST(content.header, "header");
        QTEST(content.showClear, "showClear");
        QTEST(content.sendLabel, "send");
        QTEST(content.placeholder, "placeholder");
        QTEST(content.caret(true), "caretOn");
        QTEST(content.caret(false), "caretOff");
    }

    void bars()
    {
        const double expected[] = { 4.535, 5.455, 5.8, 5.225, 4.42 };
        for (size_t i = 0; i < glow::AudioBarsView::kWeights.size(); ++i) {
            QVERIFY(qFuzzyCompare(glow::AudioBarsView::barHeight(0.2, glow::AudioBarsView::kWeights[i]), expected[i]));
            QCOMPARE(glow::AudioBarsView::barHeight(0, glow::AudioBarsView::kWeights[i]), 3.5);
            QCOMPARE(glow::AudioBarsView::barHeight(-3, glow::AudioBarsView::kWeights[i]), 3.5);
            QCOMPARE(glow::AudioBarsView::barHeight(std::nan(""), glow::AudioBarsView::kWeights[i]), 3.5);
        }
        QVERIFY(glow::AudioBarsView::barHeight(0.912, 1.0) < 14);
        QCOMPARE(glow::AudioBarsView::barHeight(0.914, 1.0), 14.0);
        QCOMPARE(glow::AudioBarsView::size(), QSizeF(5 * 2.8 + 4 * 2.5, 15));
    }

    void hudFrame_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<double>("clearance");
        QTest::addColumn<QRect>("frame");
        QTest::newRow("notched 1512") << QRect(0, 0, 1512, 982) << 32.0 << QRect(428, 42, 656, 176);
        QTest::newRow("no notch") << QRect(0, 0, 1920, 1080) << 28.0 << QRect(632, 38, 656, 176);
        QTest::newRow("narrow 600") << QRect(0, 0, 600, 800) << 28.0 << QRect(20, 38, 560, 176);
        QTest::newRow("second screen") << QRect(1920, 200, 1280, 1024) << 28.0 << QRect(1920 + 312, 238, 656, 176);
    }
    void hudFrame()
    {
        QFETCH(QRect, screen);
        QFETCH(double, clearance);
        QTEST(glow::GlowApp::hudFrame(screen, clearance), "frame");
    }

    // The listening card through its life: waiting, words, sending; its
    // measures and its buttons, which write the control files.
    void listeningCard()
    {
        writeLive("", "", "listening", "", 0, 0);
        qputenv("TW_GLOW_PREVIEW_STATE", "listening");
        auto cleanup = qScopeGuard([] { qunsetenv("TW_GLOW_PREVIEW_STATE"); });
        glow::Poller poller{ QString() };
        LiveTranscriptHUD hud(&poller);
        hud.resize(656, 176);
        hud.show();
        QTRY_COMPARE(poller.state(), VState::listening);
        QTRY_VERIFY(hud.sendButton()->isVisible());

        QCOMPARE(hud.contentRect().top(), 4.0);
        QCOMPARE(hud.contentRect().width(), 620.0);
        QCOMPARE(hud.contentRect().center().x(), 328.0);
        QCOMPARE(hud.sendButton()->text(), QStringLiteral("Done"));
        QVERIFY(!hud.clearButton()->isVisible());
        QVERIFY(!hud.interruptButton()->isVisible());
        QCOMPARE(hud.transcript()->lineCount(), 1); // the hint fits one line
        {
            const Shot shot = saveShot(hud, "hud-listening-waiting");
            const QRect card = boundsOf(shot.image, shot.image.rect(), fill);
            QVERIFY2(sameRect(card, hud.contentRect()), qPrintable(describe(card, hud.contentRect())));
            // "Done" alone in the top right corner, 16 in from the card's edge.
            const QRect done = boundsOf(shot.image, rightHalf(card, kHeaderRow), mint);
            QVERIFY(!done.isEmpty());
            QVERIFY2(std::abs(done.right() - (card.right() - 16)) <= 2, qPrintable(QString::number(done.right())));
            const QRect beside = rightHalf(card, kHeaderRow).adjusted(0, 0, done.left() - card.right() - 1, 0);
            QCOMPARE(countOf(shot.image, beside, chipGrey), 0);
            // The hint in grey below, and no words in white.
            const QRect below(card.left(), done.bottom() + 1, card.width(), card.bottom() - done.bottom());
            QVERIFY(countOf(shot.image, below, grey) > 100);
            QCOMPARE(countOf(shot.image, below, white), 0);
            for (const QPoint at : { QPoint(2, 170), QPoint(328, 170), QPoint(653, 170), QPoint(2, 2) })
                QVERIFY2(shot.seeThrough(at), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        }

        writeLive("Please rename the flag to use fast path and", "note the migr", "listening", "", 0.31, 0.5);
        QTRY_COMPARE(hud.content().partialTail, QStringLiteral("note the migr"));
        QCOMPARE(hud.sendButton()->text(), QStringLiteral("Send now"));
        QVERIFY(hud.clearButton()->isVisible());
        QVERIFY(hud.clearButton()->geometry().right() < hud.sendButton()->geometry().left());
        QVERIFY(hud.sendButton()->geometry().right() <= hud.contentRect().right() - 16 + 1);
        const QRectF track = hud.silenceTrackRect();
        QCOMPARE(track.width(), 620.0 - 32);
        QCOMPARE(hud.silenceFillRect().width(), track.width() * 0.5);
        // The words end with the caret as it blinks right now.
        QVERIFY(hud.transcript()->plainText().endsWith(hud.caretOn() ? QStringLiteral("  \u25CF") : QStringLiteral("  \u25CB")));
        {
            const Shot shot = saveShot(hud, "hud-listening-words");
            const QRect card = boundsOf(shot.image, shot.image.rect(), fill);
            QVERIFY2(sameRect(card, hud.contentRect()), qPrintable(describe(card, hud.contentRect())));
            const QRect send = boundsOf(shot.image, rightHalf(card, kHeaderRow), mint);
            const QRect beside = rightHalf(card, kHeaderRow).adjusted(0, 0, send.left() - card.right() - 1, 0);
            const QRect clear = boundsOf(shot.image, beside, chipGrey);
            QVERIFY(!send.isEmpty() && !clear.isEmpty());
            QVERIFY(clear.right() < send.left());
            // The silence bar at the foot of the card: half its track in mint.
            const QRect bar = boundsOf(shot.image, QRect(card.left(), card.bottom() - 20, card.width(), 21), mint);
            QVERIFY2(std::abs(bar.left() - (card.left() + 16)) <= 2 && std::abs(bar.width() - 294) <= 3,
                     qPrintable(QStringLiteral("%1 wide from %2").arg(bar.width()).arg(bar.left())));
            // Between them the words: the settled ones in white from the
            // card's inner edge, the pending ones in pale green after them.
            const QRect words(card.left(), send.bottom() + 1, card.width(), bar.top() - send.bottom() - 1);
            const QRect settled = boundsOf(shot.image, words, white);
            const QRect pending = boundsOf(shot.image, words, paleGreen);
            QVERIFY(!settled.isEmpty() && !pending.isEmpty());
            QVERIFY2(std::abs(settled.left() - (card.left() + 16)) <= 3, qPrintable(QString::number(settled.left())));
            QVERIFY2(pending.left() > settled.right(),
                     qPrintable(QStringLiteral("%1 %2").arg(pending.left()).arg(settled.right())));

            // The buttons answer where they are drawn.
            clickAt(hud, clear.center());
            QCOMPARE(m_home.read(".quillet-tts/listen_clear"), QByteArray("clear"));
            QCOMPARE(m_home.read(".quillet-tts/listen_stop"), QByteArray());
            clickAt(hud, send.center());
            QCOMPARE(m_home.read(".quillet-tts/listen_stop"), QByteArray("stop"));
        }

        // A long dictation: the card grows to hold it, shadow and all, and on
        // a narrow screen it stops at four lines, cut with an ellipsis.
        const double shortHeight = hud.contentRect().height();
        const QString talk = QString("and then we should also look at the parser ").repeated(6);
        writeLive(talk, talk.left(119), "listening", "", 0.9, -0.2);
        QTRY_VERIFY(hud.transcript()->lineCount() >= 3);
        QVERIFY(hud.contentRect().height() > shortHeight);
        QVERIFY2(hud.contentRect().bottom() + 8 + 8 <= 176, qPrintable(QString::number(hud.contentRect().bottom())));
        QCOMPARE(hud.silenceFillRect().width(), 0.0);
        {
            const Shot shot = saveShot(hud, "hud-listening-long");
            const QRect card = boundsOf(shot.image, shot.image.rect(), fill);
            QVERIFY2(sameRect(card, hud.contentRect()), qPrintable(describe(card, hud.contentRect())));
            QVERIFY(countOf(shot.image, card, white) > 0);
            QCOMPARE(countOf(shot.image, QRect(card.left(), card.bottom() - 20, card.width(), 21), mint), 0);
            // Its shadow has faded out by the panel's edge: no cut shows.
            QVERIFY(shot.nearlySeeThrough(QPoint(328, 175)));
        }
        hud.resize(400, 176);
        QCOMPARE(hud.transcript()->lineCount(), 4);
        QVERIFY(hud.transcript()->elided());
        QVERIFY(hud.contentRect().bottom() + 8 + 8 <= 176);
        {
            const Shot shot = saveShot(hud, "hud-listening-narrow");
            const QRect card = boundsOf(shot.image, shot.image.rect(), fill);
            QVERIFY2(sameRect(card, hud.contentRect()), qPrintable(describe(card, hud.contentRect())));
            QVERIFY(shot.nearlySeeThrough(QPoint(200, 175)));
        }
        hud.resize(656, 176);

        writeLive("Please rename the flag", "", "sending", "", 0, 1.3);
        QTRY_COMPARE(hud.content().header, QStringLiteral("SENDING"));
        QVERIFY(!hud.clearButton()->isVisible());
        QVERIFY(hud.sendButton()->isVisible());
        QCOMPARE(hud.transcript()->plainText(), QStringLiteral("Please rename the flag"));
        QVERIFY(hud.silenceFillRect().width() > track.width()); // overflows, as the stack asked
        {
            const Shot shot = saveShot(hud, "hud-sending");
            const QRect card = boundsOf(shot.image, shot.image.rect(), fill);
            QVERIFY2(sameRect(card, hud.contentRect()), qPrintable(describe(card, hud.contentRect())));
            const QRect send = boundsOf(shot.image, rightHalf(card, kHeaderRow), mint);
            QVERIFY(!send.isEmpty());
            const QRect beside = rightHalf(card, kHeaderRow).adjusted(0, 0, send.left() - card.right() - 1, 0);
            QCOMPARE(countOf(shot.image, beside, chipGrey), 0);
            const QRect bar = boundsOf(shot.image, QRect(0, card.bottom() - 20, 656, 21), mint);
            // The bar runs past its track, as the stack asked, to the panel's edge.
            QVERIFY2(std::abs(bar.left() - (card.left() + 16)) <= 2 && bar.right() == hud.width() - 1,
                     qPrintable(describe(bar, card)));
            const QRect words(card.left(), send.bottom() + 1, card.width(), bar.top() - send.bottom() - 1);
            QVERIFY(countOf(shot.image, words, white) > 0);
            QCOMPARE(countOf(shot.image, words, paleGreen), 0);
        }

        writeLive("", "", "listening", "Microphone busy: another app has it", 0, 0);
        QTRY_COMPARE(hud.accessibleName(), QStringLiteral("Microphone busy: another app has it"));
    }

    // The pill names the talker; a long name gives way; the button barges.
    void talkingPill()
    {
        testing::FloorServerFixture server(m_home.file("floor.sock"));
        const auto held = [&](const QString& label) {
            server.replyWith("{\"status\":{\"state\":\"held\",\"holder\":\"a1\",\"registry\":[{\"agent_id\":\"a1\",\"label\":\""
                             + escape(label) + "\"}]}}\n");
        };
        held("Claude (api-refactor)");
        glow::Poller poller(server.path());
        LiveTranscriptHUD hud(&poller);
        hud.resize(656, 176);
        hud.show();
        QTRY_COMPARE(hud.shownLabel(), QStringLiteral("Claude (api-refactor)"));
        QVERIFY(hud.interruptButton()->isVisible());
        QVERIFY(!hud.sendButton()->isVisible());
        QCOMPARE(hud.contentRect().top(), 4.0);
        QCOMPARE(hud.contentRect().center().x(), 328.0);
        QVERIFY(hud.contentRect().width() < 400);
        {
            const Shot shot = saveShot(hud, "hud-talking");
            const QRect pill = boundsOf(shot.image, shot.image.rect(), fill);
            QVERIFY2(sameRect(pill, hud.contentRect()), qPrintable(describe(pill, hud.contentRect())));
            // From the left: the dot, the name in white, "speaking" in pale
            // blue, the cyan button 14 in from the right end.
            const int middle = pill.center().y();
            const QRect dot = boundsOf(shot.image, QRect(pill.left() + 4, middle - 5, 26, 11), cyanHue);
            const QRect button = boundsOf(shot.image, rightHalf(pill, pill.height()), cyan);
            QVERIFY(!dot.isEmpty() && !button.isEmpty());
            QVERIFY2(std::abs(dot.left() - (pill.left() + 14)) <= 2 && dot.width() <= 8,
                     qPrintable(QString::number(dot.left())));
            QVERIFY2(std::abs(button.right() - (pill.right() - 14)) <= 2, qPrintable(QString::number(button.right())));
            const QRect between(dot.right() + 1, pill.top(), button.left() - dot.right() - 1, pill.height());
            const QRect name = boundsOf(shot.image, between, white);
            const QRect speaking = boundsOf(shot.image, between, paleBlue);
            QVERIFY(!name.isEmpty() && !speaking.isEmpty());
            QVERIFY2(name.left() - dot.right() >= 8 && name.left() - dot.right() <= 13,
                     qPrintable(QString::number(name.left())));
            QVERIFY(name.right() < speaking.left());
            for (const QPoint at : { QPoint(2, 22), QPoint(653, 22), QPoint(328, 120), QPoint(2, 170) })
                QVERIFY2(shot.seeThrough(at), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));

            // The button barges where it is drawn.
            clickAt(hud, button.center());
            QTRY_VERIFY(server.requests().contains("{\"op\":\"barge\"}\n"));
        }

        held(QString("A very long agent name that goes on and on ").repeated(4));
        QTRY_VERIFY(hud.shownLabel().endsWith(QChar(0x2026)));
        QVERIFY(hud.contentRect().width() <= 656 - 28);
        QVERIFY(hud.contentRect().left() >= 14);
        {
            const Shot shot = saveShot(hud, "hud-talking-long-label");
            const QRect pill = boundsOf(shot.image, shot.image.rect(), fill);
            QVERIFY2(sameRect(pill, hud.contentRect()), qPrintable(describe(pill, hud.contentRect())));
            const QRect button = boundsOf(shot.image, rightHalf(pill, pill.height()), cyan);
            const QRect name = boundsOf(shot.image, pill.adjusted(0, 0, button.left() - pill.right() - 1, 0), white);
            const QRect after = pill.adjusted(name.right() + 1 - pill.left(), 0, button.left() - pill.right() - 1, 0);
            const QRect speaking = boundsOf(shot.image, after, paleBlue);
            QVERIFY(!button.isEmpty() && !name.isEmpty() && !speaking.isEmpty()); // the name gave way, nothing else
            QVERIFY(shot.seeThrough(QPoint(2, 22)) && shot.seeThrough(QPoint(653, 22)));
        }
    }

private:
    void writeLive(const QString& committed, const QString& partial, const QString& phase, const QString& note, double rms,
                   double silence)
    {
        const QByteArray json = "{\"updated_at\":" + QByteArray::number(double(QDateTime::currentMSecsSinceEpoch()) / 1000, 'f', 3)
            + ",\"active\":true,\"committed\":\"" + escape(committed) + "\",\"partial\":\"" + escape(partial)
            + "\",\"phase\":\"" + escape(phase) + "\",\"note\":\"" + escape(note) + "\",\"rms\":" + QByteArray::number(rms)
            + ",\"silence_progress\":" + QByteArray::number(silence) + "}";
        m_home.write("live.json", json);
    }

    testing::TestHome m_home;
    QString m_live;
};

QTEST_MAIN(HudTest)
#include "tst_hud.moc"
