#include "support/MonitorRecorder.h"
#include "support/ScopedEnv.h"
#include "support/SpeakerThread.h"
#include "support/TestHome.h"
#include "support/VirtualRoom.h"
#include "voicestack/listen/EchoCanceller.h"
#include "voicestack/listen/SpeechOnset.h"
#include "voicestack/speech/EspeakEngine.h"
#include "voicestack/speech/EspeakVoice.h"
#include "voicestack/speech/WavFile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <memory>

using namespace voicestack;
using testing::pactl;
using testing::ScopedEnv;
using Clock = std::chrono::steady_clock;

Q_DECLARE_METATYPE(Clock::time_point)

namespace {

const char kAgentText[] = "I looked at the failing test in the parser. The loop that reads nested lists dropped "
                          "the last element, so I fixed it and added a test for that case. All the tests pass now, "
                          "and the parser is about twice as fast on the large sample. Shall I open a pull request?";

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Plays a WAV file into a sink from a process of its own.
class Player {
public:
    Player(const QString& sink, const QString& wav)
        : m_started(Clock::now())
    {
        m_process.start(QStringLiteral("paplay"), { QStringLiteral("-d"), sink, wav });
    }
    ~Player()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool started() { return m_process.waitForStarted(5000); }
    bool finished(int waitMs) { return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(waitMs); }
    Clock::time_point startedAt() const { return m_started; }

private:
    Clock::time_point m_started;
    QProcess m_process;
};

// The modules loaded in the server that own a sink of this name.
int modulesWithSink(const QString& sink)
{
    const QStringList lines = pactl({ "list", "short", "modules" }).split('\n', Qt::SkipEmptyParts);
    return int(std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QString& line) { return line.contains(QStringLiteral("sink_name=") + sink + ' '); }));
}

// How many recording streams the source has: the watch's own, while it
// listens.
int recordingsOf(const QString& source)
{
    QString index;
    for (const QString& line : pactl({ "list", "short", "sources" }).split('\n', Qt::SkipEmptyParts)) {
        if (line.section('\t', 1, 1) == source)
            index = line.section('\t', 0, 0);
    }
    if (index.isEmpty())
        return 0;
    const QStringList outputs = pactl({ "list", "short", "source-outputs" }).split('\n', Qt::SkipEmptyParts);
    return int(std::count_if(outputs.cbegin(), outputs.cend(),
                             [&](const QString& line) { return line.section('\t', 1, 1) == index; }));
}

} // namespace

