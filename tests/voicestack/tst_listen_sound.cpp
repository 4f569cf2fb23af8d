#include "SpokenSentences.h"
#include "SyntheticSound.h"
#include "glow/LiveTranscript.h"
#include "support/MonitorRecorder.h"
#include "support/PrivateSoundServer.h"
#include "support/ScopedEnv.h"
#include "support/TestHome.h"
#include "voicestack/listen/CommandRecognizer.h"
#include "voicestack/listen/DictationThread.h"
#include "voicestack/listen/LiveTranscriptWriter.h"
#include "voicestack/listen/Microphone.h"
#include "voicestack/listen/MicrophoneProbe.h"
#include "voicestack/listen/SphinxRecognizer.h"
#include "voicestack/speech/WavFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <vector>

using namespace voicestack;
using testing::MonitorRecorder;
using testing::ScopedEnv;
using testing::SyntheticSound;
using Clock = std::chrono::steady_clock;
using End = DictationResult::End;

Q_DECLARE_METATYPE(DictationResult::End)

namespace {

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The live transcript as the overlay sees it, read as often as the test can
// while a dictation runs: every state that differs from the one before,
// with when it was first seen.
class TranscriptWatch {
public:
    struct Seen {
        glow::LiveTranscript live;
        double at;
    };

    explicit TranscriptWatch(QString path)
        : m_path(std::move(path))
        , m_start(Clock::now())
    {
    }

    void poll()
    {
        const glow::LiveTranscript live = glow::readLiveTranscriptFile(m_path);
        if (m_seen.empty() || !(m_seen.back().live == live))
            m_seen.push_back({ live, since(m_start) });
    }

    // Polls until the dictation has ended, or the time is up.
    bool follow(QThread& thread, int timeoutMs = 30000)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!thread.wait(5)) {
            poll();
            if (Clock::now() > deadline)
                return false;
        }
        poll();
        return true;
    }

    // Polls until the condition holds for the last state seen.
    template <typename Condition>
    bool until(Condition condition, int timeoutMs = 15000)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            poll();
            if (!m_seen.empty() && condition(m_seen.back().live))
                return true;
            if (Clock::now() > deadline)
                return false;
            QThread::msleep(5);
        }
    }

    template <typename Condition>
    bool any(Condition condition) const
    {
        return std::any_of(m_seen.cbegin(), m_seen.cend(), [&](const Seen& seen) { return condition(seen.live); });
    }

    const std::vector<Seen>& seen() const { return m_seen; }
    const glow::LiveTranscript& last() const { return m_seen.back().live; }

private:
    QString m_path;
    Clock::time_point m_start;
    std::vector<Seen> m_seen;
};

// Plays a WAV file into a sink, from a process of its own. With the player's
// default latency the sink's monitor hands over its sound in bursts of up to
// two seconds; a microphone delivers it as it comes.
class Player {
public:
    Player(const QString& sink, const QString& wav)
    {
        m_process.start(QStringLiteral("paplay"), { QStringLiteral("--latency-msec=20"), QStringLiteral("-d"), sink, wav });
    }
    ~Player()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool started() { return m_process.waitForStarted(5000); }
    bool finished(int waitMs = 0) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(waitMs); }

private:
    QProcess m_process;
};

// Mono sound at the recognizers' rate, from eSpeak NG's, by straight lines
// between its samples: plain enough for a recognizer.
QByteArray at16k(const PcmAudio& audio)
{
    const qint64 frames = audio.frames();
    const auto sample = [&](qint64 frame) {
        return double(qFromLittleEndian<qint16>(audio.samples.constData() + frame * audio.frameBytes()));
    };
    QByteArray out;
    const qint64 count = frames * Recognizer::kRate / audio.rate;
    out.resize(count * 2);
    for (qint64 i = 0; i < count; ++i) {
        const double at = double(i) * audio.rate / Recognizer::kRate;
        const qint64 before = std::min(qint64(at), frames - 1);
        const qint64 after = std::min(before + 1, frames - 1);
        const double value = sample(before) + (sample(after) - sample(before)) * (at - double(before));
        qToLittleEndian<qint16>(qint16(std::lround(value)), out.data() + i * 2);
    }
    return out;
}

} // namespace

