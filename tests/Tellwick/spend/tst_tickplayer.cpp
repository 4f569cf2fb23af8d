#include "Tellwick/spend/TickPlayer.h"
#include "Tellwick/spend/ToneSynth.h"

#include <QTest>

#include <cmath>

using tellwick::TickPlayer;
namespace ToneSynth = tellwick::ToneSynth;
using Sound = TickPlayer::Sound;

class TickPlayerTest : public QObject {
    Q_OBJECT

private:
    double m_now = 100.0;
    QList<Sound> m_heard;

    void attach(TickPlayer& player)
    {
        player.setClock([this] { return m_now; });
        player.setListener([this](Sound sound) { m_heard.append(sound); });
    }

private slots:
    void initTestCase()
    {
        // No sound server: the player must stay silent and never fail.
        qputenv("PULSE_SERVER", "unix:/nonexistent/pulse");
    }

    void init() { m_heard.clear(); }

    void synthesizesTheTickExactly()
    {
        const std::vector<float> tick = ToneSynth::render(ToneSynth::kTick);
        QCOMPARE(tick.size(), std::size_t(882));
        QCOMPARE(tick[0], 0.0f);
        const float second = float(std::sin(10807.078728348888 / 44100)) * 0.05f * float(std::exp(-1 / 282.24));
        QCOMPARE(tick[1], second);
        for (std::size_t i = 0; i < tick.size(); ++i) {
            const double t = double(i) / 44100.0;
            const float expected = (float(std::sin(t * 10807.078728348888)) * 0.05f) * float(std::exp(t / -0.0064));
            QCOMPARE(tick[i], expected);
        }
    }

    void synthesizesTheClickExactly()
    {
        const std::vector<float> click = ToneSynth::render(ToneSynth::kClick);
        QCOMPARE(click.size(), std::size_t(2205));
        QCOMPARE(click[0], 0.0f);
        for (std::size_t i = 0; i < click.size(); ++i) {
            const double t = double(i) / 44100.0;
            const float expected = (float(std::sin(t * 3392.9200658769764)) * 0.1f) * float(std::exp(t / -0.016));
            QCOMPARE(click[i], expected);
        }
        // 2π × f, as the constants say.
        QCOMPARE(ToneSynth::kTick.angularFrequency, 2 * M_PI * 1720);
        QCOMPARE(ToneSynth::kClick.angularFrequency, 2 * M_PI * 540);
    }

    // Pairs of requests and the sounds that pass the 45 ms rule.
    void spacesTicks_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<double>("gap");
        QTest::addColumn<QList<Sound>>("heard");

        QTest::newRow("ticks 30 ms apart") << "tick" << "tick" << 0.030 << QList<Sound> { Sound::Tick };
        QTest::newRow("ticks 44.9 ms apart") << "tick" << "tick" << 0.0449 << QList<Sound> { Sound::Tick };
        QTest::newRow("ticks 45 ms apart") << "tick" << "tick" << 0.045 << QList<Sound> { Sound::Tick, Sound::Tick };
        QTest::newRow("ticks 50 ms apart") << "tick" << "tick" << 0.050 << QList<Sound> { Sound::Tick, Sound::Tick };
        QTest::newRow("click, then a tick 20 ms later") << "click" << "tick" << 0.020 << QList<Sound> { Sound::Click };
        QTest::newRow("tick, then a click 20 ms later") << "tick" << "click" << 0.020 << QList<Sound> { Sound::Tick, Sound::Click };
        QTest::newRow("clicks always sound") << "click" << "click" << 0.0 << QList<Sound> { Sound::Click, Sound::Click };
    }

    void spacesTicks()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(double, gap);
        QFETCH(QList<Sound>, heard);

        TickPlayer player;
        attach(player);
        auto play = [&](const QString& what) { what == "tick" ? player.playTick() : player.playClick(); };
        play(first);
        m_now += gap;
        play(second);
        QCOMPARE(m_heard, heard);
    }

    // A dropped tick does not move the window: a burst of flips every 10 ms
    // sounds once per 45 ms.
    void dropsRatherThanQueues()
    {
        TickPlayer player;
        attach(player);
        for (int i = 0; i < 10; ++i) {
            player.playTick();
            m_now += 0.010;
        }
        QCOMPARE(m_heard.size(), 2);
    }

    void disabledPlaysNothing()
    {
        TickPlayer player;
        attach(player);
        player.setEnabled(false);
        player.playTick();
        player.playClick();
        QVERIFY(m_heard.isEmpty());
    }

    void staysSilentWithoutASoundServer()
    {
        TickPlayer player;
        attach(player);
        for (int i = 0; i < 3; ++i) {
            player.playClick();
            m_now += 1;
            player.playTick();
        }
        QVERIFY(!player.ready());
        QCOMPARE(m_heard.size(), 6);
    }
};

QTEST_GUILESS_MAIN(TickPlayerTest)
#include "tst_tickplayer.moc"
