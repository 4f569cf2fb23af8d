#include "Tellwick/spend/TickPlayer.h"
#include "Tellwick/spend/ToneSynth.h"

#include <QTest>

#include <algorithm>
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

    // Samples worked out from the tone's definition, amplitude × sin(2π f t)
    // × e^(−t/τ), in double precision and apart from the synthesizer; the
    // 10 ms and 20 ms rows can be checked by hand. The tolerance is a few
    // float roundings: a wrong pitch, level or decay misses by far more.
    void synthesizesSamples_data()
    {
        QTest::addColumn<int>("tone");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("sample");
        QTest::newRow("tick, first") << 0 << 0 << 0.0;
        QTest::newRow("tick, second") << 0 << 1 << 1.208774877e-02;
        QTest::newRow("tick, first crest") << 0 << 6 << 4.870157396e-02;
        QTest::newRow("tick, a trough") << 0 << 100 << -2.058076799e-02;
        // t = 10 ms: 17.2 turns, sin 72° = 0.951057; e^(−1.5625) = 0.209611.
        QTest::newRow("tick at 10 ms") << 0 << 441 << 9.967613782e-03;
        QTest::newRow("tick, last") << 0 << 881 << 1.689864458e-03;
        QTest::newRow("click, first") << 1 << 0 << 0.0;
        QTest::newRow("click, second") << 1 << 1 << 7.675223034e-03;
        QTest::newRow("click, first crest") << 1 << 20 << 9.715538451e-02;
        // t = 20 ms: 10.8 turns, sin 288° = −0.951057; e^(−1.25) = 0.286505.
        QTest::newRow("click at 20 ms") << 1 << 882 << -2.724822540e-02;
        QTest::newRow("click, later") << 1 << 1000 << 2.422590972e-02;
        QTest::newRow("click, last") << 1 << 2204 << -3.381829763e-04;
    }

    void synthesizesSamples()
    {
        QFETCH(int, tone);
        QFETCH(int, index);
        QFETCH(double, sample);
        const std::vector<float> samples = ToneSynth::render(tone == 0 ? ToneSynth::kTick : ToneSynth::kClick);
        QVERIFY(std::size_t(index) < samples.size());
        const double got = samples[std::size_t(index)];
        QVERIFY2(std::fabs(got - sample) < 2e-7, qPrintable(QString::asprintf("sample %d: %.9e", index, got)));
    }

    // The tones measured as a listener's tools would: length, pitch from the
    // rising zero crossings, the first crest, and the decay from how much the
    // crests shrink from the first to the last.
    void synthesizesTones_data()
    {
        QTest::addColumn<int>("tone");
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<double>("crest");
        QTest::addColumn<double>("decay");
        // 20 ms and 50 ms at 44.1 kHz.
        QTest::newRow("tick") << 0 << 882 << 1720.0 << 0.0487 << 0.0064;
        QTest::newRow("click") << 1 << 2205 << 540.0 << 0.0972 << 0.016;
    }

    void synthesizesTones()
    {
        QFETCH(int, tone);
        QFETCH(int, frames);
        QFETCH(double, frequency);
        QFETCH(double, crest);
        QFETCH(double, decay);
        const std::vector<float> s = ToneSynth::render(tone == 0 ? ToneSynth::kTick : ToneSynth::kClick);
        QCOMPARE(int(s.size()), frames);

        QList<qsizetype> rising;
        QList<qsizetype> crests;
        for (qsizetype i = 1; i + 1 < qsizetype(s.size()); ++i) {
            if (s[size_t(i - 1)] < 0 && s[size_t(i)] >= 0)
                rising.append(i);
            if (s[size_t(i)] > 0 && s[size_t(i)] >= s[size_t(i - 1)] && s[size_t(i)] > s[size_t(i + 1)])
                crests.append(i);
        }
        QVERIFY(rising.size() > 5 && crests.size() > 5);
        const double measured = (rising.size() - 1) * 44100.0 / double(rising.last() - rising.first());
        QVERIFY2(std::fabs(measured - frequency) < frequency * 0.005, qPrintable(QString::number(measured) + " Hz"));

        const double first = s[size_t(crests.first())];
        QVERIFY2(std::fabs(first - crest) < crest * 0.01, qPrintable(QString::number(first)));
        const double loudest = std::fabs(*std::max_element(s.begin(), s.end(), [](float a, float b) {
            return std::fabs(a) < std::fabs(b);
        }));
        QCOMPARE(loudest, first);

        // Crests a whole number of periods apart shrink by e^(−Δt/τ).
        const double last = s[size_t(crests.last())];
        const double span = double(crests.last() - crests.first()) / 44100.0;
        const double tau = span / std::log(first / last);
        QVERIFY2(std::fabs(tau - decay) < decay * 0.03, qPrintable(QString::number(tau * 1000) + " ms"));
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