// Listening through the real sound server: a null sink of the test's own is
// the virtual microphone. What is played into it (sentences eSpeak NG speaks
// for the test, noise, nothing) its monitor delivers to the dictation.
class ListenSoundTest : public QObject {
    Q_OBJECT

private:
    testing::NullSink m_nullSink;
    QString m_sink;
    QString m_source;
    testing::TestHome m_home;
    std::unique_ptr<SphinxRecognizer> m_general;
    std::unique_ptr<SphinxRecognizer> m_phrases;

    // Speaks the sentences into a WAV file, with a pause between them.
    QString speech(const QString& name, const QStringList& sentences, double pause = 0.8)
    {
        const PcmAudio all = testing::spokenSentences(sentences, pause);
        return m_home.write(name + QStringLiteral(".wav"), WavFile::build(all));
    }

    QString sound(const QString& name, const QByteArray& samples)
    {
        PcmAudio audio;
        audio.rate = SyntheticSound::kRate;
        audio.channels = 1;
        audio.samples = samples;
        return m_home.write(name + QStringLiteral(".wav"), WavFile::build(audio));
    }

    QString livePath() const { return m_home.file(QStringLiteral("live_transcript.json")); }

private slots:
    void initTestCase()
    {
        const bool required = qEnvironmentVariableIntValue("TELLWICK_REQUIRE_AUDIO") == 1;
        m_nullSink = testing::loadNullSink(QStringLiteral("tw_listen_test"));
        m_sink = m_nullSink.name;
        if (m_sink.isEmpty() && required)
            QFAIL("no PulseAudio server to listen to");
        if (m_sink.isEmpty())
            QSKIP("no PulseAudio server (the test script starts one)");
        if (QStandardPaths::findExecutable("paplay").isEmpty())
            QFAIL("paplay is missing (pulseaudio-utils)");
        if (!QFileInfo::exists(SphinxRecognizer::kDefaultModel))
            QFAIL("the PocketSphinx model is missing (pocketsphinx-en-us)");
        m_source = m_sink + QStringLiteral(".monitor");
        // The dictations below record from "the default source", which this
        // names for the processes of this test alone.
        qputenv("PULSE_SOURCE", m_source.toUtf8());
        m_general = std::make_unique<SphinxRecognizer>();
        SphinxRecognizer::Options options;
        options.phrases = QStringList { "run the tests", "stop", "open the parser" };
        m_phrases = std::make_unique<SphinxRecognizer>(options);
        QString error;
        QVERIFY2(m_general->load(&error), qPrintable(error));
        QVERIFY2(m_phrases->load(&error), qPrintable(error));
    }

    void cleanupTestCase() { testing::unloadNullSink(m_nullSink); }

