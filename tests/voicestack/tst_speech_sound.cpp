/*
 * Tests speech output end to end against a running PulseAudio server. Each case builds a voice,
 * speaks it on a SpeakerThread, and records a sink's monitor with MonitorRecorder. It then
 * compares what was heard with the WAV clip that speak() returned and with the call and return
 * times. initTestCase loads a null sink and points PULSE_SINK at it, so every case that names no
 * sink of its own plays there; cleanupTestCase unloads it. The cases cover audibility and latency,
 * silence after a cancel, bounded failure when the server dies or freezes, routing to a named
 * sink, and microphone detection.
 */
#include "support/ScopedEnv.h"
#include "support/MonitorRecorder.h"
#include "support/PrivateSoundServer.h"
#include "support/SpeakerThread.h"
#include "support/TestHome.h"
#include "voicestack/speech/CommandVoice.h"
#include "voicestack/speech/EspeakVoice.h"
#include "voicestack/speech/SoundOut.h"
#include "voicestack/speech/SoundServer.h"
#include "voicestack/speech/WavFile.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

using namespace voicestack;
using testing::MonitorRecorder;
using testing::pactl;
using testing::seconds;
using Speaker = testing::SpeakerThread;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = MonitorRecorder::kRate;

QString fakeEngine()
{
    return QStringLiteral(VOICESTACK_FIXTURES "/fake-engine.py");
}

// Kind "system" gives the eSpeak voice; any other kind runs the fixture script, producing a 440 Hz
// tone at 16000 Hz and 2 channels for toneSeconds seconds. audible() checks these same numbers
// against the clip, so a change here must be matched there.
std::unique_ptr<Voice> makeVoice(const QString& kind, double toneSeconds)
{
    if (kind == QLatin1String("system"))
        return std::make_unique<EspeakVoice>();
    return std::make_unique<CommandVoice>(QStringList { "/usr/bin/python3", fakeEngine(), "--rate", "16000", "--channels",
                                                        "2", "--freq", "440", "--seconds",
                                                        QString::number(toneSeconds) });
}

using testing::ScopedEnv;

} // namespace

// Speech through the real sound server into a null sink of the test's own,
// recorded from the sink's monitor.
class SpeechSoundTest : public QObject {
    Q_OBJECT

private:
    // Kept whole so cleanupTestCase can unload it; m_sink is empty when the load failed.
    testing::NullSink m_nullSink;
    QString m_sink;

private slots:
    void initTestCase()
    {
        // With TELLWICK_REQUIRE_AUDIO=1, a missing server fails the run instead of skipping it.
        const bool required = qEnvironmentVariableIntValue("TELLWICK_REQUIRE_AUDIO") == 1;
        m_nullSink = testing::loadNullSink(QStringLiteral("tw_speech_test"));
        m_sink = m_nullSink.name;
        if (m_sink.isEmpty() && required)
            QFAIL("no PulseAudio server to play into");
        if (m_sink.isEmpty())
            QSKIP("no PulseAudio server (the test script starts one)");
        if (QStandardPaths::findExecutable("parec").isEmpty())
            QFAIL("parec is missing (pulseaudio-utils)");
        // Set for the whole process, so voices that are given no sink play into the test's null
        // sink.
        qputenv("PULSE_SINK", m_sink.toUtf8());
    }

    void cleanupTestCase() { testing::unloadNullSink(m_nullSink); }

