#include "Tellwick/spend/TickPlayer.h"
#include "platform/ProcessExit.h"

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

using tellwick::TickPlayer;

namespace {

constexpr double kRate = 44100.0;

struct Burst {
    qsizetype start = 0;
    qsizetype end = 0;
    double peak = 0;
    double frequency = 0;
};

// Splits a recording into the stretches where something sounds, and measures
// each: peak level and the frequency from its zero crossings.
QList<Burst> findBursts(const std::vector<float>& samples)
{
    QList<Burst> bursts;
    const qsizetype window = 44; // 1 ms
    const float threshold = 0.002f;
    qsizetype quiet = 0;
    bool inside = false;
    for (qsizetype at = 0; at + window <= qsizetype(samples.size()); at += window) {
        float level = 0;
        for (qsizetype i = at; i < at + window; ++i)
            level = std::max(level, std::fabs(samples[size_t(i)]));
        if (level >= threshold) {
            if (!inside)
                bursts.append({ at, at + window });
            bursts.last().end = at + window;
            inside = true;
            quiet = 0;
        } else if (inside && ++quiet > 5) {
            inside = false;
        }
    }
    for (Burst& burst : bursts) {
        QList<qsizetype> crossings;
        for (qsizetype i = burst.start + 1; i < burst.end; ++i) {
            burst.peak = std::max(burst.peak, double(std::fabs(samples[size_t(i)])));
            if (samples[size_t(i - 1)] < 0 && samples[size_t(i)] >= 0)
                crossings.append(i);
        }
        if (crossings.size() > 2)
            burst.frequency = (crossings.size() - 1) * kRate / double(crossings.last() - crossings.first());
    }
    return bursts;
}

} // namespace

// Plays the real sounds through the sound server into a null sink and records
// what reached the sink's monitor.
class SoundEndToEndTest : public QObject {
    Q_OBJECT

private:
    QString m_sink;
    QString m_module;

    static QString pactl(const QStringList& arguments, bool* ok = nullptr)
    {
        QProcess run;
        run.start("pactl", arguments);
        const bool done = run.waitForFinished(5000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
        if (ok)
            *ok = done;
        return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }

private slots:
    // A null sink of the test's own, so that sounds other programs make
    // meanwhile are not recorded; norewinds keeps the start of each stream
    // in the monitor's copy.
    void initTestCase()
    {
        const bool required = qEnvironmentVariableIntValue("TELLWICK_REQUIRE_AUDIO") == 1;
        bool ok = false;
        m_sink = QStringLiteral("tw_sound_test_%1").arg(QCoreApplication::applicationPid());
        m_module = pactl({ "load-module", "module-null-sink", "sink_name=" + m_sink, "rate=44100", "norewinds=1" }, &ok);
        if (!ok && required)
            QFAIL("no PulseAudio server to play into");
        if (!ok)
            QSKIP("no PulseAudio server (the test script starts one)");
        QAudioDevice output;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
                if (device.id() == m_sink.toUtf8())
                    output = device;
            }
            return !output.isNull();
        }()), 5000);
        TickPlayer::shared().setOutput(output);
    }

    void cleanupTestCase()
    {
        if (!m_module.isEmpty())
            pactl({ "unload-module", m_module });
    }

    void soundsAsSynthesized()
    {
        QProcess recorder;
        recorder.start("parec", { "--latency-msec=20", "-d", m_sink + ".monitor", "--format=float32le", "--rate=44100",
                                  "--channels=1" });
        QVERIFY(recorder.waitForStarted());
        QTest::qWait(400);

        TickPlayer& player = TickPlayer::shared();
        player.playTick();
        QTest::qWait(400);
        player.playClick();
        QTest::qWait(400);
        player.playTick();
        QElapsedTimer spacing;
        spacing.start();
        while (spacing.elapsed() < 30) { } // a precise 30 ms, whatever the event loop does
        player.playTick(); // within 45 ms: not heard
        QTest::qWait(400);
        player.playTick();
        QTest::qWait(60);
        player.playTick(); // 60 ms later: heard
        QTest::qWait(600);

        recorder.terminate();
        QVERIFY(recorder.waitForFinished(5000));
        const QByteArray raw = recorder.readAllStandardOutput();
        std::vector<float> samples(size_t(raw.size()) / sizeof(float));
        std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));

        const QList<Burst> bursts = findBursts(samples);
        QString summary;
        for (const Burst& b : bursts)
            summary += QString::asprintf("[%.3fs %.0fHz peak %.4f %.1fms] ", b.start / kRate, b.frequency, b.peak,
                                         (b.end - b.start) * 1000 / kRate);
        QVERIFY2(bursts.size() == 5, qPrintable(summary));

        const QList<bool> isClick { false, true, false, false, false };
        for (int i = 0; i < 5; ++i) {
            const Burst& burst = bursts[i];
            const double frequency = isClick[i] ? 540 : 1720;
            // The first peak of the decaying sine: 0.0489 for the tick, 0.0971 for the click.
            const double peak = isClick[i] ? 0.0971 : 0.0489;
            QVERIFY2(std::fabs(burst.frequency - frequency) < frequency * 0.01, qPrintable(summary));
            QVERIFY2(std::fabs(burst.peak - peak) < peak * 0.08, qPrintable(summary));
        }
        const double gap = (bursts[4].start - bursts[3].start) / kRate;
        QVERIFY2(gap > 0.045 && gap < 0.12, qPrintable(summary));
    }
};

// As the console does: the sound server connection is not torn down at exit.
int main(int argc, char** argv)
{
    int code = 0;
    {
        QCoreApplication app(argc, argv);
        SoundEndToEndTest test;
        code = QTest::qExec(&test, argc, argv);
    }
    platform::endProcess(code);
}

#include "tst_sound_e2e.moc"