// Barge by speaking, in a room of the test's own (see VirtualRoom): the
// agent's voice plays through the echo canceller into the room, the user's
// words are played straight into it, and the watch listens to what the
// canceller leaves of the room's microphone.
class SpokenBargeTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::VirtualRoom> m_room;
    testing::TestHome m_home;
    QString m_userWav;

    EchoCanceller::Settings roomCanceller() const
    {
        EchoCanceller::Settings settings;
        settings.sourceMaster = m_room->microphone();
        settings.sinkMaster = m_room->speakers();
        const QString suffix = QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
        settings.sinkName = QStringLiteral("tw_test_echo_sink") + suffix;
        settings.sourceName = QStringLiteral("tw_test_echo_source") + suffix;
        return settings;
    }

    QString speech(const QString& name, const QString& text)
    {
        PcmAudio audio;
        QString error;
        const std::atomic_bool never { false };
        if (EspeakEngine::shared().synthesize(text, false, never, &audio, &error) != EspeakEngine::Outcome::Done)
            qFatal("eSpeak NG failed: %s", qPrintable(error));
        return m_home.write(name + QStringLiteral(".wav"), WavFile::build(audio));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Clock::time_point>();
        const bool required = qEnvironmentVariableIntValue("TELLWICK_REQUIRE_AUDIO") == 1;
        bool ok = false;
        pactl({ "info" }, &ok);
        if (!ok && required)
            QFAIL("no PulseAudio server for the echo canceller");
        if (!ok)
            QSKIP("no PulseAudio server (the test script starts one)");
        if (QStandardPaths::findExecutable("paplay").isEmpty())
            QFAIL("paplay is missing (pulseaudio-utils)");
        m_room = std::make_unique<testing::VirtualRoom>();
        QVERIFY2(m_room->ready(), "the sound server would not set up the virtual room");
        m_userWav = speech(QStringLiteral("user"), QStringLiteral("Stop, wait a moment please."));
    }

    void cleanupTestCase() { m_room.reset(); }

    // The agent's own voice at full volume through the canceller is never
    // taken for the user, over several sentences; the user's voice is,
    // whether the agent talks or not, and soon after it sounds. The watch
    // says so once, with a start no earlier than the words were played.
    void watch_data()
    {
        QTest::addColumn<bool>("agent");
        QTest::addColumn<double>("userAfter");
        QTest::newRow("the agent alone, several sentences") << true << -1.0;
        QTest::newRow("the user over the agent") << true << 2.5;
        QTest::newRow("the user alone") << false << 0.5;
    }
    void watch()
    {
        QFETCH(bool, agent);
        QFETCH(double, userAfter);
        EchoCanceller canceller(roomCanceller());
        QString error;
        QVERIFY2(canceller.start(&error), qPrintable(error));
        SpeechOnset onset(canceller.sourceName(), canceller.voiceMonitorName());
        QSignalSpy heard(&onset, &SpeechOnset::speechStarted);
        QSignalSpy failed(&onset, &SpeechOnset::failed);
        onset.start();
        QTRY_COMPARE(recordingsOf(canceller.sourceName()), 1);

        EspeakVoice voice;
        voice.setSink(canceller.sinkName());
        std::unique_ptr<testing::SpeakerThread> speaker;
        if (agent)
            speaker = std::make_unique<testing::SpeakerThread>(voice, QString::fromLatin1(kAgentText));
        if (userAfter < 0) {
            QTRY_VERIFY_WITH_TIMEOUT(speaker->done(), 60000);
            for (const auto& signal : heard)
                qInfo("an onset %.3f s after the voice was asked to speak", secondsBetween(speaker->called(), signal.first().value<Clock::time_point>()));
            QCOMPARE(speaker->spoken().end, Spoken::End::Finished);
            QVERIFY(!speaker->spoken().wav.isEmpty());
            QCOMPARE(heard.count(), 0);
            QCOMPARE(failed.count(), 0);
            QVERIFY(onset.watching());
            return;
        }
        const Clock::time_point watched = Clock::now();
        QTRY_VERIFY_WITH_TIMEOUT(secondsBetween(watched, Clock::now()) > userAfter, 10000);
        QCOMPARE(heard.count(), 0);
        Player user(m_room->room(), m_userWav);
        QVERIFY(user.started());
        QTRY_COMPARE_WITH_TIMEOUT(heard.count(), 1, 3000);
        const Clock::time_point delivered = Clock::now();
        const auto began = heard.first().first().value<Clock::time_point>();
        const double after = secondsBetween(user.startedAt(), began);
        const double delay = secondsBetween(user.startedAt(), delivered);
        qInfo("speech began %.0f ms after the player started, delivered %.0f ms after it", after * 1000, delay * 1000);
        QVERIFY2(after > -0.02 && after < 0.8, qPrintable(QString::number(after)));
        QVERIFY2(delay < 1.2, qPrintable(QString::number(delay)));
        QVERIFY(!onset.watching());
        // Once per watch, however long the user and the agent go on.
        QVERIFY(user.finished(5000));
        QTest::qWait(300);
        QCOMPARE(heard.count(), 1);
        QCOMPARE(failed.count(), 0);
    }

    // Once stop() has returned, nothing of that watch arrives, even an
    // onset the watch had found and was handing over when it was stopped.
    void nothingAfterStop()
    {
        EchoCanceller canceller(roomCanceller());
        QString error;
        QVERIFY2(canceller.start(&error), qPrintable(error));
        SpeechOnset onset(canceller.sourceName(), canceller.voiceMonitorName());
        QSignalSpy heard(&onset, &SpeechOnset::speechStarted);
        onset.start();
        QTRY_COMPARE(recordingsOf(canceller.sourceName()), 1);
        // The user speaks half a second into the watch, as in watch(): a
        // voice there from its first moments is the room's (see OnsetGate).
        const Clock::time_point watched = Clock::now();
        QTRY_VERIFY(secondsBetween(watched, Clock::now()) > 0.5);
        Player user(m_room->room(), m_userWav);
        QVERIFY(user.started());
        // The watch closes its recording once it has heard the user; the
        // owner's thread has not handled the news yet, as nothing here runs
        // its event loop.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
        while (recordingsOf(canceller.sourceName()) != 0 && Clock::now() < deadline)
            user.finished(20);
        QCOMPARE(recordingsOf(canceller.sourceName()), 0);
        const Clock::time_point before = Clock::now();
        onset.stop();
        QVERIFY(secondsBetween(before, Clock::now()) < 0.005);
        QTest::qWait(300);
        QCOMPARE(heard.count(), 0);
        QVERIFY(!onset.watching());
    }

    // A canceller that is unloaded while the watch listens, or before it
    // starts, ends the watch with one sentence, and only one.
    void sourceGone_data()
    {
        QTest::addColumn<bool>("beforeStart");
        QTest::newRow("unloaded mid-watch") << false;
        QTest::newRow("gone before the watch starts") << true;
    }
    void sourceGone()
    {
        QFETCH(bool, beforeStart);
        EchoCanceller canceller(roomCanceller());
        QString error;
        QVERIFY2(canceller.start(&error), qPrintable(error));
        SpeechOnset onset(canceller.sourceName(), canceller.voiceMonitorName());
        QSignalSpy heard(&onset, &SpeechOnset::speechStarted);
        QSignalSpy failed(&onset, &SpeechOnset::failed);
        if (beforeStart) {
            canceller.stop();
            onset.start();
        } else {
            onset.start();
            QTRY_COMPARE(recordingsOf(canceller.sourceName()), 1);
            canceller.stop();
        }
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
        const QString sentence = failed.first().first().toString();
        qInfo("%s", qPrintable(sentence));
        QVERIFY2(sentence.contains(QStringLiteral("microphone")), qPrintable(sentence));
        QVERIFY(sentence.endsWith('.'));
        QVERIFY(!onset.watching());
        QTest::qWait(300);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(heard.count(), 0);
    }

    // A canceller that cannot load says why in one sentence a user can act
    // on, and leaves nothing loaded behind.
    void loadFails_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("sink");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("cause");
        QTest::newRow("no such microphone") << "tw_no_such_microphone" << "" << QByteArray()
                                            << "The sound server has no microphone named \"tw_no_such_microphone\"";
        QTest::newRow("a name that would add arguments")
            << "x sink_master=y" << "" << QByteArray() << "The sound server has no microphone named \"x sink_master=y\"";
        QTest::newRow("a name with quotes") << "a'b\"c" << "" << QByteArray()
                                            << "The sound server has no microphone named \"a'b\"c\"";
        QTest::newRow("a name across lines") << "mic\nsink_master=y" << "" << QByteArray()
                                             << "The sound server has no microphone named \"mic?sink_master=y\"";
        QTest::newRow("no such output") << "" << "tw_no_such_output" << QByteArray()
                                        << "The sound server has no output named \"tw_no_such_output\"";
        QTest::newRow("only the speakers' own monitor") << "speakers.monitor" << "" << QByteArray()
                                                        << "The sound server has no microphone, only what the speakers play";
        QTest::newRow("no sound server") << "" << "" << QByteArray("unix:/nonexistent/tellwick/native")
                                         << "The sound server is not running";
    }
    void loadFails()
    {
        QFETCH(QString, source);
        QFETCH(QString, sink);
        QFETCH(QByteArray, server);
        QFETCH(QString, cause);
        EchoCanceller::Settings settings = roomCanceller();
        if (source == QLatin1String("speakers.monitor"))
            source = m_room->speakers() + QStringLiteral(".monitor");
        if (!source.isEmpty())
            settings.sourceMaster = source;
        if (!sink.isEmpty())
            settings.sinkMaster = sink;
        QString error;
        {
            const ScopedEnv address("PULSE_SERVER", server.isEmpty() ? qgetenv("PULSE_SERVER") : server);
            EchoCanceller canceller(settings);
            QVERIFY(!canceller.start(&error));
            QVERIFY(!canceller.running());
        }
        QCOMPARE(error, cause + QStringLiteral(", so speaking cannot interrupt the agents; the overlay's button still does."));
        QCOMPARE(modulesWithSink(settings.sinkName), 0);
    }

    // A canceller of ours that a daemon left when it crashed is never
    // stacked on: with the same arguments it is taken over, with others it
    // is replaced; a daemon that no longer wants one removes it. Whoever
    // holds it last unloads it.
    void leftover_data()
    {
        QTest::addColumn<QString>("leftoverSource");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("takenOver");
        QTest::newRow("same arguments") << "microphone" << true << true;
        QTest::newRow("another microphone") << "mouth" << true << false;
        QTest::newRow("no longer wanted") << "microphone" << false << false;
    }
    void leftover()
    {
        QFETCH(QString, leftoverSource);
        QFETCH(bool, wanted);
        QFETCH(bool, takenOver);
        const EchoCanceller::Settings settings = roomCanceller();
        const QString source = leftoverSource == QLatin1String("mouth") ? m_room->mouthAlone() + QStringLiteral(".monitor")
                                                                        : m_room->microphone();
        bool ok = false;
        const QString left = pactl({ "load-module", "module-echo-cancel",
                                     EchoCanceller::arguments(settings, source, m_room->speakers()) },
                                   &ok);
        QVERIFY(ok);
        QCOMPARE(modulesWithSink(settings.sinkName), 1);
        if (!wanted) {
            QVERIFY(EchoCanceller::removeLeftover(settings));
            QCOMPARE(modulesWithSink(settings.sinkName), 0);
            return;
        }
        {
            EchoCanceller canceller(settings);
            QString error;
            QVERIFY2(canceller.start(&error), qPrintable(error));
            QCOMPARE(canceller.tookOver(), takenOver);
            QCOMPARE(canceller.module() == left.toUInt(), takenOver);
            QCOMPARE(canceller.sourceMaster(), m_room->microphone());
            QCOMPARE(modulesWithSink(settings.sinkName), 1);
        }
        QCOMPARE(modulesWithSink(settings.sinkName), 0);
    }
};

QTEST_GUILESS_MAIN(SpokenBargeTest)
#include "tst_spoken_barge.moc"