    // A sentence is heard, from shortly after the call for as long as its
    // clip lasts; the neural voice's tone keeps its pitch, so its own rate
    // and channels were played as they are.
    void audible_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("system") << "system";
        QTest::newRow("neural") << "neural";
    }
    void audible()
    {
        QFETCH(QString, kind);
        const std::unique_ptr<Voice> voice = makeVoice(kind, 1.0);
        MonitorRecorder recorder(m_sink);
        QVERIFY(recorder.started());
        // Waits for 0.2 s of recording, so the stream is flowing before speech starts, and checks
        // it is still silent. Any sound found later therefore comes from the speaker.
        QVERIFY(recorder.until([&] { return recorder.size() > kRate / 5; }));
        QCOMPARE(recorder.firstAudible(), -1);

        Speaker speaker(*voice, "Build finished, all tests pass.");
        QVERIFY(recorder.until([&] { return speaker.done(); }, 20000));
        // Records until 0.3 s after speak() returned, so audio still buffered in the server when
        // it returned is captured.
        const qsizetype end = recorder.indexAt(seconds(speaker.returned()) + 0.3);
        QVERIFY(recorder.until([&] { return recorder.size() > end; }));

        const Spoken& spoken = speaker.spoken();
        QCOMPARE(spoken.end, Spoken::End::Finished);
        QCOMPARE(spoken.error, QString());
        const std::optional<PcmAudio> clip = WavFile::parse(spoken.wav);
        QVERIFY(clip);
        // The search for sound starts at the call time, so nothing recorded before the call can
        // count.
        const qsizetype first = recorder.firstAudible(recorder.indexAt(seconds(speaker.called())));
        const qsizetype last = recorder.lastAudible();
        QVERIFY(first > 0);
        const double heard = double(last - first) / kRate;
        const double latency = recorder.timeOf(first) - seconds(speaker.called());
        qInfo("%s: first sound %.0f ms after the call; %.2f s heard, clip %.2f s", qPrintable(kind), latency * 1000,
              heard, clip->seconds());
        QVERIFY2(latency < 0.5, qPrintable(QString::number(latency)));
        // Allowed mismatch grows with the clip: for the 1 s tone it is 0.15 + 0.1 = 0.25 s.
        QVERIFY(std::fabs(heard - clip->seconds()) < 0.15 + 0.1 * clip->seconds());
        QVERIFY(recorder.rms(first, last) > 0.02);
        if (kind == QLatin1String("neural")) {
            QCOMPARE(clip->rate, 16000);
            QCOMPARE(clip->channels, 2);
            // Within 2%, that is 431.2 to 448.8 Hz; playing the 16000 Hz stereo clip at another
            // rate or channel count would shift the pitch outside this range.
            QVERIFY(std::fabs(recorder.frequency(first, last) - 440) < 440 * 0.02);
        }
    }

    // A cancel in the middle of a sentence: the recording falls silent
    // within 100 ms of it, speak() returns Cancelled right after, and the
    // clip holds what was heard.
    void cancel_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("system") << "system";
        QTest::newRow("neural") << "neural";
    }
    void cancel()
    {
        QFETCH(QString, kind);
        // A 6 s tone, so a cancel about 0.6 s into the sound lands well inside the clip.
        const std::unique_ptr<Voice> voice = makeVoice(kind, 6.0);
        MonitorRecorder recorder(m_sink);
        QVERIFY(recorder.started());
        QVERIFY(recorder.until([&] { return recorder.size() > kRate / 5; }));

        Speaker speaker(*voice, "This is a long sentence that goes on and on about the build, the tests, the "
                                "warnings and everything else that happened today, so that it is still being spoken "
                                "when it is cut short. And a second sentence follows it.");
        qsizetype first = -1;
        // Waits for the first sound and then for 0.6 s more recording (kRate * 6 / 10 samples)
        // before cancelling; first is kept for the heard-length check.
        QVERIFY(recorder.until([&] {
            first = recorder.firstAudible();
            return first >= 0 && recorder.size() > first + kRate * 6 / 10;
        }));
        const double cancelled = seconds(speaker.cancel());
        QVERIFY(recorder.until([&] { return speaker.done(); }, 5000));
        // Records 0.6 s past the cancel, so any sound that leaks on after it shows up in
        // lastAudible().
        QVERIFY(recorder.until([&] { return recorder.size() > recorder.indexAt(cancelled + 0.6); }));

        QCOMPARE(speaker.spoken().end, Spoken::End::Cancelled);
        const double returnedAfter = seconds(speaker.returned()) - cancelled;
        const double silentAfter = recorder.timeOf(recorder.lastAudible()) - cancelled;
        qInfo("%s: silent %.0f ms after the cancel, speak() returned after %.0f ms", qPrintable(kind),
              silentAfter * 1000, returnedAfter * 1000);
        QVERIFY2(silentAfter <= 0.100, qPrintable(QString::number(silentAfter)));
        // The sound is what must stop within 100 ms; returning also takes a
        // flush acknowledged by the server, so a loaded machine gets slack.
        QVERIFY2(returnedAfter < 0.5, qPrintable(QString::number(returnedAfter)));
        const std::optional<PcmAudio> clip = WavFile::parse(speaker.spoken().wav);
        QVERIFY(clip);
        const double heard = recorder.timeOf(recorder.lastAudible()) - recorder.timeOf(first);
        // The returned clip must match the span actually heard, from first sound to last, within
        // 0.15 s.
        QVERIFY2(std::fabs(clip->seconds() - heard) < 0.15, qPrintable(QString::number(clip->seconds() - heard)));
    }

    // The sound server dies, or stops answering, in the middle of a text:
    // Failed with a sentence, in bounded time, never a hang.
    void serverLost_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("said");
        QTest::addColumn<double>("within");
        // A killed server breaks the connection, so failure is expected within 1 s.
        QTest::newRow("killed") << int(SIGKILL) << "The sound server stopped, so the speech was cut short." << 1.0;
        // A stopped server reports nothing, so only SoundOut's stall timeout can end the speech;
        // the bound is that timeout plus 1 s.
        QTest::newRow("stopped") << int(SIGSTOP) << "The sound server stopped taking sound, so the speech was cut short."
                                 << std::chrono::duration<double>(SoundOut::kStallTimeout).count() + 1.0;
    }
    void serverLost()
    {
        QFETCH(int, signal);
        QFETCH(QString, said);
        QFETCH(double, within);
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty())
            QSKIP("no pulseaudio to start a server of the test's own");
        // A server of the test's own, so the kill or stop signal leaves the shared server and its
        // null sink alone.
        testing::PrivateSoundServer server;
        QVERIFY(server.ready());
        const ScopedEnv address("PULSE_SERVER", server.address().toUtf8());
        // PULSE_SINK is emptied because the test sink's name does not exist on the private server.
        const ScopedEnv sink("PULSE_SINK", QByteArray());
        const std::unique_ptr<Voice> voice = makeVoice("neural", 20.0);
        Speaker speaker(*voice, "A long tone.");
        // Waits until the private server is playing, or speech has already ended; in the second
        // case the next check fails and shows the error.
        QTRY_VERIFY_WITH_TIMEOUT(server.playing() || speaker.done(), 20000);
        QVERIFY2(!speaker.done(), qPrintable(speaker.spoken().error));
        // Taken just before the signal, so the measured time runs from the loss to speak()
        // returning.
        const Clock::time_point lost = Clock::now();
        server.signal(signal);
        QTRY_VERIFY_WITH_TIMEOUT(speaker.done(), 10000);
        const double after = std::chrono::duration<double>(speaker.returned() - lost).count();
        QCOMPARE(speaker.spoken().end, Spoken::End::Failed);
        QCOMPARE(speaker.spoken().error, said);
        QVERIFY2(after < within, qPrintable(QString::number(after)));
        // Even a failed speech must return a parseable WAV.
        QVERIFY(WavFile::parse(speaker.spoken().wav));
    }

    // The audit's question: monitors of outputs are no microphones; a
    // source of another kind is one.
    // While speaking may interrupt the voice, the voice plays on the echo
    // canceller's sink, named by the daemon; only that sink hears it. A sink
    // that has gone by then (the canceller was unloaded) leaves the voice on
    // the default sink rather than silent.
    void namedSink_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sinkPresent");
        QTest::newRow("system on a named sink") << "system" << true;
        QTest::newRow("neural on a named sink") << "neural" << true;
        QTest::newRow("system on a sink that is gone") << "system" << false;
    }
    void namedSink()
    {
        QFETCH(QString, kind);
        QFETCH(bool, sinkPresent);
        // A sink of the row's own, unloaded however the row ends.
        static int row = 0;
        // The custom deleter unloads the sink on every way out of the row, including a failed
        // QVERIFY that returns early.
        const std::shared_ptr<testing::NullSink> named(
            new testing::NullSink(testing::loadNullSink(QStringLiteral("tw_speech_named%1").arg(++row))),
            [](testing::NullSink* sink) {
                testing::unloadNullSink(*sink);
                delete sink;
            });
        QVERIFY(!named->name.isEmpty());
        const std::unique_ptr<Voice> voice = makeVoice(kind, 1.0);
        voice->setSink(named->name);
        if (!sinkPresent)
            testing::unloadNullSink(std::exchange(*named, testing::NullSink {}));
        MonitorRecorder onDefault(m_sink);
        // With the named sink gone, both recorders listen to the test's default sink.
        MonitorRecorder onNamed(sinkPresent ? named->name : m_sink);
        QVERIFY(onDefault.started());
        QVERIFY(onNamed.started());

        Speaker speaker(*voice, "Build finished.");
        // Both recordings are read throughout, so that neither falls behind.
        const auto both = [&](auto done) {
            return onDefault.until([&] {
                onNamed.poll(0);
                return done();
            }, 20000);
        };
        QVERIFY(both([&] { return speaker.done(); }));
        QCOMPARE(speaker.spoken().end, Spoken::End::Finished);
        const double end = seconds(speaker.returned()) + 0.3;
        QVERIFY(both([&] { return onDefault.size() > onDefault.indexAt(end) && onNamed.size() > onNamed.indexAt(end); }));
        if (sinkPresent)
            QVERIFY(onNamed.firstAudible() >= 0);
        // The default sink must hear the voice exactly when the named sink is gone, and stay
        // silent otherwise.
        QCOMPARE(onDefault.firstAudible() >= 0, !sinkPresent);
    }

    void microphone()
    {
        // Each line of pactl's short list is tab-separated with the source name in the second
        // field; any source whose name does not end in ".monitor" counts as a microphone.
        const QStringList sources = pactl({ "list", "short", "sources" }).split('\n', Qt::SkipEmptyParts);
        const bool present = std::any_of(sources.cbegin(), sources.cend(),
                                         [](const QString& line) { return !line.section('\t', 1, 1).endsWith(".monitor"); });
        QString error;
        QCOMPARE(SoundServer::microphonePresent(&error), present);
        // A successful query leaves the error empty.
        QCOMPARE(error, QString());

        bool ok = false;
        // Loads a null source, which is a source that is not a monitor, so microphonePresent must
        // then report true.
        const QString module = pactl({ "load-module", "module-null-source", "source_name=tw_speech_mic" }, &ok);
        QVERIFY(ok);
        const bool found = SoundServer::microphonePresent(&error);
        // Unloaded before the check, so a failure does not leave the source loaded for later
        // tests.
        pactl({ "unload-module", module });
        QVERIFY(found);
    }
};

QTEST_GUILESS_MAIN(SpeechSoundTest)
#include "tst_speech_sound.moc"
