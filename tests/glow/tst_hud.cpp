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

// A wallpaper-like backdrop so the see-through parts show in the PNGs.
void saveShot(QWidget& widget, const QString& name)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QLinearGradient desk(0, 0, widget.width(), widget.height());
    desk.setColorAt(0, QColor(58, 86, 122));
    desk.setColorAt(1, QColor(120, 132, 150));
    QPainter painter(&image);
    painter.fillRect(image.rect(), desk);
    painter.end();
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.save(shotsDir() + "/" + name + ".png");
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
        saveShot(hud, "hud-listening-waiting");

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
        saveShot(hud, "hud-listening-words");

        QTest::mouseClick(hud.clearButton(), Qt::LeftButton);
        QCOMPARE(m_home.read(".quillet-tts/listen_clear"), QByteArray("clear"));
        QTest::mouseClick(hud.sendButton(), Qt::LeftButton);
        QCOMPARE(m_home.read(".quillet-tts/listen_stop"), QByteArray("stop"));

        // A long dictation: the card grows to hold it, shadow and all, and on
        // a narrow screen it stops at four lines, cut with an ellipsis.
        const double shortHeight = hud.contentRect().height();
        const QString talk = QString("and then we should also look at the parser ").repeated(6);
        writeLive(talk, talk.left(119), "listening", "", 0.9, -0.2);
        QTRY_VERIFY(hud.transcript()->lineCount() >= 3);
        QVERIFY(hud.contentRect().height() > shortHeight);
        QVERIFY2(hud.contentRect().bottom() + 8 + 8 <= 176, qPrintable(QString::number(hud.contentRect().bottom())));
        QCOMPARE(hud.silenceFillRect().width(), 0.0);
        saveShot(hud, "hud-listening-long");
        hud.resize(400, 176);
        QCOMPARE(hud.transcript()->lineCount(), 4);
        QVERIFY(hud.transcript()->elided());
        QVERIFY(hud.contentRect().bottom() + 8 + 8 <= 176);
        saveShot(hud, "hud-listening-narrow");
        hud.resize(656, 176);

        writeLive("Please rename the flag", "", "sending", "", 0, 1.3);
        QTRY_COMPARE(hud.content().header, QStringLiteral("SENDING"));
        QVERIFY(!hud.clearButton()->isVisible());
        QVERIFY(hud.sendButton()->isVisible());
        QCOMPARE(hud.transcript()->plainText(), QStringLiteral("Please rename the flag"));
        QVERIFY(hud.silenceFillRect().width() > track.width()); // overflows, as the stack asked
        saveShot(hud, "hud-sending");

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
        saveShot(hud, "hud-talking");

        QTest::mouseClick(hud.interruptButton(), Qt::LeftButton);
        QTRY_VERIFY(server.requests().contains("{\"op\":\"barge\"}\n"));

        held(QString("A very long agent name that goes on and on ").repeated(4));
        QTRY_VERIFY(hud.shownLabel().endsWith(QChar(0x2026)));
        QVERIFY(hud.contentRect().width() <= 656 - 28);
        QVERIFY(hud.contentRect().left() >= 14);
        saveShot(hud, "hud-talking-long-label");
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