    // With a few phrases to listen for, the words of short commands come
    // out exactly, and the dictation ends on the silence after them. The
    // speech starts as soon as the microphone is open, the hardest start for
    // a decoder that has not heard this microphone before.
    void phrases_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::newRow("run the tests") << "run the tests";
        QTest::newRow("stop") << "stop";
        QTest::newRow("open the parser") << "open the parser";
    }
    void phrases()
    {
        QFETCH(QString, phrase);
        LiveTranscriptWriter writer(livePath());
        DictationThread dictation(*m_phrases, writer);
        TranscriptWatch watch(livePath());
        dictation.start();
        QVERIFY(watch.until([](const glow::LiveTranscript& live) { return live.active; }));
        Player player(m_sink, speech(QStringLiteral("phrase"), { phrase }));
        QVERIFY(player.started());
        QVERIFY(watch.follow(dictation));
        QCOMPARE(dictation.result().end, End::Silence);
        QCOMPARE(dictation.result().text, phrase);
        QCOMPARE(watch.last().committed, phrase);
        QCOMPARE(watch.last().phase, QStringLiteral("sending"));
    }

    // The general model, on two sentences with a pause between them: the
    // file says "waiting", then words arrive as partial words that grow; the
    // first sentence is committed while the second is still partial; the
    // meter moves, the silence bar fills, and the dictation ends on silence
    // with its words committed, well within half a second after the
    // threshold.
    void transcript()
    {
        LiveTranscriptWriter writer(livePath());
        DictationThread dictation(*m_general, writer);
        TranscriptWatch watch(livePath());
        dictation.start();
        QVERIFY(watch.until([](const glow::LiveTranscript& live) { return live.active; }));
        QCOMPARE(watch.last().phase, QStringLiteral("waiting"));
        Player player(m_sink, speech(QStringLiteral("two"), { "The build finished and all the tests pass.",
                                                             "Please open the parser and run the tests again." }));
        QVERIFY(player.started());
        QVERIFY(watch.follow(dictation));
        QVERIFY(player.finished(5000));

        const DictationResult& result = dictation.result();
        QCOMPARE(result.end, End::Silence);
        QVERIFY(!result.text.isEmpty());
        const glow::LiveTranscript& last = watch.last();
        QCOMPARE(last.active, false);
        QCOMPARE(last.phase, QStringLiteral("sending"));
        QCOMPARE(last.committed, result.text);
        QCOMPARE(last.partial, QString());

        QVERIFY(watch.any([](const glow::LiveTranscript& live) { return live.phase == "listening" && !live.partial.isEmpty(); }));
        QVERIFY(watch.any([](const glow::LiveTranscript& live) {
            return live.active && !live.committed.isEmpty() && !live.partial.isEmpty();
        }));
        QStringList partials;
        for (const auto& seen : watch.seen()) {
            if (!seen.live.partial.isEmpty() && !partials.contains(seen.live.partial))
                partials.append(seen.live.partial);
        }
        QVERIFY2(partials.size() >= 3, qPrintable(partials.join(" | ")));
        QVERIFY(watch.any([](const glow::LiveTranscript& live) { return live.rms > 0.3; }));
        QVERIFY(watch.any([](const glow::LiveTranscript& live) { return live.active && live.silenceProgress > 0.5; }));
        // Every state the overlay could read was a whole one, fresh.
        QVERIFY(!watch.any([](const glow::LiveTranscript& live) { return live == glow::idleTranscript(); }));
    }

    // Send now and Clear while words are coming: taken within a fraction
    // of a second, with the words or without them.
    void stopAndClear_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("send now") << true;
        QTest::newRow("clear") << false;
    }
    void stopAndClear()
    {
        QFETCH(bool, stop);
        LiveTranscriptWriter writer(livePath());
        DictationThread dictation(*m_general, writer);
        TranscriptWatch watch(livePath());
        dictation.start();
        QVERIFY(watch.until([](const glow::LiveTranscript& live) { return live.active; }));
        Player player(m_sink, speech(QStringLiteral("long"), { "This report runs on for a good while about the build and "
                                                              "the tests and the warnings, so that it is cut short." }));
        QVERIFY(player.started());
        QVERIFY(watch.until([](const glow::LiveTranscript& live) { return !live.partial.isEmpty() || !live.committed.isEmpty(); }));
        const Clock::time_point asked = Clock::now();
        if (stop)
            dictation.stop();
        else
            dictation.clear();
        QVERIFY(watch.follow(dictation, 5000));
        const double took = since(asked);
        qInfo("ended %.0f ms after it was asked", took * 1000);
        QVERIFY2(took < 0.5, qPrintable(QString::number(took)));
        QVERIFY(!player.finished());
        const DictationResult& result = dictation.result();
        QCOMPARE(result.end, stop ? End::Stopped : End::Cleared);
        QCOMPARE(result.text.isEmpty(), !stop);
        QCOMPARE(watch.last().active, false);
        QCOMPARE(watch.last().phase, stop ? QStringLiteral("sending") : QStringLiteral("cleared"));
        QCOMPARE(watch.last().committed, result.text);
    }

    // The first segment a recognizer hears is heard twice, to learn the
    // microphone (see SphinxRecognizer). One longer than it keeps, here a
    // user talking on without a pause, keeps its words to the end: handed to
    // the recognizer as the microphone would, at once rather than in real
    // time.
    void longFirstSegment()
    {
        SphinxRecognizer::Options options;
        options.phrases = QStringList { "run the tests", "stop", "open the parser" };
        SphinxRecognizer recognizer(options);
        QString error;
        QVERIFY2(recognizer.begin(&error), qPrintable(error));
        QStringList said;
        for (int round = 0; round < 10; ++round)
            said += options.phrases;
        said += QStringLiteral("open the parser");
        const QByteArray sound = at16k(testing::spokenSentences(said, 0.2));
        QVERIFY2(sound.size() > SphinxRecognizer::kMaxRetainedBytes + Recognizer::kRate * 2,
                 "the speech must run on past what the recognizer keeps");
        constexpr qsizetype kPiece = Recognizer::kRate * 2 / 10;
        for (qsizetype at = 0; at < sound.size(); at += kPiece)
            QVERIFY2(recognizer.feed(QByteArrayView(sound).sliced(at, std::min(kPiece, sound.size() - at)), true, &error),
                     qPrintable(error));
        const std::optional<QString> text = recognizer.finish(std::atomic_bool { false }, &error);
        QVERIFY2(text, qPrintable(error));
        QCOMPARE(*text, said.join(' '));
    }

    // A microphone that hears nothing, or only a clipping roar, has heard
    // no speech: the dictation ends with nothing, and the roar is named.
    void noSpeech_data()
    {
        QTest::addColumn<bool>("roar");
        QTest::newRow("silence") << false;
        QTest::newRow("clipping noise") << true;
    }
    void noSpeech()
    {
        QFETCH(bool, roar);
        std::unique_ptr<Player> player;
        if (roar) {
            // The roar is there before the dictation starts, as a broken
            // microphone's would be.
            MonitorRecorder recorder(m_sink);
            QVERIFY(recorder.started());
            player = std::make_unique<Player>(m_sink, sound(QStringLiteral("roar"), SyntheticSound::clipping(20)));
            QVERIFY(player->started());
            QVERIFY(recorder.until([&] { return recorder.firstAudible() >= 0; }));
        }
        LiveTranscriptWriter writer(livePath());
        DictationSettings settings;
        settings.noSpeechSeconds = 2.5;
        DictationThread dictation(*m_general, writer, settings);
        TranscriptWatch watch(livePath());
        dictation.start();
        QVERIFY(watch.follow(dictation));
        QCOMPARE(dictation.result().end, End::NoSpeech);
        QCOMPARE(dictation.result().text, QString());
        QCOMPARE(watch.last().phase, QStringLiteral("cleared"));
        QCOMPARE(watch.last().note, QStringLiteral("No speech was heard."));
        QVERIFY(!watch.any([](const glow::LiveTranscript& live) { return live.phase == "listening"; }));
        const bool named = watch.any([](const glow::LiveTranscript& live) { return live.note.contains("turn its level down"); });
        QCOMPARE(named, roar);
        QCOMPARE(watch.any([](const glow::LiveTranscript& live) { return live.rms > 0.9; }), roar);
    }

    // The microphone goes away mid-dictation (its module unloaded): the
    // dictation fails at once with a sentence, and the file says so.
    void sourceGone()
    {
        const testing::NullSink gone = testing::loadNullSink(QStringLiteral("tw_listen_gone"));
        QVERIFY(!gone.name.isEmpty());
        LiveTranscriptWriter writer(livePath());
        DictationSettings settings;
        settings.source = gone.name + QStringLiteral(".monitor");
        DictationThread dictation(*m_general, writer, settings);
        TranscriptWatch watch(livePath());
        dictation.start();
        Player player(gone.name, speech(QStringLiteral("gone"), { "The build finished and all the tests pass, and the "
                                                                 "report goes on for a while." }));
        QVERIFY(player.started());
        const bool listening = watch.until([](const glow::LiveTranscript& live) { return live.phase == "listening"; });
        const Clock::time_point unloaded = Clock::now();
        testing::unloadNullSink(gone);
        QVERIFY(listening);
        QVERIFY(watch.follow(dictation, 5000));
        const double took = since(unloaded);
        QVERIFY2(took < 1.0, qPrintable(QString::number(took)));
        const DictationResult& result = dictation.result();
        QCOMPARE(result.end, End::Failed);
        QVERIFY2(result.error.startsWith("The microphone \"") && result.error.endsWith("\" went away, so listening ended."),
                 qPrintable(result.error));
        QCOMPARE(watch.last().phase, QStringLiteral("error"));
        QCOMPARE(watch.last().note, result.error);
    }

    // The sound server is missing, dies, or stops answering: one sentence,
    // in bounded time.
    void serverTrouble_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("said");
        QTest::addColumn<double>("within");
        QTest::newRow("none") << 0 << "The sound server is not running, so nothing can be heard." << 1.0;
        QTest::newRow("killed") << int(SIGKILL) << "The sound server stopped, so listening ended." << 1.0;
        QTest::newRow("stopped") << int(SIGSTOP)
                                 << "The microphone \"Monitor of Null Output\" stopped delivering sound, so listening ended."
                                 << std::chrono::duration<double>(Microphone::kStallTimeout).count() + 1.0;
    }
    void serverTrouble()
    {
        QFETCH(int, signal);
        QFETCH(QString, said);
        QFETCH(double, within);
        LiveTranscriptWriter writer(livePath());
        DictationSettings settings;
        settings.source = QStringLiteral("private_null.monitor");
        std::unique_ptr<testing::PrivateSoundServer> server;
        QByteArray address = "unix:" + m_home.file("no-server").toUtf8();
        if (signal != 0) {
            if (QStandardPaths::findExecutable("pulseaudio").isEmpty())
                QSKIP("no pulseaudio to start a server of the test's own");
            server = std::make_unique<testing::PrivateSoundServer>();
            QVERIFY(server->ready());
            address = server->address().toUtf8();
        }
        const ScopedEnv pulse("PULSE_SERVER", address);
        DictationThread dictation(*m_general, writer, settings);
        TranscriptWatch watch(livePath());
        const Clock::time_point started = Clock::now();
        dictation.start();
        Clock::time_point lost = started;
        if (server) {
            QTRY_VERIFY_WITH_TIMEOUT(server->recording() || dictation.isFinished(), 10000);
            QVERIFY2(!dictation.isFinished(), qPrintable(dictation.result().error));
            lost = Clock::now();
            server->signal(signal);
        }
        QVERIFY(watch.follow(dictation, 10000));
        const double took = since(lost);
        QCOMPARE(dictation.result().end, End::Failed);
        QCOMPARE(dictation.result().error, said);
        QVERIFY2(took < within, qPrintable(QString::number(took)));
        QCOMPARE(watch.last().phase, QStringLiteral("error"));
        QCOMPARE(watch.last().note, said);
    }

    // A source that is not there.
    void noSuchSource()
    {
        LiveTranscriptWriter writer(livePath());
        DictationSettings settings;
        settings.source = QStringLiteral("tw_no_such_source");
        Dictation dictation(*m_general, writer, settings);
        const DictationResult result = dictation.run();
        QCOMPARE(result.end, End::Failed);
        QCOMPARE(result.error, QStringLiteral("The sound server has no microphone named \"tw_no_such_source\"."));
    }

    // A configured listening program through the real microphone: its
    // partial words reach the file while the user speaks, its final text
    // ends the dictation.
    void command()
    {
        CommandRecognizer recognizer({ QStringLiteral("/usr/bin/python3"), QStringLiteral(VOICESTACK_FIXTURES "/fake-recognizer.py") });
        LiveTranscriptWriter writer(livePath());
        DictationThread dictation(recognizer, writer);
        TranscriptWatch watch(livePath());
        dictation.start();
        QVERIFY(watch.until([](const glow::LiveTranscript& live) { return live.active; }));
        Player player(m_sink, speech(QStringLiteral("command"), { "The build finished and all the tests pass." }));
        QVERIFY(player.started());
        QVERIFY(watch.follow(dictation));
        QCOMPARE(dictation.result().end, End::Silence);
        QVERIFY(dictation.result().text.startsWith("one two three"));
        QVERIFY(watch.any([](const glow::LiveTranscript& live) { return live.active && live.partial == "one two"; }));
        QCOMPARE(watch.last().committed, dictation.result().text);
    }

    // floorcheck's probe: a second of sound above the floor of silence
    // passes; silence does not.
    void probe_data()
    {
        QTest::addColumn<bool>("tone");
        QTest::newRow("a tone") << true;
        QTest::newRow("silence") << false;
    }
    void probe()
    {
        QFETCH(bool, tone);
        std::unique_ptr<Player> player;
        if (tone) {
            MonitorRecorder recorder(m_sink);
            QVERIFY(recorder.started());
            player = std::make_unique<Player>(m_sink, sound(QStringLiteral("tone"), SyntheticSound::tone(10, -30)));
            QVERIFY(player->started());
            QVERIFY(recorder.until([&] { return recorder.firstAudible() >= 0; }));
        }
        const Clock::time_point started = Clock::now();
        const MicrophoneProbe probe = MicrophoneProbe::run(1.0);
        qInfo("%s", qPrintable(probe.detail));
        QCOMPARE(probe.passed, tone);
        QVERIFY(since(started) < 2.5);
        QCOMPARE(probe.seconds, 1.0);
        QCOMPARE(probe.source, QStringLiteral("Monitor of Null Output"));
        if (tone)
            QVERIFY2(std::abs(probe.rmsDbfs + 30) < 3, qPrintable(QString::number(probe.rmsDbfs)));
        else
            QVERIFY(probe.detail.contains("delivered only silence"));
    }
};

QTEST_GUILESS_MAIN(ListenSoundTest)
#include "tst_listen_sound.moc"
